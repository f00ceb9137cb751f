#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;

namespace platform {

// One running instance per program folder. The running instance holds a lock on a file in the
// per-user runtime folder (which must be the user's own, mode 0700) and watches a raise file there;
// a second start finds the lock held, writes to the raise file and ends, and the running instance
// comes to the front. The files are named from the program folder, made exclusively and never
// reached through a link. The lock is the kernel's, held while the process lives: a lock file left
// by an instance that ended (or crashed) counts for nothing.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,          // this process is the running instance
        AlreadyRunning, // another live instance holds the lock; it has been asked to come forward
        Unchecked,      // no safe runtime folder: the program runs without the check
    };

    // runtimeFolder empty: the per-user runtime folder of the platform.
    explicit SingleInstance(const QString& programFolder, const QString& runtimeFolder = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    QString lockPath() const { return m_base + QStringLiteral(".lock"); }
    QString raisePath() const { return m_base + QStringLiteral(".raise"); }

signals:
    // A second start asked this instance to come to the front.
    void raiseRequested();

private:
    QString m_folder;
    QString m_base;
    int m_lockFd = -1;
    QFileSystemWatcher* m_watcher = nullptr;
};

} // namespace platform
