#pragma once

#include "datastore/Descriptions.h"

#include <QString>

#include <optional>

// The name rule applied to names that arrive inside files: the locks and users of an account
// database brought in from elsewhere or restored from a backup, and the rows of an index database.
namespace maintenance {

// The message for the first lock of the account database at path whose description the name
// rule refuses (hidden or no visible characters, longer than 30), naming the way in, the file
// (shownFile) and the lock's row; nothing when every lock's description may be used. Throws
// DbError when the database cannot be read.
std::optional<QString> refusedLockName(const QString& path, const QString& password,
                                       datastore::NameWay way, const QString& shownFile);

// Leaves out of the account database at path (a staged copy, opened with password) every user
// name the name rule refuses (hidden or misplaced characters, nothing visible, longer than its
// column allows): a slot of a lock's user table keeps its code, card, groups and status, without
// a name, as an unnamed slot; a global user keeps everything but its User, FirstName and
// LastName. A slot or user is skipped, never the account. Returns one line per name left out,
// naming the way in, the file (shownFile), the lock and slot or the global user, and why. Throws
// DbError when the database cannot be read or written.
QStringList leaveOutRefusedUserNames(const QString& path, const QString& password,
                                     datastore::NameWay way, const QString& shownFile);

// The number (from 1, in table order) of the Index row of the index database at indexPath with
// that File and Description; 0 when there is none.
int indexRowNumber(const QString& indexPath, const QString& file, const QString& description);

// The message for an index row's description (as it would be stored) that the name rule refuses,
// naming the way in, the index file and the row; nothing when it may be used.
std::optional<QString> refusedIndexName(datastore::NameWay way, const QString& stored,
                                        int maxLength, const QString& indexPath,
                                        const QString& file, const QString& description);

} // namespace maintenance
