/*
 * Checks the paged form of the user data: a page has 263 bytes for 50 users, and page p covers
 * users 50 * p + 1 to 50 * p + 50. The layout tests pick one slot's bytes out of a built page. The
 * decision tests write a record into a zeroed page and compare the returned row, change text and
 * message. The code index may also hold users of other pages, which lets duplicates be found
 * across pages. The round trip joins builder and read-back.
 */
#include "LockTableFixture.h"
#include "TestHelpers.h"

#include "platform/DbError.h"
#include "users/UserImageFamily2.h"

#include <QTest>

using namespace users;
using namespace userstest;

// The family-2 user pages and their read-back, as pure functions over rows and bytes.
class TestUserImage2 : public QObject {
    Q_OBJECT

    static ReadBackTexts texts() { return {QStringLiteral("New User"), {}, {}, {}}; }

    // Spreads a five-byte record over a page stored by column: 50 first code bytes, then 50 second
    // ones, and so on. The slot counts from 0, so slot 4 fills bytes 4, 54, 104, 154 and 204.
    static void putSlot(QByteArray& page, int slot, const QByteArray& record)
    {
        for (int m = 0; m < 5; ++m)
            page[m * 50 + slot] = record.at(m);
    }

private slots:
    // The group byte has group 1 at 0x10 up to group 4 at 0x80. Its 0x01 is set with or without a
    // code, so a null and a zero-length code cannot be told apart here. The status has a byte of
    // its own.
    void slotLayout_data()
    {
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QByteArray>("record"); // code 1-3, group, status
        QTest::newRow("null code") << null() << "0000" << false << hex("0000000100");
        QTest::newRow("zero-length code looks the same")
            << QVariant("") << "0000" << false << hex("0000000100");
        QTest::newRow("digits with 0 as B")
            << QVariant("102") << "0000" << false << hex("1B20000100");
        QTest::newRow("all groups") << QVariant("9") << "1111" << false << hex("900000F100");
        QTest::newRow("group 2, enabled, no code") << null() << "0100" << true << hex("0000002101");
    }
    void slotLayout()
    {
        QFETCH(QVariant, code);
        QFETCH(QString, groups);
        QFETCH(bool, enabled);
        QFETCH(QByteArray, record);
        QVector<UserRow> rows = blankRows(251, 300);
        UserRow& r = rows[16]; // user 267, slot 17 of page 5
        r.code = opt(code);
        r.group = flags(groups);
        r.status1 = enabled;
        r.level = flags(QStringLiteral("1111")); // levels never enter a family-2 page
        const QByteArray page = buildFamily2Page(rows, 5);
        QCOMPARE(page.size(), 263);
        QByteArray got;
        for (int m = 0; m < 5; ++m)
            got += page.at(m * 50 + 16);
        QCOMPARE(got.toHex().toUpper(), record.toHex().toUpper());
        // Five columns of 50 slots use 250 bytes; the remaining 13 must be 0xFF.
        QCOMPARE(page.right(13), QByteArray(13, '\xFF'));
        // A change to one row changes no other slot's bytes.
        QByteArray blank = buildFamily2Page(blankRows(251, 300), 5);
        // i % 50 is the slot within a column, so the test skips user 267 in all five columns.
        for (int i = 0; i < 250; ++i) {
            if (i % 50 != 16)
                QCOMPARE(page.at(i), blank.at(i));
        }
    }

    // Each user's code is its own number, so a slot's first digits show which user landed there.
    void pageCoversItsUsers()
    {
        QVector<UserRow> rows = blankRows(1, 300);
        for (UserRow& r : rows)
            r.code = QString::number(r.userNumber);
        QCOMPARE(buildFamily2Page(rows, 0).left(1).toHex(), QByteArray("10"));    // user 1
        QCOMPARE(buildFamily2Page(rows, 5).left(1).toHex(), QByteArray("25"));    // user 251
        QCOMPARE(buildFamily2Page(rows, 5).mid(49, 1).toHex(), QByteArray("3b")); // user 300
        // Index 260 is user 261, who belongs to page 5, so the page must be refused and not built
        // with a gap.
        rows.removeAt(260);
        QVERIFY_THROWS_EXCEPTION(platform::DbError, buildFamily2Page(rows, 5));
    }

    void readBackDecisions_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QVariant>("nameAfter");
        QTest::addColumn<QVariant>("codeAfter");
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<QString>("groupsAfter");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");

        // The lock's status is taken into the empty row, but its group bit 0x10 is not, and the
        // row's own group is cleared.
        QTest::newRow("empty on both sides")
            << 20 << null() << null() << false << "1000" << hex("0000001101") << null()
            << QVariant("") << true << "0000"
            << ""
            << "False";
        QTest::newRow("new lock user")
            << 20 << null() << null() << false << "0000" << hex("4321005101")
            << QVariant("New User") << QVariant("4321") << true << "1010"
            << ""
            << "20";
        QTest::newRow("removed at lock")
            << 20 << QVariant("Bob") << QVariant("1111") << true << "1000" << hex("0000000000")
            << QVariant("Bob") << QVariant("1111") << true << "1000"
            << "Removed UserNo=20"
            << "False";
        // Status byte 1 agrees with the row, so just the code and group 2 are listed, and the row
        // keeps both.
        QTest::newRow("master slot: code removed")
            << 7 << QVariant("Bob") << QVariant("1111") << true << "0100" << hex("0000000001")
            << QVariant("Bob") << QVariant("1111") << true << "0100"
            << "Changed UserNo=7 LockCode=Removed PcCode=1111 Group2=Removed"
            << "False";
        // Unlike in family 1, the lost group is recorded and stays in the row. The status is taken
        // from the lock without a record.
        QTest::newRow("named null code, empty slot: groups recorded")
            << 20 << QVariant("Ann") << null() << true << "0010" << hex("0000000000")
            << QVariant("Ann") << QVariant("") << false << "0010"
            << "Changed UserNo=20 Group3=Removed"
            << "False";
        // The slot decides between this case and the next, which have the same data. User 5 takes
        // the lock's status with no change recorded; user 12 is reported as removed and its row
        // keeps its status.
        QTest::newRow("zero-length code of a master slot")
            << 5 << QVariant("Ann") << QVariant("") << true << "0000" << hex("0000000000")
            << QVariant("Ann") << QVariant("") << false << "0000"
            << ""
            << "False";
        QTest::newRow("zero-length code above slot 11 is removed")
            << 12 << QVariant("Ann") << QVariant("") << true << "0000" << hex("0000000000")
            << QVariant("Ann") << QVariant("") << true << "0000"
            << "Removed UserNo=12"
            << "False";
        // Compared with an enabled row, a status byte of 2 counts as a difference and is reported
        // as Disabled. For a new user, in the next case, the same byte means enabled.
        QTest::newRow("status byte 2 differs from both states")
            << 20 << QVariant("Ann") << QVariant("55") << true << "0000" << hex("5500000102")
            << QVariant("Ann") << QVariant("55") << true << "0000"
            << "Changed UserNo=20 UserStatus=Disabled"
            << "False";
        QTest::newRow("status byte 2 of a new user is enabled")
            << 20 << null() << null() << false << "0000" << hex("5500000102")
            << QVariant("New User") << QVariant("55") << true << "0000"
            << ""
            << "20";
        // The nibbles 1 F 2 3 read as 123, where family 1 would put in 15 for the F.
        QTest::newRow("F nibble is skipped")
            << 20 << null() << null() << false << "0000" << hex("1F2300 0101")
            << QVariant("New User") << QVariant("123") << true << "0000"
            << ""
            << "20";
        QTest::newRow("code mismatch and group added")
            << 20 << QVariant("Ann") << QVariant("1234") << true << "0000" << hex("4321008101")
            << QVariant("Ann") << QVariant("1234") << true << "0000"
            << "Changed UserNo=20 LockCode=4321 PcCode=1234 Group4=Added"
            << "False";
    }
    void readBackDecisions()
    {
        QFETCH(int, user);
        QFETCH(QVariant, name);
        QFETCH(QVariant, code);
        QFETCH(bool, enabled);
        QFETCH(QString, groups);
        QFETCH(QByteArray, record);
        // Page 0 covers users 1 to 50, so user - 1 is both the row index and the slot.
        QVector<UserRow> rows = blankRows(1, 50);
        UserRow& r = rows[user - 1];
        r.name = opt(name);
        r.code = opt(code);
        r.status1 = enabled;
        r.group = flags(groups);
        QByteArray page(263, '\0');
        putSlot(page, user - 1, record);
        CodeIndex codes = codeIndexOf(rows);
        const ReadBack rb = readBackFamily2(page, 0, rows, codes, QString(), texts());
        const SlotReadBack& slot = rb.entries[user - 1];
        QFETCH(QVariant, nameAfter);
        QFETCH(QVariant, codeAfter);
        QFETCH(bool, enabledAfter);
        QFETCH(QString, groupsAfter);
        QFETCH(QString, change);
        QFETCH(QString, message);
        QCOMPARE(var(slot.row.name), nameAfter);
        QCOMPARE(var(slot.row.code), codeAfter);
        QCOMPARE(slot.row.status1, std::optional<bool>(enabledAfter));
        QCOMPARE(bitsOf(slot.row.group), groupsAfter);
        QCOMPARE(bitsOf(slot.row.level), QStringLiteral("0000")); // levels are not read
        QCOMPARE(describe(slot.change), change);
        QCOMPARE(slot.message, message);
    }

    // An empty page is not refused: absent bytes count as 0. User 300 therefore looks emptied and
    // is recorded as removed, so the result does not tell a short page from a zeroed one.
    void shortPageReadsZero()
    {
        QVector<UserRow> rows = blankRows(251, 300);
        rows[49].name = QStringLiteral("Zed");
        rows[49].code = QStringLiteral("999");
        rows[49].status1 = true;
        CodeIndex codes = codeIndexOf(rows);
        const ReadBack rb = readBackFamily2(QByteArray(), 5, rows, codes, QString(), texts());
        QCOMPARE(rb.firstPage, 5);
        QCOMPARE(describe(rb.entries[49].change), QStringLiteral("Removed UserNo=300"));
        QCOMPARE(rb.entries[0].row.code, std::optional<QString>(QString()));
    }

    void duplicatesLookForTheLockCode()
    {
        // Users 5 and 9 of the page get code 2468, which user 120 (another page) holds.
        QVector<UserRow> rows = blankRows(1, 50);
        CodeIndex codes = codeIndexOf(rows);
        // The rows end at user 50, so the holder from another page has to be put into the index by
        // hand.
        codes.add(QStringLiteral("2468"), 120);
        QByteArray page(263, '\0');
        putSlot(page, 4, hex("2468000101"));
        putSlot(page, 8, hex("2468000101"));
        const ReadBack rb = readBackFamily2(page, 0, rows, codes, QString(), texts());
        // User 5 finds 120, then takes the code itself and becomes the holder that user 9 finds,
        // although 120 was in the index first. The newer pair stands in front.
        QCOMPARE(rb.duplicatePins, QStringLiteral("5 , 9  :  120 , 5  :  "));
    }

    void roundTripRecordsNothing()
    {
        QVector<UserRow> rows = blankRows(51, 100);
        // Every third user is filled, with distinct codes 1000, 1021, 1042 and so on. Code 1000
        // travels as 1 B B B, so zeros are covered too.
        for (int i = 0; i < 50; i += 3) {
            rows[i].name = QStringLiteral("P%1").arg(i);
            rows[i].code = QString::number(1000 + i * 7);
            rows[i].group = flags(i % 2 ? QStringLiteral("1001") : QStringLiteral("0110"));
            rows[i].status1 = i % 4 != 0;
        }
        const QByteArray page = buildFamily2Page(rows, 1);
        CodeIndex codes = codeIndexOf(rows);
        const ReadBack rb = readBackFamily2(page, 1, rows, codes, QString(), texts());
        for (int i = 0; i < 50; ++i) {
            QVERIFY2(!rb.entries[i].change.listed(), qPrintable(describe(rb.entries[i].change)));
            // A blank row's null code comes back zero-length, so equality is checked just for rows
            // with a code.
            if (rows[i].code)
                QCOMPARE(rb.entries[i].row, rows[i]);
        }
        // Each filled user's code is already in the index under that same user, and this must not
        // count as a duplicate.
        QCOMPARE(rb.duplicatePins, QString());
    }
};

QTEST_GUILESS_MAIN(TestUserImage2)
#include "tst_userimage2.moc"
