/*
 * Checks how the time zone, schedule entry and schedule view tables of a lock are read into rows,
 * and how decoded rows are written back. Each test gets a new database with the tables of lock 3,
 * so it does not see the updates made by another. Several checks concern Null, which has to stay
 * distinct from empty text and from 0 on the way in and out.
 */
#include "ScheduleTestSupport.h"

#include "accounts/LockTables.h"
#include "schedules/ScheduleDecoders.h"
#include "schedules/ScheduleTables.h"
#include "support/TempFolders.h"

#include <QTest>

#include <memory>

using namespace schedules;
using namespace scheduletest;
using platform::Database;

class TestScheduleTables : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;
    // The file lies in the temporary folder, so cleanup() closes it before the folder is removed;
    // on Windows an open file could keep the folder from being deleted.
    Database db;

private slots:
    void init()
    {
        setEnglishTexts();
        folders = std::make_unique<testsupport::TempFolders>();
        db = Database::create(folders->dataDir() + "Acct1.mdb");
        accounts::CreateLockTables(
            db, 3, datastore::LockFamily::One); // a family-1 lock: 144 schedule view rows
    }
    void cleanup()
    {
        db.close();
        folders.reset();
    }

    void readsCreatedTables()
    {
        const std::vector<TimeZoneRow> zones = readTimeZoneRows(db, 3);
        QCOMPARE(zones.size(), size_t(8));
        QCOMPARE(zones[0].zoneId, 1);
        QCOMPARE(*zones[0].day.day, QString("Sun"));
        QCOMPARE(*zones[1].day.start, QString("08:00 AM"));
        QCOMPARE(*zones[1].day.end, QString("05:00 PM"));
        QCOMPARE(zones[1].day.month, std::optional<int>(15));
        QCOMPARE(zones[1].day.dayOfMonth, std::optional<int>(0));
        QVERIFY(zones[6].status);
        QVERIFY(!zones[7].status);

        const std::vector<ScheduleEntryRow> entries = readScheduleEntries(db, 3);
        QCOMPARE(entries.size(), size_t(255));
        QCOMPARE(entries[4].eventNo, 5);
        // A created entry has an empty event but a Null user and zone, and the optional keeps the
        // two cases apart.
        QCOMPARE(entries[4].event, std::optional<QString>(""));
        QVERIFY(!entries[4].id && !entries[4].tzone);

        const std::vector<ScheduleViewTableRow> view = readScheduleView(db, 3);
        QCOMPARE(view.size(), size_t(144));
        QCOMPARE(view[143].schedNo, 144);
        QVERIFY(view[0].cells.dayOfMonth.isNull());
    }

    // A zone field that is Null or holds text instead of a number becomes an empty optional, but
    // text in the user number of an entry throws error 13 and is not dropped.
    void nullsAndOddValues()
    {
        db.execute(
            "UPDATE TimeZone3 SET Start = NULL, Month = NULL, DayofMonth = 'x' WHERE Day = 'Mon'");
        const std::vector<TimeZoneRow> zones = readTimeZoneRows(db, 3);
        QVERIFY(!zones[1].day.start);
        QVERIFY(!zones[1].day.month);
        QVERIFY(!zones[1].day.dayOfMonth);

        db.execute("UPDATE Schedule3 SET Event = NULL, ID = 12, Tzone = 1 WHERE EventNo = 1");
        const ScheduleEntryRow e = readScheduleEntries(db, 3)[0];
        QVERIFY(!e.event);
        QCOMPARE(e.id, std::optional<qint64>(12));
        db.execute("UPDATE Schedule3 SET ID = 'twelve' WHERE EventNo = 1");
        try {
            readScheduleEntries(db, 3);
            QFAIL("a user number that is no number was read");
        } catch (const platform::DbError& error) {
            QCOMPARE(error.number(), 13);
        }
    }

    void lockNumberIsChecked()
    {
        // The number becomes part of the table name, as in TimeZone3, so each of these values must
        // end in a DbError.
        for (int lockNo : {0, -1, 97}) {
            try {
                readTimeZoneRows(db, lockNo);
                QFAIL("an invalid lock number named a table");
            } catch (const platform::DbError&) {
            }
        }
    }

    void writesRowsAndClearsTheRest()
    {
        QVector<SchedViewRow> rows;
        rows.append({"All", "All", "All", "08:00 AM", "Unlock", " -- "});
        // Month is empty and weekday Null, and both must come back as they went in. The 41 letters
        // are cut to 40 and the seven digits to six.
        rows.append({"5", "", QString(), "05:00 PM", QString(41, QLatin1Char('e')), "1234567"});
        db.execute("UPDATE Scheduleb3 SET Event = 'old', Time = '01:00 AM' WHERE SchedNo = 3");
        QCOMPARE(writeScheduleView(db, 3, rows), 0);

        const std::vector<ScheduleViewTableRow> view = readScheduleView(db, 3);
        QCOMPARE(view[0].cells, rows[0]);
        QCOMPARE(view[1].cells.event, QString(40, QLatin1Char('e'))); // cut to the column
        QCOMPARE(view[1].cells.userOrGroup, QString("123456"));
        QVERIFY(view[1].cells.dayOfWeek.isNull());
        QVERIFY(!view[1].cells.month.isNull() && view[1].cells.month.isEmpty());
        QVERIFY(view[2].cells.event.isNull()); // an earlier decode's row does not stay
        QVERIFY(view[2].cells.time.isNull());
    }

    void tellsWhichRowsDidNotFit()
    {
        // The table holds 144 rows and 150 - 144 = 6, so the message names rows 145 to 150.
        // Exactly 144 rows, tried afterwards, give no message.
        QVector<SchedViewRow> rows(150,
                                   SchedViewRow{"All", "All", "All", "08:00 AM", "Lock", " -- "});
        CollectingMessageSink sink;
        storeScheduleView(db, 3, rows, sink);
        QCOMPARE(
            sink.messages(),
            QStringList{"The schedule view holds 144 rows: the last 6 of the 150 decoded schedule "
                        "rows (rows 145 to 150) were left out."});
        QCOMPARE(readScheduleView(db, 3)[143].cells.event, QString("Lock"));

        sink.clear();
        storeScheduleView(db, 3, rows.mid(0, 144), sink);
        QVERIFY(sink.messages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestScheduleTables)
#include "tst_scheduletables.moc"
