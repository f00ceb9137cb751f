#pragma once

#include <QString>

namespace shell {

// A lock node's text is "<door> : <description>"; an account node's text is its description.
QString lockNameOfNode(const QString& nodeText);
QString doorOfNode(const QString& nodeText);

// The new name as a label edit gives it: a door prefix dropped, at most the last 30 characters.
QString cleanNewName(const QString& edited);
// Apostrophes, colons and exclamation marks are not allowed in names.
bool nameHasRefusedCharacters(const QString& name);

// The one version rule for opening: an Index or Accounts Version that is empty passes; otherwise
// its first three characters must equal those of the program version.
bool versionMatches(const QString& version);
// The Version of the account's Index row (empty when it has none). Throws platform::DbError.
QString accountVersion(const QString& accountDescription);

enum class RenameResult { Renamed, NameTaken, NotFound, Failed };
// Renames an account in the index (names compare without regard to case; a change of case alone
// is allowed). An empty new name keeps the old one.
RenameResult RenameAccount(const QString& oldName, const QString& newName,
                           QString* error = nullptr);
// Renames a lock of the account: its Accounts row and the device configuration slots that name it
// (Vorm.Description), in one transaction.
RenameResult RenameLock(const QString& accountDescription, const QString& oldName,
                        const QString& newName, QString* error = nullptr);

} // namespace shell
