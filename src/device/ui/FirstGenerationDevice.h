#pragma once

namespace device::ui {

// Makes the first-generation transfers known to the device window, with the Lock Changes window
// and the refresh of the open lock's windows after a receive.
void registerFirstGenerationDevice();

} // namespace device::ui
