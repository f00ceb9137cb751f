// The program's writes reach the disk as it ships. This test program alone is built without the
// other test programs' writes that skip the disk (SHIPPED_DISK_FLUSHES): here every kind of write
// is seen to call the system's flush, and to call it no more once flushes are turned off, as the
// other test programs have them. The flushes are counted by this program's own fsync and
// fdatasync, which stand in front of the C library's for the program and the database engine
// alike (the program exports them, see CMakeLists.txt) and then call the real ones.

#include "platform/Database.h"
#include "platform/DiskFlush.h"
#include "platform/FileOps.h"
#include "platform/TextFile.h"
#include "support/CountedFlushes.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace platform;
using Write = std::function<void(const QString& folder)>;

Q_DECLARE_METATYPE(Write)

namespace {

void makeTable(const QString& path, const QString& password = {})
{
    Database db = Database::create(path, password);
    db.execute(QStringLiteral("CREATE TABLE t (x INTEGER)"));
    db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
}

} // namespace

class TestDiskFlushes : public QObject {
    Q_OBJECT

private slots:
    // The shipped setting itself is read by tst_shippedsettings, which never changes it.
    void init() { setFlushesToDisk(true); }
    void cleanupTestCase() { setFlushesToDisk(true); }

    // Each kind of write the program makes flushes as it ships, and not at all with flushes off.
    // The set-up of each row (a file to copy, a database to change) is made before counting.
    void everyKindOfWriteFollowsTheSetting_data()
    {
        QTest::addColumn<Write>("prepare");
        QTest::addColumn<Write>("write");
        QTest::addColumn<bool>("flushes");
        const Write nothing = [](const QString&) {};
        const Write aTable = [](const QString& d) { makeTable(d + "/a.mdb"); };
        const Write aKeyedTable = [](const QString& d) { makeTable(d + "/a.mdb", "pw 1"); };
        const Write aFile = [](const QString& d) { fileOps().writeFile(d + "/a.txt", "bytes"); };
        const QList<std::tuple<const char*, Write, Write>> writes{
            {"a new database", nothing, [](const QString& d) { makeTable(d + "/n.mdb"); }},
            {"a commit", aTable,
             [](const QString& d) {
                 Database db = Database::open(d + "/a.mdb");
                 db.execute(QStringLiteral("INSERT INTO t VALUES (2)"));
             }},
            {"a keyed compacted copy", aKeyedTable,
             [](const QString& d) { Database::compact(d + "/a.mdb", d + "/c.mdb", "pw 1"); }},
            {"the engine's copy", aTable,
             [](const QString& d) { Database::open(d + "/a.mdb").backupTo(d + "/b.mdb"); }},
            {"a commit after a password change", aKeyedTable,
             [](const QString& d) {
                 Database db = Database::open(d + "/a.mdb", "pw 1");
                 db.changePassword("pw 2");
                 db.execute(QStringLiteral("INSERT INTO t VALUES (2)"));
             }},
            {"a file copy", aFile,
             [](const QString& d) { fileOps().copyFile(d + "/a.txt", d + "/b.txt"); }},
            {"a rename", aFile,
             [](const QString& d) { fileOps().rename(d + "/a.txt", d + "/b.txt"); }},
            {"a file flushed", aFile, [](const QString& d) { fileOps().flush(d + "/a.txt"); }},
            {"a file replaced whole", aFile,
             [](const QString& d) {
                 QCOMPARE(saveFileAtomically(d + "/a.txt", "new bytes"), QString());
             }},
        };
        for (const auto& [name, prepare, write] : writes) {
            QTest::addRow("%s, shipped", name) << prepare << write << true;
            QTest::addRow("%s, no flushes", name) << prepare << write << false;
        }
    }

    void everyKindOfWriteFollowsTheSetting()
    {
        QFETCH(Write, prepare);
        QFETCH(Write, write);
        QFETCH(bool, flushes);
        QTemporaryDir dir;
        setFlushesToDisk(flushes);
        prepare(dir.path());
        const int before = testsupport::flushesCounted();
        write(dir.path());
        if (flushes)
            QVERIFY2(testsupport::flushesCounted() > before, "no flush reached the system");
        else
            QCOMPARE(testsupport::flushesCounted() - before, 0);
    }

    // The engine's own setting, as a database opened by the program has it.
    void theEngineSyncsUnlessFlushesAreOff()
    {
        QTemporaryDir dir;
        makeTable(dir.path() + "/a.mdb");
        QCOMPARE(Database::open(dir.path() + "/a.mdb").scalar("PRAGMA synchronous").toInt(), 2);
        setFlushesToDisk(false);
        QCOMPARE(Database::open(dir.path() + "/a.mdb").scalar("PRAGMA synchronous").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDiskFlushes)
#include "tst_diskflushes.moc"
