/*
 * Checks and changes the program, supervisor and import passwords, and keeps the index database's
 * Password row in step with the shell state. PasswordNeeded comes first: it adds missing columns,
 * loads the row and says whether to ask; the typed text then goes to QuillonPassword or
 * SuperVPassword, which judge it with CheckPassword against the loaded copy. Older stored forms
 * are replaced by a salted hash when a password matches them. The program password is also the key
 * of the account databases, so changing it re-keys those files and swaps them in together with the
 * new hash, while changing the supervisor password rewrites one column.
 */
#include "shell/Passwords.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/FileOps.h"
#include "platform/KeyDerivation.h"
#include "platform/SiteChange.h"
#include "platform/TextCodec.h"
#include "platform/Workers.h"
#include "shell/ShellState.h"
#include "shell/SiteHold.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace shell {

using platform::Database;
using platform::DbError;
using platform::Transaction;

namespace {

// First of the four parts of a stored hash: tag$iterations$salt$hash. Base64 contains no '$', so
// splitting at it gives the parts back.
const QString kHashTag = QStringLiteral("pbkdf2-sha256");
const QString kPasswordTable = QStringLiteral("Password");
const QString kIndexTable = QStringLiteral("Index");
// The index database is never keyed.
const platform::OpenOptions kIndexOpen{false, false, true};

// Gathers the differences of all bytes instead of stopping at the first, so the time taken does
// not show how much of the value matched. Unequal lengths are rejected at once.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Repeats the derivation with the iteration count, salt and length found in the stored text, so
// hashes made with another count still verify. Text that does not parse is a mismatch, not an
// error.
bool verifySalted(const QString& typed, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kHashTag)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Bounds the work a damaged row can ask for: a huge count would keep the program busy for a
    // very long time, and a count below 1 means no derivation at all.
    if (!ok || iterations < 1 || iterations > 10000000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    // An empty hash would ask for a derived key of no bytes, which then equals it whatever was
    // typed.
    if (salt.isEmpty() || expected.isEmpty())
        return false;
    return constantTimeEqual(
        platform::pbkdf2Sha256(typed.toUtf8(), salt, iterations, static_cast<int>(expected.size())),
        expected);
}

bool isMd5Digest(const QString& stored)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return re.match(stored).hasMatch();
}

platform::FieldDef field(const QString& name, platform::FieldType type, int size = 0)
{
    platform::FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}

PasswordRow rowFrom(platform::Recordset& rs)
{
    PasswordRow row;
    row.Password = rs.text(QStringLiteral("Password"));
    row.PassSecure = rs.flag(QStringLiteral("PassSecure"));
    row.SuperPassword = rs.text(QStringLiteral("SuperPassword"));
    bool ok = false;
    const int level = rs.text(QStringLiteral("MasterSecurity")).trimmed().toInt(&ok);
    // Keeps the level within 0 to 255: "7 " gives 7, while "300", "-1" and "abc" give 0.
    row.MasterSecurity = ok && level >= 0 && level <= 255 ? level : 0;
    row.OptionRO = rs.flag(QStringLiteral("OptionRO"));
    return row;
}

// The row of a site without passwords: both empty, PassSecure and OptionRO true (-1),
// MasterSecurity "0".
void addDefaultRow(Database& db)
{
    db.execute(
        QStringLiteral("INSERT INTO \"Password\" (\"Password\", \"PassSecure\", \"SuperPassword\", "
                       "\"MasterSecurity\", \"OptionRO\") VALUES (?, ?, ?, ?, ?)"),
        {QString(), -1, QString(), QStringLiteral("0"), -1});
}

// Writes one column of the single Password row.
void writeRow(Database& db, const QString& column, const QVariant& value)
{
    // An UPDATE on an empty table would store nothing and report no error, so the row is made
    // first.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Password\"")).toInt() == 0)
        addDefaultRow(db);
    // The lowest rowid is the row that ReadPasswordRow reads, should the table hold more than one.
    // A column name cannot be a bound parameter, so it is quoted into the text.
    db.execute(
        QStringLiteral(
            "UPDATE \"Password\" SET %1 = ? WHERE rowid = (SELECT MIN(rowid) FROM \"Password\")")
            .arg(Database::quoteIdentifier(column)),
        {value});
}

// Hash and PassSecure change in one transaction. A hash stored with PassSecure still false would
// be compared as plain text, and the right password would be refused.
void storeProgramHash(const QString& indexPath, const QString& hash)
{
    Database db = Database::open(indexPath);
    Transaction trans(db);
    writeRow(db, QStringLiteral("Password"), hash);
    writeRow(db, QStringLiteral("PassSecure"), -1);
    trans.commit();
}

} // namespace

QString HashPassword(const QString& password, int iterations)
{
    // No password is stored as empty text, not as the hash of an empty one; CheckPassword and
    // PasswordNeeded rely on that.
    if (password.isEmpty())
        return QString();
    // A fresh salt makes each call give another text for the same password, so two results cannot
    // be compared with each other: use CheckPassword. The 16 salt bytes take 24 base64 characters
    // and the 32 hash bytes take 44.
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray hash = platform::pbkdf2Sha256(password.toUtf8(), salt, iterations, 32);
    return kHashTag + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') +
           QString::fromLatin1(hash.toBase64());
}

QString LegacyMd5Digest(const QString& password)
{
    if (password.isEmpty())
        return QString();
    // The older digest is taken over Windows-1252 bytes, the salted hash over UTF-8. An "é" is one
    // byte (E9) here and two there, so the encodings must not be exchanged or stored digests with
    // such letters stop matching.
    return QString::fromLatin1(
        QCryptographicHash::hash(platform::encodeWindows1252(password), QCryptographicHash::Md5)
            .toHex()
            .toUpper());
}

bool isSaltedHash(const QString& stored)
{
    return stored.startsWith(kHashTag + QLatin1Char('$'));
}

// Decides by the form of the stored text, in this order: empty, plain text, salted hash, MD5
// digest. It changes nothing itself; upgrade tells the caller that the password matched an older
// form and should be stored again through HashPassword.
PasswordMatch CheckPassword(const QString& typed, const QString& stored, bool storedIsDigest)
{
    PasswordMatch m;
    // With no password set, only an empty entry is accepted, and there is nothing to upgrade.
    if (stored.isEmpty()) {
        m.accepted = typed.isEmpty();
        return m;
    }
    if (typed.isEmpty())
        return m;
    if (!storedIsDigest) {
        m.accepted = typed == stored;
        m.upgrade = m.accepted;
        return m;
    }
    if (isSaltedHash(stored)) {
        m.accepted = verifySalted(typed, stored);
        return m;
    }
    if (isMd5Digest(stored)) {
        m.accepted =
            constantTimeEqual(LegacyMd5Digest(typed).toLatin1(), stored.toUpper().toLatin1());
        // LegacyMd5Digest gives capitals, so the stored digest is raised to capitals before
        // comparing; the match then asks for an upgrade.
        m.upgrade = m.accepted;
    }
    // Stored text in neither digest form gets here unaccepted.
    return m;
}

// Brings an older index up to the columns read here. Columns already present are left alone, so it
// can run at every opening.
void UpgradeIndexColumns(Database& db)
{
    using platform::FieldType;
    if (db.tableExists(kIndexTable) && !db.hasColumn(kIndexTable, QStringLiteral("Version")))
        db.addColumn(kIndexTable, field(QStringLiteral("Version"), FieldType::Text, 15));
    if (!db.tableExists(kPasswordTable))
        return;
    struct Column {
        QString name;
        FieldType type;
        int size;
        QVariant value;
    };
    // The values existing rows get for a column they lacked. PassSecure starts as 0 because such a
    // row holds its password as plain text, which CheckPassword then compares directly and marks
    // for upgrade.
    const Column columns[] = {
        {QStringLiteral("PassSecure"), FieldType::Boolean, 0, 0},
        {QStringLiteral("SuperPassword"), FieldType::Text, 128, QString()},
        {QStringLiteral("MasterSecurity"), FieldType::Text, 6, QStringLiteral("0")},
        {QStringLiteral("OptionRO"), FieldType::Boolean, 0, -1},
    };
    for (const Column& c : columns) {
        if (db.hasColumn(kPasswordTable, c.name))
            continue;
        db.addColumn(kPasswordTable, field(c.name, c.type, c.size));
        // Reached for a column added just now, so no value a user has stored is overwritten.
        db.execute(
            QStringLiteral("UPDATE \"Password\" SET %1 = ?").arg(Database::quoteIdentifier(c.name)),
            {c.value});
    }
}

PasswordRow ReadPasswordRow(const QString& indexPath)
{
    Database db = Database::open(indexPath, QString(), kIndexOpen);
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT * FROM \"Password\" ORDER BY rowid LIMIT 1"));
    // An empty table is given its default row here, so later plain UPDATEs, such as those of the
    // Options window, find a row to change.
    if (rs.isEOF()) {
        addDefaultRow(db);
        return PasswordRow();
    }
    return rowFrom(rs);
}

// Copies a row into the process-wide state that the checks work on. Without withOptionRO the
// read-only flag in force is kept.
void ApplyPasswordRow(const PasswordRow& row, bool withOptionRO)
{
    ShellState& s = state();
    s.StoredPassword = row.Password;
    s.PassSecureFlag = row.PassSecure;
    s.StoredSuperPassword = row.SuperPassword;
    datastore::current().MasterSecurityLevel = row.MasterSecurity;
    if (withOptionRO)
        datastore::current().OptionROFlag = row.OptionRO;
}

Verdict QuillonPassword(const QString& typed)
{
    ShellState& s = state();
    const PasswordMatch m = CheckPassword(typed, s.StoredPassword, s.PassSecureFlag);
    if (!m.accepted)
        return Verdict::Rejected;
    // The new hash goes to the index before memory changes. If that write fails the verdict is
    // Failed, with CurPassword and PasswordRecheck untouched, although the password was right.
    if (m.upgrade) {
        const QString hash = HashPassword(typed);
        try {
            storeProgramHash(datastore::indexDbPath(), hash);
        } catch (const DbError&) {
            return Verdict::Failed;
        }
        s.StoredPassword = hash;
        s.PassSecureFlag = true;
    }
    // Kept as typed, not hashed, because it is the key the account databases are opened with.
    datastore::current().CurPassword = typed;
    s.PasswordRecheck = false; // only an accepted password ends the recheck
    return Verdict::Accepted;
}

Verdict SuperVPassword(const QString& typed)
{
    ShellState& s = state();
    // CheckPassword accepts an empty entry against an empty stored password, so that case is
    // turned down here: supervisor mode cannot be entered while no supervisor password is set.
    if (!CheckPassword(typed, s.StoredSuperPassword, true).accepted ||
        s.StoredSuperPassword.isEmpty()) {
        s.SuperEntered.clear();
        return Verdict::Rejected;
    }
    const PasswordMatch m = CheckPassword(typed, s.StoredSuperPassword, true);
    try {
        Database db = Database::open(datastore::indexDbPath());
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT * FROM \"Password\" ORDER BY rowid LIMIT 1"));
        if (!rs.isEOF()) {
            const PasswordRow row = rowFrom(rs);
            // Read again from the row, so supervisor mode starts from the stored settings.
            // OptSVCompile follows OptionRO, as in options::WriteReadOnly.
            datastore::current().MasterSecurityLevel = row.MasterSecurity;
            datastore::current().OptionROFlag = row.OptionRO;
            datastore::current().OptSVCompile = row.OptionRO;
        }
        if (m.upgrade) {
            const QString hash = HashPassword(typed);
            writeRow(db, QStringLiteral("SuperPassword"), hash);
            s.StoredSuperPassword = hash;
        }
    } catch (const DbError&) {
        return Verdict::Failed;
    }
    // Set last, since a non-empty SuperEntered is what turns supervisor mode on; a database
    // failure returns before it.
    s.SuperEntered = typed;
    return Verdict::Accepted;
}

Verdict PasswordCheck(const QString& typed)
{
    ShellState& s = state();
    // Cleared first, so ImportPassword holds text after an accepted check and at no other exit. An
    // empty ImportHash means there is nothing to check against, which is Failed and not Rejected.
    s.ImportPassword.clear();
    if (s.ImportHash.isEmpty())
        return Verdict::Failed;
    if (!CheckPassword(typed, s.ImportHash, true).accepted)
        return Verdict::Rejected;
    s.ImportPassword = typed;
    return Verdict::Accepted;
}

// Works in stages: check the old password while keys are derived ahead, take the whole site, open
// every account with the old key, stage re-keyed copies and a new index, commit, then update
// memory. Up to the commit a return leaves the site and the session's passwords as they were.
ChangeResult ChangePassword(const QString& oldPassword, const QString& newPassword,
                            const QString& confirmation)
{
    ShellState& s = state();
    datastore::State& ds = datastore::current();
    ChangeResult result;
    // The new digest is derived on a thread of its own while the typed password is checked and
    // the copies are written; it is waited for where it is stored, and on every way out.
    QString hash;
    std::exception_ptr hashFailure;
    // An exception that leaves a thread's function ends the program, so it is carried over in
    // hashFailure and thrown again after the join. The password is captured by value, and the
    // thread writes to hash and hashFailure alone.
    std::thread hashing([&hash, &hashFailure, newPassword] {
        try {
            hash = HashPassword(newPassword);
        } catch (...) {
            hashFailure = std::current_exception();
        }
    });
    // Destroying a thread that is still joinable ends the program. The guard is declared after
    // hash and hashFailure, so it joins before they go out of scope.
    const auto joinHashing = qScopeGuard([&hashing] {
        if (hashing.joinable())
            hashing.join();
    });
    // The typed password is checked on a thread of its own. Meanwhile the keys the change needs
    // are derived side by side (reading the index changes nothing): those of the accounts the
    // index lists under the password in force, and one new key for each re-keyed copy, which are
    // dropped again when the change does not go ahead.
    bool oldOk = false;
    std::exception_ptr checkFailure;
    // Takes copies of the stored values, so the thread does not read the shared state while this
    // one goes on.
    std::thread checking([&oldOk, &checkFailure, oldPassword, stored = s.StoredPassword,
                          secure = s.PassSecureFlag, current = ds.CurPassword] {
        try {
            oldOk =
                secure ? CheckPassword(oldPassword, stored, true).accepted : oldPassword == current;
        } catch (...) {
            checkFailure = std::current_exception();
        }
    });
    const auto joinChecking = qScopeGuard([&checking] {
        if (checking.joinable())
            checking.join();
    });
    // When the two new entries differ the change cannot go ahead, so no keys are derived for it.
    if (newPassword == confirmation) {
        try {
            QStringList listed;
            {
                Database index = Database::open(datastore::indexDbPath(), QString(), {false, true});
                platform::Recordset rs =
                    index.query(QStringLiteral("SELECT \"File\" FROM \"Index\""));
                // Entries whose file name gives no account number have no database to derive a key
                // for; they are reported further down.
                for (; !rs.isEOF(); rs.moveNext())
                    if (const QString file = rs.text(QStringLiteral("File")).trimmed();
                        datastore::accountNumberOfIndexFile(file) != 0)
                        listed.append(datastore::accountDbPath(file));
            }
            Database::deriveKeys(listed, ds.CurPassword);
            Database::deriveNewFileKeys(static_cast<int>(listed.size()), newPassword);
        } catch (const DbError&) {
            // The change reads the index again below and says what failed.
        }
    }
    // After the join oldOk and checkFailure can be read without a lock.
    checking.join();
    // Runs on the way out, when result.kind shows how the change ended. Changed and Recorded keep
    // the keys; the other kinds forget them.
    const auto dropKeysAhead = qScopeGuard([&result, &newPassword] {
        if (result.kind != ChangeResult::Changed && result.kind != ChangeResult::Recorded)
            Database::forgetNewFileKeys(newPassword);
    });
    if (checkFailure)
        std::rethrow_exception(checkFailure);
    // Matching the stored hash is not enough: the entry must also equal CurPassword, the key the
    // accounts are opened with below. This test comes before the one for the confirmation, so a
    // wrong old password is reported first.
    if (!oldOk || oldPassword != ds.CurPassword) {
        result.kind = ChangeResult::WrongOld;
        return result;
    }
    if (newPassword != confirmation) {
        result.kind = ChangeResult::Mismatch;
        return result;
    }
    // Every file of the site changes key: no other program may have the folder open meanwhile.
    const WholeSiteChange site(2201);
    if (!site.held()) {
        result.error = site.refusal();
        return result;
    }
    // One entry of the index with its open connection. An empty path marks a file name that gives
    // no account number.
    struct Account {
        QString description;
        QString path;
        Database db;
        bool changed = false;
    };
    std::vector<Account> accounts;
    try {
        Database index = Database::open(datastore::indexDbPath());
        platform::Recordset rs = index.query(
            QStringLiteral("SELECT \"Description\", \"File\" FROM \"Index\" ORDER BY rowid"));
        for (; !rs.isEOF(); rs.moveNext()) {
            Account a;
            a.description = rs.text(QStringLiteral("Description"));
            const QString file = rs.text(QStringLiteral("File")).trimmed();
            a.path = datastore::accountNumberOfIndexFile(file) != 0 ? datastore::accountDbPath(file)
                                                                    : QString();
            accounts.push_back(std::move(a));
        }
    } catch (const DbError& e) {
        result.error = e.description();
        return result;
    }
    // First every account must open exclusively with the password in force; their keys are
    // derived side by side first.
    QStringList paths;
    for (const Account& a : accounts)
        paths.append(a.path);
    Database::deriveKeys(paths, ds.CurPassword);
    // Goes on after a failure, so the user gets the full list of accounts that could not be
    // opened. An empty path is thrown into the same handler and listed with them.
    for (Account& a : accounts) {
        try {
            if (a.path.isEmpty())
                throw DbError(platform::DbErrorNo::FileNotFound, QString());
            a.db = Database::open(a.path, ds.CurPassword, {true, false});
        } catch (const DbError&) {
            result.failedAccounts.append(a.description);
        }
    }
    // Nothing has been staged or written at this point, so returning needs no undoing.
    if (!result.failedAccounts.isEmpty())
        return result;
    // The change is made over the whole site at once: a re-keyed copy of every account and a copy
    // of the index holding the new hash are staged beside the files they replace, then one
    // committed record swaps them all in. Killed before the commit, the site keeps the old
    // password and start-up removes the copies; killed after it, start-up finishes the swap.
    // The re-keyed copies are written side by side, each account's copy under a key of its own
    // derived on the worker that writes it (each connection is used by one worker only).
    platform::SiteChange change(ds.DataDir);
    QStringList staged;
    // Staged in the order of accounts: staged[i] is the copy of accounts[i], which writeCopy
    // relies on.
    for (const Account& a : accounts)
        staged.append(change.stage(a.path));
    // Made of char because vector<bool> packs several elements into one byte, and workers marking
    // neighbouring accounts would then write to the same memory.
    std::vector<char> copyFailed(accounts.size(), 0);
    const auto writeCopy = [&](qsizetype i) {
        const auto k = static_cast<size_t>(i);
        try {
            // as_const picks the const operator[]. The other one may detach the shared list, which
            // several workers must not do at the same time.
            accounts[k].db.writeKeyedCopy(std::as_const(staged)[i], newPassword);
        } catch (...) {
            // Records which account failed, since the exception does not carry that, then lets it
            // travel on to the runner.
            copyFailed[k] = 1;
            throw;
        }
    };
    Account* current = nullptr;
    bool failedSwap = false;
    try {
        try {
            platform::runInOrderOnWorkers(static_cast<qsizetype>(accounts.size()),
                                          QThread::idealThreadCount(), writeCopy);
        } catch (const DbError&) {
            // The failure thrown is the first in order: the first account whose copy failed.
            for (size_t k = 0; k < accounts.size() && !current; ++k)
                if (copyFailed[k])
                    current = &accounts[k];
            throw;
        }
        const QString index = datastore::indexDbPath();
        const QString stagedIndex = change.stage(index);
        platform::copyDatabaseFile(index, stagedIndex, {QString()});
        // The first place the new hash is needed. A failure that is no DbError passes the handler
        // below and reaches the caller.
        hashing.join();
        if (hashFailure)
            std::rethrow_exception(hashFailure);
        // Written into the staged index, not the live one, so the hash and the re-keyed files come
        // into force with the same commit.
        storeProgramHash(stagedIndex, hash);
        change.commit();
    } catch (const DbError& e) {
        if (current)
            result.failedAccounts.append(current->description);
        result.error = e.description();
        // commit can throw after its record is in place. Before that point the old password still
        // holds and this is a plain failure; after it the new one holds, so memory must be updated
        // below all the same.
        if (!change.committed())
            return result;
        // In force, though part of the swap waits for the next start: this session's files are
        // a mix of both keys, so the caller ends the program rather than go on.
        failedSwap = true;
    }
    // These connections were opened on the old files under the old key.
    for (Account& a : accounts)
        a.db.close();
    ds.CurPassword = newPassword;
    s.StoredPassword = hash;
    s.PassSecureFlag = true;
    result.kind = failedSwap ? ChangeResult::Recorded : ChangeResult::Changed;
    return result;
}

// Touches no account file, since this password is not a database key. To set a first one the old
// entry must be empty; an empty new one stores empty text, after which SuperVPassword rejects
// every entry.
ChangeResult ChangeSuperPassword(const QString& oldPassword, const QString& newPassword,
                                 const QString& confirmation)
{
    ShellState& s = state();
    ChangeResult result;
    if (!CheckPassword(oldPassword, s.StoredSuperPassword, true).accepted) {
        result.kind = ChangeResult::WrongOld;
        return result;
    }
    if (newPassword != confirmation) {
        result.kind = ChangeResult::Mismatch;
        return result;
    }
    const QString hash = HashPassword(newPassword);
    try {
        Database db = Database::open(datastore::indexDbPath());
        writeRow(db, QStringLiteral("SuperPassword"), hash);
    } catch (const DbError& e) {
        result.error = e.description();
        return result;
    }
    // Follows the database write, so a failure leaves the old supervisor password valid in memory
    // as well as in the index.
    s.StoredSuperPassword = hash;
    result.kind = ChangeResult::Changed;
    return result;
}

// Prepares a site for its password prompt. The columns are completed first because rowFrom reads
// them all, and that connection is closed before ReadPasswordRow opens its own. Throws DbError
// when the index cannot be read or changed.
bool PasswordNeeded()
{
    ShellState& s = state();
    {
        Database db = Database::open(datastore::indexDbPath(), QString(), kIndexOpen);
        UpgradeIndexColumns(db);
    }
    ApplyPasswordRow(ReadPasswordRow(datastore::indexDbPath()));
    // A stored password of nothing but blanks counts as none, so no prompt is shown for it.
    if (!s.StoredPassword.trimmed().isEmpty()) {
        s.PasswordMode = 0;
        return true;
    }
    // No prompt will follow, so what QuillonPassword would do on acceptance is done here: the key
    // is set and the recheck ends.
    datastore::current().CurPassword = s.StoredPassword;
    s.PasswordRecheck = false;
    return false;
}

} // namespace shell
