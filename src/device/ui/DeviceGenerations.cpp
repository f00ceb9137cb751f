/*
 * Ties the transfer code to the windows by registering both generations and the hooks a receive
 * calls. The hooks look their windows up when they are called, not when they are registered, so
 * windows opened or closed later are handled correctly.
 */
#include "device/ui/DeviceGenerations.h"

#include "device/ReceiveRun.h"
#include "device/gen1/CarrelSend.h"
#include "device/gen2/Carrel2Receive.h"
#include "device/gen2/Carrel2Send.h"
#include "eventlog/ui/EventLogWindow.h"
#include "features/ui/FeaturesWindow.h"
#include "schedules/ui/ScheduleViewWindow.h"
#include "users/LockDataState.h"
#include "users/ui/ShowLockChanges.h"

namespace device::ui {

void registerDeviceGenerations()
{
    registerFirstGenerationTransfers();
    CarrelReceiveHooks hooks;
    hooks.showLockChanges = [](int doorNo, const QString& lockName) {
        // The hook answers true only when ShowLockChanges() returned something other than null.
        return users::ShowLockChanges(static_cast<int16_t>(doorNo), lockName) != nullptr;
    };
    hooks.programChanged = [] {
        // A view that is not open gives null here and is simply passed over.
        if (users::OpenLockView* view = users::openLockView())
            view->refreshData();
        features::ui::refreshFeaturesAfterReceive();
        if (schedules::ui::ScheduleViewWindow* view =
                schedules::ui::ScheduleViewWindow::openInstance())
            view->refreshFromTable();
    };
    hooks.logChanged = [] {
        if (eventlog::ui::EventLogWindow* viewer = eventlog::ui::EventLogWindow::instance())
            viewer->refreshAfterReceive();
    };
    setCarrelReceiveHooks(std::move(hooks));
    carrel2::registerSecondGenerationSends();
    carrel2::registerSecondGenerationReceives();
}

} // namespace device::ui
