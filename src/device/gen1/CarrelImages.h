#pragma once

// What a first-generation send lays out for one slot of the transfer device: the slot image (slot
// byte k is image byte k; blocks of 128 bytes, block n holding bytes (n-1)*128 to n*128-1) and
// the writes that carry its blocks. Everything here is a pure function of the lock-image builders'
// results; the send checks those results before it calls these.

#include "datastore/LockFamily.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <optional>

namespace device {

constexpr int CarrelSlotSize = 8192;
constexpr int MasterCodeImageSize = 1500;
constexpr int Family1UserImageSize = 1500;
constexpr int Family2PageSize = 263;
constexpr int Family3GroupSize = 750;
constexpr int CarrelScheduleSize = 1500;   // what the device carries of a schedule
constexpr int CarrelScheduleRecords = 150; // six fixed and 144 compiled records
constexpr int FeatureUnitSize = 256;

// One write of a slot: a header naming blocks headerFirst..headerLast, then those data blocks.
// headerAlone: the header goes as an upload of its own before the blocks.
struct CarrelWrite {
    int headerFirst = 0;
    int headerLast = 0;
    bool headerAlone = false;

    friend bool operator==(const CarrelWrite&, const CarrelWrite&) = default;
};

struct SlotPlan {
    QByteArray image;            // the slot image as laid out (padded to whole blocks when framed)
    QVector<CarrelWrite> writes; // in order
    int framedFirst = 1;         // blocks framed from the image before the first write
    int framedLast = 1;
};

// The 1500-byte master-code image: user 1's code packed as a keypad code, F0, 01, 1495 zeros.
// Empty when the code cannot be packed (more than six characters).
QByteArray MasterCodeImage(const QVariant& code);

// A master-code slot (every function but Send Program): block 1 only reaches the device.
// family 1 lays out the whole image and the family-1 tail, families 2 and 3 its first 263 bytes
// and FF; both give the same block 1.
SlotPlan masterCodeSlot(const QByteArray& masterCodeImage, datastore::LockFamily family);

// Family-1 Send Program, first write: the 1500-byte user image, FF and zeros; header (1, 12),
// blocks 1 to 12 (block 12 holds the register area, patched after framing).
SlotPlan family1UserSlot(const QByteArray& userImage);
// Family-1 Send Program, second write: the schedule from slot byte 6352; the header (50, 62)
// alone, then blocks 50 to 62.
SlotPlan family1ScheduleSlot(const QByteArray& schedule);

// The six 250-byte user pieces of a family-2 lock from its six 263-byte user pages (each page's
// first 250 bytes), or of a family-3 lock from its first two 750-byte page groups (first pieces of
// both groups, second pieces, third pieces).
QVector<QByteArray> family2UserData(const QVector<QByteArray>& pages);
QVector<QByteArray> family3UserData(const QByteArray& group0, const QByteArray& group1);

// The feature page the families-2/3 send writes the lock's features into: 263 bytes 00 with F0 at
// position 9 (from 1), so that all four group-master bits stay set.
QByteArray featureSeedPage();

// Families 2 and 3, Send Program: six user units, FF up to slot byte 6336, six schedule units
// (the first 1500 schedule bytes, FF-padded), the 256-byte feature unit; header (1, 63).
SlotPlan pageProgramSlot(const QVector<QByteArray>& userData, const QByteArray& schedule,
                         const QByteArray& featureUnit);

// Compiled records beyond what the device carries (records after the 150th that are not empty).
int scheduleRecordsLost(const QByteArray& schedule);

} // namespace device
