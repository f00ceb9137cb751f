#include "app/ProgramWindows.h"
#include "datastore/Settings.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/SingleInstance.h"
#include "platform/SiteClaim.h"
#include "reader/Tagwell.h"
#include "shell/SiteNotices.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/PageLauncher.h"
#include "shell/ui/ProgramIcon.h"
#include "shell/ui/SplashScreen.h"
#include "shell/ui/WidgetsPrompt.h"
#include "shell/ui/WindowPlacement.h"
#include "transfer/ui/SendReceiveMenu.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quillon32"));
    app.setWindowIcon(shell::programIcon());
    shell::keepWindowsOnScreen(&app);
    shell::WidgetsPrompt prompt;
    platform::setPrompt(&prompt);
    // Help pages go to the browser through the desktop's launcher, which says when it cannot.
    shell::PageLauncher pages;
    pages.install();
    // The reader controls open the port the settings name, as the lock links do.
    Tagwell::setDevicePathMapping(
        [](int portNo) { return datastore::serialDevicePath(portNo).trimmed(); });

    app::registerProgramWindows();
    shell::MainWindow window;
    transfer::ui::installSendReceive(window);

    // One running instance per program folder: a second start brings the first to the front.
    platform::SingleInstance instance(platform::programFolder());
    if (instance.claim() == platform::SingleInstance::Claim::AlreadyRunning) {
        platform::setPrompt(nullptr);
        return 0;
    }
    QObject::connect(&instance, &platform::SingleInstance::raiseRequested, &window, [&window]() {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });

    // A change over the whole site that could not be finished in this session ends the program:
    // the next start finishes it.
    shell::SetProgramEndHandler([] { QCoreApplication::exit(0); });
    shell::SplashScreen::LoadSplash(2000);
    const shell::StartupOutcome outcome = window.load();
    if (outcome == shell::StartupOutcome::PasswordRefused ||
        outcome == shell::StartupOutcome::SiteNotReady) {
        platform::setPrompt(nullptr);
        platform::releaseSiteClaim();
        return 0;
    }
    window.showMaximized();
    window.showDeferredNotices();
    const int rc = app.exec();
    platform::setPrompt(nullptr);
    // The data folder's lock file goes with the last program that leaves the folder.
    platform::releaseSiteClaim();
    return rc;
}
