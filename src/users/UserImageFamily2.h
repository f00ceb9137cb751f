#pragma once

#include "users/ReadBack.h"
#include "users/UserRow.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The user pages of a family-2 lock (VR5): six pages of 50 slots, page p for users p*50+1 to
// p*50+50. A page is 263 bytes: five planes of 50 bytes (code bytes 1 to 3, group byte, status
// byte), byte j of every plane for slot j, then 13 bytes FF. The group byte always has 0x01 set;
// the status byte is 01 for an enabled user.
namespace users {

constexpr int Family2Pages = 6;
constexpr int UserPageSize = 263;

// The page from the rows of its 50 users (in any order; other rows are ignored). A missing row
// throws DbError 3021.
QByteArray buildFamily2Page(const QVector<UserRow>& rows, int page);

// Compares a page as buildFamily2Page lays it out (the five planes; missing bytes read as 00) with
// the rows of the page's users in slot order. Like the other families' read-backs it takes the
// lock's data alone: the lead byte of a page reply is the caller's to take off (pageOfReply).
ReadBack readBackFamily2(const QByteArray& page, int pageNo, const QVector<UserRow>& slotRows,
                         CodeIndex& codes, const QString& duplicatePins,
                         const ReadBackTexts& texts);

// The page a family-2 page reply carries: the reply without its lead byte.
QByteArray pageOfReply(const QByteArray& reply);

namespace VR5 {
// Page 0 to 5 of the open lock; empty (after telling the user why) when it cannot be built: page
// above 5 (text 1662), no row in the page's range (text 1572), a missing row or a database failure.
// An empty result must stop the send.
QByteArray Makedata(int page);
// All six pages over one connection, as a send needs them; empty (after telling the user why) when
// any page cannot be built.
QVector<QByteArray> MakeAllPages();
} // namespace VR5

// Reads one page reply (a lead byte, then the page) back into table. The caller dimensions the
// lock-change lists (six pages) before the first page. Page above 5: text 1562 and false. False
// after the failure box when the account database cannot be opened; later errors are thrown with
// nothing of the page saved or listed.
bool UnMakeData4(const QByteArray& reply, int page, const QString& table);

// The page replies of a whole receive (index = page; an empty reply is skipped) over one connection
// and in one transaction: the table takes every page or none, and the lock-change lists and
// DuplicatePins are filled only once all of it is saved. The caller dimensions the lists. Errors
// are thrown.
bool UnMakePages4(const QVector<QByteArray>& replies, const QString& table);

// The save of UnMakePages4 on the caller's connection (inside the caller's transaction when there
// is one); returns the read-backs for publishReadBack once the caller has committed.
QVector<ReadBack> SaveReceivedPages4(platform::Database& db, const QVector<QByteArray>& replies,
                                     const QString& table);

} // namespace users
