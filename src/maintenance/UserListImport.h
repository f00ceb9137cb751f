#pragma once

#include "datastore/LockFamily.h"
#include "maintenance/MaintenanceFiles.h"
#include "platform/TextLineReader.h"

#include <QVariant>

namespace platform {
class Database;
}

namespace maintenance {

// Field Arg (from 1) of Buff cut at Delim, or with Arg -1 the number of fields. Without StripQuotes
// the delimiter is always quote-comma-quote; with StripQuotes an empty Delim becomes "|". Delim
// receives the delimiter used. A field of two or more characters loses one leading and one trailing
// double quote (StripQuotes); bTrim removes blanks at both ends. A field beyond the last gives an
// invalid QVariant (which reads as the empty text).
QVariant Substring(const QString& Buff, int Arg, QString& Delim, bool bTrim, bool StripQuotes);

// A line of a user list longer than this many bytes of the file is skipped unread: the longest
// record (a lock file line with a 30-character name, a 6-digit code and 14 hex digits of card
// data) is about 120 characters, at most four bytes each, and room for blanks or further fields
// is left beyond that. So a file without line ends costs no more than this.
constexpr qsizetype MaxListLineBytes = 4096;
// A file of this size or more is read under the progress window, with Cancel.
constexpr qint64 ProgressFromBytes = 1024 * 1024;
// The closing message lists this many skipped lines and counts the rest.
constexpr int ListedSkippedLines = 20;
// How many of a file's first lines that hold anything are looked at before the rest is read.
constexpr int CheckedFirstLines = 5;
// The first lines are looked for within this many bytes of the file's start.
constexpr qint64 CheckedFirstBytes = 64 * 1024;

enum class ListKind { Csv, LockFile };

struct UserListImportResult {
    int imported = 0;
    bool ranOut = false;     // lines were left when no free slot remained
    QStringList skipped;     // "line n: why" for the first ListedSkippedLines lines not written
    qint64 skippedCount = 0; // every line that was not written
};

// Fills the free slots (Name Null or empty, ascending User Number) of a lock's user table from
// comma-separated lines: field 1 the name (cut to 30, at the end of a whole character), field 2
// the code, written where the slot has none; ProxType 0. A name the name rule refuses, a code
// that is not 1 to 6 digits, a line of nothing but double quotes or a field with a double quote
// at one end only skips the line; a line without a name writes nothing.
UserListImportResult importCsvLines(platform::Database& db, const QString& userTable,
                                    const QStringList& lines);

// Fills a lock's user table from user-list text file lines (nine fields, as the export writes
// them): ordinary records go into the next free slot, the markers 297 to 300 rewrite that special
// slot (family 1 locks have only slot 299). A line without nine fields, a name the name rule
// refuses, a code that is not 1 to 6 digits, card data that is not up to 14 hex digits or double
// quotes as for importCsvLines skips the line.
UserListImportResult importLockFileLines(platform::Database& db, const QString& userTable,
                                         datastore::LockFamily family, const QStringList& lines);

// Every line the reader gives, written as importCsvLines or importLockFileLines write theirs, until
// no free slot is left. Reading stopped by the reader's block hook ends it early (the caller then
// drops what was written).
UserListImportResult importUserList(platform::Database& db, const QString& userTable, ListKind kind,
                                    datastore::LockFamily family, platform::TextLineReader& reader);

// Whether a file is a user list of that kind, judged from its first lines before the rest is read:
// the first CheckedFirstLines lines that hold anything, found within CheckedFirstBytes. It is one
// when any of them is a record that could be imported (or could but for a name the name rule
// refuses), or when the file holds nothing at all.
// Otherwise the problem says why: the reason of the first of those lines ("line n: why"), or,
// when the lines within CheckedFirstBytes are all empty, how many they are.
struct ListStartProblem {
    QString why;
    qint64 emptyLines = 0; // the start was empty for this many lines
    bool isEmpty() const { return why.isEmpty() && emptyLines == 0; }
};
ListStartProblem userListStartProblem(platform::TextLineReader& reader, ListKind kind);

// The two import commands: file choice, target account and lock through the account and lock
// dialogs (TextImportMode), then the import in one transaction. True when anything was written.
bool ImportCsv(Host& host);
bool ImportLockFile(Host& host);

} // namespace maintenance
