#pragma once

#include "datastore/LockFamily.h"
#include "features/FeatureRow.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The feature page (page 1022 of a family-2 or family-3 lock) and its two codecs, as pure functions
// over a FeatureRow and bytes. The page is handled in its reply form: position 1 is the reply's
// lead byte and position n (2 to 263) holds page byte n - 1.
namespace features {

namespace FeaturePage {
constexpr int PageNumber = 1022;
// Page bytes in a write: 262 bytes from the reply and the closing 0xFF.
constexpr int Length = 263;
// The codecs use positions 2 to 20; a page must reach that far.
constexpr int MinLength = 20;

// Positions (1-based, in the reply text).
constexpr int LeadByte = 1;
constexpr int Relays1 = 2;
constexpr int Relays2 = 3;
constexpr int DoorNo = 5;
constexpr int Ambush = 6;
constexpr int LockoutAttempts = 7;
constexpr int LockoutTime = 8;
constexpr int GroupEnable = 9;
constexpr int PassTime = 10;
constexpr int GroupPassage = 11;
constexpr int Firmware = 12;
constexpr int ModelCode = 13;
constexpr int DayLight = 14;
constexpr int PrivacyDuration = 15;
constexpr int AjarDuration = 16;
constexpr int Options = 17;
constexpr int EntryRemote = 18;
constexpr int RemoteResidency = 19;
constexpr int BitPairs = 20;
} // namespace FeaturePage

// What the writer reads besides the row: the model of the lock and the transfer it serves.
struct FeaturePageWriteOptions {
    datastore::LockFamily ModelFamily = datastore::LockFamily::Two;
    bool ModelIsVRX = false;
    // The second-generation device path: positions 16 to 18 start from 0 rather than the page's.
    bool Carrel2Mode = false;
    // Position 9 carries GroupMaster1 to GroupMaster4 only while this is set (and the family is
    // above 1).
    bool UpdateGroupStatus = false;
};

struct FeaturePageWrite {
    // The edited page without its lead byte (262 bytes from a full reply).
    QByteArray page;
    // page followed by one 0xFF: the 263 page bytes to write to the lock.
    QByteArray toSend;
    // A VRX model has no remote release: the row's Feature1 is to be stored as False.
    bool clearFeature1 = false;
};

// Writes row into page (a reply of at least MinLength bytes; longer than Length is cut to Length)
// and returns the page to send. Every byte and bit the row does not own keeps its value. Empty
// when the page is too short to hold the feature positions.
std::optional<FeaturePageWrite> writeFeaturePage(QByteArray page, const FeatureRow& row,
                                                 const FeaturePageWriteOptions& options);

struct FeaturePageReadOptions {
    datastore::LockFamily ModelFamily = datastore::LockFamily::Two;
    bool UpdateGroupStatus = false;
    // A receive saved into a new lock keeps the new lock's door number (DoorNoText).
    bool SaveAsNewLock = false;
    QString DoorNoText;
};

// The row after reading page into before: the fields the page carries are replaced, every other
// field keeps its value. Any byte the lock reports gives a value in the field's range or its
// designed default. Empty when the page is too short (1 to MinLength - 1 bytes).
std::optional<FeatureRow> readFeaturePage(const QByteArray& page, const FeatureRow& before,
                                          const FeaturePageReadOptions& options);

// The fields the reader may store (the columns a table must have for it).
QStringList featurePageReadColumns(const FeaturePageReadOptions& options);
// The fields the writer reads.
QStringList featurePageWriteColumns();

} // namespace features
