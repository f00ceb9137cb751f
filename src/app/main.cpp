#include "datastore/Settings.h"
#include "device/ui/DeviceWindow.h"
#include "features/ui/FeaturesWindow.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "reader/Tagwell.h"
#include "shell/ui/AboutBox.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/WidgetsPrompt.h"
#include "transfer/ui/SendReceiveMenu.h"
#include "users/ui/GlobalUsersWindow.h"
#include "users/ui/LockDataWindow.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QFont>
#include <QLockFile>

namespace {

// One running instance per program folder: a lock file marks it, and a second start touches the
// request file that the running instance watches, which brings its window to the front.
QString instanceBase()
{
    const QByteArray id =
        QCryptographicHash::hash(platform::programFolder().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return QDir::tempPath() + QStringLiteral("/quillon-") + QString::fromLatin1(id);
}

void touch(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write("raise\n");
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quillon32"));
    // The windows are laid out in twips for an 8-point dialog font; a larger desktop default
    // would clip their captions.
    QFont font = app.font();
    font.setPointSize(8);
    app.setFont(font);
    shell::WidgetsPrompt prompt;
    platform::setPrompt(&prompt);
    // The reader controls open the port the settings name, as the lock links do.
    Tagwell::setDevicePathMapping(
        [](int portNo) { return datastore::serialDevicePath(portNo).trimmed(); });

    users::registerLockDataWindow();
    device::ui::registerDeviceWindow();
    users::registerGlobalUsersWindow();
    features::ui::registerFeaturesWindow();
    shell::MainWindow window;
    transfer::ui::installSendReceive(window);

    const QString base = instanceBase();
    QLockFile instanceLock(base + QStringLiteral(".lock"));
    instanceLock.setStaleLockTime(0);
    if (!instanceLock.tryLock(0)) {
        touch(base + QStringLiteral(".raise"));
        platform::setPrompt(nullptr);
        return 0;
    }
    QFile::remove(base + QStringLiteral(".raise"));
    touch(base + QStringLiteral(".raise"));
    QFileSystemWatcher watcher({base + QStringLiteral(".raise")});
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &window,
                     [&window, &watcher](const QString& path) {
                         window.showNormal();
                         window.raise();
                         window.activateWindow();
                         if (!watcher.files().contains(path))
                             watcher.addPath(path);
                     });

    shell::SplashScreen::LoadSplash(2000);
    const shell::StartupOutcome outcome = window.load();
    if (outcome == shell::StartupOutcome::PasswordRefused) {
        platform::setPrompt(nullptr);
        return 0;
    }
    window.showMaximized();
    window.showDeferredNotices();
    const int rc = app.exec();
    platform::setPrompt(nullptr);
    return rc;
}
