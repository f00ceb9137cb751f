#pragma once

namespace app {

// Registers every window the main window opens by name (Lock Data, the device window and its
// generations, Global Users, Features, the event log, Time Zones, Schedule View, maintenance, the
// memory tool and its port dialogs), as Quillon32 does before its main window is made.
void registerProgramWindows();

} // namespace app
