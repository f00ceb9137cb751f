#pragma once

// The complete send to a lock and receive from it, for every model family, over the lock link.
// The window that runs them lends its port, status bar and labels through locklink::LinkHost;
// everything the user must be asked goes through platform::prompt() or the hooks below.

#include "link/LinkHost.h"
#include "transfer/Selection.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

namespace transfer {

// ---- Send
// ----------------------------------------------------------------------------------------

// Sends the chosen parts of the open lock to the connected lock (already identified as one of the
// open lock's family) and ends the session. True only when the lock acknowledged the end of the
// session; every failure ends with False and, where the link still works, the end-of-session
// command. Writes nothing to the database.
bool SendCommand(locklink::LinkHost& host, const SendSelection& selection);

// Family 1: reads the register block, writes the open lock's features into it, writes it back and
// sends the register-update command, then gives the lock time to apply it (a wait that lets window
// events run and ends early on cancel). True only when every step was acknowledged.
bool UpdateRegPack(locklink::LinkHost& host);

// ---- Receive: reading
// ----------------------------------------------------------------------------

// What the reading phase brought back. Nothing is written anywhere while it is read.
struct ReceivedData {
    bool complete = false;        // every part asked for was read whole
    bool endAcknowledged = false; // the lock acknowledged the end of the session
    // Family 1: the image (blocks 1 to 103) with the parts read in place, and the last block read.
    QByteArray lockImage;
    QByteArray lastReadData;
    // Family 2: the six user page replies; family 3: the forty 750-byte page groups.
    QVector<QByteArray> userPages;
    QByteArray clockReply;
    bool logPointerFound = false;
    // Index 1 the used part of the newest log page, then older pages (256 bytes each); index 0
    // empty.
    QVector<QByteArray> logPages;
    QByteArray scheduleText; // 494 records after the six fixed ones
    QByteArray featureReply; // the page-1022 reply, lead byte first
};

// Reads the chosen parts from the connected lock and ends the session.
ReceivedData ReadLock(locklink::LinkHost& host, const ReceiveSelection& selection);

// ---- Receive: decoding
// ---------------------------------------------------------------------------

// What the decoding asks of the window.
struct DecodeHooks {
    // Save as a new lock: shows the New Lock dialog; true when a new lock has become current.
    std::function<bool()> makeNewLock;
    // The user slots have been decoded: list the lock changes (ProcessUserInfo).
    std::function<void()> listUserChanges;
    // The received features are stored: refresh an open features window.
    std::function<void()> featuresStored;
    // The received event log is stored: the Event Log Viewer shows it (opened first when the
    // settings ask for it).
    std::function<void()> eventLogStored;
    // The schedule view has been rewritten: an open Schedule View shows it again.
    std::function<void()> refreshScheduleView;
};

// Decodes what was read into the current lock's tables (or a new lock's): users, group status,
// event log, features, schedule. Returns the result it was given, or False when a step failed.
bool DecodeReceived(locklink::LinkHost& host, const ReceivedData& data,
                    const ReceiveSelection& selection, bool result, DecodeHooks& hooks);

struct ReceiveOutcome {
    bool result = false;
    bool savedAsNewLock = false; // a new lock was asked for (made or not): the window closes
};

// The whole receive: reading, then decoding only when every part was read whole. SaveAsNewLock and
// NewLockFromReceive are clear again when it returns, whatever the outcome.
ReceiveOutcome ReceiveCommand(locklink::LinkHost& host, const ReceiveSelection& selection,
                              DecodeHooks& hooks);

} // namespace transfer
