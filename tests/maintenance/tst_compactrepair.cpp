#include "MaintenanceFixture.h"

#include "maintenance/AccountEdit.h"
#include "maintenance/CompactRepair.h"
#include "support/CopyFiles.h"
#include "support/FailingFileOps.h"

#include <QLocale>
#include <QSet>

using namespace maintenance;
using platform::MsgAnswer;
using testsupport::FailingFileOps;

namespace {

// Spoils one page in the middle of a file.
void damage(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 pages = f.size() / 4096;
    QVERIFY(pages > 4);
    f.seek((pages / 2) * 4096 + 200);
    f.write(QByteArray(64, '\x33'));
}

// Overwrites bytes [from, from + length) of a file.
void overwrite(const QString& path, qint64 from, qint64 length)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(from));
    f.write(QByteArray(length, '\x5a'));
}

// Gives the index a table of notes with an index on them, made last, and spoils a page of that
// index: the index database fails its check, yet every row of it still reads.
void damageIndexBesideItsRows()
{
    const QString index = datastore::indexDbPath();
    qint64 before = 0;
    {
        platform::Database db = platform::Database::open(index);
        db.execute("CREATE TABLE Notes (Id INTEGER PRIMARY KEY, Text TEXT)");
        platform::Transaction t(db);
        for (int i = 0; i < 400; ++i)
            db.execute("INSERT INTO Notes (Text) VALUES (?)", {QString(300, QChar('a' + i % 26))});
        t.commit();
        before = QFileInfo(index).size();
        db.execute("CREATE INDEX NotesText ON Notes (Text)");
    }
    const qint64 after = QFileInfo(index).size();
    QVERIFY(after - before > 3 * 4096);
    overwrite(index, (before + after) / 2 / 4096 * 4096, 4096);
    QVERIFY(!platform::integrityProblem(index, QString()).isEmpty());
}

// Spoils the page of the index's own Index table: its list of accounts cannot be read.
void damageIndexList()
{
    const QString index = datastore::indexDbPath();
    qint64 page = 0;
    qint64 size = 0;
    {
        platform::Database db = platform::Database::open(index);
        page = db.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'Index'").toLongLong();
        size = db.scalar("PRAGMA page_size").toLongLong();
    }
    QVERIFY(page > 1);
    overwrite(index, (page - 1) * size, size);
}

} // namespace

class TestCompactRepair : public QObject {
    Q_OBJECT

private slots:
    void compactAllKeepsEverythingAndOffersBackup()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 300);
        f.addAccount("Depot", 3);
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1] WHERE [User Number] > 10");
        const qint64 before = QFileInfo(f.dataDir() + "Acct1.mdb").size();
        f.prompt->expectMessage(texts::LangText(1273))
            .expectMessage(texts::LangText(1274), MsgAnswer::No);
        CompactAll(f.host);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(QFileInfo(f.dataDir() + "Acct1.mdb").size() < before);
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 10);
        QVERIFY(f.sound(f.dataDir() + "Acct2.mdb"));
        QCOMPARE(f.liveRows().size(), 2);
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Acct2.mdb", "Brevik.mdb"}));
        QVERIFY(f.host.statuses.contains(texts::LangText(1452).left(11) + "Depot"));
    }

    // A failed compaction is reported; no "finished" message and no backup offer follow, and every
    // file is as it was or compacted whole.
    void compactFailureIsReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        QTest::newRow("first flush") << "flush" << 1;
        QTest::newRow("second rename") << "rename" << 2;
        QTest::newRow("index rename") << "rename" << 3;
    }
    void compactFailureIsReported()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        MaintenanceFixture f;
        f.addAccount("Shop", 20);
        f.addAccount("Depot", 3);
        FailingFileOps ops(kind, nth);
        f.prompt->expectMessage(texts::LangText(2938));
        CompactAll(f.host);
        QVERIFY(ops.fired());
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Acct2.mdb", "Brevik.mdb"}));
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 20);
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 3);
        QCOMPARE(f.liveRows().size(), 2);
    }

    // A copy that comes out of compaction broken never takes the original's place. Compaction
    // copies a table's index entries as they are stored when the copy's index is built the same
    // way, so an index whose entries do not match its definition (here the definition changed under
    // it) comes into the copy as it was, and the copy's check finds it.
    void compactedCopyFailingItsCheckKeepsOriginal()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 20);
        f.addAccount("Depot", 3);
        {
            platform::Database db = f.account("Acct1.mdb");
            db.execute("DELETE FROM [User Data 1] WHERE [User Number] > 10");
            db.execute("CREATE TABLE Noted (a TEXT, b TEXT)");
            db.execute("CREATE INDEX NotedIndex ON Noted (a)");
            db.execute("INSERT INTO Noted (a, b) VALUES ('1', '2'), ('3', '4')");
            db.execute("PRAGMA writable_schema = ON");
            db.execute("UPDATE sqlite_master SET sql = 'CREATE INDEX NotedIndex ON Noted (b)' "
                       "WHERE name = 'NotedIndex'");
        }
        QVERIFY(!f.sound(f.dataDir() + "Acct1.mdb"));
        auto bytesOf = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray shop = bytesOf(f.dataDir() + "Acct1.mdb");
        const QByteArray depot = bytesOf(f.dataDir() + "Acct2.mdb");
        QVERIFY(!shop.isEmpty());
        f.prompt->expectMessage(texts::LangText(2938));
        CompactAll(f.host);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY2(f.prompt->shown().first().contains("failed its check"),
                 qPrintable(f.prompt->shown().first()));
        QVERIFY(!f.host.statuses.contains(texts::LangText(1454)));
        QCOMPARE(bytesOf(f.dataDir() + "Acct1.mdb"), shop);
        QCOMPARE(bytesOf(f.dataDir() + "Acct2.mdb"), depot);
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Acct2.mdb", "Brevik.mdb"}));
    }

    // Compact writes its copies on up to four threads at once, each opening and creating keyed
    // files, so the keys they derive meet in one cache. Eight keyed accounts keep four workers
    // busy together; every account comes back whole and opens with the password in force. (Built
    // with -fsanitize=thread, this is the case that shows whether the workers share anything
    // unguarded.)
    void compactOfEightKeyedAccountsOnFourThreads()
    {
        MaintenanceFixture f;
        QStringList expected;
        for (int n = 1; n <= 8; ++n) {
            f.addAccount(QStringLiteral("Site %1").arg(n), 20 + n);
            f.account(QStringLiteral("Acct%1.mdb").arg(n))
                .execute("DELETE FROM [User Data 1] WHERE [User Number] > ?", {n});
            expected << QStringLiteral("Acct%1.mdb").arg(n);
        }
        expected << "Brevik.mdb";
        f.prompt->expectMessage(texts::LangText(1273))
            .expectMessage(texts::LangText(1274), MsgAnswer::No);
        CompactAll(f.host);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.filesIn(f.dataDir()), expected);
        for (int n = 1; n <= 8; ++n) {
            const QString path = f.dataDir() + QStringLiteral("Acct%1.mdb").arg(n);
            QVERIFY2(f.sound(path), qPrintable(path));
            QCOMPARE(f.users(path, "pw1"), n);
        }
        QCOMPARE(f.liveRows().size(), 8);
    }

    void compactSelectedTakesTickedOnly()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 300);
        f.addAccount("Depot", 300);
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1]");
        f.account("Acct2.mdb").execute("DELETE FROM [User Data 1]");
        const qint64 depot = QFileInfo(f.dataDir() + "Acct2.mdb").size();
        f.prompt->expectMessage(texts::LangText(1258));
        CompactSelected({}, f.host);
        // A ticked row whose file went missing is passed over.
        testsupport::copyFile(f.dataDir() + "Acct1.mdb", f.dataDir() + "keep");
        f.prompt->expectMessage(texts::LangText(1277));
        CompactSelected({{"Gone", "Acct7.mdb"}, {"Shop", "Acct1.mdb"}}, f.host);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(QFileInfo(f.dataDir() + "Acct1.mdb").size() <
                QFileInfo(f.dataDir() + "keep").size());
        QCOMPARE(QFileInfo(f.dataDir() + "Acct2.mdb").size(), depot);
    }

    void repairAllReportsLostRowsAndKeepsDamagedFile()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 2000);
        f.addAccount("Depot", 3);
        // Long names make the user table most of the file, so the spoiled page is one of its pages.
        f.account("Acct1.mdb").execute("UPDATE [User Data 1] SET Name = ?", {QString(300, 'n')});
        damage(f.dataDir() + "Acct1.mdb");
        f.prompt->expectMessage(texts::LangText(2939))
            .expectMessage(texts::LangText(1295), MsgAnswer::Ok)
            .expectMessage(texts::LangText(1273))
            .expectMessage(texts::LangText(1274), MsgAnswer::No);
        RepairAll(f.host);
        QVERIFY(f.prompt->allAnswered());
        const QString report = f.prompt->shown().first();
        QVERIFY2(report.contains("Shop - User Data 1"), qPrintable(report));
        QVERIFY(report.contains(".damaged-"));
        QVERIFY(f.sound(f.dataDir() + "Acct1.mdb"));
        const int left = f.users(f.dataDir() + "Acct1.mdb", "pw1");
        QVERIFY(left > 0 && left < 2000);
        // The slots lost are the numbers told as unreadable.
        const QString told = texts::LangText(3682).section("%1", 0, 0);
        QVERIFY2(report.contains(told), qPrintable(report));
        QSet<int> unreadable;
        const qsizetype from = report.indexOf(told) + told.size();
        const QString numbers =
            report.mid(from, report.indexOf(texts::LangText(3682).section("%1", 1), from) - from);
        for (const QString& run : numbers.split(", ")) {
            const int first = run.section('-', 0, 0).toInt();
            for (int n = first; n <= run.section('-', -1).toInt(); ++n)
                unreadable.insert(n);
        }
        QCOMPARE(left, 2000 - int(unreadable.size()));
        for (int n : unreadable)
            QCOMPARE(f.account("Acct1.mdb")
                         .scalar("SELECT count(*) FROM [User Data 1] WHERE [User Number] = ?", {n})
                         .toInt(),
                     0);
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 3);
        const QStringList damaged = f.filesIn(f.dataDir()).filter(".damaged-");
        QCOMPARE(damaged.size(), 1);
        QVERIFY(damaged.first().startsWith("Acct1.mdb.damaged-"));
        // The damaged file is no database a backup or the lists take.
        QCOMPARE(accountRows().size(), 2);
    }

    // Repair All names the accounts whose files are missing, and says nothing of them when there
    // is none.
    void repairAllNamesAccountsPassedOver_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("a file missing") << true;
        QTest::newRow("none missing") << false;
    }
    void repairAllNamesAccountsPassedOver()
    {
        QFETCH(bool, missing);
        MaintenanceFixture f;
        const QString shop = f.addAccount("Shop", 3);
        f.copyAccount(shop, "Depot", 2);
        f.copyAccount(shop, "Yard", 2);
        if (missing)
            QVERIFY(QFile::remove(f.dataDir() + "Acct2.mdb"));
        f.prompt->expectMessage(texts::LangText(1292))
            .expectMessage(texts::LangText(1295), MsgAnswer::Cancel);
        RepairAll(f.host);
        QVERIFY(f.prompt->allAnswered());
        const QString report = f.prompt->shown().first();
        QCOMPARE(report.contains(texts::LangText(1293)), missing);
        QCOMPARE(report.contains("Depot (Acct2.mdb)"), missing);
        QVERIFY(!report.contains("Shop"));
        QVERIFY(!report.contains("Yard"));
        QCOMPARE(f.host.statuses.contains(texts::LangText(1291) + " Depot"), !missing);
    }

    // A long report is a summary that counts each list, with the lists whole as its details.
    void longRepairReportIsASummaryWithDetails()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 3);
        {
            platform::Database index = platform::Database::open(datastore::indexDbPath());
            for (int n = 20; n < 32; ++n)
                index.execute(
                    "INSERT INTO [Index] (Description, File) VALUES (?, ?)",
                    {QStringLiteral("Branch %1").arg(n), QStringLiteral("Acct%1.mdb").arg(n)});
        }
        f.prompt->expectMessage(texts::LangText(1293) + " (12)")
            .expectMessage(texts::LangText(1295), MsgAnswer::Cancel);
        RepairAll(f.host);
        QVERIFY(f.prompt->allAnswered());
        const QString report = f.prompt->shown().first();
        QVERIFY2(report.contains(texts::LangText(3679)), qPrintable(report));
        for (int n = 20; n < 32; ++n)
            QVERIFY2(report.contains(QStringLiteral("Branch %1 (Acct%1.mdb)").arg(n)),
                     qPrintable(report));
    }

    // A damaged index is rebuilt, and Repair All says where it kept the damaged copy also when no
    // row was lost.
    void repairAllTellsTheIndexsDamagedCopy()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 3);
        damageIndexBesideItsRows();
        f.prompt->expectMessage(texts::LangText(1292))
            .expectMessage(texts::LangText(3680))
            .expectMessage(texts::LangText(1295), MsgAnswer::Cancel);
        RepairAll(f.host);
        QVERIFY(f.prompt->allAnswered());
        const QString told = f.prompt->shown().at(1);
        QVERIFY2(told.contains(texts::LangText(2940)), qPrintable(told));
        QVERIFY2(!told.contains(texts::LangText(2939)), qPrintable(told));
        const QStringList kept = f.filesIn(f.dataDir()).filter("Brevik.mdb.damaged-");
        QCOMPARE(kept.size(), 1);
        QVERIFY2(told.contains(kept.first()), qPrintable(told));
        QVERIFY(platform::integrityProblem(datastore::indexDbPath(), QString()).isEmpty());
        QCOMPARE(f.liveRows(), (Rows{{"Shop", "Acct1.mdb"}}));
        QCOMPARE(platform::Database::open(datastore::indexDbPath())
                     .scalar("SELECT count(*) FROM Notes")
                     .toInt(),
                 400);
    }

    // The index's list of accounts cannot be read: Repair All says so, names the way back (the
    // backup index and its date, or that there is none) and repairs nothing.
    void repairAllWithTheAccountListUnreadable_data()
    {
        QTest::addColumn<bool>("backupIndex");
        QTest::newRow("backup index") << true;
        QTest::newRow("no backup index") << false;
    }
    void repairAllWithTheAccountListUnreadable()
    {
        QFETCH(bool, backupIndex);
        MaintenanceFixture f;
        const QString shop = f.addAccount("Shop", 3);
        f.copyAccount(shop, "Depot", 2);
        if (backupIndex)
            QVERIFY(testsupport::copyFile(datastore::indexDbPath(), backupFolder() + "Brevik.Bak"));
        damageIndexList();
        QVERIFY_THROWS_EXCEPTION(platform::DbError, f.liveRows());
        const QStringList files = f.filesIn(f.dataDir());
        const platform::FileDigest index = platform::digestOf(datastore::indexDbPath());
        f.prompt->expectMessage(texts::LangText(3675).section("%1", 0, 0));
        RepairAll(f.host);
        QVERIFY(f.prompt->allAnswered());
        const QString told = f.prompt->shown().first();
        QVERIFY2(told.contains(QDir::toNativeSeparators(datastore::indexDbPath())),
                 qPrintable(told));
        QVERIFY2(told.contains("Acct1.mdb, Acct2.mdb"), qPrintable(told));
        if (backupIndex) {
            const QString backup = QDir::toNativeSeparators(backupFolder() + "Brevik.Bak");
            QVERIFY2(told.contains(texts::LangText(3342).arg(
                         backup, QLocale::system().toString(
                                     QFileInfo(backupFolder() + "Brevik.Bak").lastModified(),
                                     QLocale::ShortFormat))),
                     qPrintable(told));
        } else {
            QVERIFY2(told.contains(texts::LangText(3677).section("%1", 0, 0)), qPrintable(told));
        }
        QVERIFY(!told.contains("Error #"));
        // The engine's words come as the details.
        QVERIFY2(told.contains("Cannot open database"), qPrintable(told));
        QCOMPARE(f.filesIn(f.dataDir()), files);
        QCOMPARE(platform::digestOf(datastore::indexDbPath()), index);
    }

    // An account whose first page is damaged does not open with the password in force: where that
    // password opens the other accounts the repair says the page is damaged, not that the password
    // is wrong; where there is no other account to tell by, the engine's words stand.
    void firstPageDamageIsNoWrongPassword_data()
    {
        QTest::addColumn<bool>("others");
        QTest::newRow("other accounts open") << true;
        QTest::newRow("no other account") << false;
    }
    void firstPageDamageIsNoWrongPassword()
    {
        QFETCH(bool, others);
        MaintenanceFixture f;
        const QString shop = f.addAccount("Shop", 3);
        if (others) {
            f.copyAccount(shop, "Depot", 2);
            f.copyAccount(shop, "Yard", 2);
        }
        // Past the salt at the start of the file, within its first page.
        overwrite(f.dataDir() + "Acct1.mdb", 200, 300);
        const platform::FileDigest damaged = platform::digestOf(f.dataDir() + "Acct1.mdb");
        f.prompt->expectMessage(texts::LangText(2947))
            .expectMessage(texts::LangText(1295), MsgAnswer::Cancel);
        RepairAll(f.host);
        QVERIFY(f.prompt->allAnswered());
        const QString report = f.prompt->shown().first();
        QCOMPARE(report.contains(texts::LangText(3678).arg("Shop")), others);
        QCOMPARE(report.contains("Shop: Not a valid password."), !others);
        QCOMPARE(platform::digestOf(f.dataDir() + "Acct1.mdb"), damaged);
        if (others)
            QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 2);
    }

    void repairSelectedAndEdges()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 3);
        f.prompt->expectMessage(texts::LangText(1626));
        RepairSelected({}, f.host);
        f.prompt->expectMessage(texts::LangText(1644), MsgAnswer::Cancel);
        RepairSelected({{"Shop", "Acct1.mdb"}}, f.host);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(f.sound(f.dataDir() + "Acct1.mdb"));
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
    }

    void deleteOnAccountsTab()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount("Depot");
        auto& s = datastore::current();
        s.CurAcctFile = "Acct2.mdb";
        s.CurLockFile = "User Data 1";
        s.CurLockNo = 1;
        f.prompt->expectMessage(texts::LangText(1499), MsgAnswer::Cancel);
        QVERIFY(!DeleteSelected(AccountsTab, {{"Depot", "Acct2.mdb"}}, f.host).asked);
        QCOMPARE(f.liveRows().size(), 2);

        f.prompt->expectMessage(texts::LangText(1499), MsgAnswer::Ok)
            .expectMessage(texts::LangText(1285));
        QVERIFY(DeleteSelected(AccountsTab, {{"Depot", "Acct2.mdb"}}, f.host).asked);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.liveRows(), (Rows{{"Shop", "Acct1.mdb"}}));
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
        QVERIFY(s.CurAcctFile.isEmpty());
        QVERIFY(s.CurLockFile.isEmpty());
        QCOMPARE(s.CurLockNo, 0);
    }

    void deleteFailureKeepsRow()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount("Depot");
        FailingFileOps ops("remove", 1);
        f.prompt->expectMessage(texts::LangText(1499), MsgAnswer::Ok).expectMessage("Shop");
        DeleteSelected(AccountsTab, {{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}, f.host);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.liveRows(), (Rows{{"Shop", "Acct1.mdb"}}));
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
    }

    void deleteLastBackupRemovesBackupIndex()
    {
        MaintenanceFixture f;
        QVERIFY(testsupport::copyFile(datastore::indexDbPath(), backupFolder() + "Brevik.Bak"));
        platform::Database::open(backupFolder() + "Brevik.Bak")
            .execute("INSERT INTO [Index] (Description, File) VALUES ('Shop 1/1/26', 'Acct4.mdb')");
        QFile(backupFolder() + "Acct4.Bak").open(QIODevice::WriteOnly);
        f.prompt->expectMessage(texts::LangText(1499), MsgAnswer::Ok)
            .expectMessage(texts::LangText(1642))
            .expectMessage(texts::LangText(1285));
        QVERIFY(
            DeleteSelected(BackupsTab, {{"Shop 1/1/26", "Acct4.mdb"}}, f.host).backupIndexRemoved);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(f.filesIn(backupFolder()).isEmpty());
    }

    void rename_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("refused");
        QTest::newRow("new name") << "Corner Shop"
                                  << "Corner Shop" << false;
        QTest::newRow("case only") << "SHOP"
                                   << "SHOP" << false;
        QTest::newRow("cut then trimmed") << "  " + QString(30, 'x') << QString(28, 'x') << false;
        QTest::newRow("unchanged") << "Shop"
                                   << "Shop" << false;
        QTest::newRow("empty") << ""
                               << "Shop" << false;
        QTest::newRow("taken, other case") << "depot"
                                           << "Shop" << true;
    }
    void rename()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QFETCH(bool, refused);
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount("Depot");
        f.prompt->expectInput(texts::LangText(1391), answer);
        if (refused)
            f.prompt->expectMessage(texts::LangText(2934));
        RenameSelected(AccountsTab, {{"Shop", "Acct1.mdb"}});
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.liveRows(), (Rows{{expected, "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}));
    }
};

QTEST_GUILESS_MAIN(TestCompactRepair)
#include "tst_compactrepair.moc"
