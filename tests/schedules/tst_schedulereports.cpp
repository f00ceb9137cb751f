/*
 * Builds the lines of the schedule, zone and schedule view reports from fixture tables and
 * compares the files written from them with golden files. init() makes a new fixture for each
 * test, entry() and zoneDay() change its rows, and compareWithGolden() writes and compares. Chosen
 * lines are checked first, so a layout error shows in a short text. The printed reports are
 * checked by their rows and grid settings.
 */
#include "ScheduleLockFixture.h"

#include "platform/TextFile.h"
#include "schedules/ScheduleReports.h"

#include <QFile>
#include <QLocale>
#include <QTest>

using namespace schedules;

// The four report files against golden files, and the rows the printed reports hand on.
class TestScheduleReports : public QObject {
    Q_OBJECT
    std::unique_ptr<ScheduleLockFixture> f;

    // A file that cannot be opened reads as empty, so the caller must check the golden bytes
    // before comparing; two failed reads would otherwise be equal.
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Compares bytes on disk and not the line list, so line ends and encoding count too. The
    // environment variable must name the source tree. A failed check leaves this helper, not the
    // test that called it.
    void compareWithGolden(const QStringList& lines, const QString& name)
    {
        const QString path = f->folders->dataDir() + name;
        QVERIFY(platform::writeTextLines(path, lines).isEmpty());
        const QByteArray golden =
            readAll(qEnvironmentVariable("QUILLON_SOURCE_DIR") + "/tests/schedules/golden/" + name);
        QVERIFY2(!golden.isEmpty(), qPrintable(name));
        QCOMPARE(readAll(path), golden);
    }
    // Changes an existing row; a number the table lacks has no effect. QVariant() is stored as
    // Null.
    void entry(int no, const QVariant& desc, const QVariant& event, const QVariant& id,
               const QVariant& zone)
    {
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Description = ?, Event = ?, ID = ?, Tzone = ? "
                           "WHERE EventNo = ?")
                .arg(f->entryTable()),
            {desc, event, id, zone, no});
    }
    // The end time is not touched, so the "05:00 PM" expected in zoneLogs() is the fixture's own.
    void zoneDay(int zone, const char* day, const QVariant& start, const QVariant& month,
                 const QVariant& dayOfMonth, bool status)
    {
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Start = ?, Month = ?, DayofMonth = ?, Status = ? "
                           "WHERE ZoneID = ? AND Day = ?")
                .arg(f->zoneTable()),
            {start, month, dayOfMonth, status, zone, QString::fromLatin1(day)});
    }

private slots:
    // The golden files are fixed, so default formatting must not follow the machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void init()
    {
        f = std::make_unique<ScheduleLockFixture>();
        datastore::current().CurLockDesc = QStringLiteral("Front Door ");
    }
    void cleanup() { f.reset(); }

    // Columns count from 1. Before column 5 there is room for 4 characters: "ab" gets two blanks,
    // "abcd" fits exactly, and "abcde" is moved to the finished lines while X goes on a new line
    // after 4 blanks.
    void columnPlacement_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("finished"); // the line finished first, "-" none
        QTest::addColumn<QString>("result");
        QTest::newRow("pads") << "ab" << 5 << "-"
                              << "ab  X";
        QTest::newRow("exactly there") << "abcd" << 5 << "-"
                                       << "abcdX";
        QTest::newRow("past it") << "abcde" << 5 << "abcde"
                                 << "    X";
        QTest::newRow("first column") << "" << 1 << "-"
                                      << "X";
    }
    void columnPlacement()
    {
        QFETCH(QString, line);
        QFETCH(int, column);
        QFETCH(QString, finished);
        QFETCH(QString, result);
        QStringList lines;
        platform::placeAt(lines, line, column, "X");
        QCOMPARE(lines.value(0, "-"), finished);
        QCOMPARE(line, result);
        QCOMPARE(reportNumber(7), QString(" 7 "));
        QCOMPARE(reportNumber(-12), QString("-12 "));
    }

    void scheduleLog()
    {
        entry(3, QVariant(), "1", 0, 1);
        entry(5, "Night", "4", 2, 1);
        entry(12, "Front", "2", 5, 1);
        entry(20, QString(33, QLatin1Char('d')), "7", QVariant(), 2);
        entry(21, QString(34, QLatin1Char('e')), "8", 0, QVariant());
        entry(22, "left out", "None", 0, 1);
        const std::optional<QStringList> lines =
            scheduleFileLines(f->db(), f->lockNo(), "Site  ", "Front Door ");
        QVERIFY(lines);
        const QString line12 = lines->at(5);
        QCOMPARE(line12.size(), 93);
        QCOMPARE(line12, " 12        Front" + QString(28, ' ') + "2" + QString(32, ' ') + " 5 " +
                             QString(10, ' ') + " 1 ");
        QVERIFY(lines->at(6).contains(QString(33, 'd') + "7")); // 33 characters: no break
        // The description starts after 11 characters and the event belongs in column 45. A
        // description of 33 ends at 44 and fits; one of 34 ends at 45, so the event goes to the
        // next line, after 44 blanks.
        QCOMPARE(lines->at(7).size(), 11 + 34);                 // 34: the event moves down
        QVERIFY(lines->at(8).startsWith(QString(44, ' ') + "8"));
        QVERIFY(lines->at(6).contains(" -")); // a Null ID
        compareWithGolden(*lines, "Schedule.Log");

        // An empty table gives no file at all.
        f->db().execute(QStringLiteral("DELETE FROM %1").arg(f->entryTable()));
        QVERIFY(!scheduleFileLines(f->db(), f->lockNo(), "Site", "Front Door"));
    }

    void zoneLogs()
    {
        f->addZone(3);
        f->addZone(7);
        zoneDay(3, "Mon", "8:00 AM", 4, 12, true);
        zoneDay(3, "Tues", "8:00 AM", 15, 0, false);
        zoneDay(3, "Wed", "late", 13, QVariant(), true);
        zoneDay(3, "All", "08:00 AM", 15, 0, false);
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Status = 0 WHERE ZoneID = 7").arg(f->zoneTable()));
        // The reports follow DayNo, whatever order the rows are stored in.
        f->db().execute(
            QStringLiteral("UPDATE %1 SET DayNo = 9 - DayNo WHERE ZoneID = 1").arg(f->zoneTable()));
        // Subtracting from 9 turned the days round, 2 becoming 7, and All is now put at number 1.
        // The all-zones report below reads zone 1 in this order.
        f->db().execute(QStringLiteral("UPDATE %1 SET DayNo = 1 WHERE ZoneID = 1 AND Day = 'All'")
                            .arg(f->zoneTable()));
        const QStringList one = zoneFileLines(f->db(), f->lockNo(), 3, "Site  ", "Front Door ");
        QVERIFY(one.contains("Mon      8:00 AM     05:00 PM     Apr        12 "));
        // With Status 0 on each day of zone 7, just the 3 heading lines are left.
        QCOMPARE(zoneFileLines(f->db(), f->lockNo(), 7, "Site", "Front Door").size(), 3);
        compareWithGolden(one, "TZone.Log");
        const QStringList all =
            allZonesFileLines(f->db(), f->lockNo(), {1, 3, 7}, "Site  ", "Front Door ");
        // This report prints the start with two hour digits, while the single-zone report above
        // prints the stored "8:00 AM".
        QVERIFY(all.contains("Mon      08:00 AM    05:00 PM     Apr        12 "));
        compareWithGolden(all, "TZoneAll.Log");
        QVERIFY(allZonesFileLines(f->db(), f->lockNo(), {}, "Site", "Door").isEmpty());
    }

    void scheduleViewLog()
    {
        const QString sql =
            QStringLiteral("UPDATE %1 SET DayofMonth = ?, Month = ?, DayofWeek = ?, "
                           "Time = ?, Event = ?, UserorGroup = ? WHERE SchedNo = ?")
                .arg(f->viewTable());
        // Null and empty events differ: a row with a Null event is left out, while cleared row 2
        // prints as 94 blanks. The file thus holds just the five rows written below.
        f->db().execute(QStringLiteral("UPDATE %1 SET Event = NULL").arg(f->viewTable()));
        f->db().execute(sql, {"All", "Jan", "Mon-Fri", "08:00 AM", "Unlock", " -- ", 1});
        f->db().execute(sql, {"", "", "", "", "", "", 2});                    // cleared
        f->db().execute(sql, {"5", "Feb", "Sat", "", "Lock", QVariant(), 3}); // no time
        f->db().execute(sql, {"1", "All", "All", "12:00:00 PM x", "Disable Group", "301", 4});
        f->db().execute(sql, {"1", "All", "All", "12:00:00 PMx", "Enable Group", "2", 5});
        const QStringList lines =
            scheduleViewFileLines(f->db(), f->lockNo(), "Site  ", "Front Door ");
        QCOMPARE(lines.at(4), QString(94, ' '));
        QCOMPARE(lines.at(5).size(), 94); // a Null User or Group
        // The event belongs in column 52 and the time starts after 39 characters. A time of 12
        // ends at 51 and fits; one of 13 ends at 52 and breaks the line. Hence 3 headings + 5 rows
        // + 1 break = 9 lines.
        QCOMPARE(lines.at(6).size(), 52); // a 13-character time pushes the event down
        QVERIFY(lines.at(7).startsWith(QString(51, ' ') + "Disable Group"));
        QVERIFY(lines.at(8).contains("12:00:00 PMxEnable Group"));
        QCOMPARE(lines.size(), 9);
        compareWithGolden(lines, "SchedV.Log");
    }

    void printedRows()
    {
        f->db().execute(QStringLiteral("UPDATE %1 SET Event = '1' WHERE EventNo IN (3, 5)")
                            .arg(f->entryTable()));
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Event = NULL WHERE EventNo = 6").arg(f->entryTable()));
        const QList<QVariantMap> entries = scheduleRecords(f->db(), f->lockNo());
        // Entry 6 with its Null event is left out, and entry 5 follows entry 3.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[1].value("EventNo").toInt(), 5);
        const QList<QVariantMap> days = zoneRecords(f->db(), f->lockNo(), 1);
        QCOMPARE(days.size(), 8);
        QCOMPARE(days[0].value("Status"), QVariant(true));
        QCOMPARE(days[7].value("Status"), QVariant(false));
        QCOMPARE(days[7].value("Day").toString(), QString("All"));
        QCOMPARE(zoneGrid("x").painter, shell::gridprint::Painter::Sched);
        QCOMPARE(scheduleGrid("x").painter, shell::gridprint::Painter::Row);
        QCOMPARE(scheduleViewGrid("x").logKeyField, QString("Time"));
        // Blanks after the site name are dropped, but the one after the lock name stays, as does
        // the padding at both ends.
        QCOMPARE(zonePrintTitle("Site  ", "Door "), QString("      TimeZone (Site)-Door )     "));
    }
};

QTEST_GUILESS_MAIN(TestScheduleReports)
#include "tst_schedulereports.moc"
