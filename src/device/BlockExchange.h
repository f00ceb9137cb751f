#pragma once

// The block exchanges both transfer device generations share: numbered 132-byte blocks, each
// answered by ACK behind its echo, and a read header answered by ACK and the first page, then a
// page per ACK. The waits are bounded on the monotonic clock, let window events run and look at
// CommCancel; a cancel or a lost line throws Cancelled, which each link routine turns into its
// failure exit. Internal to the device links.

#include "link/Link.h"
#include "link/LinkHost.h"

#include <QByteArray>
#include <QString>

#include <QDateTime>

#include <exception>
#include <functional>

namespace device::blocklink {

class Cancelled {};

// Throws Cancelled while CommCancel is -1.
void testCancel();
// The failure exit of an exchange: CommCancel -1, panel 2 text 1428, panel 1 text 1429.
void cancelPath(locklink::LinkHost& host);
// Panel 2: prefix and n; an empty prefix is text 1427 and a blank.
void showBlock(locklink::LinkHost& host, int n, const QString& prefix = {});
// Clears the input, writes bytes and waits (bounded) for them to leave; a yielding wait lets window
// events run and looks at CommCancel.
void write(platform::CommPort& port, const QByteArray& bytes, bool yielding);
// No device within the ready wait: text 1398, the port closed, the host told, LinkReady 0,
// CommCancel -1.
void noDevice(locklink::LinkHost& host);
// The number and text of an error for the standard error box.
int errorNumber(const std::exception& e);
QString errorText(const std::exception& e);

// How the second generation answers the device's hello (0x36): after a pause, with the header of
// the request, whose echo is then taken off the line.
struct HelloAnswer {
    QByteArray header;
    int pauseMs = 10;
    int echoMs = 1000;
};

enum class Ready { AlreadyReady, Heard, NoDevice };
// Waits for the device's NAK (which sets LinkReady) unless LinkReady is set already; bytes other
// than NAK (and, with a hello answer, the hello) are dropped and do not renew the limit. Throws
// Cancelled on a cancel or a lost line.
Ready waitForDevice(locklink::LinkHost& host, int limitMs, const HelloAnswer* hello);

struct BlockTimings {
    int blockLimitMs = 6000; // all tries of one block
    int answerWaitMs = 1000; // the echo and answer of one try
    int retryPauseMs = 0;    // between tries
};

// Sends packet-table entries first to last, each needing the device's ACK right behind its echo,
// at most five tries and the block limit each. False when a block was not taken (an ACK after the
// block limit does not count); throws Cancelled on a cancel or a lost line and
// std::invalid_argument for an entry that holds no block.
// blockPrefix goes in front of the block number in panel 2 (see showBlock).
bool sendEntries(locklink::LinkHost& host, int first, int last, const BlockTimings& timings,
                 const QString& blockPrefix = {});

struct PageTimings {
    int answerWaitMs = 1000;  // one try of the read header
    int headerLimitMs = 6000; // the header's exchange
    int pageLimitMs = 6000;   // one page
    int pageNakMs = 250;      // NAK while no page comes
};

// Sends the read header and gathers its pages first..last (header bytes 7 and 8): their data joined
// (the first page must carry the number first), TimeOut (no good page within the page limit;
// CommCancel -1) or Error (five failed tries at one page, CommCancel -1; a hundred over the whole
// read). Adds the failed tries to RetryTotal. Throws Cancelled on a cancel or a lost line.
locklink::LinkReply readPages(locklink::LinkHost& host, const QByteArray& header,
                              const PageTimings& timings, const QString& blockPrefix = {});

// Writes the time, date and weekday registers, all from the one reading `now`: for each, panel 1
// text 1346, then writeRegister(payload) (which builds the header and uploads it); its done text
// (1405, 1415, 1413) on success, with pauseMs between the writes; its failed text (1406, 1416,
// 1414) and false at the first that fails.
bool writeClockRegisters(locklink::LinkHost& host, const QDateTime& now, int pauseMs,
                         const std::function<bool(const QByteArray& payload)>& writeRegister);

} // namespace device::blocklink
