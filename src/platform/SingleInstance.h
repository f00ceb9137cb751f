#pragma once

#include <QFileSystemWatcher>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace platform {

// One running instance per program folder: a lock file marks it, and a second start touches the
// request file that the running instance watches, which brings its window to the front.
// prefix tells the programs apart ("quillon", "uplander").
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& prefix, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the first instance (it then watches for raise requests); false when
    // another one runs, which has then been asked to come to the front.
    bool acquire();

signals:
    void raiseRequested();

private:
    QString m_base;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
};

} // namespace platform
