#pragma once

#include "users/ReadBack.h"
#include "users/UserRow.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The user memory of a family-3 lock: 2000 slots in forty page groups of 50, group p for users
// p*50+1 to p*50+50, sent as three 250-byte blocks (lock pages p, 400+p and 600+p). Each block is
// five planes of 50 bytes. Block 1 holds code bytes, group byte (groups in the high nibble, the
// credential kind in the low nibble) and status; block 2 card bytes 4 to 6 with group and status;
// block 3 card bytes 1 to 3, the card's bit length and status. Credential kinds: 0 none, 1 PIN, 2
// 26-bit card, 3 26-bit card and PIN, 4 other card, 5 other card and PIN. Kinds 2 and 3 carry only
// card bytes 4 to 6.
namespace users {

constexpr int Family3Groups = 40;
constexpr int UserPageVKSize = 750;

// The credential kind the lock is given for a row: 1 for user 1, else the row's ProxType (Null 0).
int credentialKind(const UserRow& row);

// The page group from the rows of its 50 users (in any order; other rows ignored). A missing row
// throws DbError 3021; card data that is not 12 hex digits at its end, a ProxLength that is not a
// number from 0 to 255 or a code longer than six characters throws ImageError.
QByteArray buildFamily3Group(const QVector<UserRow>& rows, int page);

// Compares a page group (three blocks; missing bytes read as FF) with the rows of its users in slot
// order. Cards are compared only on the digits the lock stores for their kind.
ReadBack readBackFamily3(const QByteArray& group, int page, const QVector<UserRow>& slotRows,
                         CodeIndex& codes, const QString& duplicatePins,
                         const ReadBackTexts& texts);

// Page group p of the open lock; empty (after telling the user why) when it cannot be built: no row
// in the group's range (text 1572), a missing row, bad card data or a database failure. An empty
// result must stop the send.
QByteArray MakePageVK(int page);

// All forty page groups over one connection, as a send needs them; empty (after telling the user
// why) when any group cannot be built.
QVector<QByteArray> MakeAllPagesVK();

// Reads one page group back into table, in one transaction. The caller dimensions the lock-change
// lists (forty page groups) before the first group. False after the failure box when the account
// database cannot be opened; later errors are thrown with nothing of the group saved or listed.
bool UnMakePageVK(const QByteArray& group, int page, const QString& table);

// The same for the groups of a whole receive (index = page group; empty groups are skipped) over
// one connection and in one transaction: the table takes every group or none, and the lock-change
// lists and DuplicatePins are filled only once all of it is saved. Errors are thrown.
bool UnMakePagesVK(const QVector<QByteArray>& groups, const QString& table);

// The save of UnMakePagesVK on the caller's connection (inside the caller's transaction when there
// is one); returns the read-backs for publishReadBack once the caller has committed.
QVector<ReadBack> SaveReceivedPagesVK(platform::Database& db, const QVector<QByteArray>& groups,
                                      const QString& table);

} // namespace users
