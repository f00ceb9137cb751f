/*
 * Checks the way back from the bytes read out of a lock to the rows shown to the user, with one
 * decoder for each lock family. ProcessSchedule() reads family 3, UnMakeSchedule4() a bare family
 * 2 schedule, and UnMakeSchedule() a schedule inside a memory image; DecodeSchedule() picks
 * between them. line() and lines() flatten the rows into texts so that a whole result is compared
 * at once. The same bytes can give different rows for different families: month names, the cell
 * for no user and the records that end the list all differ, so expected rows cannot be copied from
 * one family to another.
 */
#include "ScheduleTestSupport.h"

#include "schedules/ScheduleDecoders.h"

#include <QTest>

using namespace schedules;
using namespace scheduletest;

namespace {

// A row as "day|month|weekday|time|event|who", a cell without value shown as "<null>".
QString line(const SchedViewRow& r)
{
    QStringList cells;
    // QCOMPARE treats a null and an empty QString as equal, so the difference is made visible
    // here; some decoders leave a cell null where others leave it empty.
    for (const QString& c : {r.dayOfMonth, r.month, r.dayOfWeek, r.time, r.event, r.userOrGroup})
        cells.append(c.isNull() ? QStringLiteral("<null>") : c);
    return cells.join(QLatin1Char('|'));
}

QStringList lines(const DecodedSchedule& d)
{
    QStringList out;
    for (const SchedViewRow& r : d.rows)
        out.append(line(r));
    return out;
}

QByteArray records(std::initializer_list<const char*> hex)
{
    // Nothing is put between or after the records, so input from here carries no end marker unless
    // a test adds one.
    QByteArray out;
    for (const char* h : hex)
        out += bytes(h);
    return out;
}

// A family-1 memory image holding the schedule records after the fixed ones.
QByteArray family1Image(const QByteArray& schedule, int size = 13184)
{
    QByteArray image(size, '\0');
    // An assembled area without records supplies the fixed part, which takes its first 60 bytes;
    // the schedule under test then overwrites the zeros behind it.
    const QByteArray area = AssembleScheduleImage({}, datastore::LockFamily::One);
    image.replace(Family1ScheduleOffset, area.size(), area);
    image.replace(Family1ScheduleOffset + 60, schedule.size(), schedule);
    return image;
}

} // namespace

class TestScheduleDecoders : public QObject {
    Q_OBJECT
private slots:
    void init() { setEnglishTexts(); }

    // ---- family 3 ----

    void family3Records_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("rows");
        // Byte by byte: day 15, month 3 with weekday A for all, 08:30, action 04. Hours, minutes
        // and days are read as their hex digits, not converted from binary.
        QTest::newRow("unlock") << bytes("15 3A 08 30 04 00 00 00 00 00")
                                << QStringList{"15|Mar|All|08:30 AM|Unlock|0"};
        // Both A and B mean all, for the day byte as 0A and 0B. A month or weekday of 0 gives an
        // empty cell, and a value outside the tables gives a question mark. The day keeps its
        // leading zero here.
        QTest::newRow("day and month texts")
            << records({"05 51 13 05 03 00 00 00 00 00", "0B D0 00 00 03 00 00 00 00 00",
                        "00 0B 12 30 03 00 00 00 00 00", "31 CF 23 59 03 00 00 00 00 00"})
            << QStringList{"05|May|Sun|01:05 PM|Lock|0", "All|?||12:00 AM|Lock|0",
                           "00||All|12:30 PM|Lock|0", "31|Dec|?|11:59 PM|Lock|0"};
        QTest::newRow("disable user 123") << bytes("0A FA 08 00 01 B1 23 00 00 00")
                                          << QStringList{"All|All|All|08:00 AM|Disable User|123"};
        QTest::newRow("enable group 3") << bytes("0A FA 08 00 02 FF 40 00 00 00")
                                        << QStringList{"All|All|All|08:00 AM|Enable Group|3"};
        // F sets the bits of all four groups. There is no text for all groups, so the record
        // becomes four rows.
        QTest::newRow("all groups") << bytes("0A F8 07 00 01 FF F0 00 00 00")
                                    << QStringList{"All|All|Mon-Fri|07:00 AM|Disable Group|1",
                                                   "All|All|Mon-Fri|07:00 AM|Disable Group|2",
                                                   "All|All|Mon-Fri|07:00 AM|Disable Group|3",
                                                   "All|All|Mon-Fri|07:00 AM|Disable Group|4"};
        // This decoder reads the who bytes whatever the action is, so a door action without a user
        // shows 0. Families 1 and 2 ignore them and show " -- ".
        QTest::newRow("who of a door action is read")
            << bytes("0A FA 08 00 03 12 34 00 00 00")
            << QStringList{"All|All|All|08:00 AM|Lock|1234"};
        // Mask 3 has the bits of groups 1 and 2 set and is not split: the row stays with event and
        // who null, and the walk goes on to the next record.
        QTest::newRow("unknown group mask")
            << records({"0A F9 08 00 01 FF 30 00 00 00", "0A FA 09 00 04 00 00 00 00 00"})
            << QStringList{"All|All|Sat-Sun|08:00 AM|<null>|<null>",
                           "All|All|All|09:00 AM|Unlock|0"};
        QTest::newRow("action texts and hex fallback")
            << records({"0A FA 08 00 0A 00 00 00 00 00", "0A FA 08 00 17 00 00 00 00 00",
                        "0A FA 08 00 18 00 00 00 00 00", "0A FA 08 00 10 00 00 00 00 00",
                        "0A FA 08 00 08 00 00 00 00 00", "0A FA 08 00 06 00 00 00 00 00"})
            << QStringList{"All|All|All|08:00 AM|0A|0",
                           "All|All|All|08:00 AM|Action 17|0",
                           "All|All|All|08:00 AM|Action 18|0",
                           "All|All|All|08:00 AM|Passage Mode by Grp1-Close Window|0",
                           "All|All|All|08:00 AM|Enable Group 4 by Grp1-Close Window|0",
                           "All|All|All|08:00 AM|Relay Activation by Grp1-Close Window|0"};
        // Zero and FF records do not end a family 3 schedule; they are passed over, and the unlock
        // record behind them is still found.
        QTest::newRow("records without schedule are passed over")
            << records({"00 00 00 00 00 00 00 00 00 00", "FF FF FF FF FF FF FF FF FF FF",
                        "0A FA 00 00 46 00 00 00 00 00", "0A FA 00 00 50 00 00 00 00 00",
                        "0A FA 08 00 FF 00 00 00 00 00", "15 FA 08 00 00 12 00 00 00 00",
                        "0A FA 08 00 04 00 00 00 00 00"})
            << QStringList{"All|All|All|08:00 AM|Unlock|0"};
        // Only B stands for a digit in a user number; the A in 1A 23 makes it unreadable, and the
        // row is kept with a question mark.
        QTest::newRow("a user with letters") << bytes("0A FA 08 00 02 1A 23 00 00 00")
                                             << QStringList{"All|All|All|08:00 AM|Enable User|?"};
        QTest::newRow("a time that is none")
            << bytes("0A FA 25 00 04 00 00 00 00 00") << QStringList{"All|All|All|?|Unlock|0"};
        // The three bytes left at the end are no full record and are dropped without a message.
        QTest::newRow("trailing bytes ignored")
            << records({"0A FA 08 00 04 00 00 00 00 00", "0A FA 09"})
            << QStringList{"All|All|All|08:00 AM|Unlock|0"};
        // The fixed part and the zero bytes after it give no rows, so a complete image can be
        // decoded without cutting anything off first.
        QTest::newRow("fixed image without records")
            << AssembleScheduleImage({}, datastore::LockFamily::Three) << QStringList{};
    }
    void family3Records()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, rows);
        CollectingMessageSink sink;
        const DecodedSchedule d = ProcessSchedule(input, sink);
        QVERIFY(!d.failed);
        QCOMPARE(d.result(), QString());
        QCOMPARE(lines(d), rows);
        QVERIFY(sink.messages().isEmpty());
    }

    void family3SkipsTheMasterCode()
    {
        CollectingMessageSink sink;
        // The master code is user 1, recognised both as BB B1 and with plain zeros as 00 01. Each
        // such record is dropped with its own message, hence two, while user 2 stays.
        const DecodedSchedule d = ProcessSchedule(
            records({"0A FA 08 00 01 BB B1 00 00 00", "0A FA 08 00 02 00 01 00 00 00",
                     "0A FA 08 00 02 BB B2 00 00 00"}),
            sink);
        QCOMPARE(lines(d), QStringList{"All|All|All|08:00 AM|Enable User|2"});
        QCOMPARE(sink.messages(),
                 QStringList(
                     2, "Master code can not be disabled/enabled. This schedule will be skipped."));
    }

    // The master-code message is a text of the text table, so a translation covers it.
    void masterCodeMessageIsTranslated()
    {
        texts::setLangText(3003, QStringLiteral("Hauptcode: Zeitplan übersprungen."));
        CollectingMessageSink sink;
        ProcessSchedule(records({"0A FA 08 00 01 BB B1 00 00 00"}), sink);
        QCOMPARE(sink.messages(), QStringList{"Hauptcode: Zeitplan übersprungen."});
    }

    void family3RefusesMoreThanTheLimit()
    {
        CollectingMessageSink sink;
        // Nine bytes are less than one record. That is told as a message, whereas exceeding the
        // limit below is reported as an error.
        QVERIFY(ProcessSchedule(QByteArray(9, '\x04'), sink).failed);
        QCOMPARE(sink.messages(), QStringList{"The schedule data is too short."});
        sink.clear();

        QByteArray input;
        for (int i = 0; i < 494; ++i)
            input += bytes("0A FA 08 00 04 00 00 00 00 00");
        QCOMPARE(ProcessSchedule(input, sink).rows.size(), 494);
        // 494 records are accepted; one more fails the whole decode, and the rows already read are
        // thrown away rather than returned as a partial schedule.
        input += bytes("0A FA 08 00 03 00 00 00 00 00");
        const DecodedSchedule d = ProcessSchedule(input, sink);
        QVERIFY(d.failed);
        QCOMPARE(d.result(), QString("Error"));
        QVERIFY(d.rows.isEmpty());
        QCOMPARE(sink.errors().size(), 1);
        QVERIFY(sink.errors().first().startsWith("ProcessSchedule: 9:"));
    }

    // ---- family 2 ----

    void family2Records_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("unlock then end")
            << records({"15 3A 08 30 04 00 00 00 00 00", "00 00 00 00 00 00 00 00 00 00"})
            << QStringList{"15|Mar|All|08:30 AM|Unlock| -- "};
        // The code bytes split into groups of three half-bytes, B12, 1B5 and 25B, giving 12, 105
        // and 250; the last half-byte is unused. Each code gets a row of its own.
        QTest::newRow("three users") << bytes("0A FA 08 00 02 B1 21 B5 25 B0")
                                     << QStringList{"All|All|All|08:00 AM|Enable User|12",
                                                    "All|All|All|08:00 AM|Enable User|105",
                                                    "All|All|All|08:00 AM|Enable User|250"};
        // A code that begins with FF is a group, so the third row changes its event from user to
        // group although the record has a single action byte.
        QTest::newRow("users and a group") << bytes("0A FA 08 00 01 B1 21 B5 FF 20")
                                           << QStringList{"All|All|All|08:00 AM|Disable User|12",
                                                          "All|All|All|08:00 AM|Disable User|105",
                                                          "All|All|All|08:00 AM|Disable Group|2"};
        QTest::newRow("all groups") << bytes("0A FA 08 00 01 FF F0 00 00 00")
                                    << QStringList{"All|All|All|08:00 AM|Disable Group|1",
                                                   "All|All|All|08:00 AM|Disable Group|2",
                                                   "All|All|All|08:00 AM|Disable Group|3",
                                                   "All|All|All|08:00 AM|Disable Group|4"};
        QTest::newRow("group 3") << bytes("0A FA 08 00 02 FF 40 00 00 00")
                                 << QStringList{"All|All|All|08:00 AM|Enable Group|3"};
        // The first code always gives a row, even when it is 000. An empty second or third code,
        // like the last one here, gives none.
        QTest::newRow("empty first code") << bytes("0A FA 08 00 01 00 01 B5 00 00")
                                          << QStringList{"All|All|All|08:00 AM|Disable User| -- ",
                                                         "All|All|All|08:00 AM|Disable User|105"};
        QTest::newRow("door action ignores who") << bytes("0A FA 08 00 03 12 34 56 78 90")
                                                 << QStringList{"All|All|All|08:00 AM|Lock| -- "};
        // Compared with family 3, the day loses its leading zero and some names are longer, such
        // as April and Thurs. An unknown action is a question mark, and action 50 leaves event and
        // who empty but not null.
        QTest::newRow("texts of families 1 and 2")
            << records({"05 4B 13 05 08 00 00 00 00 00", "0B 60 00 00 06 00 00 00 00 00",
                        "00 D5 12 30 10 00 00 00 00 00", "31 9C 23 59 17 00 00 00 00 00",
                        "0A FA 00 00 46 00 00 00 00 00", "0A FA 00 00 50 00 00 00 00 00"})
            << QStringList{"5|April|All|01:05 PM|Enable Group 4 by Grp1-Close Window| -- ",
                           "All|June||12:00 AM|Relay Activation by Grp1-Close Window| -- ",
                           "0|?|Thurs|12:30 PM|Passage Mode by Grp1-Close Window| -- ",
                           "31|Sept|?|11:59 PM|?| -- ",
                           "All|All|All|12:00 AM|?| -- ",
                           "All|All|All|12:00 AM||"};
        // Action FF ends the list here, so the lock record after it must not appear; a family 3
        // schedule would go on.
        QTest::newRow("end marker stops the walk")
            << records({"0A FA 08 00 04 00 00 00 00 00", "0A FA 08 00 FF 00 00 00 00 00",
                        "0A FA 09 00 03 00 00 00 00 00"})
            << QStringList{"All|All|All|08:00 AM|Unlock| -- "};
        QTest::newRow("ten zero bytes") << QByteArray(10, '\0') << QStringList{};
        // A short schedule may simply stop at the end of the buffer; the end record is not
        // required.
        QTest::newRow("a record without end") << bytes("0A FA 08 00 04 00 00 00 00 00")
                                              << QStringList{"All|All|All|08:00 AM|Unlock| -- "};
    }
    void family2Records()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, rows);
        CollectingMessageSink sink;
        const DecodedSchedule d = UnMakeSchedule4(input, sink);
        QVERIFY(!d.failed);
        QCOMPARE(lines(d), rows);
        QVERIFY(sink.messages().isEmpty());
    }

    void family2GroupRowsFollowTheLanguage()
    {
        setGermanEventTexts();
        CollectingMessageSink sink;
        // The half-bytes are B12 and FF4: user 12, then the group with bit 4, which is group 3.
        // Both event texts must come from the language that is set.
        QCOMPARE(lines(UnMakeSchedule4(bytes("0A FA 08 00 01 B1 2F F4 00 00"), sink)),
                 QStringList({"All|All|All|08:00 AM|Benutzer sperren|12",
                              "All|All|All|08:00 AM|Gruppe sperren|3"}));
    }

    void family2Refusals()
    {
        CollectingMessageSink sink;
        DecodedSchedule d = UnMakeSchedule4(QByteArray(9, '\x04'), sink);
        QVERIFY(d.failed);
        QCOMPARE(sink.messages(), QStringList{"The schedule data is too short."});

        sink.clear();
        // Zero bytes would decode to an empty list, so the failure can come only from the length.
        d = UnMakeSchedule4(QByteArray(5002, '\0'), sink);
        QVERIFY(d.failed);
        QCOMPARE(sink.errors().size(), 1);

        // 500 records without an end read past the working table.
        sink.clear();
        QByteArray full;
        for (int i = 0; i < 500; ++i)
            full += bytes("0A FA 08 00 04 00 00 00 00 00");
        d = UnMakeSchedule4(full, sink);
        QVERIFY(d.failed);
        QVERIFY(d.rows.isEmpty());
        QCOMPARE(sink.errors().size(), 1);
        // One record less, 4990 bytes, is read completely although it has no end record either,
        // which puts the border between 499 and 500.
        QCOMPARE(UnMakeSchedule4(full.left(4990), sink).rows.size(), 499);
    }

    // ---- family 1 ----

    void family1Records_data()
    {
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QStringList>("rows");
        // The codes are packed as in family 2: BB5, 12B and 25B are 5, 120 and 250.
        QTest::newRow("three users") << bytes("0A FA 08 00 02 BB 51 2B 25 B0")
                                     << QStringList{"All|All|All|08:00 AM|Enable User|5",
                                                    "All|All|All|08:00 AM|Enable User|120",
                                                    "All|All|All|08:00 AM|Enable User|250"};
        QTest::newRow("all groups") << bytes("0A FA 08 00 01 FF F0 00 00 00")
                                    << QStringList{"All|All|All|08:00 AM|Disable Group|1",
                                                   "All|All|All|08:00 AM|Disable Group|2",
                                                   "All|All|All|08:00 AM|Disable Group|3",
                                                   "All|All|All|08:00 AM|Disable Group|4"};
        // The codes are B12, 000 and 2B5. Reading stops at the empty second one, so user 205 in
        // the third gets no row.
        QTest::newRow("slot 3 without slot 2 is ignored")
            << bytes("0A FA 08 00 01 B1 20 00 2B 50")
            << QStringList{"All|All|All|08:00 AM|Disable User|12"};
        QTest::newRow("door actions")
            << records({"0A FA 08 00 03 12 34 00 00 00", "0A FA 17 00 04 FF F0 00 00 00"})
            << QStringList{"All|All|All|08:00 AM|Lock| -- ", "All|All|All|05:00 PM|Unlock| -- "};
        // Action 50 and the FF record leave event and who null, where family 2 gives empty cells.
        // The FF record is listed as a row here and does not end the list unseen; its month F
        // still reads as all.
        QTest::newRow("unknown and fixed actions")
            << records({"0A FA 08 00 17 00 00 00 00 00", "0A FA 08 00 46 00 00 00 00 00",
                        "0A FA 08 00 50 00 00 00 00 00", "FF FF FF FF FF FF FF FF FF FF"})
            << QStringList{"All|All|All|08:00 AM|?| -- ", "All|All|All|08:00 AM|?| -- ",
                           "All|All|All|08:00 AM|<null>|<null>", "FF|All|?|?|<null>|<null>"};
        // April is Apr in this decoder, unlike in family 2; the day again has no leading zero.
        QTest::newRow("texts") << records({"0B 0B 00 00 04 00 00 00 00 00",
                                           "07 D0 13 05 04 00 00 00 00 00",
                                           "15 40 12 30 04 00 00 00 00 00"})
                               << QStringList{"All||All|12:00 AM|Unlock| -- ",
                                              "7|?||01:05 PM|Unlock| -- ",
                                              "15|Apr||12:30 PM|Unlock| -- "};
        // Action 00 ends the list even though day and time are filled in, so the action byte alone
        // decides.
        QTest::newRow("first record ends the list")
            << bytes("0A FA 08 00 00 00 00 00 00 00") << QStringList{};
    }
    void family1Records()
    {
        QFETCH(QByteArray, schedule);
        QFETCH(QStringList, rows);
        CollectingMessageSink sink;
        const DecodedSchedule d =
            UnMakeSchedule(family1Image(schedule), datastore::LockFamily::One, sink);
        QVERIFY(!d.failed);
        QCOMPARE(lines(d), rows);
        QVERIFY(sink.messages().isEmpty());
    }

    void family1LengthAndArea()
    {
        CollectingMessageSink sink;
        // One byte below the minimum fails and the minimum itself passes. The two minimums, 7853
        // and 11353, differ by 3500, just as the schedule areas do with 1500 and 5000 bytes.
        QVERIFY(UnMakeSchedule(family1Image({}, 7852), datastore::LockFamily::One, sink).failed);
        QCOMPARE(sink.messages(), QStringList{"The schedule data is too short."});
        QVERIFY(!UnMakeSchedule(family1Image({}, 7853), datastore::LockFamily::One, sink).failed);
        // A family-2 schedule in the same buffer needs 11353 bytes.
        QVERIFY(UnMakeSchedule(family1Image({}, 11352), datastore::LockFamily::Two, sink).failed);
        QVERIFY(!UnMakeSchedule(family1Image({}, 11353), datastore::LockFamily::Two, sink).failed);

        // All 144 records of a family-1 area give rows and nothing after them is read.
        QByteArray full;
        // 60 fixed bytes and 144 records fill the 1500 bytes of the family 1 area, so the 145th
        // record lies directly behind it.
        for (int i = 0; i < 145; ++i)
            full += bytes("0A FA 08 00 04 00 00 00 00 00");
        QCOMPARE(UnMakeSchedule(family1Image(full), datastore::LockFamily::One, sink).rows.size(),
                 144);
        // The same buffer read as family 2 has a larger area, so the 145th record belongs to it
        // and gives a row.
        QCOMPARE(UnMakeSchedule(family1Image(full), datastore::LockFamily::Two, sink).rows.size(),
                 145);
    }

    void dispatchByFamily()
    {
        CollectingMessageSink sink;
        const QByteArray r = bytes("0A FA 08 00 04 00 00 00 00 00");
        QCOMPARE(lines(DecodeSchedule(datastore::LockFamily::Three, r, sink)),
                 QStringList{"All|All|All|08:00 AM|Unlock|0"});
        QCOMPARE(lines(DecodeSchedule(datastore::LockFamily::Two, r, sink)),
                 QStringList{"All|All|All|08:00 AM|Unlock| -- "});
        // Family 1 needs the whole memory image, because its schedule is found at an offset; the
        // bare record that serves the other two families would be too short.
        QCOMPARE(lines(DecodeSchedule(datastore::LockFamily::One, family1Image(r), sink)),
                 QStringList{"All|All|All|08:00 AM|Unlock| -- "});
    }
};

QTEST_GUILESS_MAIN(TestScheduleDecoders)
#include "tst_scheduledecoders.moc"
