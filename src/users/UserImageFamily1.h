#pragma once

#include "users/ReadBack.h"
#include "users/UserRow.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The user image of a family-1 lock (VR1, VR2): 300 records of 5 bytes, record r for user r:
// three code bytes, the status byte (0x01 code present, 0x80/0x40/0x20/0x10 levels 1 to 4; record 1
// always carries all four level bits) and the group byte (0x10/0x20/0x40/0x80 groups 1 to 4, 0x01
// enabled).
namespace users {

constexpr int Family1Slots = 300;
constexpr int Family1ImageSize = 1500;

// The image from the rows of users 1 to 300 (in any order; other rows are ignored). A missing row
// throws DbError 3021; nothing is returned half-built.
QByteArray buildFamily1Image(const QVector<UserRow>& rows);

// Compares a received image with the rows of users 1 to 300 (in slot order) and decides every slot.
// codes is the table's code index; it follows the codes written here, so the duplicate lookups of
// later slots see them. An image shorter than 1500 bytes throws ImageError.
ReadBack readBackFamily1(const QByteArray& image, const QVector<UserRow>& slotRows,
                         CodeIndex& codes, const QString& duplicatePins,
                         const ReadBackTexts& texts);

namespace VR2 {
// The open lock's image; empty (after telling the user why) when it cannot be built. An empty
// result must stop the send: it is never padded and sent.
QByteArray Makedata();
} // namespace VR2

// Reads a received image back into table (the open lock's user table): dimensions the lock-change
// lists for six page groups, then saves every row in one transaction and fills the lists and
// DuplicatePins. False (after the failure box) when the account database cannot be opened; later
// errors (missing rows, a short image, a failed save) are thrown with nothing saved or listed.
bool UnMakeData(const QByteArray& image, const QString& table);

// The save of UnMakeData on the caller's connection, inside the caller's transaction; returns the
// read-back for publishReadBack once the caller has committed. Errors are thrown.
ReadBack SaveReceivedImage(platform::Database& db, const QByteArray& image, const QString& table);

} // namespace users
