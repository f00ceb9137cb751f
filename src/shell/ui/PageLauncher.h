#pragma once

#include <QObject>
#include <QString>

class QUrl;

namespace shell {

// Hands the program's local pages (help) to the desktop's launcher, xdg-open, which opens them in
// the web browser, and says so when that cannot be done: no launcher (then Qt's own search for a
// browser is tried first) or a launcher that found no browser (its status 3; a browser it ran
// until closed may end it with another failure, which is not told). Installed as the handler of
// file URLs, so QDesktopServices::openUrl reaches it.
class PageLauncher : public QObject {
    Q_OBJECT
public:
    // launcher: the program to run; empty finds xdg-open on the PATH.
    explicit PageLauncher(QObject* parent = nullptr, const QString& launcher = {});
    ~PageLauncher() override;

    // Makes this object the handler of file URLs for the life of the object.
    void install();

public slots:
    void openUrl(const QUrl& url);

private:
    QString m_launcher;
    bool m_installed = false;
};

} // namespace shell
