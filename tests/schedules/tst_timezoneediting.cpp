/*
 * Checks the rules for editing a lock's time zones without any window: how cells step on a click
 * or key, how typed times are completed and committed, and how whole zones are renumbered,
 * deleted, preset and given times. The stepping and time functions take values and return values,
 * so they run from data tables with no database. The zone operations run on a fresh fixture, to
 * which a test adds zones with addZone() and which it reads back through column() and statuses().
 * A zone is eight rows, Sun to Sat and then All, ordered by DayNo.
 */
#include "ScheduleLockFixture.h"

#include "schedules/TimeZoneEditing.h"

#include <QTest>

using namespace schedules;

// Lets CellKey be used as a test data column and fetched again. The macro has to stand outside
// every namespace.
Q_DECLARE_METATYPE(schedules::CellKey)

namespace {

// Turns an empty optional into an invalid QVariant, the same value the data tables use for "no
// value", so both compare as equal.
QVariant opt(std::optional<int> v)
{
    return v ? QVariant(*v) : QVariant();
}

} // namespace

class TestTimeZoneEditing : public QObject {
    Q_OBJECT
    std::unique_ptr<ScheduleLockFixture> f;

    // Returns the first field of each row as text, in query order. Null becomes "-", which cannot
    // be mixed up with an empty text or with the -1 of a status that is on.
    QStringList column(const QString& sql, const QVariantList& params = {})
    {
        platform::Recordset rs = f->db().query(sql, params);
        QStringList out;
        for (; !rs.isEOF(); rs.moveNext())
            out << (rs.value(0).isNull() ? QStringLiteral("-") : rs.value(0).toString());
        return out;
    }
    // One entry for each day in DayNo order, Sun first and All last. A status that is on reads as
    // "-1" and one that is off as "0".
    QStringList statuses(int zone)
    {
        return column(QStringLiteral("SELECT Status FROM %1 WHERE ZoneID = ? ORDER BY DayNo")
                          .arg(f->zoneTable()),
                      {zone});
    }

    // Stands outside the slots section, so Qt Test does not run it by itself. renumbersEveryZone()
    // calls it and deals with the database errors it may throw.
    void renumbering()
    {
        f = std::make_unique<ScheduleLockFixture>();
        f->addZone(3);
        // Takes the number from every row of both zones. The next two statements add a wrong
        // number and a day name that is not known.
        f->db().execute(QStringLiteral("UPDATE %1 SET DayNo = NULL").arg(f->zoneTable()));
        f->db().execute(QStringLiteral("UPDATE %1 SET DayNo = 99 WHERE Day = 'Wed' AND ZoneID = 3")
                            .arg(f->zoneTable()));
        f->db().execute(QStringLiteral("INSERT INTO %1 (ZoneID, Day, DayNo) VALUES (3, 'Xmas', 5)")
                            .arg(f->zoneTable()));
        // Zones 1 and 3 have eight known days each, so 16 rows change: 15 that were Null and the
        // Wed that was 99. The Xmas row is not counted and keeps its 5.
        QCOMPARE(RenumberDayNo(f->db(), f->lockNo()), 16);
        // Thurs and Xmas both have number 5, so rowid decides, and Thurs was inserted first.
        QCOMPARE(column(QStringLiteral("SELECT Day FROM %1 WHERE ZoneID = 3 ORDER BY DayNo, rowid")
                            .arg(f->zoneTable())),
                 QStringList({"Sun", "Mon", "Tues", "Wed", "Thurs", "Xmas", "Fri", "Sat", "All"}));
        // A second run finds each number right and reports 0, so the result counts changed rows
        // and not visited ones.
        QCOMPARE(RenumberDayNo(f->db(), f->lockNo()), 0);
        QCOMPARE(dayNumber("All"), 8);
        // Day names are matched with their case, and an unknown name gives 0.
        QCOMPARE(dayNumber("all"), 0);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { f.reset(); }

    // Every cycle from every listed value and from none, for each way of changing a cell.
    void monthCycle_data()
    {
        QTest::addColumn<QVariant>("from");
        QTest::addColumn<CellKey>("key");
        QTest::addColumn<QVariant>("to");
        // The ring runs 1 to 12, then 15 for all months, then 1 again. So plus on 12 gives 15, and
        // minus on 1 gives 15 too. Space empties the cell from any month.
        for (int m = 1; m <= 12; ++m) {
            const int next = m == 12 ? 15 : m + 1;
            const int previous = m == 1 ? 15 : m - 1;
            QTest::addRow("click %d", m) << QVariant(m) << CellKey::Click << QVariant(next);
            QTest::addRow("plus %d", m) << QVariant(m) << CellKey::Plus << QVariant(next);
            QTest::addRow("minus %d", m) << QVariant(m) << CellKey::Minus << QVariant(previous);
            QTest::addRow("space %d", m) << QVariant(m) << CellKey::Space << QVariant();
        }
        QTest::newRow("click all") << QVariant(15) << CellKey::Click << QVariant(1);
        QTest::newRow("plus all") << QVariant(15) << CellKey::Plus << QVariant(1);
        QTest::newRow("minus all") << QVariant(15) << CellKey::Minus << QVariant(12);
        // From an empty cell the ways differ: a click starts at month 1, while plus and minus both
        // start at 15.
        QTest::newRow("click none") << QVariant() << CellKey::Click << QVariant(1);
        QTest::newRow("plus none") << QVariant() << CellKey::Plus << QVariant(15);
        QTest::newRow("minus none") << QVariant() << CellKey::Minus << QVariant(15);
        // A number outside the ring does not get stuck: a click on 13 starts again at 1.
        QTest::newRow("click 13 (odd)") << QVariant(13) << CellKey::Click << QVariant(1);
    }
    void monthCycle()
    {
        QFETCH(QVariant, from);
        QFETCH(CellKey, key);
        QFETCH(QVariant, to);
        // An invalid QVariant stands for an empty cell and becomes an empty optional. Without the
        // test, toInt() would turn it into 0.
        const std::optional<int> in =
            from.isValid() ? std::optional<int>(from.toInt()) : std::nullopt;
        QCOMPARE(opt(stepMonth(in, key)), to);
    }

    void dayOfMonthCycle_data()
    {
        QTest::addColumn<QVariant>("from");
        QTest::addColumn<CellKey>("key");
        QTest::addColumn<QVariant>("to");
        // Here 0 is a member of the ring, between 31 and 1: plus on 31 gives 0, and minus on 0
        // gives 31.
        for (int d = 0; d <= 31; ++d) {
            QTest::addRow("click %d", d)
                << QVariant(d) << CellKey::Click << QVariant(d == 31 ? 0 : d + 1);
            QTest::addRow("plus %d", d)
                << QVariant(d) << CellKey::Plus << QVariant(d == 31 ? 0 : d + 1);
            QTest::addRow("minus %d", d)
                << QVariant(d) << CellKey::Minus << QVariant(d == 0 ? 31 : d - 1);
        }
        // An empty cell has a different start for each way: 15 for a click, 0 for plus and 31 for
        // minus.
        QTest::newRow("click none") << QVariant() << CellKey::Click << QVariant(15);
        QTest::newRow("plus none") << QVariant() << CellKey::Plus << QVariant(0);
        QTest::newRow("minus none") << QVariant() << CellKey::Minus << QVariant(31);
        QTest::newRow("space") << QVariant(4) << CellKey::Space << QVariant();
    }
    void dayOfMonthCycle()
    {
        QFETCH(QVariant, from);
        QFETCH(CellKey, key);
        QFETCH(QVariant, to);
        const std::optional<int> in =
            from.isValid() ? std::optional<int>(from.toInt()) : std::nullopt;
        QCOMPARE(opt(stepDayOfMonth(in, key)), to);
    }

    // A day without times cannot be switched on. A click then answers off, while plus and space
    // answer nothing at all, which leaves the cell unchanged.
    void statusCycle_data()
    {
        QTest::addColumn<bool>("status");
        QTest::addColumn<bool>("timed");
        QTest::addColumn<CellKey>("key");
        QTest::addColumn<QString>("to"); // "-": unchanged
        QTest::newRow("click on, timed") << true << true << CellKey::Click << "0";
        QTest::newRow("click off, timed") << false << true << CellKey::Click << "1";
        QTest::newRow("click on, no time") << true << false << CellKey::Click << "0";
        QTest::newRow("click off, no time") << false << false << CellKey::Click << "0";
        QTest::newRow("plus timed") << false << true << CellKey::Plus << "1";
        QTest::newRow("plus no time") << false << false << CellKey::Plus << "-";
        QTest::newRow("minus") << true << true << CellKey::Minus << "0";
        QTest::newRow("space on") << true << false << CellKey::Space << "0";
        QTest::newRow("space off, timed") << false << true << CellKey::Space << "1";
        QTest::newRow("space off, no time") << false << false << CellKey::Space << "-";
    }
    void statusCycle()
    {
        QFETCH(bool, status);
        QFETCH(bool, timed);
        QFETCH(CellKey, key);
        QFETCH(QString, to);
        // An empty optional means "leave the cell alone" and is not the same as false, so it gets
        // its own text in the comparison.
        const std::optional<bool> r = stepStatus(status, timed, key);
        QCOMPARE(r ? QString::number(*r) : QStringLiteral("-"), to);
    }

    // The colon is added after two digits, and a letter typed right after the colon fills in the
    // minutes: "08:p" becomes "08:00 p". Minutes that are already there are left alone.
    void typingTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("backspace");
        QTest::addColumn<QString>("result");
        QTest::newRow("0") << "0" << false << "0";
        QTest::newRow("08 gets a colon") << "08" << false << "08:";
        // After a backspace no colon is added, or the user could never delete past it.
        QTest::newRow("08 after backspace") << "08" << true << "08";
        QTest::newRow("08:p") << "08:p" << false << "08:00 p";
        QTest::newRow("08:A") << "08:A" << false << "08:00 A";
        QTest::newRow("08:30p stays") << "08:30p" << false << "08:30p";
        QTest::newRow("08:3") << "08:3" << false << "08:3";
    }
    void typingTimes()
    {
        QFETCH(QString, text);
        QFETCH(bool, backspace);
        QFETCH(QString, result);
        QCOMPARE(completeTypedTime(text, backspace), result);
    }

    void charactersAndShownTimes()
    {
        // Only digits and the letters A and P may be typed. The colon comes from
        // completeTypedTime(), and the M appears when zoneTimeText() formats the time.
        for (QChar c : QStringLiteral("0123456789AaPp"))
            QVERIFY(zoneGridAccepts(c));
        for (QChar c : QStringLiteral(" :mMbx-+"))
            QVERIFY(!zoneGridAccepts(c));
        // Short forms and 24-hour times are all shown as hh:mm AM or PM, so "20:05" gives "08:05
        // PM". Text without a full time, such as "A" or "12", and Null are shown as empty.
        QCOMPARE(zoneTimeText(QStringLiteral("08:00 p")), QStringLiteral("08:00 PM"));
        QCOMPARE(zoneTimeText(QStringLiteral("08:30p")), QStringLiteral("08:30 PM"));
        QCOMPARE(zoneTimeText(QStringLiteral("20:05")), QStringLiteral("08:05 PM"));
        QCOMPARE(zoneTimeText(QStringLiteral("A")), QString());
        QCOMPARE(zoneTimeText(QStringLiteral("12")), QString());
        QCOMPARE(zoneTimeText(QVariant()), QString());
    }

    // Column 1 is the start and column 2 the end. The "x" stands in the cell being edited, whose
    // old value must play no part in the result; only the other cell is compared with the typed
    // text.
    void committingTimes_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<QVariant>("end");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("clearStatus");
        QTest::newRow("a time") << 1 << "08:00 p" << QVariant("x") << QVariant("05:00 PM") << false
                                << "08:00 p" << false;
        QTest::newRow("no time empties")
            << 2 << "A" << QVariant("08:00 AM") << QVariant("x") << false << "" << false;
        // With both times empty the day can no longer be on, so the caller is told to clear its
        // status. Null in the other cell counts as empty too.
        QTest::newRow("both empty disables")
            << 2 << "A" << QVariant("") << QVariant("x") << false << "" << true;
        QTest::newRow("null start, empty end")
            << 2 << "" << QVariant() << QVariant("x") << false << "" << true;
        // Times are compared by their value and not as text: "5:00 pm" equals "05:00 PM" and is
        // refused. The typed text is still returned.
        QTest::newRow("same as end") << 1 << "5:00 pm" << QVariant("x") << QVariant("05:00 PM")
                                     << true << "5:00 pm" << false;
        // Two empty times are equal as well, but that must clear the status and not be refused.
        QTest::newRow("both empty never refused")
            << 1 << "" << QVariant("x") << QVariant("") << false << "" << true;
    }
    void committingTimes()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QVariant, start);
        QFETCH(QVariant, end);
        QFETCH(bool, refused);
        QFETCH(QString, stored);
        QFETCH(bool, clearStatus);
        const ZoneTimeCommit c = commitZoneTime(column, typed, start, end);
        QCOMPARE(c.refused, refused);
        QCOMPARE(c.value.toString(), stored);
        QCOMPARE(c.clearStatus, clearStatus);
    }

    void renumbersEveryZone()
    {
        // Turns a database error into a normal test failure that shows the engine's description.
        try {
            renumbering();
        } catch (const platform::DbError& e) {
            QFAIL(qPrintable(e.description()));
        }
    }
    void deletingZones()
    {
        f = std::make_unique<ScheduleLockFixture>();
        // The fixture starts with zone 1 alone, and the last zone of a lock may not be deleted.
        QCOMPARE(deleteTimeZone(f->db(), f->lockNo(), 1), DeleteZoneOutcome::OnlyZone);
        f->addZone(3);
        f->addZone(7);
        // Makes a schedule entry refer to zone 7, which must block its deletion. Zone 3 has no
        // such entry and can go.
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Tzone = 7 WHERE EventNo = 200").arg(f->entryTable()));
        QCOMPARE(deleteTimeZone(f->db(), f->lockNo(), 7), DeleteZoneOutcome::ZoneInUse);
        QCOMPARE(deleteTimeZone(f->db(), f->lockNo(), 3), DeleteZoneOutcome::Deleted);
        QCOMPARE(zoneIds(f->db(), f->lockNo()), QVector<int>({1, 7}));
        // Two zones of eight rows remain, so all rows of zone 3 went and no others.
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(f->zoneTable())).toInt(),
                 16);
    }

    void presets_data()
    {
        QTest::addColumn<QString>("before"); // Status Sun .. All, "e" marks a day without times
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("after");
        // A new zone has the seven days on and All off. AllWeek always leads to that state,
        // whatever was set before, so it also switches All off.
        QTest::newRow("all week on a new zone")
            << "11111110" << int(DayPreset::AllWeek) << "11111110";
        QTest::newRow("all week after disable")
            << "00000000" << int(DayPreset::AllWeek) << "11111110";
        QTest::newRow("all week switches All off")
            << "00000001" << int(DayPreset::AllWeek) << "11111110";
        // The day presets only switch days on and leave the others alone: Sat and Sun added to
        // 01111100 give 11111110, and MonFri keeps an All that was on.
        QTest::newRow("sat-sun adds") << "01111100" << int(DayPreset::SatSun) << "11111110";
        QTest::newRow("m-f keeps All") << "00000001" << int(DayPreset::MonFri) << "01111101";
        QTest::newRow("m-w-f") << "00000000" << int(DayPreset::MonWedFri) << "01010100";
        QTest::newRow("t-th") << "00000001" << int(DayPreset::TueThu) << "00101001";
        QTest::newRow("disable all") << "11111111" << int(DayPreset::DisableAll) << "00000000";
        // A preset passes over a day without times, so Mon stays off while Tues to Fri go on.
        QTest::newRow("untimed Mon stays off")
            << "0e000000" << int(DayPreset::MonFri) << "00111100";
        QTest::newRow("untimed Mon switched off")
            << "1e111111" << int(DayPreset::DisableAll) << "00000000";
    }
    void presets()
    {
        f = std::make_unique<ScheduleLockFixture>();
        QFETCH(QString, before);
        QFETCH(int, preset);
        QFETCH(QString, after);
        f = std::make_unique<ScheduleLockFixture>();
        f->addZone(2);
        // DayNo order makes row i the day that character i of the text stands for.
        platform::Recordset rs = f->db().select(f->zoneTable(), "ZoneID = 2", {}, "DayNo");
        for (int i = 0; !rs.isEOF(); rs.moveNext(), ++i) {
            rs.edit();
            rs.setValue("Status", before[i] == QLatin1Char('1'));
            // One time is set to Null and the other to an empty text, so the preset has to treat
            // both as no time. The status of such a day is off, because "e" is not "1".
            if (before[i] == QLatin1Char('e')) {
                rs.setValue("Start", QVariant());
                rs.setValue("End", QStringLiteral(""));
            }
            rs.update();
        }
        applyDayPreset(f->db(), f->lockNo(), 2, static_cast<DayPreset>(preset));
        QString got;
        // Brings the stored -1 and 0 back to the 1 and 0 of the table above.
        for (const QString& s : statuses(2))
            got += s == "0" ? QLatin1Char('0') : QLatin1Char('1');
        QCOMPARE(got, after);
        // Seven times "-1" and one "0" joined together: zone 1 still has the state of a new zone.
        QCOMPARE(statuses(1).join(""), QString("-1-1-1-1-1-1-10")); // the other zone untouched
    }

    // Sets one time on all eight rows of a zone at once, or on none of them when it equals the
    // zone's other time. A new zone runs from 08:00 AM to 05:00 PM.
    void settingAllTimes()
    {
        f = std::make_unique<ScheduleLockFixture>();
        f->addZone(2);
        const QString start =
            QStringLiteral("SELECT Start FROM %1 WHERE ZoneID = ?").arg(f->zoneTable());
        // End is a keyword in SQL, so the field name needs the brackets.
        const QString end =
            QStringLiteral("SELECT [End] FROM %1 WHERE ZoneID = ?").arg(f->zoneTable());
        // The start equals the zone's stop: refused, nothing written.
        QVERIFY(
            !setAllZoneTimes(f->db(), f->lockNo(), 2, ZoneTime::Start, QStringLiteral("05:00 PM")));
        QCOMPARE(column(start, {2}), QStringList(8, "08:00 AM"));
        QVERIFY(
            setAllZoneTimes(f->db(), f->lockNo(), 2, ZoneTime::End, QStringLiteral("06:00 PM")));
        QCOMPARE(column(end, {2}), QStringList(8, "06:00 PM"));
        // Zone 1 keeps its own end, so the update is limited to the zone it was given.
        QCOMPARE(column(end, {1}), QStringList(8, "05:00 PM"));
        // A Null value is never equal and is copied as Null.
        QVERIFY(setAllZoneTimes(f->db(), f->lockNo(), 2, ZoneTime::Start, QVariant()));
        QCOMPARE(column(start, {2}), QStringList(8, "-"));
    }

    // The time is shown on a 12-hour clock with leading zeros, so half past midnight is 12:30:00
    // AM. An empty zone keeps the spaces around it, which makes three in a row.
    void clockCaption_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("caption");
        QTest::newRow("afternoon") << "3" << QTime(14, 5, 9) << "TimeZone 3  02:05:09 PM";
        QTest::newRow("half past midnight") << "3" << QTime(0, 30, 0) << "TimeZone 3  12:30:00 AM";
        QTest::newRow("no zone") << "" << QTime(9, 0, 0) << "TimeZone   09:00:00 AM";
    }
    void clockCaption()
    {
        QFETCH(QString, zone);
        QFETCH(QTime, time);
        QFETCH(QString, caption);
        QCOMPARE(zoneCaption("TimeZone", zone, time), caption);
        // Without a time the caption ends after the zone, with no trailing spaces.
        QCOMPARE(zoneCaption("TimeZone", zone), "TimeZone " + zone);
    }
};

// Creates only a QCoreApplication: nothing here uses widgets, so the test needs no display.
QTEST_GUILESS_MAIN(TestTimeZoneEditing)
#include "tst_timezoneediting.moc"
