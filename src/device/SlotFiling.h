#pragma once

// Filing a slot a transfer device brought back into the current lock's tables. Each device
// generation cuts its own slot image into the parts below; the filing is the same for both.
//
// A slot is filed whole or not at all: every part is decoded and checked first, then everything is
// written in one transaction on one connection to the account database (the decoders' nested
// transactions become savepoints inside it). A failed part or a database error leaves every table
// as it was. The lock changes of a program and the messages about what was filed come only once the
// transaction has committed.

#include "datastore/LockFamily.h"

#include <QByteArray>
#include <QVector>

#include <optional>

namespace device {

// A lock program collected at a door, cut into what the decoders of the current lock's family
// (datastore::current().ModelFamily) take.
struct ProgramSlotParts {
    // Family 1: the lock's memory image (users from its first byte). Unused for families 2 and 3.
    QByteArray userImage;
    // Family 2: the user page replies (index = page, 262 bytes each); family 3: the 750-byte page
    // groups (index = group). Empty entries are skipped; pages or groups not given stay as stored.
    QVector<QByteArray> userPages;
    // Family 1: the 128-byte register block; families 2 and 3: the feature page, lead byte first.
    QByteArray featureData;
    // What the family's schedule decoder takes: family 1 the memory image, families 2 and 3 the
    // records after the six fixed ones.
    QByteArray scheduleData;
};

// The parts of a first-generation program image (8192 bytes) for a lock of family; nothing for an
// image of the wrong size or an unknown family.
std::optional<ProgramSlotParts> carrelProgramParts(const QByteArray& image,
                                                   datastore::LockFamily family);

// An event log collected at a door.
struct LogSlotParts {
    // Family 1: the log laid out as the lock's memory image, and the device's year byte.
    QByteArray family1Image;
    char year = 0;
    // Families 2 and 3: the log pages as the log decoder takes them (newest first: the used part of
    // the newest page, then whole pages) and the log header (date and the bytes after it).
    QVector<QByteArray> pages;
    QByteArray header;
};

// The parts of a first-generation log image (8192 bytes) for a lock of family; nothing for an image
// of the wrong size.
std::optional<LogSlotParts> carrelLogParts(const QByteArray& image, datastore::LockFamily family);

// Files a program into the current lock (CurLockFile, CurLockNo, ModelFamily): its users, its
// Feature row and its schedule view. True once committed; then the lock changes are in the
// lock-change lists (dimensioned here) and the schedule's notes (rows left out) have been shown.
// False when a part could not be decoded or stored (the decoder has said why, where it does):
// nothing is written and nothing listed. Database errors of the filing itself are thrown, with
// nothing written.
bool fileProgramSlot(const ProgramSlotParts& parts);

// Files an event log into the current lock's Log table (CarrelLogFix set for a family-1 log, clear
// again on every way out). True once committed; False after the decoder has said why, with the
// previous log in place. Database errors of the filing itself are thrown, with nothing written.
bool fileLogSlot(const LogSlotParts& parts);

} // namespace device
