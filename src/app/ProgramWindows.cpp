/*
 * Gathers the registration functions of the separate window modules into one call, which main()
 * makes after the QApplication and the prompt exist and before it constructs the MainWindow.
 */
#include "app/ProgramWindows.h"

#include "device/ui/DeviceGenerations.h"
#include "device/ui/DeviceWindow.h"
#include "eventlog/ui/EventLogWindow.h"
#include "features/ui/FeaturesWindow.h"
#include "maintenance/ui/MaintenanceDialog.h"
#include "memtool/ui/CommPortDialog.h"
#include "memtool/ui/MemoryToolWindow.h"
#include "schedules/ui/ScheduleViewWindow.h"
#include "schedules/ui/TimeZonesWindow.h"
#include "users/ui/GlobalUsersWindow.h"
#include "users/ui/LockDataWindow.h"

namespace app {

// Each module registers its own windows, so a new module needs its include and its call added
// here.
void registerProgramWindows()
{
    users::registerLockDataWindow();
    device::ui::registerDeviceWindow();
    device::ui::registerDeviceGenerations();
    users::registerGlobalUsersWindow();
    features::ui::registerFeaturesWindow();
    eventlog::ui::registerEventLogWindow();
    schedules::ui::registerTimeZonesWindow();
    schedules::ui::registerScheduleViewWindow();
    maintenance::ui::registerMaintenanceDialog();
    memtool::ui::registerPortDialogs();
    memtool::ui::registerMemoryTool();
}

} // namespace app
