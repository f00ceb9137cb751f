/*
 * Helpers with which maintenance commands find, check, re-key and stage account databases and the
 * index databases that list them. An index row names an account file, and the account and import
 * lists drop rows whose file is not on disk. An account file from elsewhere is opened with
 * candidate passwords, then checked, and only then brought to CurPassword. New index rows go
 * through StagedIndex, which locks the live index, copies it and adds rows to the copy. Database
 * failures reach the caller as DbError, except where a result stands for them, as in
 * readPasswordRow.
 */
#include "maintenance/MaintenanceFiles.h"

#include "datastore/AccountDb.h"
#include "datastore/Descriptions.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/ProfileFile.h"
#include "platform/SiteChange.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace maintenance {

using platform::Database;
using platform::DbError;

namespace {

// Keeps the dot: "Acct7.mdb" gives "Acct7.", to which the callers append "Bak" or "mdb". The
// extension is not examined, so the name must end in one of three letters.
QString withoutLast3(const QString& name)
{
    return name.left(name.size() - 3);
}

} // namespace

// The result is joined by plain concatenation, so folder must end in a separator.
QString fileInFolder(const QString& folder, const QString& name)
{
    // An exact match is looked for first, so that on a case-sensitive file system "Brevik.bak"
    // wins over a "BREVIK.BAK" lying beside it.
    const QStringList found = QDir(folder).entryList({name}, QDir::Files | QDir::CaseSensitive);
    if (found.contains(name))
        return folder + name;
    const QStringList any = QDir(folder).entryList({name}, QDir::Files);
    return folder + (any.isEmpty() ? name : any.first());
}

QString backupIndexPath()
{
    return fileInFolder(backupFolder(), QStringLiteral("Brevik.bak"));
}

QString importIndexPath()
{
    return fileInFolder(importFolder(), QStringLiteral("Brevik.mdb"));
}

QString backupNameOf(const QString& dataFileName)
{
    return withoutLast3(dataFileName) + QStringLiteral("Bak");
}

QString restoredNameOf(const QString& backupFileName)
{
    return withoutLast3(backupFileName) + QStringLiteral("mdb");
}

// Works upwards by recursion: for "a/b/c" with only "a" present, the inner call makes "a/b" and
// the outer one then makes "a/b/c".
bool CreateDir(const QString& path)
{
    // An empty path and a bare drive such as "C:" cannot be created, and a folder that already
    // exists counts as not created, so false does not always mean failure.
    if (path.isEmpty() || path.endsWith(QLatin1Char(':')) || QFileInfo(path).isDir())
        return false;
    // cleanPath drops a trailing slash; without that, dir() of "a/b/" would be "a/b" itself and
    // not its parent "a".
    QDir parent = QFileInfo(QDir::cleanPath(path)).dir();
    if (!parent.exists())
        CreateDir(parent.path());
    // The result of the recursive call is not needed: if the parent could not be made, mkdir fails
    // here and false is returned.
    return QDir().mkdir(QDir::cleanPath(path));
}

void ResetIni()
{
    const QString ini = datastore::settingsPath();
    if (QFileInfo::exists(ini))
        platform::ProfileFile::write(ini, QStringLiteral("Database"), QStringLiteral("Counter"),
                                     QStringLiteral("0"));
    // The count in memory is reset even when there is no settings file, and no file is created for
    // it.
    datastore::current().AcctOpenCount = QStringLiteral("0");
}

void WriteFolderKeys()
{
    const QString ini = datastore::settingsPath();
    const struct {
        const char* key;
        QString folder;
    } keys[] = {{"BackUp Directory", backupFolder()},
                {"Export Directory", exportFolder()},
                {"Import Directory", importFolder()}};
    for (const auto& k : keys) {
        const QString key = QString::fromLatin1(k.key);
        // With an empty default, a missing key and an empty one read alike, and both get the
        // folder; a value already set is kept.
        if (platform::ProfileFile::read(ini, QStringLiteral("StartUp"), key, QString(), 256)
                .isEmpty())
            platform::ProfileFile::write(ini, QStringLiteral("StartUp"), key, k.folder);
    }
}

Rows indexRows(const QString& path)
{
    Rows rows;
    Database db = Database::open(path, QString(), {false, true});
    platform::Recordset rs = db.query(QStringLiteral("SELECT File, Description FROM [Index]"));
    // ListRow is filled by position, Description before File, the reverse of the order in the
    // query.
    for (; !rs.isEOF(); rs.moveNext())
        rows.append({rs.text(QStringLiteral("Description")), rs.text(QStringLiteral("File"))});
    return rows;
}

namespace {
// The name test comes first, so a File that is not a valid account file name is never joined to
// folder and looked up on disk.
Rows rowsWithFiles(const QString& indexPath, const QString& folder)
{
    Rows rows;
    for (const ListRow& row : indexRows(indexPath))
        if (datastore::accountNumberOfIndexFile(row.file) > 0 &&
            QFileInfo::exists(folder + row.file))
            rows.append(row);
    return rows;
}
} // namespace

Rows accountRows()
{
    return rowsWithFiles(datastore::indexDbPath(), datastore::current().DataDir);
}

Rows backupRows()
{
    return indexRows(backupIndexPath());
}

Rows importRows()
{
    return rowsWithFiles(importIndexPath(), importFolder());
}

namespace {

// The database at path opened read-only with password; nothing for a wrong password or a file
// that cannot be opened at all, any other failure thrown.
std::optional<Database> openedWith(const QString& path, const QString& password)
{
    try {
        return Database::open(path, password, {false, true});
    } catch (const DbError& e) {
        if (e.number() == platform::DbErrorNo::InvalidPassword ||
            e.number() == platform::DbErrorNo::CannotOpen)
            return std::nullopt;
        throw;
    }
}

} // namespace

bool opensWith(const QString& path, const QString& password)
{
    return openedWith(path, password).has_value();
}

namespace {

// What a check of a database found, in words; notOurs says what the file is not. Only a sound
// database has no problem, whatever the words of the others.
Problem problemText(const platform::DatabaseCheck& check, int notOurs)
{
    switch (check.finding) {
    case platform::DatabaseCheck::Finding::Sound:
        return std::nullopt;
    case platform::DatabaseCheck::Finding::Damaged:
        return texts::MessageText(3550);
    case platform::DatabaseCheck::Finding::Foreign:
        return texts::MessageText(notOurs);
    case platform::DatabaseCheck::Finding::Failed:
        break;
    }
    // Reached for a failed check. A description from the check is preferred, and text 3630 stands
    // in when there is none, so the problem still has words.
    return check.description.isEmpty() ? texts::MessageText(3630) : check.description;
}

// The tables every account database holds.
const QStringList AccountTables{QStringLiteral("Accounts")};

// The tables every index database holds.
const QStringList IndexTables{QStringLiteral("Index"), QStringLiteral("Password")};

} // namespace

std::optional<platform::DatabaseCheck> accountCheckIfItOpens(const QString& path,
                                                             const QString& password)
{
    // The connection that proved the password is the one checked, so the file is not opened a
    // second time.
    std::optional<Database> db = openedWith(path, password);
    if (!db)
        return std::nullopt;
    return accountCheckOfOpen(*db);
}

platform::DatabaseCheck indexCheck(const QString& path)
{
    return platform::checkDatabase(path, QString(), IndexTables);
}

platform::DatabaseCheck indexCheckOfOpen(Database& db)
{
    return platform::checkOpenDatabase(db, IndexTables);
}

platform::DatabaseCheck accountCheckOfOpen(Database& db)
{
    return platform::checkOpenDatabase(db, AccountTables);
}

Problem accountProblemText(const platform::DatabaseCheck& check)
{
    return problemText(check, 2942);
}

Problem indexProblemText(const platform::DatabaseCheck& check)
{
    return problemText(check, 3551);
}

Problem accountProblem(const QString& path, const QString& password)
{
    return accountProblemText(platform::checkDatabase(path, password, AccountTables));
}

Problem indexProblem(const QString& path)
{
    return indexProblemText(indexCheck(path));
}

namespace {

// opensWith for a working copy of a file from elsewhere: a copy that is no database at all is
// refused in plain words, since the engine's own words would name the working copy, not the
// user's file.
bool copyOpensWith(const QString& copyPath, const QString& password)
{
    try {
        return opensWith(copyPath, password);
    } catch (const DbError& e) {
        // Only the words are replaced; the error number stays, so callers can still tell this case
        // from others. Wrong passwords do not come this way, as opensWith returns false for them.
        if (e.number() == platform::DbErrorNo::UnrecognizedFormat)
            throw DbError(e.number(), texts::MessageText(2942));
        throw;
    }
}

} // namespace

// Works in place on copyPath in three steps: find a password that opens it, check the content,
// change the key. knownPasswords is both read and extended, so a caller passing the same list for
// several files has the user type a shared password once.
bool rekeyAccountCopy(const QString& copyPath, QStringList& knownPasswords, Host& host,
                      const QString& question)
{
    const QString target = datastore::current().CurPassword;
    std::optional<QString> key;
    // A plain file (no key) opens with the empty password: nothing to ask for.
    QStringList candidates{target, QString()};
    candidates += knownPasswords;
    for (const QString& p : candidates)
        if (copyOpensWith(copyPath, p)) {
            key = p;
            break;
        }
    // Runs until an answer opens the copy or the user cancels; a wrong password just brings the
    // same question again.
    while (!key) {
        const std::optional<QString> typed = host.askPassword(question);
        if (!typed)
            return false;
        if (copyOpensWith(copyPath, *typed)) {
            key = *typed;
            knownPasswords.append(*typed);
        }
    }
    // The check comes before the key change, so an unsound database is refused without having been
    // written to.
    if (const Problem problem = accountProblem(copyPath, *key))
        throw DbError(platform::DbErrorNo::CannotOpen, *problem);
    // A copy that already opens with CurPassword is left as it is.
    if (*key != target) {
        Database db = Database::open(copyPath, *key);
        db.changePassword(target);
    }
    return true;
}

// Finds the password as rekeyAccountCopy does, but writes a second file instead of changing the
// first. checkedCopy is removed on each way out, so the caller must not use it afterwards; staged
// remains only when true is returned.
bool writeRekeyedAccount(const QString& checkedCopy, const QString& staged,
                         QStringList& knownPasswords, Host& host, const QString& question)
{
    const QString target = datastore::current().CurPassword;
    try {
        std::optional<QString> key;
        QStringList candidates{target, QString()};
        candidates += knownPasswords;
        for (const QString& p : candidates)
            if (copyOpensWith(checkedCopy, p)) {
                key = p;
                break;
            }
        while (!key) {
            const std::optional<QString> typed = host.askPassword(question);
            if (!typed) {
                // Giving up is a plain return that does not pass through the handler below, so the
                // copy is removed here. Nothing has been written to staged yet.
                QFile::remove(checkedCopy);
                return false;
            }
            if (copyOpensWith(checkedCopy, *typed)) {
                key = *typed;
                knownPasswords.append(*typed);
            }
        }
        if (const Problem problem = accountProblem(checkedCopy, *key))
            throw DbError(platform::DbErrorNo::CannotOpen, *problem);
        {
            // The block ends the life of this connection before staged is checked and checkedCopy
            // is deleted; Windows will not normally delete a file that is still open.
            Database db = Database::open(checkedCopy, *key);
            db.writeKeyedCopy(staged, target);
        }
        // Opening the new file with CurPassword and checking it shows that both the copying and
        // the new key took effect before the caller relies on it.
        if (const Problem problem = accountProblem(staged, target))
            throw DbError(platform::DbErrorNo::CannotOpen, *problem);
    } catch (...) {
        // Catches everything, including the errors thrown just above and any from the password
        // question. Removing a staged file that was never written merely fails, and the first
        // error is passed on.
        QFile::remove(checkedCopy);
        QFile::remove(staged);
        throw;
    }
    QFile::remove(checkedCopy);
    return true;
}

// Defined here so that the header needs only a pointer to it; for the same reason the destructor
// must stay in this file, where the type is complete.
struct StagedIndex::Hold {
    Database db;
};

StagedIndex::StagedIndex(platform::SiteChange& change, const QString& indexPath)
    : m_hold(std::make_unique<Hold>())
{
    m_hold->db = Database::open(indexPath);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, while readers may go on. It must precede
    // the copy: a row written by another program between copying and commit would be missing from
    // the staged file and lost in the swap.
    m_hold->db.execute(QStringLiteral("BEGIN IMMEDIATE"));
    m_staged = change.stage(indexPath);
    platform::copyDatabaseFile(indexPath, m_staged, {QString()});
}

StagedIndex::~StagedIndex()
{
    release();
}

void StagedIndex::addRow(const QString& description, const QString& file, const QVariant& version)
{
    // Each row gets its own short connection to the staged copy, so this object keeps none open on
    // the file that is to be swapped in. The live index is not touched.
    Database db = Database::open(m_staged);
    db.execute(QStringLiteral("INSERT INTO [Index] (Description, File, Version) VALUES (?, ?, ?)"),
               {description, file, version});
}

// Nothing was written through the held connection, so the rollback only gives up the lock. A later
// call, such as the destructor's, finds the connection closed and does nothing.
void StagedIndex::release()
{
    if (m_hold && m_hold->db.isOpen()) {
        m_hold->db.rollback();
        m_hold->db.close();
    }
}

// A number must be free both in the index and on disk. With rows for Acct1.mdb and Acct2.mdb and a
// stray Acct3.mdb in the folder, the result is 4.
int freeFileNumber(const QString& indexPath, const QString& folder, bool backupNames)
{
    Database db = Database::open(indexPath, QString(), {false, true});
    for (int n = 1; n <= 300; ++n) {
        const QString file = QStringLiteral("Acct%1.mdb").arg(n);
        if (db.scalar(QStringLiteral("SELECT count(*) FROM [Index] WHERE File = ?"), {file})
                .toInt() > 0)
            continue;
        // Rows are looked up under the .mdb name in either case; backupNames changes only the name
        // sought on disk, such as Acct3.Bak.
        const QString onDisk = backupNames ? backupNameOf(file) : file;
        // Hidden files count as taken too, and the name filter ignores case, so "ACCT3.MDB" also
        // blocks number 3.
        if (QDir(folder).entryList({onDisk}, QDir::Files | QDir::Hidden).isEmpty())
            return n;
    }
    return 0;
}

bool descriptionTaken(const QString& indexPath, const QString& description,
                      const QString& exceptFile)
{
    // The row of exceptFile is left out of the count, so an entry does not clash with itself. The
    // IS NULL test is needed because in SQL a NULL File compared with <> is not true, and such a
    // row would be overlooked.
    Database db = Database::open(indexPath, QString(), {false, true});
    return db.scalar(QStringLiteral(
                         "SELECT count(*) FROM [Index] WHERE Description = ? COLLATE NOCASE AND "
                         "(File IS NULL OR File <> ? COLLATE NOCASE)"),
                     {description, exceptFile})
               .toInt() > 0;
}

// For maxLength 20 and keptEnd " (old)", room is 14: "Front Door Building" becomes "Front Door Bui
// (old)". If that is taken, the suffix " (2)" leaves 10, giving "Front Door (2) (old)", again 20
// long.
QString uniqueDescription(const QString& indexPath, const QString& wanted, int maxLength,
                          const QString& keptEnd)
{
    const int room = qMax(0, maxLength - static_cast<int>(keptEnd.size()));
    // Cut at the end of a whole character, so that no half of one is stored.
    const auto cut = [](const QString& text, int n) { return datastore::cutAtCharacter(text, n); };
    const QString first = cut(cut(wanted, room) + keptEnd, maxLength);
    if (!descriptionTaken(indexPath, first))
        return first;
    // The room is worked out afresh for each number, since the suffix grows from four characters
    // at 2 to six at 100.
    for (int n = 2; n < 1000; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        const QString candidate =
            cut(cut(wanted, qMax(0, room - static_cast<int>(suffix.size()))) + suffix + keptEnd,
                maxLength);
        if (!descriptionTaken(indexPath, candidate))
            return candidate;
    }
    // All numbers up to 999 are taken; the error names the unnumbered description.
    throw DbError(platform::DbErrorNo::DuplicateKey,
                  texts::MessageText(2934) + QLatin1Char(' ') + first);
}

// Shared by the reader and the writer, so that values keep the same positions. The loop bound of
// five and the five placeholders must change along with it.
const QString PasswordColumns =
    QStringLiteral("Password, PassSecure, SuperPassword, MasterSecurity, OptionRO");

// Takes the first row only. A DbError is swallowed here, so a caller learns of an unreadable index
// just from present being false.
PasswordRowValues readPasswordRow(const QString& indexPath)
{
    PasswordRowValues row;
    try {
        Database db = Database::open(indexPath, QString(), {false, true});
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT %1 FROM [Password]").arg(PasswordColumns));
        if (!rs.isEOF()) {
            row.present = true;
            for (int i = 0; i < 5; ++i)
                row.values.append(rs.value(i));
        }
    } catch (const DbError&) {
    }
    return row;
}

// row.present is not looked at, so the caller must pass a row that holds its five values.
void writePasswordRow(const QString& indexPath, const PasswordRowValues& row)
{
    Database db = Database::open(indexPath);
    // Delete and insert form one transaction; without it, a failed insert would leave the index
    // with no Password row.
    platform::Transaction tx(db);
    db.execute(QStringLiteral("DELETE FROM [Password]"));
    db.execute(
        QStringLiteral("INSERT INTO [Password] (%1) VALUES (?, ?, ?, ?, ?)").arg(PasswordColumns),
        row.values);
    tx.commit();
}

QString GetAcctVersion(const QString& path, const QString& password)
{
    Database db = Database::open(path, password, {false, true});
    // The column is looked for first, because selecting a missing one would fail instead of
    // leading to the default.
    const QString version =
        db.hasColumn(QStringLiteral("Accounts"), QStringLiteral("Version"))
            ? db.scalar(QStringLiteral("SELECT Version FROM Accounts ORDER BY rowid LIMIT 1"))
                  .toString()
            : QString();
    // Trimming serves only the test for a blank version; the text returned is the stored one, cut
    // to 15 characters.
    return version.trimmed().isEmpty() ? QStringLiteral("1.0.0") : version.left(15);
}

// Text "Done", heading "Files:" and items A and B give "Done", an empty line, "Files:", "A" and
// "B". With no items the heading is left out too.
QString withList(const QString& text, const QString& heading, const QStringList& items)
{
    if (items.isEmpty())
        return text;
    return text + QStringLiteral("\r\n\r\n") + heading + QStringLiteral("\r\n") +
           items.join(QStringLiteral("\r\n"));
}

} // namespace maintenance
