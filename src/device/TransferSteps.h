#pragma once

// Small steps the send and receive transfers of both generations share.

#include "device/DeviceHost.h"
#include "platform/Database.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace device::carrel {

bool cancelled();                          // CommCancel is -1
void status(DeviceHost& host, int textNo); // text n in panel 1
void yield();                              // lets window events run

// Replaces how the notice at the start of a transfer is shown (empty: the host's own
// showTimedNotice, which the device window implements).
using TimedNoticeFunction = std::function<void(const QString& text, int intervalMs)>;
void setTimedNotice(TimedNoticeFunction show);
// The start of a transfer, for both device generations: the notice asking to put the device into
// PC communication mode, shown for shownMs, and a pause of pauseMs. The pause lets window events
// run, so the notice is drawn and Cancel works; false when the transfer was cancelled (or the line
// lost) during it.
bool startNotice(DeviceHost& host, const QString& text, int shownMs, int pauseMs);
// How long the second generation shows its notice (it pauses for carrel2Timings.noticeMs).
inline constexpr int SecondGenerationNoticeMs = 2000;
// The first generation's notice (texts 1592 and 1593; 1604 when only the selected slots go),
// shown and paused for carrelTimings.startNoticeMs.
bool startNotice(DeviceHost& host, bool selectedOnly);

// Sets the port to 9600,N,8,1 and opens it when closed (then waits 250 ms). False only for an
// absent port (error 8006), after text 1533; other failures are left to the link's own reports.
bool preparePort(DeviceHost& host);
// Closes the port when open; failures are ignored.
void closePort(DeviceHost& host);

// An error of a transfer's own steps or of a link exchange: true when it is the line going away
// (the port's device gone, or the port found closed after the line was lost or the link gave up
// on the device). Then LineLost (for a lost line) and CommCancel are set and no box is due: the
// window says once why the transfer ended. False for any other error, which is to be shown.
bool quietPortFailure(platform::CommPort& port, const std::exception& e);

// The error box for an error a transfer did not expect: a database error's number and
// description, error 9 with the message otherwise; where names the routine.
void showError(const std::exception& e, const QString& where);

// "Door Number 3: Front": the door and its lock, as every message about one door begins.
QString doorLine(int doorNo, const QString& lockName);

// The slot's stored function cannot be read: the transfer ends before anything of that door is
// moved, and this message (title text 1303) names the door and what the slot holds.
void unreadableFunction(const SlotRow& row);

} // namespace device::carrel
