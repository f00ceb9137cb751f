#pragma once

#include "datastore/LockFamily.h"
#include "link/Framing.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

namespace locklink {

// Lengths of the link's waits and pauses, in milliseconds. They hold the designed values; tests
// shorten them to run the time-out paths quickly and to leave out pauses the simulated lock does
// not need.
struct Timings {
    // Time-outs.
    int blockOpeningWaitMs = 20000; // UpLdVR2: the lock's opening NAK or ACK
    int blockNakAfterBadMs = 10000; // UpLdVR2: the NAK after a short or unreadable reply
    int blockAnswerWaitMs = 1000;   // UpLdVR2: the echo of one frame or EOT and the lock's answer
    int blockDownloadMs = 5000;     // DnLdVR2: main phase per block and the end phase
    int blockIdleMs = 1000;         // DnLdVR2: silence after which the frame is asked for again
    int controlEchoWaitMs = 1000;   // DnLdVR2: the echo of one ACK or NAK it answers with
    int pageNakWaitMs = 30000;      // page link: the lock's NAK (bounded here; see PageLink.cpp)
    int pageNakOverdueMs = 1000;    // page link: the status bar calls the lock's NAK overdue
    int pageAnswerWaitMs = 1000;    // SendDataRev10 / GetDataRev10: the echo and the lock's answer
    int pageLimitMs = 6000;         // ReceivePage / SendPage: one page
    int identifyAt28800Ms = 20000;  // IdentifyLock: listening at 28800
    int identifyAt9600Ms = 15000;   // IdentifyLock: listening at 9600
    int identifyPageMs = 30000;     // IdentifyLock: reading the feature page
    int identifyRetryMs = 6000;     // IdentifyLock: retry window after a time-out
    int packetAckWaitMs = 30000;    // UpLdPacket: the lock's NAK or ACK
    int packetEchoWaitMs = 180;     // UpLdPacket: the echo of the packet
    int byteWaitMs = 800;           // GetByte: one byte
    // Designed pauses, which tests shorten too.
    int portSettleMs = 250;          // after the port opens or closes, before anything else happens
    int identifySettleMs = 250;      // IdentifyLock: before it listens, and between its rounds
    int identifyRetryPauseMs = 1000; // IdentifyLock: between the reads of its retry window
    int blockFramePauseMs = 20;      // UpLdVR2: before each frame and each EOT
    int blockOpeningPauseMs = 30;    // DnLdVR2: before its first NAK
    int blockNakIntervalMs = 500;    // DnLdVR2: a NAK this often until the first frame comes
    int blockIdlePauseMs = 500;      // DnLdVR2: after the NAK that asks for a frame again
    int pagePauseMs = 10;            // page link: the pause between two pages (before each command)
                                     // and between a page command and its frame
    int pageReadRetryPauseMs = 750;  // ReceivePage: after a failed read
    int pageWriteRetryPauseMs = 500; // SendPage: after a failed write
    int packetEchoPauseMs = 5;       // UpLdPacket: before the echo is taken off the line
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
    datastore::LockFamily SavedFamily = datastore::LockFamily::None;
    int SlotFunction = 0;     // appended after SlotDoorNo to family-1 read and write commands
    int FirmwareVersion = 27; // family-1 firmware as a number; 27 until a lock tells otherwise
    Timings timings;
};

State& current();
// Back to the start values; tests call it between cases.
void reset();

} // namespace locklink
