#pragma once

// The block link to the first-generation transfer device: 132-byte XMODEM-style blocks at 9600
// baud, block 0 a header naming the op (1 read, 2 write, 3 clock register, 4 sign-off). The line
// echoes every byte the PC writes ahead of the device's answer, so every count of waiting bytes
// includes the echo; the device announces that it is ready with NAK. Everything runs on the
// user-interface thread; every wait is bounded on the monotonic clock, lets window events run once
// per pass and then looks at CommCancel. The lengths of the waits are device::current()
// .carrelTimings.

#include "device/DeviceState.h"
#include "link/Link.h"

#include <QByteArray>
#include <QDateTime>

namespace device {

// Header payloads (before MakepacketZero appends SlotDoorNo and SlotFunction to ops 1 and 2).
QByteArray CarrelReadPayload(int firstPage, int lastPage);    // 01 first last
QByteArray CarrelWritePayload(int firstBlock, int lastBlock); // 02 first last
// Clock registers from one reading of the PC clock: 03 39 HH MM 00 00, 03 38 MM DD YY 00 (the
// year's zero digits as B), 03 4B W0 00 00 00 00 (weekday 1 Sunday to 7 Saturday).
QByteArray CarrelTimePayload(const QDateTime& now);
QByteArray CarrelDatePayload(const QDateTime& now);
QByteArray CarrelWeekdayPayload(const QDateTime& now);
QByteArray CarrelSignOffPayload(); // 04 00 00

// The 132-byte header block of a payload (ModelFamily 1 and PacketLength 128 for the build; both
// are put back). It is also left in entry 0 of the packet table.
QByteArray CarrelHeader(QByteArray payload);

// How a caller runs the link: its wait lengths and its status texts. The device window runs it
// with deviceLinkStyle(); the memory page tool has waits and texts of its own.
struct CarrelLinkStyle {
    CarrelTimings timings;
    QString waitingText;  // panel 1 while the device's NAK is awaited
    QString noDeviceText; // panel 1 once the NAK is overdue
    QString blockPrefix;  // panel 2: this, then the block or page number
    // After deviceReadyMs an upload keeps waiting for the NAK (noDeviceText shown) until it comes
    // or the user cancels, instead of giving up.
    bool uploadWaitsOn = false;
    bool cancelTexts = true;         // a cancel or refused block shows texts 1428 and 1429
    QString signOffText;             // panel 1 while the sign-off goes out
    QString signOffDoneText;         // panel 1 after it
    bool signOffKeepsFamily = false; // the sign-off gives ModelFamily back instead of leaving 1
    locklink::SendDataStyle sender;  // how the sign-off's sender reports
};
// The device window's style: device::current().carrelTimings and the text table's texts.
CarrelLinkStyle deviceLinkStyle();

// Sends packet-table entries startPack..endPack and needs the device's ACK after each one's echo.
// Waits for the device's NAK first unless LinkReady is set. False after a cancel, a block the
// device did not take (CommCancel then -1, texts 1428 and 1429) or no NAK within the ready wait
// (text 1398, port closed, host.transferFailed(), CommCancel -1).
bool Up_loadCarrel(locklink::LinkHost& host, int startPack, int endPack);
bool Up_loadCarrel(locklink::LinkHost& host, int startPack, int endPack,
                   const CarrelLinkStyle& style);

// Sends the read header of entry 0 and gathers pages first..last (its bytes 8 and 9): the pages
// joined, or TimeOut (no good page within the page wait) or Error (cancel, five retries on one
// page, a hundred retries over the download, no device).
locklink::LinkReply DownLoadCarrel(locklink::LinkHost& host);
locklink::LinkReply DownLoadCarrel(locklink::LinkHost& host, const CarrelLinkStyle& style);

// Writes time, date and weekday, all from the one reading given; false at the first write the
// device does not take (texts 1406, 1416, 1414).
bool UpdateDateCarrel(locklink::LinkHost& host, const QDateTime& now);

// Sends the sign-off header and reads no answer: true once it was written, false after a pending
// cancel (which it clears) or an error. Leaves ModelFamily at 1 and LinkReady clear.
bool SignOffCarrel(locklink::LinkHost& host);
bool SignOffCarrel(locklink::LinkHost& host, const CarrelLinkStyle& style);

} // namespace device
