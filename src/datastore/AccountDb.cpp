#include "datastore/AccountDb.h"

#include "datastore/Descriptions.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Prompt.h"
#include "platform/SiteFiles.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace datastore {

using platform::FieldType;

platform::Database openAccountDb()
{
    return openAccountDb(current().CurAcctFile);
}

platform::Database openAccountDb(const QString& acctFile, platform::OpenOptions options)
{
    return platform::Database::open(accountDbPath(acctFile), current().CurPassword, options);
}

std::optional<platform::Database> openAccountDbOrShow()
{
    return openAccountDbOrShow(current().CurAcctFile);
}

std::optional<platform::Database> openAccountDbOrShow(const QString& acctFile)
{
    try {
        return openAccountDb(acctFile);
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return std::nullopt;
    }
}

platform::TableDef accountsTable()
{
    platform::TableDef t;
    t.name = QStringLiteral("Accounts");
    t.text(QStringLiteral("Description"), 30, false)
        .text(QStringLiteral("File"), 15, false)
        .add(QStringLiteral("Tz"), FieldType::Integer)
        .add(QStringLiteral("LockID"), FieldType::Integer)
        .text(QStringLiteral("Model"), 20)
        .add(QStringLiteral("ModelID"), FieldType::Integer)
        .add(QStringLiteral("DoorNo"), FieldType::Integer)
        .text(QStringLiteral("Version"), 15, false)
        .text(QStringLiteral("Password"), 128, false);
    t.index(QStringLiteral("Descript"), {QStringLiteral("Description")}, true);
    t.index(QStringLiteral("File"), {QStringLiteral("File")});
    t.index(QStringLiteral("DoorNo"), {QStringLiteral("DoorNo")});
    t.index(QStringLiteral("Version"), {QStringLiteral("Version")});
    return t;
}

platform::TableDef usersTable()
{
    platform::TableDef t;
    t.name = QStringLiteral("Users");
    t.text(QStringLiteral("Description"), 30)
        .text(QStringLiteral("User"), 30)
        .add(QStringLiteral("UserID"), FieldType::Integer)
        .text(QStringLiteral("Code"), 6)
        .add(QStringLiteral("LockID"), FieldType::Integer)
        .text(QStringLiteral("RawCardData"), 48)
        .text(QStringLiteral("ProxLength"), 20)
        .text(QStringLiteral("UserEnabled"), 24)
        .text(QStringLiteral("UserInLock"), 24)
        .text(QStringLiteral("FirstName"), 20)
        .text(QStringLiteral("LastName"), 20)
        .text(QStringLiteral("Address"), 50)
        .text(QStringLiteral("City"), 25)
        .text(QStringLiteral("State"), 2)
        .text(QStringLiteral("Zip"), 10)
        .text(QStringLiteral("Social"), 15)
        .text(QStringLiteral("Phone"), 15)
        .text(QStringLiteral("Comments"), 255)
        .text(QStringLiteral("PinCode"), 6)
        .text(QStringLiteral("CardType"), 15)
        .text(QStringLiteral("Facility"), 10)
        .text(QStringLiteral("CardCode"), 20)
        .text(QStringLiteral("CardID"), 20);
    for (const char* name : {"G1", "G2", "G3", "G4", "L1", "L2", "L3", "L4"})
        t.add(QString::fromLatin1(name), FieldType::Boolean);
    t.index(QStringLiteral("Name"), {QStringLiteral("User")});
    t.index(QStringLiteral("User"), {QStringLiteral("UserID")});
    return t;
}

platform::TableDef vormTable()
{
    platform::TableDef t;
    t.name = QStringLiteral("Vorm");
    t.add(QStringLiteral("VormID"), FieldType::Integer)
        .add(QStringLiteral("DoorNo"), FieldType::Integer)
        .text(QStringLiteral("Description"), 30)
        .text(QStringLiteral("Code"), 6)
        .text(QStringLiteral("Command"), 35)
        .add(QStringLiteral("Enabled"), FieldType::Boolean)
        .add(QStringLiteral("SetTime"), FieldType::Boolean)
        .add(QStringLiteral("Extra"), FieldType::Integer)
        .text(QStringLiteral("Model"), 25, false);
    t.index(QStringLiteral("DID"), {QStringLiteral("VormID")});
    return t;
}

namespace {

// Builds the three tables with their first rows; the caller holds the transaction.
void buildAccountTables(platform::Database& db)
{
    if (!db.tableExists(QStringLiteral("Accounts")))
        db.createTable(accountsTable());
    if (!db.tableExists(QStringLiteral("Users"))) {
        db.createTable(usersTable());
        db.execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO Users (UserID) SELECT i FROM n"));
    }
    if (!db.tableExists(QStringLiteral("Vorm"))) {
        db.createTable(vormTable());
        db.execute(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 96) "
            "INSERT INTO Vorm (VormID, DoorNo, Enabled, SetTime) "
            "SELECT 1, i, 0, CASE WHEN i = 1 THEN -1 ELSE 0 END FROM n"));
    }
}

// The account numbers the folder holds a file for, in any letter case: an account file, a hidden
// working copy of one (a change staging it, a copy being written) or the engine's side file of
// either (a journal left beside a missing file would be played into a new one of its name).
// A file whose name begins with own (a New Account's own working copy) does not count.
QSet<int> accountNumbersInFolder(const QString& folder, const QString& own = {})
{
    QSet<int> numbers;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                     QDir::System | QDir::NoDotAndDotDot);
    static const QRegularExpression sideFile(QStringLiteral("-(?:journal|wal|shm)$"));
    for (QString name : names) {
        if (!own.isEmpty() && name.startsWith(own))
            continue;
        name.remove(sideFile);
        const QString base = platform::sitefiles::workingCopyBase(name);
        if (const int n = accountNumberOfIndexFile(base.isEmpty() ? name : base); n != 0)
            numbers.insert(n);
    }
    return numbers;
}

} // namespace

int lockNumberOfUserTable(const QString& fileField)
{
    static const QRegularExpression pattern(QStringLiteral("^User Data ([1-9][0-9]?)$"));
    const auto m = pattern.match(fileField);
    if (!m.hasMatch())
        return 0;
    const int n = m.captured(1).toInt();
    return n >= 1 && n <= 96 ? n : 0;
}

int accountNumberOfIndexFile(const QString& fileField)
{
    static const QRegularExpression pattern(QStringLiteral("^Acct([1-9][0-9]{0,2})\\.mdb$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto m = pattern.match(fileField);
    if (!m.hasMatch())
        return 0;
    const int n = m.captured(1).toInt();
    return n >= 1 && n <= 300 ? n : 0;
}

QString newAccountNameRefusal(const QString& description)
{
    const DescriptionFault fault = descriptionFault(description);
    if (fault == DescriptionFault::None)
        return {};
    return fault == DescriptionFault::Empty ? texts::MessageText(1348)
                                            : nameRefusal(NameWay::NewAccount, fault, description);
}

namespace {

// The lowest account number that neither the index lists nor a file of the folder holds (own, the
// working copy of this New Account, does not count); 0 when all 100 are in use.
int freeAccountNumber(platform::Database& index, const QString& folder, const QString& own = {})
{
    const QSet<int> onDisk =
        accountNumbersInFolder(folder, own.isEmpty() ? QString() : QFileInfo(own).fileName());
    for (int n = 1; n <= 100; ++n)
        if (!onDisk.contains(n) &&
            index.scalar(QStringLiteral("SELECT count(*) FROM [Index] WHERE File = ?"),
                         {QStringLiteral("Acct%1.mdb").arg(n)})
                    .toInt() == 0)
            return n;
    return 0;
}

void removeWorkingCopy(const QString& path)
{
    if (path.isEmpty())
        return;
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path);
}

} // namespace

QString NewAccountFile(const QString& description)
{
    if (const QString refusal = newAccountNameRefusal(description); !refusal.isEmpty()) {
        platform::tell(refusal, platform::MsgIcon::Exclamation, texts::ProgramTitle);
        return {};
    }
    platform::BusyPointer busy;
    State& s = current();
    // The account's file is made whole under a working name, which start-up removes unless the
    // file's Index row was committed; its row is committed next, and the file takes its name last
    // (start-up gives it its name when the program ended in between). So a New Account cut short
    // anywhere leaves either nothing for good or a whole account, listed.
    QString working;
    QString fileName;
    bool nameTaken = false;
    try {
        platform::Database index = platform::Database::open(indexDbPath());
        if (index
                .scalar(QStringLiteral("SELECT count(*) FROM [Index] WHERE Description = ?"),
                        {description})
                .toInt() > 0) {
            platform::tell(texts::MessageText(1682));
            return {};
        }
        // A number is free when the index does not name it and nothing of that name is in the
        // folder: a file left behind (by a restore, a copy or a crash) is never overwritten, and a
        // change staging that file, or another program's New Account, is never overtaken.
        int n = freeAccountNumber(index, s.DataDir);
        if (n == 0) {
            platform::tell(texts::MessageText(1683));
            return {};
        }
        working = s.DataDir +
                  platform::sitefiles::workingCopyName(QStringLiteral("Acct%1.mdb").arg(n),
                                                       platform::sitefiles::CopyKind::NewAccount);
        {
            // Nothing names the working copy yet: its tables are written in one transaction
            // without the engine's syncs, and the file and the folder's entry of it are flushed
            // once, before the Index row.
            platform::Database acct = platform::Database::create(
                working, s.CurPassword, platform::NewFileWrites::UntilFlushed);
            platform::Transaction tx(acct);
            buildAccountTables(acct);
            tx.commit();
            acct.flushWhole();
        }
        platform::fileOps().flushFolder(s.DataDir);
        // Under the index's write lock the number is checked again: another program that listed
        // it meanwhile keeps it, and this account takes the next free one.
        index.beginTrans();
        try {
            n = freeAccountNumber(index, s.DataDir, working);
            if (n == 0) {
                index.rollback();
                removeWorkingCopy(working);
                platform::tell(texts::MessageText(1683));
                return {};
            }
            fileName = QStringLiteral("Acct%1.mdb").arg(n);
            if (platform::sitefiles::workingCopyBase(QFileInfo(working).fileName()) != fileName) {
                const QString renamed =
                    s.DataDir + platform::sitefiles::workingCopyName(
                                    fileName, platform::sitefiles::CopyKind::NewAccount);
                platform::fileOps().renameNoReplace(working, renamed);
                working = renamed;
            }
            index.execute(QStringLiteral("INSERT INTO [Index] (Description, File) VALUES (?, ?)"),
                          {description, fileName});
            index.commitTrans();
        } catch (const platform::DbError& e) {
            if (index.inTransaction())
                index.rollback();
            // Another program listed the same name a moment ago.
            if (e.number() == platform::DbErrorNo::DuplicateKey &&
                index.scalar(QStringLiteral("SELECT count(*) FROM [Index] WHERE Description = ?"),
                             {description})
                        .toInt() > 0)
                nameTaken = true;
            throw;
        }
    } catch (const platform::DbError& e) {
        removeWorkingCopy(working);
        if (nameTaken)
            platform::tell(texts::MessageText(1682));
        else
            texts::ShowDbFailure(e);
        return {};
    }

    const QString path = accountDbPath(fileName);
    try {
        platform::fileOps().renameNoReplace(working, path);
    } catch (const platform::DbError& e) {
        // The row goes again, and with it the file; were the row to stay, the next start would
        // give the file its name.
        try {
            platform::Database index = platform::Database::open(indexDbPath());
            index.execute(QStringLiteral("DELETE FROM [Index] WHERE File = ? AND Description = ?"),
                          {fileName, description});
            removeWorkingCopy(working);
        } catch (const platform::DbError&) {
        }
        texts::ShowDbFailure(e);
        return {};
    }
    s.CurAcctFile = fileName;
    s.CurAcctDesc = description;
    return fileName;
}

bool CreateAccountTables()
{
    platform::BusyPointer busy;
    try {
        platform::Database acct = openAccountDb();
        platform::Transaction tx(acct);
        buildAccountTables(acct);
        tx.commit();
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return false;
    }
    return true;
}

} // namespace datastore
