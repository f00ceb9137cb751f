#include "MaintenanceFixture.h"

#include "maintenance/BackupRestore.h"
#include "platform/SiteChange.h"
#include "shell/SiteNotices.h"
#include "shell/Startup.h"
#include "support/FailingFileOps.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

using namespace maintenance;
using platform::MsgAnswer;
using testsupport::FailingFileOps;

namespace {

QMap<QString, platform::FileDigest> digests(const QString& folder)
{
    QMap<QString, platform::FileDigest> out;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        out.insert(f, platform::digestOf(folder + f));
    return out;
}

// Two accounts (Shop of 5 users, Depot of 7) are backed up; afterwards each keeps one user.
void backUpTwoAccountsThenThinThem(MaintenanceFixture& f)
{
    f.addAccount("Shop", 5);
    f.addAccount("Depot", 7);
    f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
    QVERIFY(FullBackup(f.host));
    f.account("Acct1.mdb").execute("DELETE FROM [User Data 1] WHERE [User Number] > 1");
    f.account("Acct2.mdb").execute("DELETE FROM [User Data 1] WHERE [User Number] > 1");
}

} // namespace

class TestBackupRestore : public QObject {
    Q_OBJECT

private slots:
    void backupAndRestoreNames_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QString>("restored");
        QTest::newRow("account") << "Acct12.mdb"
                                 << "Acct12.Bak"
                                 << "Acct12.mdb";
        QTest::newRow("index") << "Brevik.mdb"
                               << "Brevik.Bak"
                               << "Brevik.mdb";
        QTest::newRow("upper case") << "ACCT3.MDB"
                                    << "ACCT3.Bak"
                                    << "ACCT3.mdb";
        QTest::newRow("scratch") << "TempFile.mdb"
                                 << "TempFile.Bak"
                                 << "TempFile.mdb";
    }
    void backupAndRestoreNames()
    {
        QFETCH(QString, from);
        QFETCH(QString, backup);
        QFETCH(QString, restored);
        QCOMPARE(backupNameOf(from), backup);
        QCOMPARE(restoredNameOf(backup), restored);
    }

    void fullBackupTakesEveryDatabaseAndKeepsTheEarlierSet()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount("Depot");
        for (const char* extra : {"TempFile.mdb", "Language.mdb", "language.mdb", "notes.txt"})
            QFile(f.dataDir() + extra).open(QIODevice::WriteOnly);
        QFile(backupFolder() + "Acct9.Bak").open(QIODevice::WriteOnly);
        f.prompt->expectMessage("older ones will be deleted", MsgAnswer::Yes)
            .expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.filesIn(backupFolder()), (QStringList{"Acct1.Bak", "Acct2.Bak", "Brevik.Bak",
                                                         "TempFile.Bak", "language.Bak"}));
        // The earlier backup is kept aside, not deleted.
        const QStringList sub = f.foldersIn(backupFolder());
        QCOMPARE(sub.size(), 1);
        QVERIFY(sub.first().startsWith("Replaced "));
        QCOMPARE(f.filesIn(backupFolder() + sub.first()), QStringList{"Acct9.Bak"});
        QCOMPARE(platform::digestOf(backupFolder() + "Acct1.Bak"),
                 platform::digestOf(f.dataDir() + "Acct1.mdb"));
        QCOMPARE(f.host.statuses.last(), texts::LangText(1624));
    }

    // Each kind of set kept aside stays once: the newest older one. Older ones go only after the
    // new set is in place; a backup that fails removes none.
    void onlyTheNewestOlderSetOfEachKindIsKept()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 6);
        const auto setsNamed = [&](const QString& prefix) {
            return f.foldersIn(backupFolder()).filter(QRegularExpression("^" + prefix));
        };
        for (int round = 0; round < 3; ++round) {
            f.account("Acct1.mdb")
                .execute("DELETE FROM [User Data 1] WHERE [User Number] = ?", {6 - round});
            f.prompt->expectMessage("older ones will be deleted", MsgAnswer::Yes)
                .expectMessage("Backup completed");
            QVERIFY(FullBackup(f.host));
        }
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.users(backupFolder() + "Acct1.Bak", "pw1"), 3);
        QStringList replaced = setsNamed("Replaced ");
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(f.users(backupFolder() + replaced.first() + "/Acct1.Bak", "pw1"), 4);

        // A backup that fails keeps the sets there are.
        {
            FailingFileOps ops("rename", 1); // the commit
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(2930));
            QVERIFY(!FullBackup(f.host));
        }
        QCOMPARE(setsNamed("Replaced "), replaced);

        for (int round = 0; round < 3; ++round) {
            f.account("Acct1.mdb")
                .execute("DELETE FROM [User Data 1] WHERE [User Number] = ?", {3 - round});
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Restore completed");
            FullRestore(f.host);
        }
        QVERIFY(f.prompt->allAnswered());
        const QStringList before = setsNamed("Before restore ");
        QCOMPARE(before.size(), 1);
        // The newest one holds what the last restore replaced: a user fewer than the backup.
        QCOMPARE(f.users(backupFolder() + before.first() + "/Acct1.mdb", "pw1"), 2);
        QCOMPARE(setsNamed("Replaced "), replaced);
    }

    void fullBackupNoChangesNothing()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.prompt->expectMessage("older ones will be deleted", MsgAnswer::No);
        QVERIFY(!FullBackup(f.host));
        QVERIFY(f.filesIn(backupFolder()).isEmpty());
    }

    // A failure at any step leaves the Backup folder exactly as it was and is reported.
    void fullBackupFailureLeavesEarlierSet_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("corrupt");
        QTest::newRow("folder") << "folder" << 1 << false;
        QTest::newRow("first copy") << "copy" << 1 << false;
        QTest::newRow("last copy") << "copy" << 3 << false;
        QTest::newRow("copy differs") << "copy" << 2 << true;
        QTest::newRow("keeping the earlier set") << "copy" << 5 << false;
        QTest::newRow("earlier copy differs") << "copy" << 7 << true;
        QTest::newRow("flushing the new set") << "flush" << 2 << false;
        QTest::newRow("the commit") << "rename" << 1 << false;
    }
    void fullBackupFailureLeavesEarlierSet()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        QFETCH(bool, corrupt);
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount("Depot");
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        // Two old files in the Backup folder, then the data changes.
        QFile(backupFolder() + "Acct7.Bak").open(QIODevice::WriteOnly);
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1]");
        const auto before = digests(backupFolder());

        FailingFileOps ops(kind, nth, corrupt);
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(2930));
        QVERIFY(!FullBackup(f.host));
        QVERIFY(ops.fired());
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(digests(backupFolder()), before);
        QVERIFY(f.foldersIn(backupFolder()).isEmpty());
    }

    // Once committed, a swap that fails part-way is said to be finished at the next start, which
    // finishes it: the new set in force, the earlier one kept and where it is said.
    void fullBackupSwapFailingAfterTheCommitIsFinishedAtStart()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 4);
        f.addAccount("Depot");
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        QFile(backupFolder() + "Acct7.Bak").open(QIODevice::WriteOnly);
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1] WHERE [User Number] > 1");
        {
            FailingFileOps ops("rename", 3); // the commit, the kept set's name, then this swap
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(3101));
            QVERIFY(FullBackup(f.host));
            QVERIFY(ops.fired());
        }
        QVERIFY(f.prompt->allAnswered());
        // The start-up finishes it and says where the earlier set is.
        f.prompt->expectMessage(texts::LangText(3100));
        shell::RecoverSite();
        QVERIFY(f.prompt->allAnswered());
        const QStringList kept = f.foldersIn(backupFolder());
        QCOMPARE(kept.size(), 1);
        QVERIFY(f.prompt->shown().last().endsWith(
            QDir::toNativeSeparators(QDir::cleanPath(backupFolder() + kept.first()))));
        QVERIFY(!QFileInfo::exists(platform::siteChangeRecordPath(f.dataDir())));
        QCOMPARE(f.filesIn(backupFolder()), (QStringList{"Acct1.Bak", "Acct2.Bak", "Brevik.Bak"}));
        QCOMPARE(f.filesIn(backupFolder() + kept.first()),
                 (QStringList{"Acct1.Bak", "Acct2.Bak", "Acct7.Bak", "Brevik.Bak"}));
        QCOMPARE(f.users(backupFolder() + "Acct1.Bak", "pw1"), 1);
        QCOMPARE(f.users(backupFolder() + kept.first() + "/Acct1.Bak", "pw1"), 4);
        platform::releaseSiteClaim();
    }

    void fullRestoreBringsBackAndKeepsWhatItReplaced()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        f.addAccount("Depot", 7);
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        // Afterwards: Shop loses its users, Depot is deleted, a third account appears.
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1]");
        QFile::remove(f.dataDir() + "Acct2.mdb");
        f.addAccount("Later");

        f.prompt->expectMessage("Replace the accounts", MsgAnswer::Yes)
            .expectMessage("Restore completed");
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 5);
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 7);
        // The live account without a backup stays, unlisted by the restored index.
        QVERIFY(QFile::exists(f.dataDir() + "Acct3.mdb"));
        QCOMPARE(f.liveRows().size(), 2);
        for (const char* file : {"Acct1.mdb", "Acct2.mdb"})
            QVERIFY(f.sound(f.dataDir() + file));
        // What the restore replaced was kept first.
        const QStringList sub = f.foldersIn(backupFolder());
        QCOMPARE(sub.size(), 1);
        QVERIFY(sub.first().startsWith("Before restore "));
        QCOMPARE(f.filesIn(backupFolder() + sub.first()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
        QCOMPARE(f.users(backupFolder() + sub.first() + "/Acct1.mdb", "pw1"), 0);
        QVERIFY(f.filesIn(f.dataDir()).filter(".part-").isEmpty());
    }

    // Full Restore brings back the index and the account files only: a backup file of another
    // name (put in the Backup folder by hand) never replaces the language database or makes a
    // file in the data folder.
    void fullRestoreTakesOnlyTheIndexAndAccounts()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1]");
        for (const char* name : {"Language.Bak", "notes.bak"}) {
            QFile other(backupFolder() + name);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("not the site's");
        }
        QFile language(f.dataDir() + "Language.mdb");
        QVERIFY(language.open(QIODevice::WriteOnly));
        language.write("texts");
        language.close();
        const QStringList before = f.filesIn(f.dataDir());

        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Restore completed");
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 5);
        QCOMPARE(f.filesIn(f.dataDir()), before);
        QVERIFY(language.open(QIODevice::ReadOnly));
        QCOMPARE(language.readAll(), QByteArray("texts"));
    }

    void fullRestoreAcrossPasswordChange()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        f.account("Acct1.mdb").changePassword("pw2");
        f.setPassword("pw2");
        const QVariant liveDigest = platform::Database::open(datastore::indexDbPath())
                                        .scalar("SELECT Password FROM [Password]");

        f.host.passwordAnswers = {"wrong", "pw1"};
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Restore completed");
        FullRestore(f.host);
        QCOMPARE(f.host.passwordQuestions, 2);
        QVERIFY(f.sound(f.dataDir() + "Acct1.mdb"));
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw2"), 5);
        // The password in force stays in force.
        QCOMPARE(platform::Database::open(datastore::indexDbPath())
                     .scalar("SELECT Password FROM [Password]"),
                 liveDigest);
    }

    // A failure at any step before the change is committed restores nothing: every live file is
    // as it was, no set is kept aside and no working copy remains.
    void fullRestoreFailureRestoresNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<int>("message");
        // Copies: the 3 live files kept aside, then Acct1.Bak, Acct2.Bak, Brevik.Bak staged.
        QTest::newRow("keeping a live file aside") << "copy" << 2 << false << 2930;
        QTest::newRow("first staged copy") << "copy" << 4 << false << 2971;
        QTest::newRow("last staged copy") << "copy" << 6 << false << 2971;
        QTest::newRow("staged copy differs") << "copy" << 5 << true << 2971;
        QTest::newRow("flushing a staged copy") << "flush" << 2 << false << 2971;
        QTest::newRow("writing the commit record") << "write" << 1 << false << 2971;
        QTest::newRow("renaming the commit record") << "rename" << 1 << false << 2971;
    }
    void fullRestoreFailureRestoresNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        QFETCH(bool, corrupt);
        QFETCH(int, message);
        MaintenanceFixture f;
        backUpTwoAccountsThenThinThem(f);
        const auto live = digests(f.dataDir());

        FailingFileOps ops(kind, nth, corrupt);
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(message));
        FullRestore(f.host);
        QVERIFY(ops.fired());
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(digests(f.dataDir()), live);
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 1);
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 1);
        QVERIFY(f.foldersIn(backupFolder()).isEmpty());
    }

    // A record of an earlier change is still in the data folder (one the start could not use and
    // the user kept): neither restore begins, the user is told where the record is and what to
    // do, and nothing changes.
    void restoresWaitForAnEarlierChange_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("full restore") << true;
        QTest::newRow("restore selected") << false;
    }
    void restoresWaitForAnEarlierChange()
    {
        QFETCH(bool, full);
        MaintenanceFixture f;
        backUpTwoAccountsThenThinThem(f);
        const QString record = platform::siteChangeRecordPath(f.dataDir());
        {
            QFile r(record);
            QVERIFY(r.open(QIODevice::WriteOnly));
            r.write("Quillon site change 1\n");
        }
        const auto live = digests(f.dataDir());
        const auto backups = digests(backupFolder());
        f.prompt->expectMessage(texts::LangText(3127)); // the way out
        if (full)
            FullRestore(f.host);
        else
            QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(f.prompt->shown().constLast().contains(QDir::toNativeSeparators(record)));
        QCOMPARE(digests(f.dataDir()), live);
        QCOMPARE(digests(backupFolder()), backups);
        QVERIFY(QFile::exists(record));
    }

    // Once committed, a swap that fails part-way is finished at the next start: all restored.
    void fullRestoreSwapCutShortIsFinishedAtStart()
    {
        MaintenanceFixture f;
        backUpTwoAccountsThenThinThem(f);
        {
            FailingFileOps ops("rename", 3); // the commit, the first swap, then this one
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Rename refused");
            shell::ResetProgramEndRequest();
            FullRestore(f.host);
            QVERIFY(ops.fired());
            QVERIFY(f.prompt->allAnswered());
            // The live files are a mix until the next start: the program ends, and the kept sets
            // of earlier restores stay.
            QVERIFY(shell::ProgramEndRequested());
        }
        QVERIFY(QFile::exists(platform::siteChangeRecordPath(f.dataDir())));
        const platform::SiteRecovery r = platform::recoverSite(f.dataDir(), {backupFolder()});
        QCOMPARE(r.outcome, platform::SiteRecovery::Finished);
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 5);
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 7);
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Acct2.mdb", "Brevik.mdb"}));
    }

    void fullRestoreWithoutBackupFolder()
    {
        MaintenanceFixture f;
        QDir(backupFolder()).removeRecursively();
        f.prompt->expectMessage("Replace the accounts", MsgAnswer::Yes)
            .expectMessage(texts::LangText(1639));
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
    }

    void selectedBackupNumbersAndDescriptions()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount(QString(30, 'L'));
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host)); // backup index rows Acct1.mdb and Acct2.mdb
        // A gap in the rows at 3 taken by a stray file, a free 4.
        platform::Database::open(backupIndexPath())
            .execute("INSERT INTO [Index] (Description, File) VALUES ('Old', 'Acct5.mdb')");
        QFile(backupFolder() + "Acct3.Bak").open(QIODevice::WriteOnly);

        const Rows ticked = accountRows();
        f.prompt->expectMessage("Backup completed");
        QVERIFY(BackupSelected(ticked, f.host));
        const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
        Rows rows = backupRows();
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[3], (ListRow{"Shop " + date, "Acct4.mdb"}));
        // A long description gives way to the date, which stays whole within 30 characters.
        const int room = 30 - 1 - static_cast<int>(date.size());
        QCOMPARE(rows[4], (ListRow{QString(room, 'L') + " " + date, "Acct6.mdb"}));
        QVERIFY(f.sound(backupFolder() + "Acct4.Bak"));
        QCOMPARE(f.users(backupFolder() + "Acct6.Bak", "pw1"), 5);

        // The same again: the descriptions are made unique within 30 characters, the date kept.
        f.prompt->expectMessage("Backup completed");
        QVERIFY(BackupSelected(ticked, f.host));
        rows = backupRows();
        QCOMPARE(rows[5].description, "Shop (2) " + date);
        QCOMPARE(rows[6].description, QString(room - 4, 'L') + " (2) " + date);
        for (const ListRow& row : rows)
            QVERIFY(row.description.size() <= 30);
        QCOMPARE(rows[5].file, QString("Acct7.mdb"));
    }

    void selectedBackupFailureLeavesNoTrace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        QTest::newRow("flush") << "flush" << 1;
        QTest::newRow("rename") << "rename" << 1;
    }
    void selectedBackupFailureLeavesNoTrace()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        const auto before = digests(backupFolder());
        FailingFileOps ops(kind, nth);
        f.prompt->expectMessage(texts::LangText(2936));
        QVERIFY(!BackupSelected(accountRows(), f.host));
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(digests(backupFolder()), before);
    }

    void selectedBackupAndRestoreEdges()
    {
        MaintenanceFixture f;
        f.prompt->expectMessage(texts::LangText(1626));
        QVERIFY(!BackupSelected({}, f.host));
        f.prompt->expectMessage(texts::LangText(1626));
        QCOMPARE(RestoreSelected({}, f.host).restored, 0);
        // Without a backup index nothing is backed up, and that is said.
        f.addAccount("Shop");
        f.prompt->expectMessage("Brevik.bak");
        QVERIFY(!BackupSelected(accountRows(), f.host));
        QVERIFY(f.prompt->allAnswered());
    }

    // A backup restored into number 150 opens with the password in force, and a later password
    // change re-keys it with the others.
    void restoreIntoHighNumberThenPasswordChange()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 4);
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        {
            platform::Database index = platform::Database::open(datastore::indexDbPath());
            for (int n = 2; n <= 149; ++n)
                index.execute("INSERT INTO [Index] (Description, File) VALUES (?, ?)",
                              {QString("Row %1").arg(n), QString("Acct%1.mdb").arg(n)});
        }
        const Rows ticked{{"Shop", "Acct1.mdb"}};
        f.prompt->expectMessage(texts::LangText(1640));
        const RestoreOutcome out = RestoreSelected(ticked, f.host);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(out.restored, 1);
        QVERIFY(out.indexRemoved);
        QVERIFY(!QFile::exists(backupFolder() + "Brevik.Bak"));
        QVERIFY(!QFile::exists(backupFolder() + "Acct1.Bak"));
        QCOMPARE(f.liveRows().last(), (ListRow{"Shop Restored", "Acct150.mdb"}));
        QVERIFY(f.sound(f.dataDir() + "Acct150.mdb"));

        // Rows 2 to 149 have no files: drop them so the password change sees real accounts only.
        platform::Database::open(datastore::indexDbPath())
            .execute("DELETE FROM [Index] WHERE Description LIKE 'Row %'");
        const shell::ChangeResult changed = shell::ChangePassword("pw1", "pw3", "pw3");
        QCOMPARE(changed.kind, shell::ChangeResult::Changed);
        QCOMPARE(f.users(f.dataDir() + "Acct150.mdb", "pw3"), 4);
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw3"), 4);
    }

    void restoreSelectedRekeysAnOldBackup()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 3);
        f.addAccount("Depot", 2);
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        f.account("Acct1.mdb").changePassword("pw2");
        f.account("Acct2.mdb").changePassword("pw2");
        f.setPassword("pw2");

        // Cancel at the password question: nothing restored, the backup stays.
        f.prompt->expectMessage("Shop");
        QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        QVERIFY(QFile::exists(backupFolder() + "Acct1.Bak"));
        QCOMPARE(f.liveRows().size(), 2);
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Acct2.mdb", "Brevik.mdb"}));

        // With the old password both come back (asked once), keyed with the one in force.
        f.host.passwordAnswers = {"pw1"};
        f.prompt->expectMessage(texts::LangText(1640));
        const RestoreOutcome out =
            RestoreSelected({{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}, f.host);
        QCOMPARE(out.restored, 2);
        QCOMPARE(f.host.passwordQuestions, 2);
        QCOMPARE(f.users(f.dataDir() + "Acct3.mdb", "pw2"), 3);
        QCOMPARE(f.users(f.dataDir() + "Acct4.mdb", "pw2"), 2);
        QVERIFY(out.indexRemoved);
        QVERIFY(f.filesIn(backupFolder()).isEmpty());
    }

    void restoreSelectedRefusesTakenDescription()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        f.addAccount("SHOP restored");
        f.prompt->expectMessage(texts::LangText(2934));
        QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(QFile::exists(backupFolder() + "Acct1.Bak"));
        QCOMPARE(backupRows().size(), 1);
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Acct2.mdb", "Brevik.mdb"}));
    }

    // A row that cannot be added takes the copy back with it; the backup stays.
    void restoreSelectedUndoesCopyWhenRowFails()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        // Another writer holds the index: reads go on, the row cannot be added.
        platform::Database writer = platform::Database::open(datastore::indexDbPath());
        writer.execute("BEGIN IMMEDIATE");
        f.prompt->expectMessage("Shop");
        QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        writer.rollback();
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
        QVERIFY(QFile::exists(backupFolder() + "Acct1.Bak"));
    }

    void restoreSelectedFailureAtEachStep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("corrupt");
        QTest::newRow("copy") << "copy" << false;
        QTest::newRow("copy differs") << "copy" << true;
        QTest::newRow("flush") << "flush" << false;
        QTest::newRow("rename") << "rename" << false;
        QTest::newRow("commit record") << "write" << false;
    }
    void restoreSelectedFailureAtEachStep()
    {
        QFETCH(QString, kind);
        QFETCH(bool, corrupt);
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        FailingFileOps ops(kind, 1, corrupt);
        f.prompt->expectMessage("Shop");
        QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        QVERIFY(ops.fired());
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
        QCOMPARE(f.liveRows().size(), 1);
        QVERIFY(QFile::exists(backupFolder() + "Acct1.Bak"));
        QCOMPARE(backupRows().size(), 1);
    }

    // Two rows restored together; the swap cut short after the commit is finished at the next
    // start: both accounts listed, both backups gone.
    void restoreSelectedCutShortIsFinishedAtStart()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount("Depot");
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        {
            FailingFileOps ops("rename", 3); // the commit, the first swap, then this one
            f.prompt->expectMessage("Rename refused");
            shell::ResetProgramEndRequest();
            QCOMPARE(
                RestoreSelected({{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}, f.host).restored,
                2);
            QVERIFY(ops.fired());
            QVERIFY(shell::ProgramEndRequested());
        }
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(platform::recoverSite(f.dataDir(), {backupFolder()}).outcome,
                 platform::SiteRecovery::Finished);
        platform::releaseSiteClaim();
        QCOMPARE(f.liveRows(), (Rows{{"Shop", "Acct1.mdb"},
                                     {"Depot", "Acct2.mdb"},
                                     {"Shop Restored", "Acct3.mdb"},
                                     {"Depot Restored", "Acct4.mdb"}}));
        QCOMPARE(f.filesIn(f.dataDir()),
                 (QStringList{"Acct1.mdb", "Acct2.mdb", "Acct3.mdb", "Acct4.mdb", "Brevik.mdb"}));
        QCOMPARE(f.users(f.dataDir() + "Acct4.mdb", "pw1"), 5);
        QVERIFY(backupRows().isEmpty());
        QCOMPARE(f.filesIn(backupFolder()), QStringList{"Brevik.Bak"});
    }

    void freeNumbers_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << QStringList{} << QStringList{} << 1;
        QTest::newRow("gap") << QStringList{"Acct1.mdb", "Acct2.mdb", "Acct4.mdb"} << QStringList{}
                             << 3;
        QTest::newRow("unlisted file") << QStringList{"Acct1.mdb"} << QStringList{"Acct2.mdb"} << 3;
        QTest::newRow("case of rows") << QStringList{"ACCT1.MDB"} << QStringList{} << 2;
    }
    void freeNumbers()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, files);
        QFETCH(int, expected);
        MaintenanceFixture f;
        platform::Database index = platform::Database::open(datastore::indexDbPath());
        for (const QString& r : rows)
            index.execute("INSERT INTO [Index] (Description, File) VALUES (?, ?)", {r, r});
        for (const QString& file : files)
            QFile(f.dataDir() + file).open(QIODevice::WriteOnly);
        QCOMPARE(freeFileNumber(datastore::indexDbPath(), f.dataDir(), false), expected);
    }

    void allNumbersTaken()
    {
        MaintenanceFixture f;
        platform::Database index = platform::Database::open(datastore::indexDbPath());
        for (int n = 1; n <= 300; ++n)
            index.execute("INSERT INTO [Index] (Description, File) VALUES (?, ?)",
                          {QString::number(n), QString("Acct%1.mdb").arg(n)});
        QCOMPARE(freeFileNumber(datastore::indexDbPath(), f.dataDir(), false), 0);
    }
};

QTEST_GUILESS_MAIN(TestBackupRestore)
#include "tst_backuprestore.moc"
