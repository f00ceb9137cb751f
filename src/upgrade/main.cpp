#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/SingleInstance.h"
#include "platform/SiteClaim.h"
#include "shell/SiteHold.h"
#include "shell/ui/WidgetsPrompt.h"
#include "upgrade/ui/UpgradeWindow.h"

#include <QApplication>
#include <QFont>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(shell::UpgradeProgramName);
    QFont font = app.font();
    font.setPointSize(8);
    app.setFont(font);

    // Named apart from the main program's, which runs from the same folder.
    platform::SingleInstance instance(platform::programFolder() + QStringLiteral("Uplander"));
    if (instance.claim() == platform::SingleInstance::Claim::AlreadyRunning)
        return 0;
    shell::WidgetsPrompt prompt;
    platform::setPrompt(&prompt);
    upgrade::ui::UpgradeWindow window;
    QObject::connect(&instance, &platform::SingleInstance::raiseRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    if (!window.load()) {
        platform::setPrompt(nullptr);
        platform::releaseSiteClaim();
        return 0;
    }
    window.show();
    const int rc = app.exec();
    platform::setPrompt(nullptr);
    // The data folder's lock file goes with the last program that leaves the folder.
    platform::releaseSiteClaim();
    return rc;
}
