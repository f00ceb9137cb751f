/*
 * Qt Test cases that build small sites the way an older release stored them, run the upgrade steps
 * on them and read the databases back. The steps build on each other: UpDateDatabase brings the
 * tables up to date, FixDoorNum then settles the door numbers, and ImportUser then copies lock
 * slots into the global Users table; UpgradeRun drives the same work with its backup and message
 * boxes. The cases share one context and one scripted prompt, both renewed before each case. A
 * case announces the message boxes it expects before the call that raises them, since an
 * unannounced one fails the case at its end.
 */
#include "OlderRelease.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/CurrentLock.h"
#include "datastore/Descriptions.h"
#include "datastore/State.h"
#include "platform/FileOps.h"
#include "support/FailingFileOps.h"
#include "support/HostileNames.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "upgrade/Backup.h"
#include "upgrade/CardConvert.h"
#include "upgrade/DoorRepair.h"
#include "upgrade/SchemaUpgrade.h"
#include "upgrade/UpgradeRun.h"
#include "upgrade/UserImport.h"
#include "users/UserImageFamily3.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

using olderrelease::Lock;
using olderrelease::Slot;
using platform::Database;
using namespace upgrade;

using olderrelease::dump;

namespace {

// Password of the account files made here, which init() also puts into the context. The index file
// has none in most cases, so it is opened and dumped with an empty key.
const QString kKey = QStringLiteral("secret");

// Column names as the database has them, folded to lower case, so that a different spelling in an
// older file does not count as a lacking column.
QStringList lowerColumns(Database& db, const QString& table)
{
    QStringList names;
    for (const QString& c : db.columnNames(table))
        names.append(c.toLower());
    return names;
}

// The same folding for a table definition. Both sides must go through it, because
// QStringList::contains() is case-sensitive by default.
QStringList lowerFields(const platform::TableDef& def)
{
    QStringList names;
    for (const platform::FieldDef& f : def.fields)
        names.append(f.name.toLower());
    return names;
}

// One lock as the older release stored it, described as "Door n". lockId and featureDoor stay null
// variants unless given, and null is not the same as 0 here: doorRepair() expects a null to fall
// back to another source and a 0 to be kept.
Lock lock(int n, QVector<Slot> slotList, QVariant lockId = {}, QVariant featureDoor = {})
{
    Lock l;
    l.lockNo = n;
    l.description = QStringLiteral("Door %1").arg(n);
    l.lockId = lockId;
    l.featureDoor = featureDoor;
    // The member has a trailing underscore because Qt defines "slots" as a macro. The list came in
    // by value, so it can be moved instead of copied.
    l.slots_ = std::move(slotList);
    // scheduleActionsBecomeCodes() compares these position by position, so a change of order or
    // number here changes its expected list. They are two texts that turn into codes, a text that
    // differs from the first only in case, a value that is a code already, an empty text and a
    // null.
    l.events = {QStringLiteral("UnLock"),
                QStringLiteral("Enable Group 4 by Grp1-Close Window"),
                QStringLiteral("unlock"),
                QStringLiteral("7"),
                QString(""),
                QString()};
    return l;
}

} // namespace

// Qt Test runs each private slot as a case between init() and cleanup(). A slot ending in _data
// supplies the rows for the slot of the same name, and each row gets its own init() and cleanup(),
// so rows do not see each other's files.
class TestUpgradeSteps : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::TempFolders> m_folders;
    // The platform layer holds only a plain pointer to this prompt, so the object has to live for
    // as long as it is registered.
    std::unique_ptr<testsupport::ScriptedPrompt> m_prompt;
    // UpgradeRun works on this very object: folder and password changes made by a run are read
    // back from here, and a case can still alter them between two calls on the run.
    UpgradeContext m_ctx;

    // Follows m_ctx.dataDir, so it gives a useful path only once that folder is set.
    QString acct(int n) const { return m_ctx.pathOf(QStringLiteral("Acct%1.mdb").arg(n)); }

    // A site with two accounts of one lock each. The index describes them as "Site 1" and "Site
    // 2", names that later cases use to open an account or to check that a description was left
    // alone.
    void twoAccounts()
    {
        olderrelease::createIndex(m_ctx.dataDir,
                                  {QStringLiteral("Acct1.mdb"), QStringLiteral("Acct2.mdb")});
        // Both slots hold a code and no card. Slot 2 is the one whose new card columns the column
        // cases look up by "User Number" = 2, so it has to stay.
        olderrelease::createAccount(
            acct(1), kKey,
            {lock(1, {{1, QStringLiteral("Master"), QStringLiteral("407182")},
                      {2, QStringLiteral("Anna Maria Smith"), QStringLiteral("1234")}})});
        olderrelease::createAccount(acct(2), kKey,
                                    {lock(1, {{1, QStringLiteral("Ben"), QStringLiteral("99")}})});
    }

private slots:
    // Gives each case an empty folder and a prompt with nothing announced.
    void init()
    {
        m_folders = std::make_unique<testsupport::TempFolders>();
        m_prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(m_prompt.get());
        // A fresh context drops what an earlier case left in it, such as the last backup folder,
        // the backupDone flag or a progress pointer to an object that no longer exists.
        m_ctx = UpgradeContext();
        m_ctx.dataDir = m_folders->dataDir();
        m_ctx.dbPassword = kKey;
    }
    void cleanup()
    {
        // A box that was not announced fails the case here even if its own checks passed. For that
        // reason a case without expectMessage() also asserts that its steps ran without a word.
        QVERIFY2(m_prompt->unexpected().isEmpty(),
                 qPrintable(m_prompt->unexpected().join(QLatin1Char('\n'))));
        // Unregister first, then destroy: the other order would leave the platform layer pointing
        // at a deleted prompt.
        platform::setPrompt(nullptr);
        m_prompt.reset();
        m_folders.reset();
    }

    // Compares upgraded tables with the definitions that the current program supplies, then
    // spot-checks the values that the rows already there have taken.
    void upgradedTablesHaveTheColumnsOfNewOnes()
    {
        twoAccounts();
        QVERIFY(UpDateDatabase(m_ctx));
        Database db = Database::open(acct(1), kKey);
        // Only tables of lock 1 are looked at, as the account has just that lock; the numbered
        // definitions are asked for with the same 1 as in the table names.
        const QVector<QPair<QString, platform::TableDef>> tables = {
            {QStringLiteral("Accounts"), datastore::accountsTable()},
            {QStringLiteral("Users"), datastore::usersTable()},
            {QStringLiteral("Vorm"), datastore::vormTable()},
            {QStringLiteral("User Data 1"), accounts::userTableDef(1)},
            {QStringLiteral("Feature1"), accounts::featureTableDef(1)},
            {QStringLiteral("TimeZone1"), accounts::timeZoneTableDef(1)},
        };
        // The check runs one way: each field of the definition must exist in the upgraded table,
        // while columns that only the older release had are allowed to remain.
        for (const auto& [table, def] : tables) {
            const QStringList have = lowerColumns(db, table);
            for (const QString& c : lowerFields(def))
                QVERIFY2(have.contains(c), qPrintable(table + QStringLiteral(" lacks ") + c));
        }
        // Count and highest number are checked together: 2000 rows with a highest UserID above
        // 2000 would mean that the numbering had skipped some.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 2000);
        QCOMPARE(db.scalar(QStringLiteral("SELECT MAX(UserID) FROM Users")).toInt(), 2000);
        // A row without a user has an empty code, ProxLength '0' and G1 = 0. The values must
        // really be stored: a comparison with null is not true in SQL, so a null left in one of
        // these columns would lower the count below 2000.
        QCOMPARE(
            db
                .scalar(QStringLiteral(
                    "SELECT COUNT(*) FROM Users WHERE Code = '' AND ProxLength = '0' AND G1 = 0"))
                .toInt(),
            2000);
        const QVariantMap account = olderrelease::row(db, QStringLiteral("Accounts"));
        QCOMPARE(account.value(QStringLiteral("Model")).toString(), QStringLiteral("VK2"));
        QCOMPARE(account.value(QStringLiteral("Version")).toString(), ProgramVersion);
        const QVariantMap feature = olderrelease::row(db, QStringLiteral("Feature1"));
        QCOMPARE(feature.value(QStringLiteral("DayLight")).toInt(), 12);
        QCOMPARE(feature.value(QStringLiteral("GroupMaster3")).toInt(), -1);
        QCOMPARE(feature.value(QStringLiteral("PRVDur")).toString(), QStringLiteral("10"));
        // The older Feature1 held no door number, so the update leaves the new column null.
        // FixDoorNum() later chooses the number, and a null tells it that there is none yet.
        QVERIFY(feature.value(QStringLiteral("DoorNo")).isNull());
        // The code-only slot is a PIN slot now.
        const QVariantMap slot2 = olderrelease::row(db, QStringLiteral("User Data 1"),
                                                    QStringLiteral("\"User Number\" = 2"));
        QCOMPARE(slot2.value(QStringLiteral("ProxType")).toString(), QStringLiteral("1"));
        QCOMPARE(slot2.value(QStringLiteral("RawCardData")).toString(), QString(""));

        Database index = Database::open(m_ctx.indexPath());
        // Both index rows carry the program version after the run. The update marks each account
        // separately, as failureRollsBackThatAccountOnly() shows.
        QCOMPARE(index
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM \"Index\" WHERE Version = ?"),
                             {ProgramVersion})
                     .toInt(),
                 2);
        const QVariantMap password = olderrelease::row(index, QStringLiteral("Password"));
        QCOMPARE(password.value(QStringLiteral("MasterSecurity")).toString(), QStringLiteral("0"));
        QCOMPARE(password.value(QStringLiteral("OptionRO")).toInt(), -1);
    }

    // Every column the upgrade adds to an older release's tables, with the value each existing
    // row takes ("Null" for none), in one table; one upgrade serves them all.
    void addedColumnsTakeTheirDefaults()
    {
        // One expected cell: the table, the condition that picks the row (empty for none), the
        // column, and its value as text.
        struct Expected {
            QString table;
            QString where;
            QString column;
            QString value;
        };
        const QString feature = QStringLiteral("Feature1");
        const QString slotTable = QStringLiteral("User Data 1");
        const QString users = QStringLiteral("Users");
        const QString slot2 = QStringLiteral("\"User Number\" = 2");
        const QString user1 = QStringLiteral("UserID = 1");
        const QString null = QStringLiteral("Null");
        QVector<Expected> expected;
        // Takes the column as a plain C string so that the loops below can run over braced lists
        // of literals.
        const auto add = [&expected](const QString& table, const QString& where, const char* column,
                                     const QString& value) {
            expected.append({table, where, QString::fromLatin1(column), value});
        };
        // No condition is needed for Feature1, whereas the slot and user tables hold many rows and
        // need one.
        for (const char* c :
             {"PassOn", "SounderOff", "EntryDelay", "PassToggle", "StatusRelay", "DisableUnit",
              "CommMode", "ForceUnlock", "ForceLock", "Doorbell", "EntrySound", "AjarSound",
              "DoorNo", "G2Pass", "G23Pass", "LockBit", "LogMaxSize", "SendDoor", "MaxLogLength"})
            add(feature, {}, c, null);
        add(feature, {}, "DayLight", QStringLiteral("12"));
        for (const char* c : {"GroupMaster1", "GroupMaster2", "GroupMaster3", "GroupMaster4"})
            add(feature, {}, c, QStringLiteral("-1"));
        for (const char* c :
             {"EntPass", "ExtPass", "PrvEnbl", "Grp3Once", "DoorAjar", "RelayOnAjar"})
            add(feature, {}, c, QStringLiteral("0"));
        add(feature, {}, "PRVDur", QStringLiteral("10"));
        add(feature, {}, "DoorAjarDur", QStringLiteral("20"));

        // Slot 2 has a code but no card, so its new card columns must show the plain defaults: "0"
        // and an empty text for some, null for the others.
        add(slotTable, slot2, "GblUsNo", QStringLiteral("0"));
        add(slotTable, slot2, "ProxLength", QStringLiteral("0"));
        add(slotTable, slot2, "RawCardData", QString(""));
        for (const char* c : {"CardID", "CardType", "CardCode"})
            add(slotTable, slot2, c, null);

        for (const char* c : {"User", "Code", "RawCardData"})
            add(users, user1, c, QString(""));
        add(users, user1, "ProxLength", QStringLiteral("0"));
        for (const char* c : {"G1", "G2", "G3", "G4", "L1", "L2", "L3", "L4"})
            add(users, user1, c, QStringLiteral("0"));
        for (const char* c : {"Description", "UserEnabled", "UserInLock", "FirstName", "LastName",
                              "Address", "City", "State", "Zip", "Social", "Phone", "Comments",
                              "PinCode", "CardType", "Facility", "CardCode", "CardID"})
            add(users, user1, c, null);

        twoAccounts();
        QVERIFY(UpDateDatabase(m_ctx));
        Database db = Database::open(acct(1), kKey);
        // Mismatches are collected and compared with an empty list at the end, so one failing run
        // names all the wrong columns instead of stopping at the first.
        QStringList wrong;
        for (const Expected& e : expected) {
            const QVariantMap row = olderrelease::row(db, e.table, e.where);
            const QVariant v = row.value(e.column);
            // The column's presence is tested first because value() returns a null variant for an
            // absent key as well, and a column that was not added would then pass as one holding
            // "Null". The lookup is case-sensitive, so the names listed above must be spelled like
            // the keys of the row.
            const QString got = !row.contains(e.column) ? QStringLiteral("(no column)")
                                : v.isNull()            ? null
                                                        : v.toString();
            if (got != e.value)
                wrong << QStringLiteral("%1.%2: %3, not %4").arg(e.table, e.column, got, e.value);
        }
        QCOMPARE(wrong, QStringList());
    }

    // Runs the six events given to each lock through the update and reads them back from the
    // converted schedule table.
    void scheduleActionsBecomeCodes()
    {
        twoAccounts();
        QVERIFY(UpDateDatabase(m_ctx));
        Database db = Database::open(acct(1), kKey);
        QStringList events, view;
        // Order by rowid keeps the events in the order they were inserted. A null is turned into
        // "<null>", since as text it could not be told from the empty event before it.
        for (platform::Recordset rs =
                 db.query(QStringLiteral("SELECT Event FROM Schedule1 ORDER BY rowid"));
             !rs.isEOF(); rs.moveNext())
            events << (rs.isNull(QStringLiteral("Event")) ? QStringLiteral("<null>")
                                                          : rs.text(QStringLiteral("Event")));
        // Row by row: "UnLock" becomes 1 and "Enable Group 4 by Grp1-Close Window" becomes 12.
        // "unlock" stays as it is because the match minds the case, and the finished code 7, the
        // empty text and the null pass through unchanged.
        QCOMPARE(events, (QStringList{"1", "12", "unlock", "7", "", "<null>"}));
        // Scheduleb1 must keep the original wording: its first event is still "UnLock" where
        // Schedule1 now has 1.
        QCOMPARE(db.scalar(QStringLiteral("SELECT Event FROM Scheduleb1 ORDER BY rowid LIMIT 1"))
                     .toString(),
                 QStringLiteral("UnLock"));
    }

    // An update may be started again on a site that is already up to date, so the second run must
    // succeed and leave the same content. The first account and the index are compared as text
    // dumps.
    void secondRunChangesNothing()
    {
        twoAccounts();
        QVERIFY(UpDateDatabase(m_ctx));
        const QString first = dump(acct(1), kKey) + dump(m_ctx.indexPath(), {});
        QVERIFY(UpDateDatabase(m_ctx));
        const QString second = dump(acct(1), kKey) + dump(m_ctx.indexPath(), {});
        const QStringList a = first.split(QLatin1Char('\n')), b = second.split(QLatin1Char('\n'));
        // Lines are compared before the sizes: a failure then shows the first differing row, where
        // a size check would only give two numbers. The size check afterwards catches rows added
        // or lost at the end.
        for (int i = 0; i < qMin(a.size(), b.size()); ++i)
            QCOMPARE(b[i], a[i]);
        QCOMPARE(b.size(), a.size());
    }

    // Accounts are updated independently: the first one keeps its finished update although the
    // second fails, and the return value still reports failure for the whole run.
    void failureRollsBackThatAccountOnly()
    {
        twoAccounts();
        {
            // A schedule table without its Event column: the engine refuses its conversion.
            Database db = Database::open(acct(2), kKey);
            // The account has no lock 9, so the failure also shows that the conversion takes in a
            // schedule table to which no lock belongs.
            db.execute(QStringLiteral("CREATE TABLE Schedule9 (EventNo INTEGER)"));
        }
        // Dumped after the table was added, because the rollback has to return to exactly this
        // state, Schedule9 included.
        const QString before = dump(acct(2), kKey);
        m_prompt->expectMessage(QStringLiteral("Error # "));
        QVERIFY(!UpDateDatabase(m_ctx));
        QVERIFY(m_prompt->shown().last().contains(
            QStringLiteral("was generated by UpDateDatabase Module")));
        QVERIFY(m_prompt->shown().last().contains(QStringLiteral("Acct2.mdb")));
        QCOMPARE(dump(acct(2), kKey), before);
        Database index = Database::open(m_ctx.indexPath());
        // The version in the index tells which accounts are done: set for Acct1.mdb, still null
        // for Acct2.mdb.
        QCOMPARE(
            index.scalar(QStringLiteral("SELECT Version FROM \"Index\" WHERE File = 'Acct1.mdb'"))
                .toString(),
            ProgramVersion);
        QVERIFY(
            index.scalar(QStringLiteral("SELECT Version FROM \"Index\" WHERE File = 'Acct2.mdb'"))
                .isNull());
    }

    // Neither index entry leads to an account that can be updated: Acct1.mdb is not created here,
    // and "../etc.mdb" points out of the data folder. With nothing to update, the call reports
    // failure and says so in a box.
    void missingAccountFilesAreDroppedFromTheIndex()
    {
        olderrelease::createIndex(m_ctx.dataDir,
                                  {QStringLiteral("Acct1.mdb"), QStringLiteral("../etc.mdb")});
        m_prompt->expectMessage(QStringLiteral("No Accounts to modify!"));
        QVERIFY(!UpDateDatabase(m_ctx));
        Database index = Database::open(m_ctx.indexPath());
        // The row naming no account file is left alone; the missing account's row is gone.
        QCOMPARE(index.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Index\"")).toInt(), 1);
        // The index itself was still brought up to date, although the run returned false for want
        // of accounts.
        QVERIFY(db_hasColumn(index));
    }

    // A password that does not open the account ends the run with a box naming the file, and the
    // file stays the same byte for byte.
    void wrongKeyEndsWithTheBox()
    {
        twoAccounts();
        m_ctx.dbPassword = QStringLiteral("other");
        const QByteArray before = platform::digestOf(acct(1)).sha256;
        m_prompt->expectMessage(QStringLiteral("Acct1.mdb"));
        QVERIFY(!UpDateDatabase(m_ctx));
        QCOMPARE(platform::digestOf(acct(1)).sha256, before);
    }

    // A second backup must go into a folder of its own and leave the first one as it was.
    void backupKeepsEveryEarlierBackup()
    {
        twoAccounts();
        // A database in the data folder that is neither an account nor the index. It does not
        // appear in the expected list, so a backup that copied it would fail the comparison.
        QFile lang(m_ctx.pathOf(QStringLiteral("Language.mdb")));
        QVERIFY(lang.open(QIODevice::WriteOnly));
        lang.write("x");
        lang.close();
        const QStringList names{QStringLiteral("Acct1.mdb"), QStringLiteral("Acct2.mdb"),
                                QStringLiteral("Brevik.mdb")};
        m_prompt->expectMessage(QStringLiteral("Backed Up first"), platform::MsgAnswer::Yes);
        QCOMPARE(BackupDatabases(m_ctx), BackupOutcome::Done);
        const QString first = m_ctx.dataDir + QStringLiteral("Original Files");
        QCOMPARE(m_ctx.lastBackupFolder, first);
        // The order of the list matters for this comparison: QDir sorts by name unless told
        // otherwise, which puts the two accounts before Brevik.mdb.
        QCOMPARE(QDir(first).entryList(QDir::Files), names);
        for (const QString& n : names)
            QCOMPARE(platform::digestOf(first + QLatin1Char('/') + n),
                     platform::digestOf(m_ctx.pathOf(n)));
        // Masking leaves just the read bits for group and others, and both must be off: the copies
        // hold user codes, so only the owner may read the folder.
        QCOMPARE(QFileInfo(first).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        // Remembered before the update changes the live index, so that the last check can tell an
        // untouched first backup from one overwritten with the newer file.
        const QByteArray firstIndex =
            platform::digestOf(first + QStringLiteral("/Brevik.mdb")).sha256;

        QVERIFY(UpDateDatabase(m_ctx));
        m_prompt->expectMessage(QStringLiteral("Backed Up first"), platform::MsgAnswer::Yes);
        QCOMPARE(BackupDatabases(m_ctx), BackupOutcome::Done);
        QVERIFY(m_ctx.lastBackupFolder != first);
        // The second folder's name is the first name, a blank and something more, so both sort
        // together and the earlier one is kept.
        QVERIFY(m_ctx.lastBackupFolder.startsWith(first + QLatin1Char(' ')));
        QCOMPARE(platform::digestOf(first + QStringLiteral("/Brevik.mdb")).sha256, firstIndex);
    }

    // Covers the two ways a backup can end without being done. The outcome tells them apart:
    // Declined after the answer No, Failed after a file error.
    void declinedOrFailedBackupChangesNothing()
    {
        twoAccounts();
        m_prompt->expectMessage(QStringLiteral("Backed Up first"), platform::MsgAnswer::No);
        QCOMPARE(BackupDatabases(m_ctx), BackupOutcome::Declined);
        // Declining happens before anything is created, so even the empty folder must not exist.
        QVERIFY(!QFileInfo::exists(m_ctx.dataDir + QStringLiteral("Original Files")));

        // Makes the second copy fail, with the first already in place. The object stays in force
        // until the end of the case, so it is created only after the declined attempt.
        testsupport::FailingFileOps failing(QStringLiteral("copy"), 2);
        m_prompt->expectMessage(QStringLiteral("Backed Up first"), platform::MsgAnswer::Yes);
        m_prompt->expectMessage(QStringLiteral("Operation Aborted"));
        QCOMPARE(BackupDatabases(m_ctx), BackupOutcome::Failed);
        QVERIFY(!m_ctx.backupDone);
        // No temporary file is left, and only the copy that succeeded is there.
        QCOMPARE(QDir(m_ctx.dataDir + QStringLiteral("Original Files"))
                     .entryList(QDir::Files | QDir::Hidden)
                     .size(),
                 1);
    }

    // The rows describe lock number 3 and show the order of choice: the feature door first, then
    // LockID, then the lock number itself. The variants keep "not stored" apart from a stored 0,
    // which counts as a feature door and is kept, but listed as a problem.
    void doorRepair_data()
    {
        QTest::addColumn<QVariant>("lockId");
        QTest::addColumn<QVariant>("featureDoor");
        QTest::addColumn<int>("door");
        QTest::addColumn<bool>("listed");
        QTest::newRow("nothing: the lock number") << QVariant() << QVariant() << 3 << false;
        QTest::newRow("feature door") << QVariant() << QVariant(7) << 7 << false;
        QTest::newRow("feature door wins over LockID") << QVariant(3) << QVariant(7) << 7 << false;
        QTest::newRow("LockID without feature door") << QVariant(5) << QVariant() << 5 << false;
        QTest::newRow("door 0 kept and listed") << QVariant() << QVariant(0) << 0 << true;
    }
    void doorRepair()
    {
        QFETCH(QVariant, lockId);
        QFETCH(QVariant, featureDoor);
        QFETCH(int, door);
        QFETCH(bool, listed);
        // Acct9.mdb is in the index but has no file. Unlike in
        // missingAccountFilesAreDroppedFromTheIndex(), one usable account remains, so the update
        // must still succeed.
        olderrelease::createIndex(m_ctx.dataDir,
                                  {QStringLiteral("Acct1.mdb"), QStringLiteral("Acct9.mdb")});
        olderrelease::createAccount(acct(1), kKey, {lock(3, {}, lockId, featureDoor)});
        QVERIFY(UpDateDatabase(m_ctx));
        QStringList problems;
        QVERIFY(FixDoorNum(m_ctx, &problems));
        Database db = Database::open(acct(1), kKey);
        // The chosen door has to land in both places, the lock's row in Accounts and its Feature
        // table. For a feature door of 7 and a LockID of 3 both read 7.
        QCOMPARE(db.scalar(QStringLiteral("SELECT DoorNo FROM Accounts")).toInt(), door);
        QCOMPARE(db.scalar(QStringLiteral("SELECT DoorNo FROM Feature3")).toInt(), door);
        // The list of problems is separate from the result: for door 0 FixDoorNum() returns true
        // and still lists the lock.
        QCOMPARE(!problems.isEmpty(), listed);
        // A second run renumbers nothing.
        QVERIFY(FixDoorNum(m_ctx));
        QCOMPARE(db.scalar(QStringLiteral("SELECT DoorNo FROM Accounts")).toInt(), door);
    }

    // A door number shared by two locks is only reported, while a lock without its Feature table
    // stops the repair.
    void doorRepairListsSharedDoorsAndStopsOnMissingFeature()
    {
        olderrelease::createIndex(m_ctx.dataDir, {QStringLiteral("Acct1.mdb")});
        olderrelease::createAccount(acct(1), kKey, {lock(1, {}, {}, 4), lock(2, {}, {}, 4)});
        QVERIFY(UpDateDatabase(m_ctx));
        QStringList problems;
        QVERIFY(FixDoorNum(m_ctx, &problems));
        // One entry per shared door, not per lock: both locks have door 4, and the single entry
        // names them together.
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().contains(QStringLiteral("Door 1, Door 2")));
        {
            Database db = Database::open(acct(1), kKey);
            // Without this there would be nothing to renumber, since the first run has already
            // given both locks a door.
            db.execute(QStringLiteral("UPDATE Accounts SET DoorNo = NULL"));
            db.execute(QStringLiteral("DROP TABLE Feature2"));
        }
        m_prompt->expectMessage(QStringLiteral("FixDoorNum Module"));
        QVERIFY(!FixDoorNum(m_ctx));
        Database db = Database::open(acct(1), kKey);
        // Both are still null, so the number for lock 1 was taken back when lock 2 failed on its
        // dropped table.
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM Accounts WHERE DoorNo IS NULL")).toInt(),
            2);
    }

    // Follows five slots on two locks into the Users table: a code used on both locks, a card
    // alone, a code with a card, and a card in a layout without converter.
    void importLinksCodesAndCards()
    {
        olderrelease::createIndex(m_ctx.dataDir, {QStringLiteral("Acct1.mdb")});
        // The slot's values in order are number, name, code, enabled, card layout, facility and
        // card number. This one has a card but no code, so its user can be found only through the
        // card data.
        Slot card{3,
                  QStringLiteral("Card Only"),
                  QString(),
                  true,
                  1,
                  QStringLiteral("10"),
                  QStringLiteral("1234")};
        Slot both{4, QStringLiteral("Both"), QStringLiteral("555"), false,
                  2, QStringLiteral("5"),    QStringLiteral("100")};
        Slot other{5, QString(),           QStringLiteral("888"), true,
                   7, QStringLiteral("1"), QStringLiteral("42")};
        // The code 1234 is on both locks under different names and is enabled only on the first.
        // The import has to see one person in these two slots.
        olderrelease::createAccount(
            acct(1), kKey,
            {lock(1, {{2, QStringLiteral("Anna Maria Smith"), QStringLiteral("1234")},
                      card,
                      both,
                      other}),
             lock(2, {{2, QStringLiteral("Anna Again"), QStringLiteral("1234"), false}})});
        QVERIFY(UpDateDatabase(m_ctx));
        QVERIFY(FixDoorNum(m_ctx));
        UpgradeProgress progress;
        // The context holds a plain pointer to a local object here, so it is cleared again before
        // the case ends.
        m_ctx.progress = &progress;
        QSignalSpy duplicates(&progress, &UpgradeProgress::duplicatesText);
        QVERIFY(ImportUser(m_ctx));
        // Four users come from five slots: the slot on lock 2 finds the code 1234 already there
        // and is counted as the one duplicate. The text of the last signal is the one that counts.
        QCOMPARE(duplicates.last().first().toString(), QStringLiteral("1 Duplicate(s) Found"));

        Database db = Database::open(acct(1), kKey);
        const QVariantMap anna =
            olderrelease::row(db, QStringLiteral("Users"), QStringLiteral("Code = '1234'"));
        // The user was made from lock 1, the first slot seen, and keeps that name, not "Anna
        // Again". The name is split at its first blank, so "Maria Smith" becomes the last name.
        QCOMPARE(anna.value(QStringLiteral("UserID")).toInt(), 1);
        QCOMPARE(anna.value(QStringLiteral("FirstName")).toString(), QStringLiteral("Anna"));
        QCOMPARE(anna.value(QStringLiteral("LastName")).toString(), QStringLiteral("Maria Smith"));
        QCOMPARE(anna.value(QStringLiteral("User")).toString(), QStringLiteral("Anna Maria Smith"));
        // Both fields are sets of doors written in hex, with door n at bit n - 1. Doors 1 and 2
        // give 01 + 02 = 03 for where the user is stored; only the slot on door 1 is enabled,
        // which gives 01.
        QCOMPARE(anna.value(QStringLiteral("UserInLock")).toString(), QStringLiteral("03"));
        QCOMPARE(anna.value(QStringLiteral("UserEnabled")).toString(), QStringLiteral("01"));
        QCOMPARE(olderrelease::row(db, QStringLiteral("User Data 2"))
                     .value(QStringLiteral("GblUsNo"))
                     .toInt(),
                 1);

        // The raw data is facility and card number in hex: 10 is 0A and 1234 is 04D2, padded with
        // zeros to twelve digits.
        const QVariantMap cardUser = olderrelease::row(
            db, QStringLiteral("Users"), QStringLiteral("RawCardData = '0000000A04D2'"));
        QCOMPARE(cardUser.value(QStringLiteral("CardType")).toString(), QStringLiteral("HID26bit"));
        QCOMPARE(cardUser.value(QStringLiteral("ProxLength")).toString(), QStringLiteral("26"));
        const QVariantMap cardSlot = olderrelease::row(db, QStringLiteral("User Data 1"),
                                                       QStringLiteral("\"User Number\" = 3"));
        QCOMPARE(cardSlot.value(QStringLiteral("ProxType")).toString(), QStringLiteral("2"));
        QCOMPARE(cardSlot.value(QStringLiteral("ProxLength")).toString(), QStringLiteral("26"));
        QCOMPARE(cardSlot.value(QStringLiteral("CardCode")).toString(), QStringLiteral("1234"));

        const QVariantMap bothSlot = olderrelease::row(db, QStringLiteral("User Data 1"),
                                                       QStringLiteral("\"User Number\" = 4"));
        // A code together with a card gives ProxType 5 for this layout, where the card alone above
        // gives 2. The expected raw data comes from the converter itself, fed with type, facility
        // and card number separated by bars.
        QCOMPARE(bothSlot.value(QStringLiteral("ProxType")).toString(), QStringLiteral("5"));
        QCOMPARE(bothSlot.value(QStringLiteral("CardType")).toString(), QStringLiteral("DSX33bit"));
        QCOMPARE(bothSlot.value(QStringLiteral("RawCardData")).toString(),
                 MakeRawDSX33(QStringLiteral("DSX33bit|5|100|")));
        const QVariantMap bothUser =
            olderrelease::row(db, QStringLiteral("Users"), QStringLiteral("Code = '555'"));
        // The slot exists on door 1 but is disabled there, so the user is stored in the door set
        // and absent from the enabled set.
        QCOMPARE(bothUser.value(QStringLiteral("UserInLock")).toString(), QStringLiteral("01"));
        QCOMPARE(bothUser.value(QStringLiteral("UserEnabled")).toString(), QStringLiteral("00"));

        // Layout 7 has no converter: only the card number moves; the nameless slot gets "No Name".
        const QVariantMap otherSlot = olderrelease::row(db, QStringLiteral("User Data 1"),
                                                        QStringLiteral("\"User Number\" = 5"));
        QCOMPARE(otherSlot.value(QStringLiteral("CardCode")).toString(), QStringLiteral("42"));
        QCOMPARE(otherSlot.value(QStringLiteral("Name")).toString(), QStringLiteral("No Name"));
        QCOMPARE(olderrelease::row(db, QStringLiteral("Users"), QStringLiteral("Code = '888'"))
                     .value(QStringLiteral("User"))
                     .toString(),
                 QStringLiteral("No Name"));

        // A second import links every slot to the user made the first time.
        const QString users = dump(acct(1), kKey);
        QVERIFY(ImportUser(m_ctx));
        // Now all five slots find their user, the four made by the first import and the shared
        // one, so the count is 5 and the account's content stays the same.
        QCOMPARE(duplicates.last().first().toString(), QStringLiteral("5 Duplicate(s) Found"));
        QCOMPARE(dump(acct(1), kKey), users);
        m_ctx.progress = nullptr;
    }

    // The Users table must grow when more slots need a user than it has free rows.
    void importAppendsRowsWhenNoneIsFree()
    {
        olderrelease::createIndex(m_ctx.dataDir, {QStringLiteral("Acct1.mdb")});
        QVector<Slot> many;
        // The codes run from 100001 to 102000, so they all differ and start with 1. The final
        // count relies on that to tell imported users from those already there.
        for (int i = 1; i <= 2000; ++i)
            many.append({i, QStringLiteral("User %1").arg(i), QString::number(100000 + i)});
        olderrelease::createAccount(acct(1), kKey, {lock(1, many)});
        QVERIFY(UpDateDatabase(m_ctx));
        QVERIFY(FixDoorNum(m_ctx));
        {
            Database db = Database::open(acct(1), kKey);
            // Ten global users already there: ten slots find no free row among the first 2000.
            db.execute(QStringLiteral("UPDATE Users SET Code = 'T' || UserID WHERE UserID <= 10"));
        }
        QVERIFY(ImportUser(m_ctx));
        Database db = Database::open(acct(1), kKey);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"User Data 1\" WHERE GblUsNo > 0"))
                     .toInt(),
                 2000);
        // Equal counts mean that no appended row reused a UserID.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT UserID) FROM Users")).toInt(),
                 db.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt());
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM Users WHERE Code LIKE '1%'")).toInt(),
            2000);
    }

    // A door set that cannot be read as hex ends the import with a box, and nothing of the import
    // stays in the account.
    void importStopsOnBadDoorSetAndRollsBack()
    {
        olderrelease::createIndex(m_ctx.dataDir, {QStringLiteral("Acct1.mdb")});
        olderrelease::createAccount(acct(1), kKey,
                                    {lock(1, {{2, QStringLiteral("A"), QStringLiteral("1")}})});
        QVERIFY(UpDateDatabase(m_ctx));
        QVERIFY(FixDoorNum(m_ctx));
        {
            Database db = Database::open(acct(1), kKey);
            // Row 1 still has an empty code, so it counts as free although its door set is
            // damaged.
            db.execute(QStringLiteral("UPDATE Users SET UserInLock = 'ZZ' WHERE UserID = 1"));
        }
        const QString before = dump(acct(1), kKey);
        m_prompt->expectMessage(QStringLiteral("Not Hex Format"));
        QVERIFY(!ImportUser(m_ctx));
        QVERIFY(m_prompt->shown().last().contains(QStringLiteral("ImportUser Module")));
        QCOMPARE(dump(acct(1), kKey), before);
    }

    // After all three steps, the main program's own functions must be able to open each site and
    // its lock.
    void upgradedAccountsOpenInTheMainProgram()
    {
        twoAccounts();
        QVERIFY(UpDateDatabase(m_ctx));
        QVERIFY(FixDoorNum(m_ctx));
        QVERIFY(ImportUser(m_ctx));
        // These functions take folder and password from the program-wide state and not from the
        // upgrade context, so both are copied over. OpenAccount() comes before accountDbPath(),
        // because it chooses the account the path refers to.
        datastore::current().DataDir = m_ctx.dataDir;
        datastore::current().CurPassword = kKey;
        for (const QString& site : {QStringLiteral("Site 1"), QStringLiteral("Site 2")}) {
            QVERIFY(datastore::OpenAccount(site));
            Database db = Database::open(datastore::accountDbPath(), kKey);
            QCOMPARE(datastore::SetCurrentLock(db, QStringLiteral("Door 1")),
                     datastore::LockOpenOutcome::Opened);
        }
    }

    // Follows three converted cards, one each of layouts 1, 2 and 3, through the import and on to
    // the pages built for the lock.
    void convertedCardsReachTheFamily3Pages()
    {
        olderrelease::createIndex(m_ctx.dataDir, {QStringLiteral("Acct1.mdb")});
        QVector<Slot> slotList;
        for (int i = 1; i <= 2000; ++i)
            slotList.append(Slot(i, QStringLiteral("User %1").arg(i)));
        // Index 2 is slot 3, as the list counts from 0 and the slots from 1. The three replaced
        // slots keep their own numbers, and the expectations below go by slot number.
        slotList[2] = Slot(3, QStringLiteral("A"), QString(), true, 1, QStringLiteral("10"),
                           QStringLiteral("1234"));
        slotList[3] = Slot(4, QStringLiteral("B"), QStringLiteral("4321"), true, 2,
                           QStringLiteral("5"), QStringLiteral("100"));
        slotList[4] = Slot(5, QStringLiteral("C"), QString(), true, 3, QStringLiteral("10"),
                           QStringLiteral("1234"));
        olderrelease::createAccount(acct(1), kKey, {lock(1, slotList)});
        QVERIFY(UpDateDatabase(m_ctx));
        QVERIFY(FixDoorNum(m_ctx));
        QVERIFY(ImportUser(m_ctx));

        datastore::current().DataDir = m_ctx.dataDir;
        datastore::current().CurPassword = kKey;
        QVERIFY(datastore::OpenAccount(QStringLiteral("Site 1")));
        {
            Database db = Database::open(datastore::accountDbPath(), kKey);
            // The pages are built without naming a lock, so the account and then the lock have to
            // be made current first.
            QCOMPARE(datastore::SetCurrentLock(db, QStringLiteral("Door 1")),
                     datastore::LockOpenOutcome::Opened);
        }
        const QVector<QByteArray> pages = users::MakeAllPagesVK();
        QCOMPARE(pages.size(), users::Family3Groups);
        // Byte m of slot k's record in block b of a page group.
        const auto at = [&](int b, int m, int k) {
            // A block takes 250 bytes, five runs of 50, with one byte per slot in each run. For
            // slot 3, at(1, 4, 2) reads offset 0 + 150 + 2 = 152 and at(3, 4, 2) reads 500 + 150 +
            // 2 = 652.
            return quint8(pages[0].at((b - 1) * 250 + (m - 1) * 50 + k));
        };
        struct Expect {
            int slot, kind, length;
        };
        for (const Expect& e : {Expect{3, 2, 26}, Expect{4, 5, 33}, Expect{5, 4, 37}}) {
            // Only the low four bits hold the kind; the mask also turns the byte into an int, as
            // QCOMPARE needs the same type on both sides. The length fills its whole byte and is
            // cast instead.
            QCOMPARE(at(1, 4, e.slot - 1) & 0x0F, e.kind);
            QCOMPARE(int(at(3, 4, e.slot - 1)), e.length);
        }
    }

    // An account file that is not in the expected format must be refused before the backup, and
    // left byte for byte as it was.
    void foreignFormatIsRefused()
    {
        olderrelease::createIndex(m_ctx.dataDir, {QStringLiteral("Acct1.mdb")});
        QFile jet(acct(1));
        QVERIFY(jet.open(QIODevice::WriteOnly));
        // The length is given explicitly because the text starts with a zero byte, which would
        // otherwise end it at once. 19 bytes of header and 2029 zeros make 2048.
        jet.write(QByteArray("\x00\x01\x00\x00Standard Jet DB", 19) + QByteArray(2029, '\0'));
        jet.close();
        const QByteArray before = platform::digestOf(acct(1)).sha256;
        UpgradeRun run(m_ctx, [] { return std::optional<QString>(); });
        run.startUp();
        // Set after startUp(), so that the update works on this case's folder whatever startUp()
        // leaves in the context.
        m_ctx.dataDir = m_folders->dataDir();
        m_prompt->expectMessage(QStringLiteral("Acct1.mdb is a database of another format"));
        run.update();
        QCOMPARE(platform::digestOf(acct(1)).sha256, before);
        // No backup folder means that the refusal came first. A question about a backup would also
        // fail the case in cleanup(), as none is announced.
        QVERIFY(!QFileInfo::exists(m_ctx.dataDir + QStringLiteral("Original Files")));
    }

    // What a site stores is never a reason to refuse it: every description is converted as it
    // is. One that the main program's rule would refuse (too long, a control character, a
    // direction override) is listed after the update with what hides made visible; one the rule
    // takes (a soft hyphen, a Persian non-joiner, a flag) is not listed.
    void storedDescriptionsAreConvertedAsTheyAre_data()
    {
        QTest::addColumn<bool>("inIndex");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown"); // as listed; empty when not listed
        // U+202E makes the text after it run from right to left, so this would be seen as "Door
        // Front1". The list shows the mark by its number and leaves the letters in stored order.
        const QString rlo = QStringLiteral("Door ") + QChar(0x202E) + QStringLiteral("1tnorF");
        QTest::newRow("index, right-to-left override") << true << rlo << "Door <U+202E>1tnorF";
        QTest::newRow("lock, right-to-left override") << false << rlo << "Door <U+202E>1tnorF";
        // A long text is cut in the list to its first 60 characters with the full length behind
        // it, while the database must still hold all 100000.
        QTest::newRow("index, 100000 characters")
            << true << QString(100000, 'x') << QString(60, 'x') + "... (100000 characters)";
        // Control characters are listed as the Unicode control pictures, 0x2400 plus their code:
        // NUL as U+2400, and below CR (0D) as U+240D and LF (0A) as U+240A.
        QTest::newRow("lock, NUL") << false << QStringLiteral("Fr") + QChar(u'\0') + "ont"
                                   << QString::fromUtf8("Fr\u2400ont");
        QTest::newRow("lock, CR LF")
            << false << "Front\r\nBack" << QString::fromUtf8("Front\u240D\u240ABack");
        QTest::newRow("lock, isolate")
            << false << QChar(0x2067) + QStringLiteral("Front") << "<U+2067>Front";
        QTest::newRow("lock, 31 characters") << false << QString(31, 'x') << QString(31, 'x');
        // The same joiner, U+200D, is refused between Latin letters and accepted in the Devanagari
        // row at the end, so the rule depends on the neighbours and not on the character alone.
        QTest::newRow("lock, joiner between Latin letters")
            << false << testsupport::around(testsupport::codePoint(0x200D)) << "Sh<U+200D>op";
        // The first mark stays on its letter and the other 39 are folded into one note, 1 + 39 =
        // 40.
        QTest::newRow("lock, a letter with 40 marks")
            << false << testsupport::letterWithFortyMarks()
            << QStringLiteral("e") + QChar(0x0301) + QStringLiteral("<U+0301 x39>");
        const QString softHyphen =
            QStringLiteral("Haupt") + QChar(0x00AD) + QStringLiteral("eingang");
        QTest::newRow("lock, soft hyphen") << false << softHyphen << QString();
        QTest::newRow("index, soft hyphen") << true << softHyphen << QString();
        QTest::newRow("index, Persian with a non-joiner")
            << true << testsupport::persianBookshop() << QString();
        QTest::newRow("lock, Persian with a non-joiner")
            << false << testsupport::persianBookshop() << QString();
        QTest::newRow("lock, flag of tags")
            << false << QStringLiteral("Pub ") + testsupport::englandFlag() << QString();
        QTest::newRow("lock, Devanagari conjunct")
            << false << testsupport::devanagariRaksha(0x200D) << QString();
    }
    // Runs one stored description, in the index or in the account, through a full update. It
    // checks the message boxes, the list of stored names and both databases.
    void storedDescriptionsAreConvertedAsTheyAre()
    {
        QFETCH(bool, inIndex);
        QFETCH(QString, description);
        QFETCH(QString, shown);
        twoAccounts();
        {
            Database db =
                inIndex ? Database::open(m_ctx.indexPath()) : Database::open(acct(2), kKey);
            // The text is bound as a parameter, so quotes, line ends and a NUL reach the database
            // as they are.
            db.execute(inIndex
                           ? QStringLiteral(
                                 "UPDATE \"Index\" SET Description = ? WHERE File = 'Acct2.mdb'")
                           : QStringLiteral("UPDATE Accounts SET Description = ?"),
                       {description});
        }
        UpgradeRun run(m_ctx, [] { return std::optional<QString>(QStringLiteral("x")); });
        run.startUp();
        m_ctx.dataDir = m_folders->dataDir();
        m_ctx.dbPassword = kKey;
        // The boxes are announced in the order they must appear: the backup question, the success
        // message and, where there is something to list, the stored name after it.
        m_prompt->expectMessage(QStringLiteral("Backed Up first"), platform::MsgAnswer::Yes)
            .expectMessage(QStringLiteral("Update was Successful"));
        // The entry starts with the file that holds the description: Brevik.mdb for the index,
        // Acct2.mdb for the account.
        const QString listed =
            (inIndex ? QStringLiteral("Brevik.mdb: \"") : QStringLiteral("Acct2.mdb: \"")) + shown +
            QStringLiteral("\"");
        if (!shown.isEmpty())
            m_prompt->expectMessage(listed);
        run.update();
        QVERIFY(m_prompt->allAnswered());
        QCOMPARE(run.storedNames(), shown.isEmpty() ? QStringList() : QStringList{listed});
        QVERIFY(QFileInfo::exists(m_ctx.dataDir + QStringLiteral("Original Files")));
        Database index = Database::open(m_ctx.indexPath());
        // Whichever place was not changed must keep its original text, "Site 2" in the index or
        // "Door 1" in the account.
        QCOMPARE(index
                     .scalar(QStringLiteral("SELECT Description FROM \"Index\" WHERE File = "
                                            "'Acct2.mdb'"))
                     .toString(),
                 inIndex ? description : QStringLiteral("Site 2"));
        Database db = Database::open(acct(2), kKey);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 2000);
        QCOMPARE(db.scalar(QStringLiteral("SELECT Description FROM Accounts")).toString(),
                 inIndex ? QStringLiteral("Door 1") : description);
    }

    // An older site whose descriptions and user names hold a soft hyphen and a Persian
    // non-joiner (as the earlier release stored them) goes through the whole import without a
    // word about them.
    void olderSiteWithSoftHyphenAndNonJoinerIsImported()
    {
        const QString softHyphen =
            QStringLiteral("Haupt") + QChar(0x00AD) + QStringLiteral("eingang");
        olderrelease::createIndex(m_ctx.dataDir, {QStringLiteral("Acct1.mdb")});
        Lock front = lock(1, {{2, softHyphen, QStringLiteral("1234")},
                              {3, testsupport::persianBookshop(), QStringLiteral("5678")}});
        front.description = softHyphen;
        olderrelease::createAccount(acct(1), kKey, {front});
        {
            Database index = Database::open(m_ctx.indexPath());
            index.execute(QStringLiteral("UPDATE \"Index\" SET Description = ?"),
                          {testsupport::persianBookshop()});
        }
        // No update or door repair is called before this run: importUsers() has to take the site
        // from its older form to imported users by itself.
        UpgradeRun run(m_ctx, [] { return std::optional<QString>(QStringLiteral("x")); });
        run.startUp();
        m_ctx.dataDir = m_folders->dataDir();
        m_ctx.dbPassword = kKey;
        UpgradeProgress progress;
        m_ctx.progress = &progress;
        QSignalSpy account(&progress, &UpgradeProgress::accountName);
        QSignalSpy lockShown(&progress, &UpgradeProgress::lockDescription);
        m_prompt->expectMessage(QStringLiteral("Backed Up first"), platform::MsgAnswer::Yes)
            .expectMessage(QStringLiteral("Now the import will Proceed"));
        run.importUsers();
        m_ctx.progress = nullptr;
        QVERIFY(m_prompt->allAnswered());
        QVERIFY(run.storedNames().isEmpty());
        QVERIFY(run.skippedUserNames().isEmpty());
        // The progress signals carry the stored texts unchanged, the account's from the index and
        // the lock's from the account.
        QCOMPARE(account.last().first().toString(), testsupport::persianBookshop());
        QCOMPARE(lockShown.last().first().toString(), softHyphen);
        Database db = Database::open(acct(1), kKey);
        QCOMPARE(db.scalar(QStringLiteral("SELECT Description FROM Accounts")).toString(),
                 softHyphen);
        // Blanks around the stored user name do not count; the characters inside it must be the
        // same.
        QCOMPARE(db.scalar(QStringLiteral("SELECT \"User\" FROM Users WHERE Code = '1234'"))
                     .toString()
                     .trimmed(),
                 softHyphen);
        QCOMPARE(db.scalar(QStringLiteral("SELECT \"User\" FROM Users WHERE Code = '5678'"))
                     .toString()
                     .trimmed(),
                 testsupport::persianBookshop());
    }

    // A lock user's name that the rule refuses is not copied into Global Users: the user comes
    // in named "No Name", the slot keeps its name as stored, and the run lists the slot, the name
    // made visible and why. So is a name a cut to a name part would leave empty.
    void importSkipsRefusedUserNames()
    {
        using datastore::DescriptionFault;
        // Each name carries its expected fault, None for one that is accepted. Names tagged "lone"
        // are left out before the slots are numbered, so that position k in this list stays slot k
        // + 1.
        QVector<testsupport::TestName> names;
        for (const testsupport::TestName& n :
             testsupport::hostileNames() + testsupport::ordinaryNames() +
                 testsupport::scriptNames() + testsupport::misplacedNames()) {
            if (!QByteArray(n.tag).startsWith("lone"))
                names.append(n);
        }
        // These two must stay last: the closing checks read the last two skipped entries as
        // theirs. Here the first name part is one letter with 40 marks; in the next it is the last
        // name part, the letter after "Anna " with 20 marks.
        names.append({"first part of 40 marks", testsupport::letterWithFortyMarks(),
                      DescriptionFault::CutToNothing});
        names.append({"last part of 20 marks",
                      QStringLiteral("Anna e") + QString(20, QChar(0x0301)),
                      DescriptionFault::CutToNothing});
        QVector<Slot> slotList;
        // Codes 100 + k are all different, so no two slots share a user and each user can be found
        // again by its code.
        for (int k = 0; k < names.size(); ++k)
            slotList.append({k + 1, names[k].name, QString::number(100 + k)});
        olderrelease::createIndex(m_ctx.dataDir, {QStringLiteral("Acct1.mdb")});
        olderrelease::createAccount(acct(1), kKey, {lock(1, slotList)});
        QVERIFY(UpDateDatabase(m_ctx));
        QVERIFY(FixDoorNum(m_ctx));
        QStringList skipped;
        QVERIFY(ImportUser(m_ctx, &skipped));

        Database db = Database::open(acct(1), kKey);
        int refused = 0;
        for (int k = 0; k < names.size(); ++k) {
            const testsupport::TestName& n = names[k];
            const QString code = QString::number(100 + k);
            const QString user =
                db.scalar(QStringLiteral("SELECT \"User\" FROM Users WHERE Code = ?"), {code})
                    .toString();
            // The slot's own name stays as stored in either case; only the copy in Users is
            // replaced.
            QCOMPARE(
                db.scalar(QStringLiteral("SELECT Name FROM \"User Data 1\" WHERE Code = ?"), {code})
                    .toString(),
                n.name);
            if (n.fault == DescriptionFault::None) {
                QVERIFY2(user.trimmed() == n.name, n.tag);
                continue;
            }
            QVERIFY2(user == QStringLiteral("No Name"), n.tag);
            const QString line =
                QStringLiteral("Acct1.mdb, lock \"Door 1\", slot %1: \"%2\": ")
                    .arg(QString::number(k + 1), datastore::withHiddenCharactersShown(n.name));
            // Skipped entries are expected in slot order, so one running counter is enough to
            // match them. The size is tested first to keep the index within the list.
            QVERIFY2(refused < skipped.size() && skipped[refused].startsWith(line),
                     qPrintable(line));
            ++refused;
        }
        QCOMPARE(skipped.size(), refused);
        // The two limits differ: 14 characters for the first name and 15 for the last. A letter
        // and its marks cannot be parted, so cutting 41 or 21 characters down to the limit would
        // leave nothing.
        QVERIFY(skipped[refused - 2].endsWith(
            QStringLiteral("longer than the 14 characters a global user's first or last name "
                           "holds, so a cut would leave nothing of it")));
        QVERIFY(skipped[refused - 1].contains(QStringLiteral("longer than the 15 characters")));
    }

    // Global users already there keep their numbers: the rows the schema upgrade adds and the
    // rows the import appends when no row is free are numbered on from the highest UserID.
    void newUsersAreNumberedAfterTheHighest()
    {
        olderrelease::createIndex(m_ctx.dataDir, {QStringLiteral("Acct1.mdb")});
        // The last argument puts ten global users into the older account, so the update has to add
        // 1990 rows numbered 11 to 2000.
        olderrelease::createAccount(acct(1), kKey,
                                    {lock(1, {{1, QStringLiteral("A"), QStringLiteral("111")},
                                              {2, QStringLiteral("B"), QStringLiteral("222")},
                                              {3, QStringLiteral("C"), QStringLiteral("333")}})},
                                    10);
        QVERIFY(UpDateDatabase(m_ctx));
        {
            Database db = Database::open(acct(1), kKey);
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 2000);
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT UserID) FROM Users")).toInt(),
                     2000);
            QCOMPARE(db.scalar(QStringLiteral("SELECT MAX(UserID) FROM Users")).toInt(), 2000);
            // Users 1 to 10 hold people; no free row follows them.
            db.execute(QStringLiteral("UPDATE Users SET Code = 'T' || UserID WHERE UserID <= 10"));
            // Leaves ten occupied rows and none free, so all three slots need an appended row.
            db.execute(QStringLiteral("DELETE FROM Users WHERE UserID > 10"));
        }
        QVERIFY(FixDoorNum(m_ctx));
        QVERIFY(ImportUser(m_ctx));
        Database db = Database::open(acct(1), kKey);
        // Ten kept and three appended rows, each with its own number.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 13);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT UserID) FROM Users")).toInt(), 13);
        const QStringList codes{QStringLiteral("111"), QStringLiteral("222"),
                                QStringLiteral("333")};
        // The appended users take 11, 12 and 13 in slot order, and each slot's GblUsNo must point
        // to the same number.
        for (int i = 0; i < codes.size(); ++i) {
            QCOMPARE(
                db.scalar(QStringLiteral("SELECT UserID FROM Users WHERE Code = ?"), {codes[i]})
                    .toInt(),
                11 + i);
            QCOMPARE(db.scalar(QStringLiteral("SELECT GblUsNo FROM \"User Data 1\" WHERE Code = ?"),
                               {codes[i]})
                         .toInt(),
                     11 + i);
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT Code FROM Users WHERE UserID = 10")).toString(),
                 QStringLiteral("T10"));
    }

    // Opening any index file makes its folder the data folder, and a file that is not an index
    // changes nothing.
    void openTakesTheChosenFilesFolder()
    {
        const QString other = m_folders->root() + QStringLiteral("/site b/");
        QVERIFY(QDir().mkpath(other));
        olderrelease::createIndex(other, {}, QStringLiteral("pw"));
        // The file gets an upper-case name, so it must be recognised whatever its case, also where
        // the file system tells cases apart.
        QFile::rename(other + QStringLiteral("Brevik.mdb"), other + QStringLiteral("BREVIK.MDB"));
        int asked = 0;
        // Plays a user who cancels the first password question and answers the later ones; the
        // empty optional stands for Cancel.
        UpgradeRun run(m_ctx, [&asked]() -> std::optional<QString> {
            ++asked;
            return asked == 1 ? std::optional<QString>()
                              : std::optional<QString>(QStringLiteral("pw"));
        });
        // Cancel leaves the password unsettled; the next Open asks again.
        run.open(other + QStringLiteral("BREVIK.MDB"));
        QCOMPARE(m_ctx.dataDir, other);
        QVERIFY(!run.passwordSettled());
        // An empty file name keeps the folder already chosen, and since its password is still
        // open, the question comes again.
        run.open(QString());
        QVERIFY(run.passwordSettled());
        QCOMPARE(m_ctx.dbPassword, QStringLiteral("pw"));
        m_prompt->expectMessage(QStringLiteral("Brevik.MDB File not Found!"));
        // A file of another name brings up the box, and the folder chosen before stays in force.
        run.open(other + QStringLiteral("notes.txt"));
        QCOMPARE(m_ctx.dataDir, other);
    }

private:
    static bool db_hasColumn(Database& index)
    {
        return index.hasColumn(QStringLiteral("Index"), QStringLiteral("Version"));
    }
};

// Runs without a GUI application, which is enough because the message boxes go to the scripted
// prompt. The moc file is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestUpgradeSteps)
#include "tst_upgradesteps.moc"
