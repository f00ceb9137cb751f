/*
 * Checks how six-byte event log records become rows of date, time, user ID, user name and event
 * text. A table of single records covers these fields for families 1 and 3. Further tests send
 * runs of records through one decoder, because the date and the device year carry over from one
 * record to the next. Marker texts such as T2250 and E16 fill the decoder's text set, so an
 * expected value shows which text was picked. The last test checks which text table numbers the
 * real texts are loaded from.
 */
#include "datastore/Binary.h"
#include "eventlog/EventLogRecord.h"
#include "eventlog/LogTexts.h"
#include "texts/TextTable.h"

#include <QTest>

using namespace eventlog;

namespace {

// 62 characters, so it is longer than both cuts applied to event texts and shows exactly where
// each one falls.
const QString LongText =
    QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

// Builds texts that name their own source: E16 is the text of event code 16, F10 that of feature
// 10, and T2250 the one loaded from text number 2250. A wrong pick by the decoder is then readable
// straight from the failure message.
RecordTexts markerTexts()
{
    RecordTexts t;
    t.eventText = QVector<QString>(LogTextTables::EventCodes);
    for (int c = 0; c < LogTextTables::EventCodes; ++c) {
        // A code whose text number is zero keeps a null string. Code 10 is such a code, which is
        // why its row in decodeOne_data expects an empty event.
        if (eventTextNumber(c))
            t.eventText[c] = QStringLiteral("E%1").arg(c);
    }
    // Replaces the marker E2, so tests that use event 2 must expect this text, cut to the family's
    // length.
    t.eventText[2] = LongText;
    t.featureText = QVector<QString>(LogTextTables::FeatureNumbers);
    // Entry 0 stays empty because feature numbers start at 1; 99 is the highest that two decimal
    // digits can give.
    for (int n = 1; n <= 99; ++n)
        t.featureText[n] = QStringLiteral("F%1").arg(n);
    t.oneGroup = QStringLiteral("T1381");
    t.allGroups = QStringLiteral("T1234");
    t.groups = QStringLiteral("T2247");
    t.noUser = QStringLiteral("T2248");
    t.dateRecordTime = QStringLiteral("T2249");
    t.userNotFound = QStringLiteral("T2250");
    t.eventWithoutUser = QStringLiteral("T2251");
    t.codeWithoutText = QStringLiteral("T2252");
    t.event34Vr7 = QStringLiteral("T2498");
    t.event34Vr6 = QStringLiteral("T2499");
    // 63 characters long, so the 50-character cut of families 2 and 3 applies to this text too.
    t.userAbove2000 =
        QStringLiteral("T2504 for a user number above 2000, shown whole up to the field");
    return t;
}

// Each entry serves a case: user 7 has no name at all and is reported as not found, while user 8
// has an empty name that is shown as it is. User 9's name is longer than the 30 characters kept,
// 120 is reached through code digits, and 2100 lies above the 2000 mark. User 6 is left out on
// purpose, as the unknown user.
UserNames users()
{
    return {{3, QStringLiteral("Carol")},
            {5, QStringLiteral("Alice")},
            {7, std::nullopt},
            {8, QString(QStringLiteral(""))},
            {9, QStringLiteral("A name of thirty-five characters..")},
            {120, QStringLiteral("Bob")},
            {2100, QStringLiteral("Dan")}};
}

// Any family other than 1 selects the shared rules of families 2 and 3. The current year supplies
// the century for two-digit years: with 2024, the year "00" means 2000.
DecoderSetup setup(int family, const QString& model = QStringLiteral("VR2"), int currentYear = 2024)
{
    DecoderSetup s;
    s.family = family == 1 ? RecordFamily::One : RecordFamily::TwoThree;
    s.model = model;
    // Rows carry this date until the decoder meets a date record, hence the 06/15/24 in most
    // expectations below.
    s.startDate = QStringLiteral("06/15/24");
    s.currentYear = currentYear;
    return s;
}

// Lets records be written as spaced byte pairs. The spaces go before the conversion, so adjoining
// string literals may meet without one between them.
QByteArray hex(const char* text)
{
    return datastore::H2A(QString::fromLatin1(text).remove(QLatin1Char(' ')));
}

} // namespace

class TestEventLogRecord : public QObject {
    Q_OBJECT
    const RecordTexts texts = markerTexts();
    const UserNames names = users();

private slots:
    // In an ordinary record bytes 0 to 2 are the time, byte 3 is the event code and bytes 4 and 5
    // identify the user. "10 12 45 01 00 05" is thus 10:12:45, event 1, user 5. The time digits
    // are read off the hex form, while the event code is a binary number: 46 is code 70, the date
    // record.
    void decodeOne_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("event");
        const QString vr2 = QStringLiteral("VR2");
        const QString vr3 = QStringLiteral("VR3");
        const QString d = QStringLiteral("06/15/24");
        const QString t = QStringLiteral("10:12:45");

        // User events.
        QTest::newRow("f1 user 5") << 1 << vr2 << hex("10 12 45 01 00 05") << d << t << "005"
                                   << "Alice"
                                   << "E1";
        // The same bytes as the row before: family 1 pads the user ID to three digits, family 3
        // does not.
        QTest::newRow("f3 user 5") << 3 << vr3 << hex("10 12 45 01 00 05") << d << t << "5"
                                   << "Alice"
                                   << "E1";
        QTest::newRow("f1 unknown user") << 1 << vr2 << hex("10 12 45 01 00 06") << d << t << "006"
                                         << "T2250"
                                         << "E1";
        QTest::newRow("f1 Null name") << 1 << vr2 << hex("10 12 45 01 00 07") << d << t << "007"
                                      << "T2250"
                                      << "E1";
        QTest::newRow("f1 empty name") << 1 << vr2 << hex("10 12 45 01 00 08") << d << t << "008"
                                       << ""
                                       << "E1";
        QTest::newRow("f1 long name cut")
            << 1 << vr2 << hex("10 12 45 01 00 09") << d << t << "009"
            << QStringLiteral("A name of thirty-five characters..").left(30) << "E1";
        // Family 1 uses both bytes in full: hex 1388 is 5000, a number without a name in the list.
        QTest::newRow("f1 16-bit number")
            << 1 << vr2 << hex("10 12 45 01 13 88") << d << t << "5000"
            << "T2250"
            << "E1";
        // Hex EA60 is 60000; the ID field keeps the first four characters, giving 6000.
        QTest::newRow("f1 five digits cut")
            << 1 << vr2 << hex("10 12 45 01 EA 60") << d << t << "6000"
            << "T2250"
            << "E1";
        // Family 3 drops the top four bits: hex 1005 becomes 005, which is user 5.
        QTest::newRow("f3 12-bit number") << 3 << vr3 << hex("10 12 45 01 10 05") << d << t << "5"
                                          << "Alice"
                                          << "E1";
        // User 0 means that nobody is recorded, so the ID stays blank and the noUser text appears
        // instead of the not-found one.
        QTest::newRow("f3 user 0") << 3 << vr3 << hex("10 12 45 01 00 00") << d << t << ""
                                   << "T2248"
                                   << "E1";
        QTest::newRow("f1 user 0") << 1 << vr2 << hex("10 12 45 01 00 00") << d << t << ""
                                   << "T2248"
                                   << "E1";
        // Hex 0834 is 2100. For event 1 a user number above 2000 replaces the event text; the next
        // row shows that event 2 keeps its own.
        QTest::newRow("f3 user above 2000")
            << 3 << vr3 << hex("10 12 45 01 08 34") << d << t << "2100"
            << "Dan" << markerTexts().userAbove2000.left(50);
        QTest::newRow("f3 user above 2000, not event 1")
            << 3 << vr3 << hex("10 12 45 02 08 34") << d << t << "2100"
            << "Dan" << LongText.left(50);

        // Date records.
        QTest::newRow("f1 date record") << 1 << vr2 << hex("12 31 23 46 00 00") << "12/31/23"
                                        << "T2249"
                                        << ""
                                        << "T2248"
                                        << "E70";
        QTest::newRow("f3 date record") << 3 << vr3 << hex("12 31 23 46 00 00") << "12/31/23"
                                        << "T2249"
                                        << ""
                                        << "T2248"
                                        << "E70";
        QTest::newRow("f1 02/29 of a leap year")
            << 1 << vr2 << hex("02 29 24 46 00 00") << "02/29/24"
            << "T2249"
            << ""
            << "T2248"
            << "E70";
        // In family 1 a 29 February in a year without one is moved to the 28th, here because 2023
        // is no leap year.
        QTest::newRow("f1 02/29 of another year")
            << 1 << vr2 << hex("02 29 23 46 00 00") << "02/28/23"
            << "T2249"
            << ""
            << "T2248"
            << "E70";
        QTest::newRow("f1 02/29/00 is 2000") << 1 << vr2 << hex("02 29 00 46 00 00") << "02/29/00"
                                             << "T2249"
                                             << ""
                                             << "T2248"
                                             << "E70";
        // Families 2 and 3 take the date as recorded and make no leap year correction.
        QTest::newRow("f3 02/29 kept") << 3 << vr3 << hex("02 29 23 46 00 00") << "02/29/23"
                                       << "T2249"
                                       << ""
                                       << "T2248"
                                       << "E70";

        // Times.
        QTest::newRow("f3 hour 25") << 3 << vr3 << hex("25 00 00 01 00 05") << d << "Invalid Time"
                                    << "5"
                                    << "Alice"
                                    << "E1";
        // Family 3 checks the range of the time parts and puts a fixed text in place of an
        // impossible time. The event and user are still decoded.
        QTest::newRow("f3 minute 60") << 3 << vr3 << hex("12 60 00 01 00 05") << d << "Invalid Time"
                                      << "5"
                                      << "Alice"
                                      << "E1";
        QTest::newRow("f3 time FF FF FF")
            << 3 << vr3 << hex("FF FF FF 01 00 05") << d << "Invalid Time"
            << "5"
            << "Alice"
            << "E1";
        QTest::newRow("f3 23:59:59") << 3 << vr3 << hex("23 59 59 01 00 05") << d << "23:59:59"
                                     << "5"
                                     << "Alice"
                                     << "E1";
        // Family 1 makes no such check: the hex digits go into the time as they are, even a
        // letter.
        QTest::newRow("f1 time as built") << 1 << vr2 << hex("1A 00 00 01 00 05") << d << "1A:00:00"
                                          << "005"
                                          << "Alice"
                                          << "E1";

        // Group patterns, on any event.
        QTest::newRow("groups 1,2") << 1 << vr2 << hex("10 12 45 01 0F F3") << d << t << ""
                                    << "T2247 1,2"
                                    << "E1";
        // When the middle two digits of the user bytes are FF, the last digit is a bit mask of
        // groups. 2 is binary 0010, so only group 2 is set, and a single group uses the singular
        // text.
        QTest::newRow("group 2") << 1 << vr2 << hex("10 12 45 01 0F F2") << d << t << ""
                                 << "T1381 2"
                                 << "E1";
        // The first digit plays no part in the pattern, here A instead of 0. Mask 8 is binary
        // 1000, which is group 4.
        QTest::newRow("group 4") << 3 << vr3 << hex("10 12 45 01 AF F8") << d << t << ""
                                 << "T1381 4"
                                 << "E1";
        // D is binary 1101, so bits 0, 2 and 3 give groups 1, 3 and 4. Event 7 shows that the
        // pattern is not tied to event 1.
        QTest::newRow("groups 1,3,4") << 3 << vr3 << hex("10 12 45 07 0F FD") << d << t << ""
                                      << "T2247 1,3,4"
                                      << "E7";
        QTest::newRow("all groups") << 1 << vr2 << hex("10 12 45 01 0F FF") << d << t << ""
                                    << "T1234 T2247"
                                    << "E1";
        // The pattern matches but no group bit is set, so the record falls back to the not-found
        // text with a blank ID.
        QTest::newRow("mask 0") << 1 << vr2 << hex("10 12 45 01 0F F0") << d << t << ""
                                << "T2250"
                                << "E1";

        // Feature changes.
        QTest::newRow("f1 feature 10") << 1 << vr2 << hex("10 12 45 06 1B 03") << d << t << "003"
                                       << "Carol"
                                       << "E6 10 F10";
        // For event 6 the first user byte holds the feature number and only the second holds the
        // user. In 1B the digit B is read as 0, giving feature 10, and 03 is user 3.
        QTest::newRow("f3 feature 10") << 3 << vr3 << hex("10 12 45 06 1B 03") << d << t << "3"
                                       << "Carol"
                                       << "E6 10 F10";
        // A digit 0 counts as no digit, so 50 is feature 5 and not 50; a real zero is recorded as
        // B.
        QTest::newRow("feature 5") << 1 << vr2 << hex("10 12 45 06 50 05") << d << t << "005"
                                   << "Alice"
                                   << "E6 5 F5";
        QTest::newRow("feature 12") << 1 << vr2 << hex("10 12 45 06 12 05") << d << t << "005"
                                    << "Alice"
                                    << "E6 12 F12";
        // The letter is kept in the number, and as no feature text belongs to A3 the event ends in
        // the separating space.
        QTest::newRow("feature with a letter")
            << 1 << vr2 << hex("10 12 45 06 A3 05") << d << t << "005"
            << "Alice"
            << "E6 A3 ";

        // Events with code digits and events without a user.
        QTest::newRow("f1 code digits") << 1 << vr2 << hex("10 12 45 10 01 2B") << d << t << "120"
                                        << "Bob"
                                        << "E16";
        // Events 16 and 17 hold typed digits instead of a binary user number: in 01 2B the 0 is
        // skipped, 1 and 2 stand for themselves and B is 0, which gives user 120.
        QTest::newRow("f3 code digits") << 3 << vr3 << hex("10 12 45 11 01 2B") << d << t << "120"
                                        << "Bob"
                                        << "E17";
        QTest::newRow("code digit letter")
            << 1 << vr2 << hex("10 12 45 10 0A 2B") << d << t << "A20"
            << "T2250"
            << "E16";
        // Codes 4, 50 and 103 ignore the user bytes: user 5 is in the record, yet the ID stays
        // blank and the fixed text takes the name's place.
        QTest::newRow("event 4") << 1 << vr2 << hex("10 12 45 04 00 05") << d << t << ""
                                 << "T2251"
                                 << "E4";
        QTest::newRow("event 50") << 3 << vr3 << hex("10 12 45 32 00 05") << d << t << ""
                                  << "T2251"
                                  << "E50";
        QTest::newRow("event 103") << 1 << vr2 << hex("10 12 45 67 00 05") << d << t << ""
                                   << "T2251"
                                   << "E103";

        // Codes without a text.
        QTest::newRow("code 200") << 1 << vr2 << hex("10 12 45 C8 00 05") << d << t << "005"
                                  << "Alice"
                                  << "T2252";
        // Code 10 has an empty entry in the event texts and comes out empty, whereas code 200 in
        // the row before gets the codeWithoutText text.
        QTest::newRow("code 10") << 1 << vr2 << hex("10 12 45 0A 00 05") << d << t << "005"
                                 << "Alice"
                                 << "";
        // Code 0 is an ordinary event here; endOfLogOnlyInFamilyOne shows its other meaning in
        // family 1.
        QTest::newRow("f3 code 0") << 3 << vr3 << hex("10 12 45 00 00 05") << d << t << "5"
                                   << "Alice"
                                   << "E0";

        // Codes of families 2 and 3.
        QTest::newRow("f3 remote input") << 3 << vr3 << hex("10 12 45 83 00 05") << d << t << ""
                                         << "Remote Input"
                                         << "E131";
        QTest::newRow("f3 code 128") << 3 << vr3 << hex("10 12 45 80 00 05") << d << t << ""
                                     << ""
                                     << "E128";
        // Among the special codes of this family, 35 shows the noUser text while 128, 34 and 68
        // leave the user empty. The user 5 in the record is ignored in all of them.
        QTest::newRow("f3 code 35") << 3 << vr3 << hex("10 12 45 23 00 05") << d << t << ""
                                    << "T2248"
                                    << "E35";
        QTest::newRow("f3 code 68") << 3 << vr3 << hex("10 12 45 44 00 05") << d << t << ""
                                    << ""
                                    << "E68";
        QTest::newRow("f3 code 34 VR3") << 3 << vr3 << hex("10 12 45 22 00 05") << d << t << ""
                                        << ""
                                        << "E34";
        // The text of code 34 depends on the model: VR7 and VK7 share one text, VK6 has another
        // and VR3 keeps the event's own.
        QTest::newRow("f3 code 34 VR7") << 3 << "VR7" << hex("10 12 45 22 00 05") << d << t << ""
                                        << ""
                                        << "T2498";
        QTest::newRow("f3 code 34 VK7") << 3 << "VK7" << hex("10 12 45 22 00 05") << d << t << ""
                                        << ""
                                        << "T2498";
        QTest::newRow("f3 code 34 VK6") << 3 << "VK6" << hex("10 12 45 22 00 05") << d << t << ""
                                        << ""
                                        << "T2499";
        // In family 1 codes 131 and 35 have no special meaning, so user 5 is looked up as usual.
        QTest::newRow("f1 code 131") << 1 << vr2 << hex("10 12 45 83 00 05") << d << t << "005"
                                     << "Alice"
                                     << "E131";
        QTest::newRow("f1 code 35") << 1 << vr2 << hex("10 12 45 23 00 05") << d << t << "005"
                                    << "Alice"
                                    << "E35";

        // Event texts are cut: 40 characters in family 1, 50 in families 2 and 3.
        QTest::newRow("f1 event cut") << 1 << vr2 << hex("10 12 45 02 00 05") << d << t << "005"
                                      << "Alice" << LongText.left(40);
        QTest::newRow("f3 event cut") << 3 << vr3 << hex("10 12 45 02 00 05") << d << t << "5"
                                      << "Alice" << LongText.left(50);
    }
    // Each row gets a new decoder, so no running date or device year leaks from one case into the
    // next.
    void decodeOne()
    {
        QFETCH(int, family);
        QFETCH(QString, model);
        QFETCH(QByteArray, record);
        RecordDecoder decoder(setup(family, model), texts, names);
        const std::optional<LogRow> row = decoder.decode(record);
        // Stops the case here when the decoder returns no row, since the lines below read through
        // the optional.
        QVERIFY(row);
        QTEST(row->Date, "date");
        QTEST(row->Time, "time");
        QTEST(row->UserID, "userId");
        QTEST(row->User, "user");
        QTEST(row->Event, "event");
    }

    void endOfLogOnlyInFamilyOne()
    {
        // In family 1 a code 0 marks the end of the log, so no row comes back even though the
        // record has its full length.
        RecordDecoder one(setup(1), texts, names);
        QVERIFY(!one.decode(hex("10 12 45 00 00 05")));
        RecordDecoder three(setup(3), texts, names);
        QVERIFY(three.decode(hex("10 12 45 00 00 05")));
        QVERIFY(!three.decode(hex("10 12 45 00 00"))); // too short for a record
    }

    void leapYearFollowsCentury()
    {
        // In the 22nd century "00" is 2100, which is no leap year.
        DecoderSetup s = setup(1);
        // Only the current year moves. It makes "00" 2100 and "48" 2148, which is a leap year, so
        // the second 29 February stays.
        s.currentYear = 2150;
        RecordDecoder decoder(s, texts, names);
        QCOMPARE(decoder.decode(hex("02 29 00 46 00 00"))->Date, QStringLiteral("02/28/00"));
        QCOMPARE(decoder.decode(hex("02 29 48 46 00 00"))->Date, QStringLiteral("02/29/48"));
    }

    void runningDateCarriesToOlderRows()
    {
        // Newest first: rows before the first date record carry the clock date.
        const QByteArray run = hex("10 00 00 01 00 05"
                                   "12 31 23 46 00 00"
                                   "09 00 00 01 00 03"
                                   "11 20 23 46 00 00"
                                   "08 00 00 01 00 03");
        // One decoder serves the whole run: each date record replaces the running date, and the
        // rows after it take the new one.
        RecordDecoder decoder(setup(3), texts, names);
        const QVector<LogRow> rows = decodeNewestFirst(run, decoder, 100);
        QCOMPARE(rows.size(), 5);
        const QStringList dates{"06/15/24", "12/31/23", "12/31/23", "11/20/23", "11/20/23"};
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].Date, dates[i]);
        // The date stays in the decoder after the run, at the value of the last date record read.
        QCOMPARE(decoder.runningDate(), QStringLiteral("11/20/23"));
    }

    void deviceYearStepsBackAtEachNewYearsEve()
    {
        // The device writes its own year (24) into every date record; newest first.
        const QByteArray newestFirst = hex("05 06 24 46 00 00"
                                           "10 00 00 01 00 05"
                                           "12 31 24 46 00 00"
                                           "10 00 00 01 00 05"
                                           "06 01 24 46 00 00"
                                           "12 31 24 46 00 00"
                                           "02 29 24 46 00 00"
                                           "12 31 24 46 00 00"
                                           "02 29 24 46 00 00");
        QByteArray oldestFirst;
        // Reverses the order of the records but not the bytes inside them. decodeOldestFirst walks
        // from the end, so the decoder meets them newest first again.
        for (qsizetype pos = newestFirst.size() - RecordSize; pos >= 0; pos -= RecordSize)
            oldestFirst += newestFirst.mid(pos, RecordSize);
        DecoderSetup s = setup(1);
        // With a device year set, the year in the records is ignored and the decoder keeps its
        // own, lowering it by one at each 12/31 record.
        s.deviceYear = QStringLiteral("24");
        RecordDecoder decoder(s, texts, names);
        const QVector<LogRow> rows = decodeOldestFirst(oldestFirst, decoder, 100);
        QCOMPARE(rows.size(), 9);
        // The step applies to the 12/31 record itself: 05/06 is in 24, the first 12/31 already in
        // 23, the second in 22 and the third in 21. The 29 February rule runs on the year so
        // found, so the recorded 02/29/24 becomes 02/28/22 and later 02/28/21.
        const QStringList dates{"05/06/24", "05/06/24", "12/31/23", "12/31/23", "06/01/23",
                                "12/31/22", "02/28/22", "12/31/21", "02/28/21"};
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i].Date, dates[i]);
    }

    void deviceYearOfALeapYearKeeps0229()
    {
        DecoderSetup s = setup(1);
        s.deviceYear = QStringLiteral("24");
        RecordDecoder decoder(s, texts, names);
        // The 19 in the record is replaced by 24 before the leap year test; tested as 2019 the day
        // would become the 28th.
        QCOMPARE(decoder.decode(hex("02 29 19 46 00 00"))->Date, QStringLiteral("02/29/24"));
        QCOMPARE(decoder.decode(hex("12 31 19 46 00 00"))->Date, QStringLiteral("12/31/23"));
    }

    void deviceYearWrapsBeforeTwoThousand()
    {
        DecoderSetup s = setup(1);
        s.deviceYear = QStringLiteral("00");
        RecordDecoder decoder(s, texts, names);
        // One year back from 00 is 99, still written with two digits.
        QCOMPARE(decoder.decode(hex("12 31 00 46 00 00"))->Date, QStringLiteral("12/31/99"));
    }

    void runWalks_data()
    {
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<int>("rowsOldestFirst");
        QTest::addColumn<int>("rowsNewestFirst");
        // Three against four rows, because the record with code 0 ends the family 1 walk but is a
        // normal event in family 3.
        QTest::newRow("whole run") << 100 << 3 << 4;
        QTest::newRow("table smaller") << 2 << 2 << 2;
        QTest::newRow("no row") << 0 << 0 << 0;
    }
    void runWalks()
    {
        QFETCH(int, maxRows);
        // Oldest first: an end record, then three records; a partial record at the start is
        // skipped.
        const QByteArray run = hex("AA BB"
                                   "01 00 00 00 00 05"
                                   "02 00 00 01 00 05"
                                   "03 00 00 01 00 05"
                                   "04 00 00 01 00 05");
        // The run is 26 bytes: four records and two bytes left over. The walk starts at the end
        // with 04:00:00 and stops at the code 0 record, before it would reach the leftover bytes.
        RecordDecoder one(setup(1), texts, names);
        const QVector<LogRow> back = decodeOldestFirst(run, one, maxRows);
        QTEST(int(back.size()), "rowsOldestFirst");
        if (!back.isEmpty())
            QCOMPARE(back.first().Time, QStringLiteral("04:00:00"));

        RecordDecoder three(setup(3), texts, names);
        // The forward walk starts at its first byte, so the two leading bytes are taken off to
        // line it up with the records.
        const QVector<LogRow> forward = decodeNewestFirst(run.mid(2), three, maxRows);
        QTEST(int(forward.size()), "rowsNewestFirst");
        if (!forward.isEmpty())
            QCOMPARE(forward.first().Time, QStringLiteral("01:00:00"));
    }

    void textsFromTheTextTable()
    {
        texts::resetTextTable();
        // Every text names its own number, so the checks below tell which number each field was
        // loaded from. The texts are set before LoadLogTexts, which fills the tables that
        // fromTextTables then reads.
        for (int n = 1000; n <= 3000; ++n)
            texts::setLangText(n, QStringLiteral("text %1").arg(n));
        LoadLogTexts();
        const RecordTexts t = RecordTexts::fromTextTables();
        // Checks one event and one feature as samples: event 1 comes from text 1728 and feature 10
        // from text 2070.
        QCOMPARE(t.eventText.value(1), QStringLiteral("text 1728"));
        QCOMPARE(t.featureText.value(10), QStringLiteral("text 2070"));
        QCOMPARE(t.oneGroup, QStringLiteral("text 1381"));
        QCOMPARE(t.allGroups, QStringLiteral("text 1234"));
        QCOMPARE(t.groups, QStringLiteral("text 2247"));
        QCOMPARE(t.noUser, QStringLiteral("text 2248"));
        QCOMPARE(t.dateRecordTime, QStringLiteral("text 2249"));
        QCOMPARE(t.userNotFound, QStringLiteral("text 2250"));
        QCOMPARE(t.eventWithoutUser, QStringLiteral("text 2251"));
        QCOMPARE(t.codeWithoutText, QStringLiteral("text 2252"));
        QCOMPARE(t.event34Vr7, QStringLiteral("text 2498"));
        QCOMPARE(t.event34Vr6, QStringLiteral("text 2499"));
        QCOMPARE(t.userAbove2000, QStringLiteral("text 2504"));
    }
};

// Decoding needs no window system, so the test runs without a GUI application object. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestEventLogRecord)
#include "tst_eventlogrecord.moc"
