/*
 * Pins down the bytes and texts of schedule records: how users and groups are coded, which action
 * bytes belong to an event, how times are read and printed, and how records are packed into a lock
 * family's image. The tests call these functions directly and need no lock tables. Event lookup
 * depends on shared language texts, so init() sets the English ones before each row and the
 * language test changes them afterwards.
 */
#include "ScheduleTestSupport.h"

#include "schedules/ScheduleRecord.h"

#include <QTest>

using namespace schedules;
using namespace scheduletest;

class TestScheduleRecord : public QObject {
    Q_OBJECT
private slots:
    void init() { setEnglishTexts(); }

    // A user number is written as decimal digits, one per half byte, with B in place of each 0.
    // Family 3 uses four digits: 105 is 0105 and gives B1 B5. Families 1 and 2 use three digits
    // followed by a plain 0 half byte: 105 gives 1B 50, and 1 gives BB 10.
    void userWhoBytes_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("who");
        QTest::newRow("f3 user 105") << 3 << 105 << "B1 B5";
        QTest::newRow("f1 user 105") << 1 << 105 << "1B 50";
        QTest::newRow("f2 user 105") << 2 << 105 << "1B 50";
        QTest::newRow("f1 user 100") << 1 << 100 << "1B B0";
        QTest::newRow("f2 user 300") << 2 << 300 << "3B B0";
        QTest::newRow("f3 user 2000") << 3 << 2000 << "2B BB";
        QTest::newRow("f1 user 1") << 1 << 1 << "BB 10";
        QTest::newRow("f3 user 1") << 3 << 1 << "BB B1";
        QTest::newRow("f1 user 12") << 1 << 12 << "B1 20";
        QTest::newRow("f3 user 1234") << 3 << 1234 << "12 34";
    }
    void userWhoBytes()
    {
        QFETCH(int, family);
        QFETCH(int, user);
        QFETCH(QString, who);
        const std::array<quint8, 2> b = userWho(user, datastore::familyOfNumber(family));
        QCOMPARE(QString::fromLatin1(
                     QByteArray(reinterpret_cast<const char*>(b.data()), 2).toHex(' ').toUpper()),
                 who);
    }

    // Groups 1 to 4 are single bits in the upper half byte, so all groups together give 0x10 +
    // 0x20 + 0x40 + 0x80 = 0xF0. The other numbers tried give 0, not a wrapped bit.
    void groupMasks()
    {
        QCOMPARE(groupMask(1), quint8(0x10));
        QCOMPARE(groupMask(2), quint8(0x20));
        QCOMPARE(groupMask(3), quint8(0x40));
        QCOMPARE(groupMask(4), quint8(0x80));
        QCOMPARE(groupMask(AllGroupsViewNumber), quint8(0xF0));
        for (int g : {0, 5, 8, 9, 15, 16, 300})
            QCOMPARE(groupMask(g), quint8(0));
    }

    // Events come in opposite pairs with start and end actions swapped: unlock is 04/03 and lock
    // 03/04, passage open 09/10 and passage close 10/09. Events 3 and 5 share 01/02, so WhoKind
    // tells the group event from the user event.
    void eventTable_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("who");
        QTest::newRow("unlock") << 1 << 0x04 << 0x03 << int(WhoKind::Nobody);
        QTest::newRow("lock") << 2 << 0x03 << 0x04 << int(WhoKind::Nobody);
        QTest::newRow("disable group") << 3 << 0x01 << 0x02 << int(WhoKind::Group);
        QTest::newRow("enable group") << 4 << 0x02 << 0x01 << int(WhoKind::Group);
        QTest::newRow("disable user") << 5 << 0x01 << 0x02 << int(WhoKind::User);
        QTest::newRow("enable user") << 6 << 0x02 << 0x01 << int(WhoKind::User);
        QTest::newRow("passage open") << 7 << 0x09 << 0x10 << int(WhoKind::Nobody);
        QTest::newRow("relay open") << 8 << 0x05 << 0x06 << int(WhoKind::Nobody);
        QTest::newRow("group 4 open") << 9 << 0x07 << 0x08 << int(WhoKind::Nobody);
        QTest::newRow("passage close") << 10 << 0x10 << 0x09 << int(WhoKind::Nobody);
        QTest::newRow("relay close") << 11 << 0x06 << 0x05 << int(WhoKind::Nobody);
        QTest::newRow("group 4 close") << 12 << 0x08 << 0x07 << int(WhoKind::Nobody);
    }
    void eventTable()
    {
        QFETCH(int, code);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, who);
        const EventInfo& e = eventInfo(code);
        QCOMPARE(int(e.startAction), start);
        QCOMPARE(int(e.endAction), end);
        QCOMPARE(int(e.who), who);
        // Every event is found again by its display text and by its English name.
        QCOMPARE(eventFromText(eventText(code)), std::optional<int>(code));
        QCOMPARE(eventFromText(QString::fromLatin1(e.englishName).toLower()),
                 std::optional<int>(code));
    }

    void eventFromTextPrefersCurrentLanguage()
    {
        setGermanEventTexts();
        QCOMPARE(eventFromText("Benutzer sperren"), std::optional<int>(5));
        // Blanks at the ends and letter case do not matter.
        QCOMPARE(eventFromText("  gruppe FREIGEBEN "), std::optional<int>(4));
        QCOMPARE(eventFromText("Disable User"), std::optional<int>(5)); // English name still known
        QCOMPARE(eventFromText(""), std::nullopt);
        QCOMPARE(eventFromText("Open Sesame"), std::nullopt);
        // A translation that uses an English name for another event wins over the name.
        texts::setLangText(2260, "Unlock");
        // Text 2260 is the display text of event 2, so the lookup must try the current texts
        // before the English names, where "Unlock" is event 1.
        QCOMPARE(eventFromText("Unlock"), std::optional<int>(2));
    }

    void bcd()
    {
        QCOMPARE(toBcd(0), quint8(0x00));
        QCOMPARE(toBcd(23), quint8(0x23));
        QCOMPARE(toBcd(59), quint8(0x59));
        QCOMPARE(fromBcd(0x31), std::optional<int>(31));
        // One half byte above 9 makes the byte invalid, be it the low one as here or the high one
        // as below.
        QCOMPARE(fromBcd(0x3A), std::nullopt);
        QCOMPARE(fromBcd(0xA1), std::nullopt);
    }

    // A record has 10 bytes and 6 fixed records lead the image, so the size follows from the
    // limit: (6 + 144) * 10 = 1500 and (6 + 494) * 10 = 5000. A change to one column needs the
    // other changed with it.
    void fixedRecordsAndImageSizes_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit");
        QTest::newRow("family 1") << 1 << 1500 << 144;
        QTest::newRow("family 2") << 2 << 5000 << 494;
        QTest::newRow("family 3") << 3 << 5000 << 494;
    }
    void fixedRecordsAndImageSizes()
    {
        QFETCH(int, family);
        QFETCH(int, size);
        QFETCH(int, limit);
        QCOMPARE(MaxScheduleRecords(datastore::familyOfNumber(family)), limit);
        QCOMPARE(ScheduleImageSize(datastore::familyOfNumber(family)), size);

        const QByteArray empty = AssembleScheduleImage({}, datastore::familyOfNumber(family));
        QCOMPARE(empty.size(), size);
        QCOMPARE(hexOf(recordAt(empty, 0)), QString("0A FA 00 00 46 00 00 00 00 00"));
        for (int i = 1; i < 6; ++i)
            QCOMPARE(hexOf(recordAt(empty, i * 10)), QString("0A FA 00 00 50 00 00 00 00 00"));
        QCOMPARE(empty.mid(60), QByteArray(size - 60, '\0'));

        // Records follow the fixed ones; records beyond the limit are never packed.
        std::vector<ScheduleRecord> records(static_cast<size_t>(limit + 3),
                                            record("15 3A 08 30 04 00 00 00 00 00"));
        // The first record differs from the rest, so offset 60 proves where packing starts. The
        // last slot, at size - 10, must be filled too, while the 3 surplus records must not
        // lengthen the image.
        records[0] = record("0A F2 08 00 02 B1 20 00 00 00");
        const QByteArray full = AssembleScheduleImage(records, datastore::familyOfNumber(family));
        QCOMPARE(full.size(), size);
        QCOMPARE(hexOf(recordAt(full, 60)), QString("0A F2 08 00 02 B1 20 00 00 00"));
        QCOMPARE(hexOf(recordAt(full, size - 10)), QString("15 3A 08 30 04 00 00 00 00 00"));
    }

    // Failure travels in the same QByteArray type as an image, marked by the text "Error"; letter
    // case counts.
    void errorResult()
    {
        QVERIFY(isScheduleError(QByteArray("Error")));
        QVERIFY(!isScheduleError(QByteArray("error")));
        QVERIFY(!isScheduleError(AssembleScheduleImage({}, datastore::LockFamily::One)));
    }

    // A text needs minutes or an AM/PM mark to be a time: "8 AM" is 480 minutes, "8" alone is
    // none. Seconds are accepted and dropped. Midnight is a valid 0, so the table marks "no time"
    // with -1.
    void timeOfDay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("minutes"); // -1: no time
        QTest::newRow("window form") << "08:00 AM" << 8 * 60;
        QTest::newRow("afternoon") << "05:00 PM" << 17 * 60;
        QTest::newRow("midnight") << "12:00 AM" << 0;
        QTest::newRow("noon") << "12:30 PM" << 12 * 60 + 30;
        QTest::newRow("short hour, lower case") << "1:30 pm" << 13 * 60 + 30;
        QTest::newRow("no blank") << "7:15AM" << 7 * 60 + 15;
        QTest::newRow("seconds") << "5:30:00 PM" << 17 * 60 + 30;
        QTest::newRow("24-hour") << "17:45" << 17 * 60 + 45;
        QTest::newRow("hour and half") << "8 AM" << 8 * 60;
        QTest::newRow("bare number") << "8" << -1;
        QTest::newRow("13 PM") << "13:00 PM" << -1;
        QTest::newRow("hour 24") << "24:00" << -1;
        QTest::newRow("minute 60") << "10:60" << -1;
        QTest::newRow("words") << "noon" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void timeOfDay()
    {
        QFETCH(QString, text);
        QFETCH(int, minutes);
        const std::optional<TimeOfDay> t = parseTimeOfDay(text);
        QCOMPARE(t.has_value(), minutes >= 0);
        if (t)
            QCOMPARE(t->hour * 60 + t->minute, minutes);
    }

    // Hour and minute are BCD bytes: 0x13 reads as 13 and prints as 01 PM. A byte that is no BCD
    // number, or lies beyond 23 or 59, turns the whole text into "?".
    void recordTimeText_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("text");
        QTest::newRow("afternoon") << 0x13 << 0x05 << "01:05 PM";
        QTest::newRow("midnight") << 0x00 << 0x00 << "12:00 AM";
        QTest::newRow("noon") << 0x12 << 0x30 << "12:30 PM";
        QTest::newRow("morning") << 0x08 << 0x30 << "08:30 AM";
        QTest::newRow("hour 24") << 0x24 << 0x00 << "?";
        QTest::newRow("minute 60") << 0x10 << 0x60 << "?";
        QTest::newRow("hex letter") << 0x1A << 0x00 << "?";
    }
    void recordTimeText()
    {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(QString, text);
        QCOMPARE(formatRecordTime(quint8(hour), quint8(minute)), text);
    }
};

QTEST_GUILESS_MAIN(TestScheduleRecord)
#include "tst_schedulerecord.moc"
