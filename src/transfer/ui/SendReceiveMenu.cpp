/*
 * Turns clicks on the two pop-up entries into transfers: the handler raises the matching request
 * flag in the shared datastore state and then calls ShowSendReceive, which takes its direction
 * from that flag, so the flag has to be set first.
 */
#include "transfer/ui/SendReceiveMenu.h"

#include "datastore/State.h"
#include "shell/ui/MainWindow.h"
#include "transfer/ui/CommunicationsWindow.h"

#include <QAction>

namespace transfer::ui {

void installSendReceive(shell::MainWindow& window)
{
    shell::MainWindow::registerWindow(QStringLiteral("Form8"),
                                      [](QWidget*) -> QWidget* { return nullptr; });
    const auto hook = [&window](const char* name, bool send) {
        QAction* action = window.findChild<QAction*>(QString::fromLatin1(name));
        // A window without this action is skipped, and the other entry is still hooked up.
        if (!action)
            return;
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, &window, [&window, send] {
            datastore::State& ds = datastore::current();
            (send ? ds.SendToLock : ds.ReceiveFromLock) = true;
            ShowSendReceive(&window);
        });
    };
    hook("PopupMnuDnload", true);
    hook("PopupMnuUpload", false);
}

} // namespace transfer::ui
