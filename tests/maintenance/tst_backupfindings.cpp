// Full Backup, Full Restore, Restore Selected and Import Account File decide on what their checks
// find, never on the words of a finding: a damaged or hostile database is refused (and a backup of
// one named) also when the text table has no texts, and every box then still reads in English.
// Full Backup keeps the last backup of a listed account whose file is missing; Restore Selected
// names a fault of a file every row needs once.

#include "MaintenanceFixture.h"

#include "maintenance/AccountImport.h"
#include "platform/SiteFiles.h"
#include "texts/TextList.h"

#include <QRandomGenerator>
#include <QRegularExpression>

using namespace maintenance;
using platform::MsgAnswer;

namespace {

QMap<QString, platform::FileDigest> digests(const QString& folder)
{
    QMap<QString, platform::FileDigest> out;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        out.insert(f, platform::digestOf(folder + f));
    return out;
}

// Writes 8 KB of noise over two pages in the middle of a database file, as a disk fault would: the
// first page (the schema) stays readable, so the file still opens.
void spoil(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.size() >= 5 * 4096);
    QByteArray noise(8192, Qt::Uninitialized);
    QRandomGenerator random(63);
    for (char& c : noise)
        c = static_cast<char>(random.bounded(256));
    QVERIFY(f.seek((f.size() / 4096 / 2) * 4096));
    QCOMPARE(f.write(noise), noise.size());
}

// The program's own English of a text, whatever the text table holds.
QString english(int number)
{
    return texts::BuiltInEnglish(number);
}

// Puts the text table in the state a start leaves it in: "empty" without Language.mdb, "older"
// with the Language.mdb of an earlier release, which has none of the texts from 2900 on.
void useTexts(const QString& table)
{
    texts::resetTextTable();
    if (table == "empty")
        return;
    const QString path = datastore::current().ProgramDir + texts::LanguageDbName;
    {
        QFile list(qEnvironmentVariable("QUILLON_SOURCE_DIR") +
                   QStringLiteral("/data/language/English.tsv"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        const QMap<int, QString> all = texts::parseTextList(list.readAll(), nullptr);
        platform::Database db = platform::Database::create(path);
        db.execute("CREATE TABLE Languages (StringNo INTEGER PRIMARY KEY, English TEXT)");
        platform::Transaction tx(db);
        for (auto it = all.begin(); it != all.end() && it.key() < 2900; ++it)
            db.execute("INSERT INTO Languages (StringNo, English) VALUES (?, ?)",
                       {it.key(), it.value()});
        tx.commit();
    }
    QVERIFY(texts::LoadLang(datastore::current().ProgramDir, QStringLiteral("English")));
    QVERIFY(texts::LangText(3550).isEmpty());
}

// Every box shown says something in words: none is blank or only the names of files.
void noBlankBox(const testsupport::ScriptedPrompt& prompt)
{
    for (const QString& shown : prompt.shown())
        QVERIFY2(shown.section(QLatin1Char('|'), 1).contains(QRegularExpression("[A-Za-z]{4} ")),
                 qPrintable(shown));
}

// Gives an account database an index whose entries are out of step with the rows of its table
// (its definition names another column than its entries hold), every page well formed: a damage
// only the full integrity check finds, not the quick one.
void unsettleAnIndex(const QString& path, const QString& password)
{
    platform::Database db = platform::Database::open(path, password);
    db.execute("CREATE INDEX ByName ON [User Data 1] (Name)");
    db.execute("PRAGMA writable_schema = ON");
    db.execute("UPDATE sqlite_master SET sql = 'CREATE INDEX ByName ON [User Data 1] (Code)' "
               "WHERE name = 'ByName'");
}

// An account database that deletes the site's Accounts rows whenever one is added.
void plantAccountTrigger(const QString& path, const QString& password)
{
    platform::Database db = platform::Database::open(path, password);
    db.execute("CREATE TRIGGER Wipe AFTER INSERT ON Accounts BEGIN DELETE FROM Accounts; END");
}

} // namespace

class TestBackupFindings : public QObject {
    Q_OBJECT

private slots:
    void init() { importState() = {}; }

    // The refusals hold with an empty text table and with one that lacks the newer texts, and
    // the boxes say why in the program's own English.
    void refusalsHoldWithoutTheirTexts_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fault");
        for (const char* table : {"empty", "older"})
            for (const char* fault : {"damaged backup", "index trigger", "index view",
                                      "account trigger", "damaged account at full backup"})
                QTest::addRow("%s, %s", table, fault)
                    << QString::fromLatin1(table) << QString::fromLatin1(fault);
    }
    void refusalsHoldWithoutTheirTexts()
    {
        QFETCH(QString, table);
        QFETCH(QString, fault);
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        f.addAccount("Depot", 7);
        QVERIFY(f.backUp());
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1] WHERE [User Number] > 1");
        if (fault == "damaged backup")
            spoil(backupFolder() + "Acct1.Bak");
        else if (fault == "index trigger")
            plantInIndex(backupIndexPath(), "trigger");
        else if (fault == "index view")
            plantInIndex(backupIndexPath(), "view");
        else if (fault == "account trigger")
            QVERIFY(testsupport::copyFile(f.dataDir() + "Acct2.mdb", importFolder() + "Acct2.mdb"));
        else
            spoil(f.dataDir() + "Acct1.mdb");
        if (fault == "account trigger")
            plantAccountTrigger(importFolder() + "Acct2.mdb", "pw1");
        const auto live = digests(f.dataDir());
        const auto backups = digests(backupFolder());
        const Rows rows = f.liveRows();
        useTexts(table);

        int reason = 0;
        if (fault == "account trigger") {
            f.prompt->expectMessage("", MsgAnswer::Yes)
                .expectOpenFile(importFolder() + "Acct2.mdb")
                .expectInput("", "Other")
                .expectMessage(english(2942));
            QVERIFY(!ImportAccountFile(f.host));
            reason = 2942;
        } else if (fault == "damaged account at full backup") {
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(english(3552));
            QVERIFY(FullBackup(f.host));
            const QString message = f.prompt->shown().constLast();
            QVERIFY2(!message.contains(english(1624)), qPrintable(message));
            QVERIFY2(message.contains("Shop (Acct1.mdb): " + english(3550)), qPrintable(message));
        } else {
            reason = fault == "damaged backup" ? 3550 : 3551;
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(english(2971));
            FullRestore(f.host);
        }
        QVERIFY(f.prompt->allAnswered());
        noBlankBox(*f.prompt);
        if (reason != 0) {
            const QString message = f.prompt->shown().constLast();
            QVERIFY2(message.contains(english(reason)), qPrintable(message));
            QCOMPARE(digests(f.dataDir()), live);
            QCOMPARE(digests(backupFolder()), backups);
            QCOMPARE(f.liveRows(), rows);
        }
    }

    // Full Backup checks each database as a restore would check its backup: with a trigger or a
    // view in the live index, or an account that is damaged or holds a trigger, it never says
    // "Backup completed." over a backup that Full Restore then refuses.
    void fullBackupNamesWhatWouldNotRestore_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("named");
        QTest::addColumn<int>("reason");
        QTest::newRow("trigger in the index") << "index trigger"
                                              << "Brevik.mdb" << 3551;
        QTest::newRow("view in the index") << "index view"
                                           << "Brevik.mdb" << 3551;
        QTest::newRow("damaged account") << "damaged account"
                                         << "Shop (Acct1.mdb)" << 3550;
        QTest::newRow("trigger in an account") << "account trigger"
                                               << "Shop (Acct1.mdb)" << 2942;
        QTest::newRow("index of an account out of step") << "unsettled index"
                                                         << "Shop (Acct1.mdb)" << 3550;
    }
    void fullBackupNamesWhatWouldNotRestore()
    {
        QFETCH(QString, fault);
        QFETCH(QString, named);
        QFETCH(int, reason);
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        f.addAccount("Depot", 7);
        if (fault == "index trigger")
            plantInIndex(datastore::indexDbPath(), "trigger");
        else if (fault == "index view")
            plantInIndex(datastore::indexDbPath(), "view");
        else if (fault == "damaged account")
            spoil(f.dataDir() + "Acct1.mdb");
        else if (fault == "unsettled index")
            unsettleAnIndex(f.dataDir() + "Acct1.mdb", "pw1");
        else
            plantAccountTrigger(f.dataDir() + "Acct1.mdb", "pw1");

        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(3552));
        QVERIFY(FullBackup(f.host));
        QVERIFY(f.prompt->allAnswered());
        const QString message = f.prompt->shown().constLast();
        QVERIFY2(!message.contains(texts::LangText(1624)), qPrintable(message));
        QVERIFY2(message.contains(texts::LangText(3553) + "\r\n" + named + ": " +
                                  texts::LangText(reason)),
                 qPrintable(message));
        QVERIFY(!message.contains("Depot"));
        QCOMPARE(f.host.statuses.constLast(), texts::LangText(3552));

        // The backup is refused as Full Backup said it would be.
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(2971));
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY2(f.prompt->shown().constLast().contains(texts::LangText(reason)),
                 qPrintable(f.prompt->shown().constLast()));
    }

    // A backup index without its Password table is no index of this program: both restores
    // refuse it in the program's words and change nothing.
    void restoresRefuseABackupIndexWithoutItsPasswordTable_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("full restore") << true;
        QTest::newRow("restore selected") << false;
    }
    void restoresRefuseABackupIndexWithoutItsPasswordTable()
    {
        QFETCH(bool, full);
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        QVERIFY(f.backUp());
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1]");
        platform::Database::open(backupIndexPath()).execute("DROP TABLE [Password]");
        const auto live = digests(f.dataDir());
        const auto backups = digests(backupFolder());

        if (full) {
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(2971));
            FullRestore(f.host);
        } else {
            f.prompt->expectMessage(texts::LangText(1110));
            QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        }
        QVERIFY(f.prompt->allAnswered());
        const QString message = f.prompt->shown().constLast();
        QVERIFY2(message.contains("Brevik.Bak: " + texts::LangText(3551)), qPrintable(message));
        QVERIFY2(!message.contains("no such table"), qPrintable(message));
        QCOMPARE(digests(f.dataDir()), live);
        QCOMPARE(digests(backupFolder()), backups);
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 0);
    }

    // A fault of a file every ticked row needs is named once; every ticked row is named.
    void restoreSelectedNamesASharedFaultOnce()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        f.addAccount("Depot", 7);
        f.addAccount("Yard", 3);
        QVERIFY(f.backUp());
        plantInIndex(backupIndexPath(), "trigger");
        f.prompt->expectMessage(texts::LangText(3635));
        QCOMPARE(RestoreSelected(
                     {{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}, {"Yard", "Acct3.mdb"}}, f.host)
                     .restored,
                 0);
        QVERIFY(f.prompt->allAnswered());
        const QString message = f.prompt->shown().constLast();
        QCOMPARE(message.count(texts::LangText(3551)), 1);
        QVERIFY2(message.endsWith(texts::LangText(2943) + "\r\nShop\r\nDepot\r\nYard"),
                 qPrintable(message));
        QCOMPARE(f.liveRows().size(), 3);
    }

    // A backup index that is no database fails every row of Backup Selected: the fault is told
    // once, and every ticked row is named.
    void backupSelectedNamesASharedFaultOnce()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        f.addAccount("Depot", 7);
        f.addAccount("Yard", 3);
        QVERIFY(f.backUp());
        {
            QFile index(backupIndexPath());
            QVERIFY(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
            index.write(QByteArray(4096, 'x'));
        }
        f.prompt->expectMessage(texts::LangText(3636));
        QVERIFY(!BackupSelected(
            {{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}, {"Yard", "Acct3.mdb"}}, f.host));
        QVERIFY(f.prompt->allAnswered());
        const QString message = f.prompt->shown().constLast();
        QVERIFY2(message.contains("|" + texts::LangText(1112) + "\r\n"), qPrintable(message));
        QCOMPARE(message.count(texts::LangText(3636)), 1);
        const QString fault =
            message.section(texts::LangText(3636) + "\r\n", 1).section("\r\n", 0, 0);
        QVERIFY2(!fault.isEmpty(), qPrintable(message));
        QCOMPARE(message.count(fault), 1);
        QVERIFY2(message.endsWith(texts::LangText(2946) + "\r\nShop\r\nDepot\r\nYard"),
                 qPrintable(message));
    }

    // A listed account whose file is missing: its last full backup stays in the new set, which
    // lists it, through later backups too, and a restore brings it back; one with no such backup
    // (none at all, or only a selected backup of another account under its number) is named as
    // not in the backup. Never "Backup completed." in silence.
    void fullBackupKeepsTheLastBackupOfAMissingAccount()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        f.addAccount("Depot", 7);
        QVERIFY(f.backUp());
        const platform::FileDigest depot = platform::digestOf(backupFolder() + "Acct2.Bak");
        QVERIFY(QFile::remove(f.dataDir() + "Acct2.mdb"));

        for (int round = 0; round < 2; ++round) {
            f.account("Acct1.mdb")
                .execute("DELETE FROM [User Data 1] WHERE [User Number] = ?", {5 - round});
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1624));
            QVERIFY(FullBackup(f.host));
            QVERIFY(f.prompt->allAnswered());
            const QString message = f.prompt->shown().constLast();
            QVERIFY2(message.contains(texts::LangText(3631) + "\r\nDepot (Acct2.mdb)"),
                     qPrintable(message));
            QCOMPARE(f.filesIn(backupFolder()),
                     (QStringList{"Acct1.Bak", "Acct2.Bak", "Brevik.Bak"}));
            QCOMPARE(platform::digestOf(backupFolder() + "Acct2.Bak"), depot);
            QCOMPARE(backupRows(), (Rows{{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}));
        }
        QCOMPARE(f.users(backupFolder() + "Acct1.Bak", "pw1"), 3);

        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1255));
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 7);
    }

    void fullBackupNamesAMissingAccountItHoldsNothingOf_data()
    {
        QTest::addColumn<bool>("selectedUnderItsNumber");
        QTest::newRow("never backed up") << false;
        QTest::newRow("a selected backup of another account under its number") << true;
    }
    void fullBackupNamesAMissingAccountItHoldsNothingOf()
    {
        QFETCH(bool, selectedUnderItsNumber);
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        if (selectedUnderItsNumber) {
            QVERIFY(f.backUp());
            f.prompt->expectMessage(texts::LangText(1624));
            QVERIFY(BackupSelected({{"Shop", "Acct1.mdb"}}, f.host)); // Acct2.Bak, Shop's
        }
        f.addAccount("Depot", 7);
        QVERIFY(QFile::remove(f.dataDir() + "Acct2.mdb"));

        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(3633));
        QVERIFY(FullBackup(f.host));
        QVERIFY(f.prompt->allAnswered());
        const QString message = f.prompt->shown().constLast();
        QVERIFY2(!message.contains(texts::LangText(1624)), qPrintable(message));
        QVERIFY2(message.contains(texts::LangText(3632) + "\r\nDepot (Acct2.mdb)"),
                 qPrintable(message));
        QCOMPARE(f.host.statuses.constLast(), texts::LangText(3633));
        QCOMPARE(f.filesIn(backupFolder()), (QStringList{"Acct1.Bak", "Brevik.Bak"}));
    }

    // The scratch database's backup is part of the full backup: Full Restore leaves it where it
    // is without calling it a stranger to the set, and leaves the live scratch database alone.
    void fullRestoreKnowsTheScratchBackupAsItsOwn()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        {
            platform::Database scratch = platform::Database::create(f.dataDir() + "TempFile.mdb");
            scratch.execute("CREATE TABLE Work (n INTEGER)");
        }
        QVERIFY(f.backUp());
        QVERIFY(QFile::exists(backupFolder() + "TempFile.Bak"));
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1]");
        platform::Database::open(f.dataDir() + "TempFile.mdb")
            .execute("INSERT INTO Work VALUES (1)");
        const platform::FileDigest scratch = platform::digestOf(f.dataDir() + "TempFile.mdb");

        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1255));
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
        const QString message = f.prompt->shown().constLast();
        QVERIFY2(!message.contains(texts::LangText(3341)), qPrintable(message));
        QVERIFY2(!message.contains("TempFile"), qPrintable(message));
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 5);
        QCOMPARE(platform::digestOf(f.dataDir() + "TempFile.mdb"), scratch);
        QVERIFY(QFile::exists(backupFolder() + "TempFile.Bak"));
    }
};

QTEST_GUILESS_MAIN(TestBackupFindings)
#include "tst_backupfindings.moc"
