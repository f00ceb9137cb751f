#pragma once

namespace device::ui {

// Makes both device generations known to the device window: the first generation's transfers,
// the second generation's sends and receives, and the receive hooks both share (the Lock Changes
// window and the refresh of the open lock's windows after a receive). Called once from main().
void registerDeviceGenerations();

} // namespace device::ui
