// Every command that changes the whole site, with the program's flushes as it ships
// (SHIPPED_DISK_FLUSHES): each flushes a file it writes once when that file is whole, and does not
// sync the statements that build it. On a disk whose flush costs milliseconds (a network share, a
// spinning disk) a flush per statement made these commands many times slower than their copies.
// The flushes are counted by this program's own fsync and fdatasync, which stand in front of the C
// library's for the program and the database engine alike (the program exports them) and then call
// the real ones. Each command may make at most one flush per file it writes and a few more: the
// folders that hold what it renamed, the record of the change and its rename.

#include "MaintenanceFixture.h"

#include "maintenance/AccountExport.h"
#include "maintenance/AccountImport.h"
#include "maintenance/CompactRepair.h"
#include "platform/DiskFlush.h"
#include "support/CountedFlushes.h"

#include <QRegularExpression>

#include <functional>

using namespace maintenance;
using platform::MsgAnswer;

namespace {

// Beyond one flush per file written, a number that does not grow with the site: the record of the
// change and the folders that hold its files (the data folder, the Backup folder) after it is
// written, renamed and removed and after the swap; an index copied and then written again before
// the commit; the rows an import takes from the index it came from. The site has more accounts
// than that, so that a second flush for every file (a folder flushed after each rename, a copy
// flushed when made and again when committed) is over the bound.
constexpr int kFew = 12;
constexpr int kAccounts = 16;

// Runs a command on the fixture's site (its prompts scripted); false when it did not succeed.
using Command = std::function<bool(MaintenanceFixture&)>;

Rows allAccounts()
{
    return accountRows();
}

// Exports every account into the Import folder, as a user bringing another installation's
// accounts would (here the same password, so no password is asked).
void exportIntoImportFolder(MaintenanceFixture& f)
{
    const QString out = f.folders->root() + "/out/";
    QDir().mkpath(out);
    f.prompt->expectInput("", out).expectMessage(texts::LangText(1267));
    ExportAccounts(allAccounts(), f.host);
    QVERIFY(testsupport::copyFolderFiles(out, importFolder()));
}

} // namespace

Q_DECLARE_METATYPE(Command)

class TestSiteFlushes : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The site is made without flushes; only the command runs with them.
        platform::setFlushesToDisk(false);
        importState() = {};
    }
    void cleanup()
    {
        testsupport::stopNamingFlushes();
        platform::setFlushesToDisk(false);
    }

    void atMostOneFlushPerFileWritten_data()
    {
        QTest::addColumn<Command>("prepare");
        QTest::addColumn<Command>("command");
        QTest::addColumn<int>("filesWritten");
        const Command nothing = [](MaintenanceFixture&) { return true; };
        const Command backedUp = [](MaintenanceFixture& f) { return f.backUp(); };
        const Command exported = [](MaintenanceFixture& f) {
            exportIntoImportFolder(f);
            return !QTest::currentTestFailed();
        };

        // A re-keyed copy of every account, the index with the new digest, the record.
        QTest::newRow("password change") << nothing << Command([](MaintenanceFixture&) {
            const shell::ChangeResult r = shell::ChangePassword("pw1", "pw2", "pw2");
            return r.kind == shell::ChangeResult::Changed;
        }) << kAccounts + 2;
        // A compacted copy of every account and of the index.
        QTest::newRow("compact all") << nothing << Command([](MaintenanceFixture& f) {
            f.prompt->expectMessage(texts::LangText(1273))
                .expectMessage(texts::LangText(1274), MsgAnswer::No);
            CompactAll(f.host);
            return f.host.statuses.contains(texts::LangText(1454));
        }) << kAccounts + 1;
        QTest::newRow("compact selected") << nothing << Command([](MaintenanceFixture& f) {
            f.prompt->expectMessage(texts::LangText(1277));
            CompactSelected(allAccounts(), f.host);
            return f.host.statuses.contains(texts::LangText(1277));
        }) << kAccounts;
        // Sound files: each is compacted in place by the repair, and the compaction of every file
        // follows.
        QTest::newRow("repair all") << nothing << Command([](MaintenanceFixture& f) {
            f.prompt->expectMessage(texts::LangText(1292))
                .expectMessage(texts::LangText(1295), MsgAnswer::Ok)
                .expectMessage(texts::LangText(1273))
                .expectMessage(texts::LangText(1274), MsgAnswer::No);
            RepairAll(f.host);
            return f.host.statuses.contains(texts::LangText(1454));
        }) << 2 * (kAccounts + 1);
        QTest::newRow("repair selected") << nothing << Command([](MaintenanceFixture& f) {
            f.prompt->expectMessage(texts::LangText(1644), MsgAnswer::Ok);
            RepairSelected(allAccounts(), f.host);
            return f.host.statuses.contains(texts::LangText(1454));
        }) << kAccounts + kAccounts + 1;
        // For each account a checked copy of its file and its re-keyed staged copy; the staged
        // index and the record.
        QTest::newRow("import from index") << exported << Command([](MaintenanceFixture& f) {
            return ImportFromIndex(importRows(), f.host) == kAccounts;
        }) << 2 * kAccounts + 2;
        QTest::newRow("import account file") << exported << Command([](MaintenanceFixture& f) {
            f.prompt->expectMessage(texts::LangText(1625), MsgAnswer::Yes)
                .expectOpenFile(importFolder() + "Acct2.mdb")
                .expectInput(texts::LangText(1314), "Brought in");
            return ImportAccountFile(f.host);
        }) << 4;
        // A backup of every account and of the index, the record.
        QTest::newRow("full backup") << nothing << Command([](MaintenanceFixture& f) {
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1624));
            return FullBackup(f.host);
        }) << kAccounts + 2;
        // A kept copy and a staged copy of every account and of the index, the record.
        QTest::newRow("full restore") << backedUp << Command([](MaintenanceFixture& f) {
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1255));
            FullRestore(f.host);
            return f.host.statuses.contains(texts::LangText(1255));
        }) << 2 * (kAccounts + 1) + 1;
        // A backup of every account, the staged backup index, the record.
        QTest::newRow("backup selected") << backedUp << Command([](MaintenanceFixture& f) {
            f.prompt->expectMessage(texts::LangText(1624));
            return BackupSelected(allAccounts(), f.host);
        }) << kAccounts + 2;
        // A staged copy of every account restored, both indexes staged, the record.
        QTest::newRow("restore selected") << backedUp << Command([](MaintenanceFixture& f) {
            f.prompt->expectMessage(texts::LangText(1640));
            return RestoreSelected(backupRows(), f.host).restored == kAccounts;
        }) << kAccounts + 3;
    }

    void atMostOneFlushPerFileWritten()
    {
        QFETCH(Command, prepare);
        QFETCH(Command, command);
        QFETCH(int, filesWritten);
        MaintenanceFixture f;
        const QString first = f.addAccount("Shop");
        for (int n = 2; n <= kAccounts; ++n)
            QVERIFY(!f.copyAccount(first, QStringLiteral("Site %1").arg(n)).isEmpty());
        QVERIFY(prepare(f));
        QVERIFY(f.prompt->allAnswered());
        f.host.statuses.clear();

        platform::setFlushesToDisk(true);
        testsupport::startNamingFlushes();
        const bool done = command(f);
        testsupport::stopNamingFlushes();
        platform::setFlushesToDisk(false);
        QVERIFY(done);
        QVERIFY(f.prompt->allAnswered());

        const QStringList flushed = testsupport::flushedNames();
        qInfo("%lld flushes for %d files written", static_cast<long long>(flushed.size()),
              filesWritten);
        QVERIFY2(flushed.size() <= filesWritten + kFew,
                 qPrintable(QStringLiteral("%1 flushes for %2 files written: %3")
                                .arg(flushed.size())
                                .arg(filesWritten)
                                .arg(flushed.join(QStringLiteral(", ")))));
    }

    // A new keyed account's database is built in one transaction without the engine's syncs
    // (nothing names it until its row in the index) and flushed once, whole, before that row.
    void newAccountFileFlushedOnce()
    {
        MaintenanceFixture f;
        platform::setFlushesToDisk(true);
        testsupport::startNamingFlushes();
        const QString file = datastore::NewAccountFile("Shop");
        testsupport::stopNamingFlushes();
        platform::setFlushesToDisk(false);
        QCOMPARE(file, QString("Acct1.mdb"));
        QCOMPARE(f.account(file).scalar("SELECT count(*) FROM Users").toInt(), 2000);
        QCOMPARE(f.liveRows(), (Rows{{"Shop", "Acct1.mdb"}}));
        // The file is flushed once, under the working name it is made whole under.
        const QStringList flushed =
            testsupport::flushedNames().filter(QRegularExpression("Acct1\\.mdb"));
        QCOMPARE(flushed.size(), 1);
        QVERIFY2(flushed[0].startsWith(".Acct1.mdb.new-"), qPrintable(flushed[0]));
    }
};

QTEST_GUILESS_MAIN(TestSiteFlushes)
#include "tst_siteflushes.moc"
