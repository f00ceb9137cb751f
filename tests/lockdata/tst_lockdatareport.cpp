#include "LockFixture.h"

#include "users/LockDataReport.h"

#include <QFile>
#include <QTest>

using namespace users;
using platform::Database;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLockDataReport : public QObject {
    Q_OBJECT
    std::unique_ptr<LockFixture> fx;

    // A VR1 lock with a few coded slots, a card-only slot and a coded slot in 201-298.
    void buildLock()
    {
        fx->addLock(1, "VR1", "Back Gate");
        fx->setSlot(7, "Name", "Ann O'Neill");
        fx->setSlot(7, "Code", "1357");
        for (const char* f : {"Level2", "Level4", "Group1", "Group3", "Group4"})
            fx->setSlot(7, f, 0);
        for (const char* f : {"Level1", "Level3", "Group2", "Status1"})
            fx->setSlot(7, f, -1);
        fx->setSlot(8, "Name", QVariant());
        fx->setSlot(8, "Code", "2468");
        fx->setSlot(9, "RawCardData", "0102030405"); // card only: not listed
        fx->setSlot(250, "Name", "Night shift");
        fx->setSlot(250, "Code", "97531");
        fx->setSlot(250, "Status1", -1);
        fx->setSlot(299, "Name", "Relay");
    }

private slots:
    void init() { fx = std::make_unique<LockFixture>(); }
    void cleanup()
    {
        QVERIFY(fx->prompt->allAnswered());
        fx.reset();
    }

    void slotLine_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("number");
        QTest::addColumn<QString>("line");
        const QString noName = QString(39, ' ');
        QTest::newRow("slot 7") << QVariant("Ann") << QVariant(7)
                                << "Ann" + QString(36, ' ') + " 7 " + QString(7, ' ') + "1357" +
                                       QString(10, ' ') + "1.3." + QString(12, ' ') + ".2.." +
                                       QString(9, ' ') + "Y";
        QTest::newRow("no name") << QVariant() << QVariant(7)
                                 << noName + " 7 " + QString(7, ' ') + "1357" + QString(10, ' ') +
                                        "1.3." + QString(12, ' ') + ".2.." + QString(9, ' ') + "Y";
        QTest::newRow("no number") << QVariant("Bo") << QVariant()
                                   << "Bo" + QString(47, ' ') + "1357" + QString(10, ' ') + "1.3." +
                                          QString(12, ' ') + ".2.." + QString(9, ' ') + "Y";
    }
    void slotLine()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, number);
        QFETCH(QString, line);
        const bool levels[4] = {true, false, true, false};
        const bool groups[4] = {false, true, false, false};
        const QString got = lockDataSlotLine(name, number, "1357", levels, groups, true);
        QCOMPARE(got, line);
        QCOMPARE(got.indexOf("1357"), 49); // column 50
        QCOMPARE(got.mid(63, 4), QString("1.3."));
        QCOMPARE(got.size(), 93);
    }

    void fileMatchesGolden()
    {
        buildLock();
        const QString path = fx->folders->dataDir() + "LockData.Log";
        QVERIFY(LockDataFile(path));
        const QByteArray golden = readAll(qEnvironmentVariable("QUILLON_SOURCE_DIR") +
                                          "/tests/lockdata/golden/LockData.Log");
        QVERIFY(!golden.isEmpty());
        QCOMPARE(readAll(path), golden);
    }

    void hiddenMastersLeaveOutSlots1To11_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("shown") << 0 << QStringList{"1", "7", "8", "250", "299"};
        QTest::newRow("hidden") << 1 << QStringList{"250", "299"};
        QTest::newRow("wrong supervisor password") << 2 << QStringList{"250", "299"};
    }
    void hiddenMastersLeaveOutSlots1To11()
    {
        QFETCH(int, level);
        QFETCH(QStringList, numbers);
        buildLock();
        Database d = fx->db();
        const QStringList lines =
            lockDataFileLines(d, 1, "Site  ", "Back Gate", mastersHidden(level));
        QStringList got;
        for (const QString& line : lines.mid(3))
            got.append(line.mid(39, 10).trimmed());
        QCOMPARE(got, numbers);
        QCOMPARE(lines[0], QString(24, ' ') + "Users Data (Site)-Back Gate)");
    }

    void emptyTableWritesNoFile()
    {
        fx->addLock(1, "VR2");
        fx->conn().execute("DELETE FROM [User Data 1]");
        const QString path = fx->folders->dataDir() + "LockData.Log";
        fx->prompt->expectMessage("No users in this lock");
        QVERIFY(!LockDataFile(path));
        QVERIFY(!QFile::exists(path));
    }

    void unwritableFileIsReported()
    {
        fx->addLock(1, "VR2");
        fx->prompt->expectMessage("LockDataFile Module");
        QVERIFY(!LockDataFile(fx->folders->dataDir() + "no/such/folder/LockData.Log"));
    }

    void noFileNameWritesNothing()
    {
        fx->addLock(1, "VR2");
        QVERIFY(!LockDataFile(QString()));
    }

    // ---- printed tables ----

    void printoutShowsVisibleColumnsAndChosenRows()
    {
        fx->addLock(1, "VR5");
        Database d = fx->db();
        const SlotRows rows = readSlots(d, fx->table(), SlotFilter{});
        const QVector<GridColumn> cols = gridColumns(datastore::LockFamily::Two, false, false);
        const PrintedTable all =
            lockDataPrintout(rows, cols, {}, "Lock Data VR5", "Site  ", "Front Door");
        QCOMPARE(all.headings,
                 (QStringList{"Name", "User", "Code", "G1", "G2", "G3", "G4", "Enabled"}));
        QCOMPARE(all.rows.size(), 300);
        QCOMPARE(all.rows[0][2], QString("407182"));
        QCOMPARE(all.rows[0][7], QString("X"));  // slot 1 enabled
        QCOMPARE(all.rows[60][3], QString("X")); // slot 61 in group 1
        QCOMPARE(all.rows[60][4], QString());
        QCOMPARE(all.title, "      Users Data (Site)-Front Door)     ");
        const PrintedTable some =
            lockDataPrintout(rows, cols, {4, 9}, "Lock Data VR5", "Site", "Front Door");
        QCOMPARE(some.rows.size(), 2);
        QCOMPARE(some.rows[1][1], QString("10"));
    }

    void pagesRepeatTheirHeader()
    {
        PrintedTable t;
        t.pageHeader = "Lock Data";
        for (int i = 0; i < 25; ++i)
            t.rows.append(QStringList{QString::number(i)});
        const auto pages = t.pages(10);
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages[2], (QVector<int>{20, 21, 22, 23, 24}));
        QCOMPARE(t.pageHeaderOf(3), QString("Lock Data (Page 3)"));
        t.rows.clear();
        QCOMPARE(t.pages(10).size(), 1); // an empty table still prints its page
    }

    void lockChangesColumns()
    {
        QVector<QStringList> cells = {{"User", "Removed", "Status"}, {"5", "", "On"}};
        const PrintedTable t = lockChangesPrintout(cells, "Front Door", "Site   ");
        QCOMPARE(t.title, QString("Changes made at Lock: Front Door  In Account :  Site"));
        QCOMPARE(t.headings.size(), 14);
        QCOMPARE(t.rows.size(), 1);
        QCOMPARE(t.columnLeft[3] + t.textOffset[3], 3525);
        QCOMPARE(t.columnLeft[13] + t.textOffset[13], 14150);
        QCOMPARE(t.rightEdge, 14880);
    }
};

QTEST_GUILESS_MAIN(TestLockDataReport)
#include "tst_lockdatareport.moc"
