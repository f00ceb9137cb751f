#pragma once

// The transfer device and the desk card reader share one serial port. While the Global Users
// window is loaded, its reader control listens on that port; the device window takes the port
// from it when it loads or becomes the active window, and gives it back when another window
// becomes active, when a transfer that ran in the background ends, and when it closes.
namespace device::ui {

// Closes the Global Users window's reader port, when that window is loaded.
void releaseReaderPort();
// Reopens it on the configured port (input length 0, receive threshold 1), when that window is
// loaded. A port the reader cannot open leaves it silent, as the reader control does on its own.
void reclaimReaderPort();

} // namespace device::ui
