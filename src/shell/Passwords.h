#pragma once

#include "platform/Database.h"

#include <QString>
#include <QStringList>

namespace shell {

// Stored password forms. The Password row keeps a salted slow hash in a self-describing text
// ("pbkdf2-sha256$<iterations>$<salt>$<hash>", base64); rows of earlier releases hold the plain
// password (PassSecure False) or the 32-digit MD5 digest of its Windows-1252 bytes. The empty text
// always means "no password".
constexpr int DefaultHashIterations = 150000;

// The stored form of a new password: the salted hash, or the empty text for the empty password.
QString HashPassword(const QString& password, int iterations = DefaultHashIterations);
// The digest of earlier releases: MD5 of the Windows-1252 bytes, 32 upper-case hex digits.
QString LegacyMd5Digest(const QString& password);
bool isSaltedHash(const QString& stored);

struct PasswordMatch {
    bool accepted = false;
    bool upgrade = false; // accepted against an older stored form: store HashPassword(typed)
};
// Checks a typed password against a stored value. storedIsDigest is the row's PassSecure (for
// the supervisor and import values always true). A stored empty value matches only the empty text.
PasswordMatch CheckPassword(const QString& typed, const QString& stored, bool storedIsDigest);

// The single Password row of the index database.
struct PasswordRow {
    QString Password;
    bool PassSecure = true;
    QString SuperPassword;
    int MasterSecurity = 0;
    bool OptionRO = true;
};

// Adds the columns older index databases lack (Index.Version and Password.PassSecure,
// SuperPassword, MasterSecurity, OptionRO), each with its default in existing rows.
void UpgradeIndexColumns(platform::Database& db);

// Reads the Password row of the index database at path, adding the default row when the table is
// empty. Throws platform::DbError.
PasswordRow ReadPasswordRow(const QString& indexPath);
// Puts a row into the password state (StoredPassword, PassSecureFlag, StoredSuperPassword,
// MasterSecurityLevel and, when withOptionRO, OptionROFlag).
void ApplyPasswordRow(const PasswordRow& row, bool withOptionRO = true);

// The program password typed in the prompt. Accepted: CurPassword is set and an older stored form
// is replaced by the salted hash. Failed: the row could not be upgraded (the failure box was
// shown).
enum class Verdict { Accepted, Rejected, Failed };
Verdict QuillonPassword(const QString& typed);
// The supervisor password typed in the prompt. Accepted: SuperEntered is set and the supervisory
// values are read from the row. Rejected: SuperEntered is cleared.
Verdict SuperVPassword(const QString& typed);
// The import password: ImportPassword is set when typed matches ImportHash. Rejected when not.
Verdict PasswordCheck(const QString& typed);

struct ChangeResult {
    // Recorded: the change is committed but part of its swap failed; it is finished at the next
    // start, and until then the site's files are a mix of the old and the new key (error says why).
    enum Kind { Changed, WrongOld, Mismatch, Failed, Recorded } kind = Failed;
    QStringList failedAccounts; // accounts that could not be opened or re-keyed (descriptions)
    QString error;              // database failure description, or why the change could not start
};
// Changes the program password over the whole site, all or nothing also when the program is
// killed: every account opens with the password in force, a re-keyed copy of each and a copy of the
// index with the new hash are staged, and one committed record swaps them in (platform::SiteChange;
// start-up finishes or drops a change cut short). A failure before the commit leaves every file and
// CurPassword as they were. It holds the data folder to itself throughout (WholeSiteChange): with
// another program on the folder it is Failed, and error says why.
ChangeResult ChangePassword(const QString& oldPassword, const QString& newPassword,
                            const QString& confirmation);
// Changes the supervisor password (an empty new one removes it).
ChangeResult ChangeSuperPassword(const QString& oldPassword, const QString& newPassword,
                                 const QString& confirmation);

// Run again after the data folder changed: upgrades the index, reads the row and tells whether the
// program password must be asked for (true) or CurPassword was taken from the row (false; this
// clears PasswordRecheck, as does an accepted QuillonPassword). Throws platform::DbError when the
// index cannot be read.
bool PasswordNeeded();

} // namespace shell
