#pragma once

#include "link/Framing.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

namespace locklink {

// Lengths of the link's longer waits, in milliseconds. They hold the designed values; tests shorten
// them to run the time-out paths quickly.
struct Timings {
    int blockOpeningWaitMs = 20000; // UpLdVR2: the lock's opening NAK or ACK
    int blockNakAfterBadMs = 10000; // UpLdVR2: the NAK after a short or unreadable reply
    int blockDownloadMs = 5000;     // DnLdVR2: main phase per block and the end phase
    int pageNakWaitMs = 30000;      // page link: the lock's NAK (bounded here; see PageLink.cpp)
    int pageLimitMs = 6000;         // ReceivePage / SendPage: one page
    int identifyAt28800Ms = 20000;  // IdentifyLock: listening at 28800
    int identifyAt9600Ms = 15000;   // IdentifyLock: listening at 9600
    int identifyPageMs = 30000;     // IdentifyLock: reading the feature page
    int identifyRetryMs = 6000;     // IdentifyLock: retry window after a time-out
    int packetAckWaitMs = 30000;    // UpLdPacket: the lock's NAK or ACK
    // Designed pauses, which tests shorten too.
    int portSettleMs = 250;     // after the port opens or closes, before anything else happens
    int identifySettleMs = 250; // IdentifyLock: before it listens, and between its rounds
};

// The lock link's process-wide state. Flags follow the link's convention: -1 set, 0 clear.
struct State {
    // Prepared frames: entry 0 the command, entry n data frame n (family 1) or the frame of page
    // n - 1 (families 2 and 3). Builders write only the entries asked for.
    QVector<QByteArray> PacketTable = QVector<QByteArray>(PacketTableSize);
    int PacketLength = 128;  // data size of the next build and read: 128, 263 or 5
    int16_t LastBlock = 0;   // last family-1 block the next download expects
    int CommCancel = 0;      // -1 abandons the running transfer
    int LineLost = 0;        // -1 when the port's device went away during the transfer
    int LinkReady = 0;       // the lock's NAK (or ACK) has been heard on this connection
    int HeaderOnly = 0;      // SendDataRev10 sends the command alone
    int AckSeen = 0;         // UpLdPacket has heard the lock's NAK or ACK
    qint64 LinkDeadline = 0; // deadline of the current wait, monotonic milliseconds
    QString IdentifiedModel;
    int ModelCode = 0;
    int SavedFamily = 0;
    int SlotFunction = 0;     // appended after SlotDoorNo to family-1 read and write commands
    int FirmwareVersion = 27; // family-1 firmware as a number; 27 until a lock tells otherwise
    Timings timings;
};

State& current();
// Back to the start values; tests call it between cases.
void reset();

} // namespace locklink
