/*
 * Checks how rows for users 1 to 300 become one 1500-byte image, and how an image read from the
 * lock is weighed against the stored rows. The layout tests build an image and compare the five
 * bytes at 5 * (user - 1). The decision tests put one record into a zeroed image and compare the
 * returned row, change text and message. The code index is filled from the rows before the
 * read-back, which finds duplicate codes through it. The round trip joins both halves.
 */
#include "LockTableFixture.h"
#include "TestHelpers.h"

#include "platform/DbError.h"
#include "users/UserImageFamily1.h"

#include <QTest>

#include <algorithm>
#include <random>

using namespace users;
using namespace userstest;

// The family-1 image and its read-back, as pure functions over rows and bytes.
class TestUserImage1 : public QObject {
    Q_OBJECT

    static ReadBackTexts texts() { return {QStringLiteral("New User"), {}, {}, {}}; }

private slots:
    // Bytes 0 to 2 hold the code, one digit per nibble, filled with 0 on the right. Byte 3 has the
    // levels in its high nibble and 0x01 when a code is present, which is the one difference
    // between a null and a zero-length code. Byte 4 has the groups in its high nibble and the
    // enabled flag in 0x01.
    void recordLayout_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QString>("levels");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("null code") << 20 << null() << "0000"
                                   << "0000" << false << hex("0000000000");
        QTest::newRow("zero-length code is present") << 20 << QVariant("") << "0000"
                                                     << "0000" << false << hex("0000000100");
        QTest::newRow("six digits") << 20 << QVariant("123456") << "0000"
                                    << "0000" << false << hex("1234560100");
        // A real 0 must be told apart from the 0 that fills unused nibbles, so 1050 goes out as 1
        // B 5 B and the last two nibbles stay 0.
        QTest::newRow("0 sent as B, short code") << 20 << QVariant("1050") << "0000"
                                                 << "0000" << false << hex("1B5B000100");
        // A character that is not a digit keeps its place as a plain 0, so 1x3 becomes 1 0 3.
        QTest::newRow("other characters as 0") << 20 << QVariant("1x3") << "0000"
                                               << "0000" << false << hex("1030000100");
        QTest::newRow("all levels") << 20 << QVariant("1") << "1111"
                                    << "0000" << false << hex("100000F100");
        // Level 1 is the top bit 0x80 and level 4 is 0x10, which gives 0x90, and the present code
        // adds 0x01.
        QTest::newRow("levels 1 and 4") << 20 << QVariant("1") << "1001"
                                        << "0000" << false << hex("1000009100");
        // Groups run the other way from levels: group 1 is 0x10 and group 4 is 0x80. Groups 1 and
        // 3 give 0x50, and enabled adds 0x01.
        QTest::newRow("groups 1 and 3, enabled") << 20 << null() << "0000"
                                                 << "1010" << true << hex("0000000051");
        QTest::newRow("group 4 without a code") << 20 << null() << "0000"
                                                << "0001" << false << hex("0000000080");
        // User 1 gets 0xF0 in byte 3 although its row has no level ticked; the code's 0x01 makes
        // it 0xF1.
        QTest::newRow("master slot always has every level") << 1 << QVariant("407182") << "0000"
                                                            << "0000" << true << hex("4B7182F101");
    }
    void recordLayout()
    {
        QFETCH(int, user);
        QFETCH(QVariant, code);
        QFETCH(QString, levels);
        QFETCH(QString, groups);
        QFETCH(bool, enabled);
        QFETCH(QByteArray, record);
        QVector<UserRow> rows = blankRows(1, 300);
        UserRow& r = rows[user - 1];
        r.code = opt(code);
        r.level = flags(levels);
        r.group = flags(groups);
        r.status1 = enabled;
        const QByteArray image = buildFamily1Image(rows);
        QCOMPARE(image.size(), 1500);
        QCOMPARE(image.mid(5 * (user - 1), 5).toHex().toUpper(), record.toHex().toUpper());
        // No other record carries anything but record 1's level bits.
        for (int i = 0; i < 300; ++i) {
            if (i == user - 1)
                continue;
            QCOMPARE(image.mid(5 * i, 5).toHex(), QByteArray(i == 0 ? "000000f000" : "0000000000"));
        }
    }

    // Unset flags must neither count as true nor stop the build. User 20's record, at byte 95,
    // holds just the digit 1 and the code-present bit.
    void nullBooleansCountAsFalse()
    {
        QVector<UserRow> rows = blankRows(1, 300);
        rows[19].code = QStringLiteral("1");
        rows[19].level = {};
        rows[19].group = {};
        rows[19].status1.reset();
        QCOMPARE(buildFamily1Image(rows).mid(95, 5).toHex(), QByteArray("1000000100"));
    }

    // The builder goes by userNumber and not by position in the vector, so shuffled rows must give
    // the same bytes.
    void rowsArePairedByUserNumber()
    {
        QVector<UserRow> rows = blankRows(1, 305); // rows above 300 are not part of the image
        for (UserRow& r : rows)
            r.code = QString::number(r.userNumber);
        const QByteArray ordered = buildFamily1Image(rows);
        std::mt19937 rng(7);
        std::shuffle(rows.begin(), rows.end(), rng);
        QCOMPARE(buildFamily1Image(rows), ordered);
        // User 123 starts at byte 5 * 122 = 610. Without this check, two equally wrong images
        // would pass the comparison above.
        QCOMPARE(ordered.mid(5 * 122, 3).toHex(), QByteArray("123000"));
    }

    // A gap must stop the build, because a zeroed slot would look like a blank user. Index 149 is
    // user 150.
    void missingRowRefusesTheImage()
    {
        QVector<UserRow> rows = blankRows(1, 300);
        rows.removeAt(149);
        try {
            buildFamily1Image(rows);
            QFAIL("an image was built without user 150");
        } catch (const platform::DbError& e) {
            QCOMPARE(e.number(), 3021);
        }
    }

    // The read-back decides each slot from the row as stored and the lock's record.
    void readBackDecisions_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("levels");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QByteArray>("record");
        // The After columns describe the row the read-back returns. The message is the user number
        // when an empty row is filled from the lock, and False in the other cases.
        QTest::addColumn<QVariant>("nameAfter");
        QTest::addColumn<QVariant>("codeAfter");
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<QString>("levelsAfter");
        QTest::addColumn<QString>("groupsAfter");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");

        QTest::newRow("empty on both sides")
            << 20 << null() << null() << false << "0000"
            << "0000" << hex("0000000000") << null() << QVariant("") << false << "0000"
            << "0000"
            << ""
            << "False";
        // 0x81 is level 1 plus the code-present bit, and 0x21 is group 2 plus enabled. The empty
        // row takes all of it with the default name, and no change is recorded.
        QTest::newRow("new lock user") << 20 << null() << null() << false << "0000"
                                       << "0000" << hex("1234008121") << QVariant("New User")
                                       << QVariant("1234") << true << "1000"
                                       << "0100"
                                       << ""
                                       << "20";
        QTest::newRow("blank name and code count as empty")
            << 20 << QVariant("  ") << QVariant(" ") << false << "0000"
            << "0000" << hex("1234000101") << QVariant("New User") << QVariant("1234") << true
            << "0000"
            << "0000"
            << ""
            << "20";
        QTest::newRow("named row with null code takes the lock code")
            << 20 << QVariant("Ann") << null() << true << "0000"
            << "0000" << hex("5555000101") << QVariant("Ann") << QVariant("5555") << true << "0000"
            << "0000"
            << ""
            << "False";
        // The removal is reported in the change text but not applied: the returned row keeps its
        // code, levels and groups.
        QTest::newRow("removed at lock")
            << 20 << QVariant("Bob") << QVariant("1111") << true << "1100"
            << "1000" << hex("0000000000") << QVariant("Bob") << QVariant("1111") << true << "1100"
            << "1000"
            << "Removed UserNo=20"
            << "False";
        // User 7 is compared field by field instead, so the lost status, code and levels are
        // listed one by one.
        QTest::newRow("master slots are never removed at lock")
            << 7 << QVariant("Bob") << QVariant("1111") << true << "1100"
            << "0000" << hex("0000000000") << QVariant("Bob") << QVariant("1111") << true << "1100"
            << "0000"
            << "Changed UserNo=7 UserStatus=Disabled LockCode=Removed PcCode=1111 Level1=Removed "
               "Level2=Removed"
            << "False";
        // With no stored code there is nothing to report as removed; the ticked level and group
        // are cleared without a recorded change.
        QTest::newRow("named row with null code, empty slot")
            << 20 << QVariant("Ann") << null() << false << "1000"
            << "0100" << hex("0000000000") << QVariant("Ann") << QVariant("") << false << "0000"
            << "0000"
            << ""
            << "False";
        // A new lock's supervisor slot (named, levels ticked, no code) as the builder sends it:
        // the lock keeps levels only with a code, so they come back clear; its status comes back.
        QTest::newRow("supervisor slot without a code")
            << 4 << QVariant("Supervisor") << null() << true << "1110"
            << "0000" << hex("000000E001") << QVariant("Supervisor") << QVariant("") << true
            << "0000"
            << "0000"
            << ""
            << "False";
        // When both sides have a code, the row keeps its own and the lock's code appears in the
        // change text.
        QTest::newRow("code mismatch")
            << 20 << QVariant("Ann") << QVariant("1234") << true << "0000"
            << "0000" << hex("4321000101") << QVariant("Ann") << QVariant("1234") << true << "0000"
            << "0000"
            << "Changed UserNo=20 LockCode=4321 PcCode=1234"
            << "False";
        QTest::newRow("blanks around the row's code")
            << 20 << QVariant("Ann") << QVariant(" 1234 ") << true << "0000"
            << "0000" << hex("1234000101") << QVariant("Ann") << QVariant("1234") << true << "0000"
            << "0000"
            << ""
            << "False";
        QTest::newRow("disabled at lock")
            << 20 << QVariant("Ann") << QVariant("1234") << true << "0000"
            << "0000" << hex("1234000100") << QVariant("Ann") << QVariant("1234") << true << "0000"
            << "0000"
            << "Changed UserNo=20 UserStatus=Disabled"
            << "False";
        QTest::newRow("enabled at lock")
            << 20 << QVariant("Ann") << QVariant("1234") << false << "0000"
            << "0000" << hex("1234000101") << QVariant("Ann") << QVariant("1234") << false << "0000"
            << "0000"
            << "Changed UserNo=20 UserStatus=Enabled"
            << "False";
        // 0x80 in byte 3 is level 1 alone, so level 2 is missing; 0x10 in byte 4 is group 1, which
        // the row lacks.
        QTest::newRow("group added, level removed")
            << 20 << QVariant("Ann") << QVariant("1234") << true << "1100"
            << "0000" << hex("1234008111") << QVariant("Ann") << QVariant("1234") << true << "1100"
            << "0000"
            << "Changed UserNo=20 Group1=Added Level2=Removed"
            << "False";
        // The F is appended as the decimal text 15, so F followed by 1 reads as 151. The code is
        // accepted although byte 3 lacks the code-present bit.
        QTest::newRow("F nibble adds 15") << 20 << null() << null() << false << "0000"
                                          << "0000" << hex("F10000 0001") << QVariant("New User")
                                          << QVariant("151") << true << "0000"
                                          << "0000"
                                          << ""
                                          << "20";
        // The code digits decide whether a slot is empty. Levels, groups and the code-present bit
        // are all set here, yet the row comes back clear.
        QTest::newRow("status bit 0x01 plays no part")
            << 20 << null() << null() << false << "0000"
            << "0000" << hex("000000F1F0") << null() << QVariant("") << false << "0000"
            << "0000"
            << ""
            << "False";
    }
    void readBackDecisions()
    {
        QFETCH(int, user);
        QFETCH(QVariant, name);
        QFETCH(QVariant, code);
        QFETCH(bool, enabled);
        QFETCH(QString, levels);
        QFETCH(QString, groups);
        QFETCH(QByteArray, record);
        QVector<UserRow> rows = blankRows(1, 300);
        UserRow& r = rows[user - 1];
        r.name = opt(name);
        r.code = opt(code);
        r.status1 = enabled;
        r.level = flags(levels);
        r.group = flags(groups);
        // The other 299 slots are empty on both sides. The replacement keeps the size at 1500
        // because each record has five bytes.
        QByteArray image(1500, '\0');
        image.replace(5 * (user - 1), 5, record);
        CodeIndex codes = codeIndexOf(rows);
        const ReadBack rb = readBackFamily1(image, rows, codes, QString(), texts());
        QCOMPARE(rb.entries.size(), 300);
        const SlotReadBack& slot = rb.entries[user - 1];
        QFETCH(QVariant, nameAfter);
        QFETCH(QVariant, codeAfter);
        QFETCH(bool, enabledAfter);
        QFETCH(QString, levelsAfter);
        QFETCH(QString, groupsAfter);
        QFETCH(QString, change);
        QFETCH(QString, message);
        QCOMPARE(var(slot.row.name), nameAfter);
        QCOMPARE(var(slot.row.code), codeAfter);
        QCOMPARE(slot.row.status1, std::optional<bool>(enabledAfter));
        QCOMPARE(bitsOf(slot.row.level), levelsAfter);
        QCOMPARE(bitsOf(slot.row.group), groupsAfter);
        QCOMPARE(describe(slot.change), change);
        QCOMPARE(slot.message, message);
        QCOMPARE(rb.duplicatePins, QString());
    }

    void duplicatesPairEachLaterRowWithTheFirst()
    {
        QVector<UserRow> rows = blankRows(1, 300);
        QByteArray image(1500, '\0');
        for (int u : {20, 30, 40}) {
            rows[u - 1].name = QStringLiteral("U%1").arg(u);
            rows[u - 1].code = QStringLiteral("2468");
            image.replace(5 * (u - 1), 5, hex("2468000000"));
        }
        CodeIndex codes = codeIndexOf(rows);
        const ReadBack rb =
            readBackFamily1(image, rows, codes, QStringLiteral("1 , 2  :  "), texts());
        // New pairs go in front of the text handed in: user 30 adds its pair before 1 , 2, then
        // user 40 adds another before that. Both name user 20 as the holder.
        QCOMPARE(rb.duplicatePins, QStringLiteral("20 , 40  :  20 , 30  :  1 , 2  :  "));
    }

    // The index has to change during the pass. At the start 777 belongs to user 25 alone; once
    // user 10 has taken it, user 25 finds 10 as the holder. An index fixed at the start would not
    // know user 10.
    void duplicateLookupSeesCodesTakenEarlierInThePass()
    {
        // User 10 takes code 777 from the lock; user 25 already holds it in the table.
        QVector<UserRow> rows = blankRows(1, 300);
        rows[24].name = QStringLiteral("Eve");
        rows[24].code = QStringLiteral("777");
        QByteArray image(1500, '\0');
        image.replace(45, 5, hex("7770000000"));
        image.replace(120, 5, hex("7770000000"));
        CodeIndex codes = codeIndexOf(rows);
        const ReadBack rb = readBackFamily1(image, rows, codes, QString(), texts());
        QCOMPARE(rb.entries[9].row.code, std::optional<QString>(QStringLiteral("777")));
        QCOMPARE(rb.duplicatePins, QStringLiteral("10 , 25  :  "));
    }

    void roundTripRecordsNothing()
    {
        QVector<UserRow> rows = blankRows(1, 300);
        rows[0].name = QStringLiteral("Master");
        rows[0].code = QStringLiteral("407182");
        // The builder sends all levels for user 1 whatever the row says, so the row needs all four
        // ticked to come back unchanged.
        rows[0].level = flags(QStringLiteral("1111"));
        rows[0].status1 = true;
        // The remainders by 2, 3 and 5 mix levels, groups and status. Codes run from 100156 for
        // user 12 to 103887 for user 299, distinct and with zeros among the digits.
        for (int u = 12; u < 300; u += 7) {
            rows[u - 1].name = QStringLiteral("User %1").arg(u);
            rows[u - 1].code = QString::number(100000 + u * 13).right(6);
            rows[u - 1].level = flags(u % 2 ? QStringLiteral("1010") : QStringLiteral("0100"));
            rows[u - 1].group = flags(u % 3 ? QStringLiteral("0011") : QStringLiteral("1000"));
            rows[u - 1].status1 = u % 5 != 0;
        }
        const QByteArray image = buildFamily1Image(rows);
        CodeIndex codes = codeIndexOf(rows);
        const ReadBack rb = readBackFamily1(image, rows, codes, QString(), texts());
        for (int i = 0; i < 300; ++i) {
            QVERIFY2(!rb.entries[i].change.listed(), qPrintable(describe(rb.entries[i].change)));
            QCOMPARE(rb.entries[i].message, NoMessage);
            // Rows without a code are left out, because the read-back turns a null code into a
            // zero-length one and the rows would differ.
            if (rows[i].code)
                QCOMPARE(rb.entries[i].row, rows[i]);
        }
    }

    // One byte less than 300 * 5 is enough for a refusal; if missing bytes were read as zeros,
    // users could look removed.
    void shortImageIsRefused()
    {
        const QVector<UserRow> rows = blankRows(1, 300);
        CodeIndex codes;
        QVERIFY_THROWS_EXCEPTION(ImageError,
                                 readBackFamily1(QByteArray(1499, '\0'), rows, codes, {}, texts()));
    }
};

// The tests need no GUI, so a core application is enough. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestUserImage1)
#include "tst_userimage1.moc"
