#pragma once

#include "maintenance/MaintenanceFiles.h"

#include <QVariant>

#include <optional>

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

// The lines of a text file's bytes (UTF-8, else Windows-1252); a line ends at CR LF, CR or LF.
QStringList readTextLines(const QByteArray& bytes);

// The lines of a user list file; nothing when its bytes are not text (platform's
// decodePlainTextFile): a user list import takes nothing from such a file.
std::optional<QStringList> readUserListLines(const QByteArray& bytes);

struct UserListImportResult {
    int imported = 0;
    bool ranOut = false; // lines were left when no free slot remained
    QStringList skipped; // "line n: why" for each line that was not written
};

// Fills the free slots (Name Null or empty, ascending User Number) of a lock's user table from
// comma-separated lines: field 1 the name (cut to 30, at the end of a whole character), field 2
// the code, written where the slot has none; ProxType 0. A name the name rule refuses or a code
// that is not 1 to 6 digits skips the line; an empty line writes nothing.
UserListImportResult importCsvLines(platform::Database& db, const QString& userTable,
                                    const QStringList& lines);

// Fills a lock's user table from user-list text file lines (nine fields, as the export writes
// them): ordinary records go into the next free slot, the markers 297 to 300 rewrite that special
// slot (family 1 locks have only slot 299). A line without nine fields, a name the name rule
// refuses, a code that is not 1 to 6 digits or card data that is not up to 14 hex digits skips the
// line.
UserListImportResult importLockFileLines(platform::Database& db, const QString& userTable,
                                         int family, const QStringList& lines);

// The two import commands: file choice, target account and lock through the account and lock
// dialogs (TextImportMode), then the import in one transaction. True when anything was written.
bool ImportCsv(Host& host);
bool ImportLockFile(Host& host);

} // namespace maintenance
