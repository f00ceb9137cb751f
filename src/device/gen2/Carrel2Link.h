#pragma once

// The exchanges with the second-generation transfer device: uploads of prepared packet-table
// entries, downloads of a memory area's pages, the clock registers and the sign-off.
//
// A conversation starts at 9600 baud. The device greets with its hello byte (0x36): the PC answers
// each hello with the header block of the request it is about to make and waits for the device's
// NAK, which says the device is ready (LinkReady). The first exchange after that switches the
// speed (SetCarrelSpeed on the exchange's own port) while CarrelSpeedSet is clear. The line echoes
// every byte the PC writes ahead of the device's answer, so every count of waiting bytes includes
// the echo. Everything runs on the user-interface thread; the waits sleep until bytes, their
// deadline, a cancel (CommCancel -1) or a lost line wake them, and the waits for the device let
// window events run. The routines reach their caller only through locklink::LinkHost: the device
// window and the memory page tool each lend their own port and status bar. After a failure the
// host puts its own controls back (LinkHost::transferFailed and the caller's restore). The lengths
// of the waits are device::current().carrel2Timings.

#include "device/gen1/CarrelLink.h"
#include "link/Link.h"

#include <QByteArray>
#include <QDateTime>

namespace device::carrel2 {

// Memory areas a download can address: the header of area n is kept in packet-table entry 256 n.
inline constexpr int MaxArea = 4;

// The header payloads are the first generation's (CarrelReadPayload, CarrelWritePayload, the clock
// payloads and CarrelSignOffPayload of CarrelLink.h); MakePacketZeroCarrel2 frames them.

// Sends packet-table entries first to last (a range may begin with a header block, entry 0 or
// 256), each acknowledged by the device. Waits for the device first unless LinkReady is set,
// answering each hello with entry 0; switches the speed first while CarrelSpeedSet is clear.
// False at once while CommCancel is set, after a block the device did not take within five tries
// or its block limit, a cancel or a lost line (CommCancel then -1, texts 1428 and 1429), and when
// no device answered within the ready wait (text 1398, the port closed, host.transferFailed(),
// LinkReady 0, CommCancel -1). An entry that holds no block or a port error shows the standard
// error box named "Up_loadCarrel2" and gives False with CommCancel -1.
bool Up_loadCarrel2(locklink::LinkHost& host, int first, int last);

// Reads the pages that the read header in entry 256 x area names (its block bytes 7 and 8), from
// the device's memory area `area` (0 to MaxArea): the pages' data bytes joined in page order
// (128 per page), TimeOut (no good page within the page limit; CommCancel -1) or Error (a pending
// cancel, five failed tries at one page, a first page that is not the first asked for, a hundred
// failed tries over the download, no device, a lost line). An area outside 0 to MaxArea or an entry
// that holds no read header is refused before anything is sent (error box "DownLoadCarrel2",
// Error, CommCancel -1).
locklink::LinkReply DownLoadCarrel2(locklink::LinkHost& host, int area);

// Ends the conversation: clears CarrelSpeedSet (the sign-off switches the speed again), opens a
// closed port, sends the operation-4 header as a one-entry upload and returns that upload's result:
// true only after the device's ACK. Afterwards LinkReady and CarrelSpeedSet are clear (the device
// starts its next conversation at 9600), a cancel pending (or set by a failed sign-off) is cleared,
// and ModelFamily is left at 1 (the callers restore it). A port error
// shows the error box named "SignOffCarrel2" and gives false.
bool SignOffCarrel2(locklink::LinkHost& host);

// Writes the time, date and weekday registers, all three from the one reading `now`, each as a
// one-entry upload (texts 1405/1406, 1415/1416, 1413/1414). The headers are built as for a
// family-1 lock (ModelFamily is put back) and carry the current SlotDoorNo and SlotFunction. False
// at the first write the device did not take.
bool UpdateDateCarrel2(locklink::LinkHost& host, const QDateTime& now);

} // namespace device::carrel2
