#pragma once

// Small steps the first-generation send and receive transfers share.

#include "device/DeviceHost.h"
#include "platform/Database.h"

#include <QString>

#include <functional>
#include <optional>

namespace device::carrel {

bool cancelled();                          // CommCancel is -1
void status(DeviceHost& host, int textNo); // text n in panel 1
void yield();                              // lets window events run

// Shows a notice that closes itself after intervalMs (the windows set it; without one nothing is
// shown).
using TimedNoticeFunction = std::function<void(const QString& text, int intervalMs)>;
void setTimedNotice(TimedNoticeFunction show);
// The start of a transfer: the notice asking to put the device into PC communication mode (texts
// 1592 and 1593; 1604 when only the selected slots go), shown for carrelTimings.startNoticeMs,
// and a pause as long. The pause lets window events run, so the notice is drawn and Cancel
// works; false when the transfer was cancelled (or the line lost) during it.
bool startNotice(DeviceHost& host, bool selectedOnly);

// Sets the port to 9600,N,8,1 and opens it when closed (then waits 250 ms). False only for an
// absent port (error 8006), after text 1533; other failures are left to the link's own reports.
bool preparePort(DeviceHost& host);
// Closes the port when open; failures are ignored.
void closePort(DeviceHost& host);
// The transfer's connection to the account database; nothing after the failure was shown.
std::optional<platform::Database> openAccount();

} // namespace device::carrel
