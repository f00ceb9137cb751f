/*
 * Finds the loaded Global Users window among the application's widgets and closes or reopens its
 * reader's port; both calls do nothing when no such window is found.
 */
#include "device/ui/ReaderHandOver.h"
#include "datastore/State.h"
#include "reader/Tagwell.h"
#include "users/ui/GlobalUsersWindow.h"

#include <QApplication>

namespace device::ui {

namespace {

Tagwell* globalUsersReader()
{
    // The open flag spares the walk over all widgets while the window is not loaded.
    if (!datastore::current().GblUsersOpen)
        return nullptr;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* w : widgets)
        if (auto* users = qobject_cast<users::GlobalUsersWindow*>(w))
            return users->reader();
    return nullptr;
}

} // namespace

void releaseReaderPort()
{
    if (Tagwell* reader = globalUsersReader())
        reader->ClosePort();
}

void reclaimReaderPort()
{
    if (Tagwell* reader = globalUsersReader())
        reader->OpenPort(datastore::current().CommPortNo, 0, 1);
}

} // namespace device::ui
