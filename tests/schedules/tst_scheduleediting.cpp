/*
 * Checks, over lock tables built by a fixture, how schedule entries are decoded, refused,
 * repaired, topped up and cleared, and how the schedule view steps through its values, filters
 * typed characters and keeps its row count. Most cases pair a _data function, which lists inputs
 * and expected results, with the slot that runs once per row. Tests that touch tables must first
 * build the fixture into the shared member f.
 */
#include "ScheduleLockFixture.h"

#include "schedules/ScheduleEntryEditing.h"
#include "schedules/ScheduleViewEditing.h"

#include <QTest>

using namespace schedules;

// Test columns need types known to Qt's meta-type system. The macro specialises a template and
// must stand outside any namespace, hence the names written in full.
Q_DECLARE_METATYPE(schedules::EntryCheck)
Q_DECLARE_METATYPE(schedules::KeypadStep)

// The rules of schedule entries and of the schedule view, over real lock tables.
class TestScheduleEditing : public QObject {
    Q_OBJECT
    std::unique_ptr<ScheduleLockFixture> f;

    // Counts the rows that meet an SQL condition. The default "1" is true for each row and gives
    // the table's full size.
    int count(const QString& table, const QString& where = QStringLiteral("1"))
    {
        return f->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where))
            .toInt();
    }

private slots:
    // Qt Test runs this after each data row, also a failed one. Without it the next make_unique
    // would build a new fixture while the old one still existed.
    void cleanup() { f.reset(); }

    // A stored event may be Null, a number or a name, and comes down to one code: 0 for no event,
    // -1 for one that an entry cannot hold. Letter case does not matter.
    void eventCodes_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("code");
        QTest::newRow("null") << QVariant() << 0;
        QTest::newRow("empty") << QVariant("") << 0;
        QTest::newRow("zero") << QVariant("0") << 0;
        QTest::newRow("code") << QVariant("5") << 5;
        QTest::newRow("display text lower case") << QVariant("disable user") << 5;
        QTest::newRow("English name") << QVariant("UnLock") << 1;
        // The view has close window events, with codes 10 to 12 in eventInfo(), but for an entry
        // both this name and the number 10 give -1.
        QTest::newRow("close window event is no entry event")
            << QVariant("Relay Activation by Grp1-Close Window") << -1;
        QTest::newRow("ten") << QVariant("10") << -1;
        QTest::newRow("other text") << QVariant("Party") << -1;
    }
    void eventCodes()
    {
        scheduletest::setEnglishTexts();
        QFETCH(QVariant, stored);
        QFETCH(int, code);
        QCOMPARE(entryEventCode(stored), code);
    }

    // Rules M and G and what the row check does, as one decision table.
    void rulesAndRowCheck_data()
    {
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QVariant>("event");
        QTest::addColumn<QVariant>("tzone");
        // 0 means accepted. Refusal and row check are separate answers: user 1 with event 5 is
        // refused with 1696, yet the row check leaves that entry Unchanged.
        QTest::addColumn<int>("refusal");
        QTest::addColumn<EntryCheck>("check");
        QTest::newRow("disable user 1")
            << QVariant(1) << QVariant("5") << QVariant(1) << 1696 << EntryCheck::Unchanged;
        QTest::newRow("enable user 1")
            << QVariant(1) << QVariant("6") << QVariant(1) << 1696 << EntryCheck::Unchanged;
        QTest::newRow("disable user 2")
            << QVariant(2) << QVariant("5") << QVariant(1) << 0 << EntryCheck::Unchanged;
        QTest::newRow("group 4") << QVariant(4) << QVariant("3") << QVariant(1) << 0
                                 << EntryCheck::Unchanged;
        // Numbers 5 and 300 are refused with 1697 while 4 and 2001 pass, so the rule is not simply
        // "above 4".
        QTest::newRow("group 5") << QVariant(5) << QVariant("3") << QVariant(1) << 1697
                                 << EntryCheck::Unchanged;
        QTest::newRow("group 300")
            << QVariant(300) << QVariant("4") << QVariant(1) << 1697 << EntryCheck::Unchanged;
        QTest::newRow("group 2001 passes G")
            << QVariant(2001) << QVariant("4") << QVariant(1) << 0 << EntryCheck::Unchanged;
        // Unlock names nobody, so a leftover ID is dropped and the rest of the entry kept. User 1
        // is no ground for refusal here.
        QTest::newRow("unlock with user 1")
            << QVariant(1) << QVariant("1") << QVariant(2) << 0 << EntryCheck::IdCleared;
        QTest::newRow("unlock ID 17 zone 2")
            << QVariant(17) << QVariant("1") << QVariant(2) << 0 << EntryCheck::IdCleared;
        // An entry lacking what its event needs is emptied as a whole: here the ID, in the next
        // two rows the zone, missing as Null or as 0.
        QTest::newRow("group event without ID")
            << QVariant(0) << QVariant("3") << QVariant(1) << 0 << EntryCheck::Cleared;
        QTest::newRow("user event null zone")
            << QVariant(7) << QVariant("6") << QVariant() << 0 << EntryCheck::Cleared;
        QTest::newRow("passage without zone")
            << QVariant() << QVariant("7") << QVariant(0) << 0 << EntryCheck::Cleared;
        QTest::newRow("no event") << QVariant() << QVariant("") << QVariant(1) << 0
                                  << EntryCheck::Cleared;
        QTest::newRow("old display text")
            << QVariant(3) << QVariant("disable user") << QVariant(1) << 0 << EntryCheck::Unchanged;
        // Code -1 makes the check leave the entry as it is, even without ID and zone, whereas the
        // empty event above clears it.
        QTest::newRow("unknown event left alone")
            << QVariant() << QVariant("Party") << QVariant() << 0 << EntryCheck::Unchanged;
    }
    void rulesAndRowCheck()
    {
        QFETCH(QVariant, id);
        QFETCH(QVariant, event);
        QFETCH(QVariant, tzone);
        QFETCH(int, refusal);
        QFETCH(EntryCheck, check);
        f = std::make_unique<ScheduleLockFixture>();
        QCOMPARE(entryRefusal(id, entryEventCode(event)), refusal);
        QCOMPARE(decideEntryCheck(event, id, tzone), check);

        // The check writes the entry it names by EventNo, whatever the table's order.
        f->db().execute(QStringLiteral("UPDATE %1 SET EventNo = EventNo + 1000 WHERE EventNo = 2")
                            .arg(f->entryTable()));
        f->db().execute(
            QStringLiteral("UPDATE %1 SET EventNo = 2 WHERE EventNo = 1002").arg(f->entryTable()));
        f->db().execute(
            QStringLiteral("UPDATE %1 SET ID = ?, Event = ?, Tzone = ?, Description = 'Door' "
                           "WHERE EventNo = 2")
                .arg(f->entryTable()),
            {id, event, tzone});
        QCOMPARE(checkScheduleEntry(f->db(), f->lockNo(), 2), check);
        const QString desc =
            f->scalar(QStringLiteral("SELECT Description FROM %1 WHERE EventNo = 2")
                          .arg(f->entryTable()))
                .toString();
        // Of the results in the table, Cleared alone wipes the description. IdCleared keeps
        // "Door", which tells the two apart.
        QCOMPARE(desc, QString(check == EntryCheck::Cleared ? "" : "Door"));
        const QVariant storedId =
            f->scalar(QStringLiteral("SELECT ID FROM %1 WHERE EventNo = 2").arg(f->entryTable()));
        if (check != EntryCheck::Unchanged)
            QCOMPARE(storedId.toInt(), 0);
        QCOMPARE(checkScheduleEntry(f->db(), f->lockNo(), 999), EntryCheck::Missing);
    }

    // The top-up fills the numbers up to the family's limit. Family 1 stops at 144: with 100 rows
    // kept it adds 44, with 255 it adds none. Family 3 with 10 rows needs 494 - 10 = 484.
    void topUpPerFamily_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("keep"); // rows kept before the top-up
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("shown"); // rows with EventNo up to the limit afterwards
        QTest::newRow("family 1 with 100") << "VR2" << 100 << 44 << 144;
        QTest::newRow("family 1 full") << "VR2" << 255 << 0 << 144;
        QTest::newRow("family 2 full") << "VR5" << 500 << 0 << 494;
        QTest::newRow("family 3 with 10") << "VK2" << 10 << 484 << 494;
    }
    void topUpPerFamily()
    {
        QFETCH(QString, model);
        QFETCH(int, keep);
        QFETCH(int, added);
        QFETCH(int, shown);
        f = std::make_unique<ScheduleLockFixture>(model);
        f->db().execute(QStringLiteral("DELETE FROM %1 WHERE EventNo > ?").arg(f->entryTable()),
                        {keep});
        // Entry 1 gets an event so that the last comparison can show that the top-up leaves
        // existing rows alone.
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Event = '3' WHERE EventNo = 1").arg(f->entryTable()));
        const datastore::LockFamily family = datastore::current().ModelFamily;
        QCOMPARE(topUpScheduleEntries(f->db(), f->lockNo(), family), added);
        QCOMPARE(
            count(f->entryTable(), QStringLiteral("EventNo <= %1").arg(scheduleEntryLimit(family))),
            shown);
        // Kept rows may be blank in the same way, so the count of blank rows is a lower bound, not
        // an exact match.
        QCOMPARE(count(f->entryTable(),
                       QStringLiteral("Event = '' AND Priority = 0 AND LockID = %1 AND ID IS NULL")
                           .arg(f->lockNo())) >= added,
                 true);
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT Event FROM %1 WHERE EventNo = 1").arg(f->entryTable()))
                .toString(),
            QString("3"));
    }

    // Clearing keeps the rows and reaches past the 144 entries that family 1 uses, to all 255.
    // Event and Description become empty texts, ID and Tzone become Null, and Priority goes from
    // -1 to 0.
    void clearAllEntries()
    {
        f = std::make_unique<ScheduleLockFixture>(QStringLiteral("VR2"));
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Event = '1', ID = 4, Tzone = 1, Priority = -1, "
                           "Description = 'x'")
                .arg(f->entryTable()));
        clearAllScheduleEntries(f->db(), f->lockNo());
        QCOMPARE(count(f->entryTable()), 255);
        QCOMPARE(count(f->entryTable(), "Event = '' AND Description = '' AND ID IS NULL AND "
                                        "Tzone IS NULL AND Priority = 0"),
                 255);
    }

    void viewRings_data()
    {
        QTest::addColumn<int>("column"); // 2 month, 3 day of week, 5 event
        QTest::addColumn<QString>("from");
        QTest::addColumn<KeypadStep>("step");
        QTest::addColumn<QString>("to"); // "<none>": unchanged
        const KeypadStep P = KeypadStep::Plus, M = KeypadStep::Minus;
        QTest::newRow("month minus Sept") << 2 << "Sept" << M << "Oct";
        QTest::newRow("month plus April") << 2 << "April" << P << "Mar";
        QTest::newRow("month plus All") << 2 << "All" << P << "Dec";
        QTest::newRow("month minus Dec") << 2 << "Dec" << M << "All";
        QTest::newRow("month empty") << 2 << "" << P << "<none>";
        QTest::newRow("weekday plus All") << 3 << "All" << P << "Mon-Fri";
        QTest::newRow("weekday minus All") << 3 << "All" << M << "Sun";
        QTest::newRow("weekday minus Mon-Fri") << 3 << "Mon-Fri" << M << "All";
        QTest::newRow("weekday plus Sun") << 3 << "Sun" << P << "All";
        QTest::newRow("weekday empty") << 3 << "" << M << "<none>";
        // Unlike months and weekdays, the event ring has the empty text as a position of its own,
        // between the last event and Unlock. "None" counts as that same position.
        QTest::newRow("event minus empty") << 5 << "" << M << "Unlock";
        QTest::newRow("event minus None") << 5 << "None" << M << "Unlock";
        QTest::newRow("event plus empty") << 5 << "" << P << "Passage Mode by Grp1-Close Window";
        QTest::newRow("event plus Unlock") << 5 << "Unlock" << P << "";
        QTest::newRow("event minus last") << 5 << "Passage Mode by Grp1-Close Window" << M << "";
        QTest::newRow("event minus enable user")
            << 5 << "Enable User" << M << "Relay Activation by Grp1-Open Window";
        QTest::newRow("event older keypad name")
            << 5 << "Enable-Time Window" << M << "Passage Mode by Grp1-Close Window";
        QTest::newRow("event unknown") << 5 << "Party" << M << "<none>";
    }
    void viewRings()
    {
        scheduletest::setEnglishTexts();
        QFETCH(int, column);
        QFETCH(QString, from);
        QFETCH(KeypadStep, step);
        QFETCH(QString, to);
        const std::optional<QString> r = column == 2   ? stepViewMonth(from, step)
                                         : column == 3 ? stepViewDayOfWeek(from, step)
                                                       : stepViewEvent(from, step);
        QCOMPARE(r ? *r : QStringLiteral("<none>"), to);
    }

    // The ring answers in the current language but still understands English: with German texts
    // set, Minus from "Unlock" finds event 1 and gives "Verriegeln".
    void eventRingFollowsTheLanguage()
    {
        scheduletest::setEnglishTexts();
        scheduletest::setGermanEventTexts();
        QCOMPARE(*stepViewEvent("", KeypadStep::Minus), QString("Entriegeln"));
        QCOMPARE(*stepViewEvent("Unlock", KeypadStep::Minus), QString("Verriegeln"));
        QCOMPARE(viewEventList().value(1), QString("Entriegeln"));
    }

    // Column 4 takes the characters of a clock time but no blank, so "08:00AM" can be typed and
    // "08:00 AM" cannot. The other columns tried refuse '5' and 'a'; carriage return passes in
    // each.
    void viewCharacters()
    {
        for (QChar c : QStringLiteral("0123456789:AaPpMm\r"))
            QVERIFY(viewGridAccepts(4, c));
        for (QChar c : QStringLiteral(" xX-"))
            QVERIFY(!viewGridAccepts(4, c));
        QVERIFY(viewGridAccepts(4, QChar(0xE9))); // outside 32..126 passes
        for (int column : {0, 1, 2, 3, 5, 6}) {
            QVERIFY(!viewGridAccepts(column, QLatin1Char('5')));
            QVERIFY(!viewGridAccepts(column, QLatin1Char('a')));
            QVERIFY(viewGridAccepts(column, QLatin1Char('\r')));
        }
    }

    // The view has its own group rule: 1, 4, 301 and the not yet chosen 0 pass, while 5, 10 and
    // 1000 give 1647, where entries give 1697. User 1 gives 1696 in both.
    void viewGroupAndMasterChecks_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("refusal");
        QTest::newRow("group 1") << "Disable Group"
                                 << "1" << 0;
        QTest::newRow("group 4") << "Enable Group"
                                 << "4" << 0;
        QTest::newRow("all groups") << "Enable Group"
                                    << "301" << 0;
        QTest::newRow("group 5") << "Enable Group"
                                 << "5" << 1647;
        QTest::newRow("group 10") << "Disable Group"
                                  << "10" << 1647;
        QTest::newRow("group 1000") << "Disable Group"
                                    << "1000" << 1647;
        QTest::newRow("nothing chosen yet") << "Disable Group"
                                            << "0" << 0;
        QTest::newRow("group by other case") << "disable group"
                                             << "7" << 1647;
        QTest::newRow("master user disabled") << "Disable User"
                                              << "1" << 1696;
        QTest::newRow("master user enabled") << "Enable User"
                                             << "1" << 1696;
        QTest::newRow("user 2") << "Enable User"
                                << "2" << 0;
        QTest::newRow("unlock any") << "Unlock"
                                    << "1000" << 0;
    }
    void viewGroupAndMasterChecks()
    {
        scheduletest::setEnglishTexts();
        QFETCH(QString, event);
        QFETCH(QString, who);
        QFETCH(int, refusal);
        QCOMPARE(viewRowRefusal(event, who), refusal);
    }

    // The steps build on each other in one table: 144 rows gain 494 - 144 = 350, and row 600
    // brings the total to 495.
    void viewKeptAt494()
    {
        f = std::make_unique<ScheduleLockFixture>(QStringLiteral("VR2")); // 144 view rows
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Event = 'Unlock' WHERE SchedNo = 7").arg(f->viewTable()));
        // A row above the limit must neither count towards the 494 nor be deleted.
        f->db().execute(QStringLiteral("INSERT INTO %1 (SchedNo, Event) VALUES (600, 'Lock')")
                            .arg(f->viewTable()));
        QCOMPARE(keepScheduleViewRows(f->db(), f->lockNo()), 350);
        QCOMPARE(count(f->viewTable(), "SchedNo <= 494"), 494);
        QCOMPARE(count(f->viewTable(), "SchedNo BETWEEN 145 AND 494 AND Event IS NULL"), 350);
        QCOMPARE(keepScheduleViewRows(f->db(), f->lockNo()), 0);
        // A duplicated number is removed, the row above 494 stays.
        f->db().execute(QStringLiteral("INSERT INTO %1 (SchedNo) VALUES (20)").arg(f->viewTable()));
        // The result is the net change in rows: removing the second row 20 gives -1.
        QCOMPARE(keepScheduleViewRows(f->db(), f->lockNo()), -1);
        QCOMPARE(count(f->viewTable()), 495);
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT Event FROM %1 WHERE SchedNo = 7").arg(f->viewTable()))
                .toString(),
            QString("Unlock"));

        // Clearing writes empty texts, not Null, and covers row 600 too: 494 + 1 = 495.
        clearAllScheduleView(f->db(), f->lockNo());
        QCOMPARE(count(f->viewTable(),
                       "Event = '' AND Time = '' AND UserorGroup = '' AND DayofMonth = ''"),
                 495);
    }
};

// Creates a core application without a GUI. The .moc include below is needed because the Q_OBJECT
// class is defined in a source file.
QTEST_GUILESS_MAIN(TestScheduleEditing)
#include "tst_scheduleediting.moc"
