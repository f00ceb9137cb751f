// What the program has as it ships, seen by a process that nothing of the tests changes: this
// program is built without the other test programs' low key strength and writes that skip the
// disk (SHIPPED_KEY_STRENGTH, SHIPPED_DISK_FLUSHES), calls none of the setters only tests may call,
// and is one of the programs the CTest test shipped_without_test_seams finds without them. So
// what it reads is the default itself, not a value some case set before it.
// The flushes are counted by this program's own fsync and fdatasync, which stand in front of the C
// library's for the program and the database engine alike (the program exports them).

#include "platform/Database.h"
#include "platform/DiskFlush.h"
#include "platform/FileOps.h"
#include "support/CountedFlushes.h"

#include <QTemporaryDir>
#include <QTest>

using namespace platform;

class TestShippedSettings : public QObject {
    Q_OBJECT

private slots:
    // Written out: the cipher's own default, which the keyed files of every release hold.
    void keysAtTheShippedStrength()
    {
        QCOMPARE(ShippedKeyRounds, 64000);
        QCOMPARE(keyRounds(), 64000);
    }

    // The program's flushes reach the disk, and the engine syncs the commits of every database
    // the program opens or makes under its own name.
    void writesReachTheDisk()
    {
        QVERIFY(flushesToDisk());
        QTemporaryDir dir;
        const QString path = dir.path() + "/a.mdb";
        int before = testsupport::flushesCounted();
        {
            Database db = Database::create(path);
            QCOMPARE(db.scalar("PRAGMA synchronous").toInt(), 2);
            db.execute("CREATE TABLE t (x INTEGER)");
        }
        QVERIFY2(testsupport::flushesCounted() > before,
                 "a new database's commit reached no flush");
        before = testsupport::flushesCounted();
        {
            Database db = Database::open(path);
            QCOMPARE(db.scalar("PRAGMA synchronous").toInt(), 2);
            db.execute("INSERT INTO t VALUES (1)");
        }
        QVERIFY2(testsupport::flushesCounted() > before, "a commit reached no flush");
        before = testsupport::flushesCounted();
        fileOps().writeFile(dir.path() + "/b.txt", "bytes");
        QVERIFY2(testsupport::flushesCounted() > before, "a file written reached no flush");
    }
};

QTEST_GUILESS_MAIN(TestShippedSettings)
#include "tst_shippedsettings.moc"
