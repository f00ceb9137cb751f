#pragma once

// The memory page tool's own link routines. They run over the tool's LinkHost (its port and its
// two status panels) with fixed English status texts, and share their exchanges with the lock link
// (SendDataRev10, GetDataRev10, UpLdVR2) and the first-generation device link (Up_loadCarrel,
// DownLoadCarrel, SignOffCarrel), which take the tool's waits and texts as parameters. Every wait
// is on the monotonic clock and sleeps; the tool's Exit sets CommCancel, which ends them.

#include "device/gen1/CarrelLink.h"
#include "link/Link.h"

#include <QByteArray>

#include <optional>

namespace memtool {

// Lengths of the tool's waits, in milliseconds. They hold the designed values; tests shorten them.
struct MemoryLinkTimings {
    // UpLdVR2000
    int startWaitMs = 60000; // the peer's opening NAK
    int echoWaitMs = 180;    // the echo of one packet
    int answerWaitMs = 30;   // the answer behind the echo
    int eotAnswerMs = 100;   // the answer to one EOT
    int packetPauseMs = 20;  // before each packet and each EOT
    int echoPauseMs = 5;     // after the echo of a packet, before it is taken off the line
    int refusedPauseMs = 10; // after a packet the peer did not take
    int eotEchoPauseMs = 10; // after an EOT, before its echo is taken off the line
    // ReceivePage and SendPage
    int pageLimitMs = 6000;     // one page, all its attempts
    int pageRetryPauseMs = 750; // after a failed attempt
    // The device routines (Up_loadCarrel, DownLoadCarrel): one deadline of 6 s a block, 500 ms
    // between attempts; the NAK awaited 30 s and, for an upload, on after that until a cancel.
    device::CarrelTimings carrel{30000, 6000, 6000, 500, 6000, 6000, 250};
};

MemoryLinkTimings& linkTimings();

// The count of the running command's retries stops at this limit.
inline constexpr int RetryLimit = 100;

// The tool's style for the shared senders: "Start Time out" while the NAK is overdue.
locklink::SendDataStyle senderStyle();
// The tool's style for the first-generation device routines.
device::CarrelLinkStyle carrelStyle();

// Sends packets first..last of the packet table as the direct block link does, at 9600 baud, then
// ends with EOTs (two ACKs, or eight EOTs). Opens the port when closed and closes it on every way
// out. A packet gets max(last, 5) retries; a NAK, a silence (counted twice) and any other answer
// count against them. False on a cancel, a CAN to an EOT or a packet out of retries.
bool UpLdVR2000(locklink::LinkHost& host, int first, int last);

// The tool's page sender: locklink::SendDataRev10 with the tool's texts.
bool SendDataRev10(locklink::LinkHost& host, int index);

// Reads one page of a family-2 or family-3 lock (ModelFamily 2 or 3, the port open at 28800): the
// lock's intact reply, or nothing when no attempt brought one (5 attempts within 6 s; a cancel;
// the retry limit).
QByteArray ReceivePage(locklink::LinkHost& host, int page);

// Writes the page whose frame stands in packet-table entry page + 1. True once the lock's ACK was
// seen, even when a cancel or the retry limit comes after it.
bool SendPage(locklink::LinkHost& host, int page);

// The first-generation device routines with the tool's waits and texts.
bool Up_loadCarrel(locklink::LinkHost& host, int startPack, int endPack);
locklink::LinkReply DownLoadCarrel(locklink::LinkHost& host);
// Sends the device's sign-off; ModelFamily and CurModel stay as they were.
bool SignOffCarrel(locklink::LinkHost& host);

// The family-1 end of session on the direct cable (op 4 through UpLdVR2). success, when given and
// false, makes the success text "Transmission Failed". ModelFamily must be 1.
bool EndCommandCarrelA(locklink::LinkHost& host, std::optional<bool> success = std::nullopt);

// Adds n to the running command's retry count, which stops at RetryLimit.
void countRetries(int n);

} // namespace memtool
