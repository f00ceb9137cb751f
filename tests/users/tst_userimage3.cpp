/*
 * Checks the conversion between user rows and the 750-byte page groups of family 3, both ways and
 * without a database. A group holds 50 users in three blocks of five 50-byte records, so the 15
 * bytes of one user are spread over all records. Build tests fill rows, build a group and pick one
 * slot out again; read-back tests plant a slot in an FF group, index the codes of the rows and
 * look at the row, change and message that come back for it. Where row and lock disagree, the
 * expected row keeps its own value and the change reports the difference.
 */
#include "LockTableFixture.h"
#include "TestHelpers.h"

#include "platform/DbError.h"
#include "users/UserImageFamily3.h"

#include <QTest>

using namespace users;
using namespace userstest;

// The family-3 page groups and their read-back, as pure functions over rows and bytes.
class TestUserImage3 : public QObject {
    Q_OBJECT

    static ReadBackTexts texts()
    {
        // Filled by position, so the order must follow ReadBackTexts. The expected rows below show
        // "New User" as name, "Lock Card" as card type, and "None" or "Unknown" as card ID.
        return {QStringLiteral("New User"), QStringLiteral("Lock Card"), QStringLiteral("None"),
                QStringLiteral("Unknown")};
    }
    // The 15 bytes of slot k: its records in blocks 1, 2 and 3.
    static QByteArray slotBytes(const QByteArray& group, int k)
    {
        // Byte m of block b lies at b * 250 + m * 50 + k. For user 20, k is 19 and the bytes are
        // at 19, 69, 119, 169, 219, then 269 and so on up to 719.
        QByteArray out;
        for (int b = 0; b < 3; ++b)
            for (int m = 0; m < 5; ++m)
                out += group.at(b * 250 + m * 50 + k);
        return out;
    }
    // Inverse of slotBytes, with the same offsets in the same order. The group must already be 750
    // bytes long and bytes must hold 15, since neither length is checked here.
    static void putSlot(QByteArray& group, int k, const QByteArray& bytes)
    {
        for (int b = 0; b < 3; ++b)
            for (int m = 0; m < 5; ++m)
                group[b * 250 + m * 50 + k] = bytes.at(b * 5 + m);
    }

private slots:
    void slotLayout_data()
    {
        QTest::addColumn<int>("user");
        // Kind, code and card are QVariant so that a case can pass null() as something other than
        // an empty string.
        QTest::addColumn<QVariant>("kind");
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QVariant>("card");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<bool>("enabled");
        // Written one block per word. Block 1 is three code bytes, a byte with the groups in the
        // high half and the kind in the low half, and the status. Block 2 is the last six card
        // digits, followed by the same two bytes; block 3 is the six digits before those, the
        // length and a closing byte.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("PIN only") << 20 << QVariant("1") << QVariant("1234") << QVariant("") << "0"
                                  << "0000" << true << hex("1234000101 FFFFFFFFFF FFFFFFFFFF");
        // User 1 goes out as kind 1 whatever the row says, so kind 4 and the card are dropped.
        // 407182 becomes 4B 71 82 because a 0 digit is sent as B.
        QTest::newRow("user 1 is always PIN only")
            << 1 << QVariant("4") << QVariant("407182") << QVariant("000000ABCDEF") << "26"
            << "0000" << true << hex("4B71820101 FFFFFFFFFF FFFFFFFFFF");
        // Kind 2 has no PIN, so 1234 is held back. At 26 bits (1A) only the last six card digits
        // are sent; the upper three bytes and the closing byte are FF.
        QTest::newRow("26-bit card only")
            << 20 << QVariant("2") << QVariant("1234") << QVariant("000000ABCDEF") << "26"
            << "0000" << true << hex("FFFFFF0201 ABCDEF0201 FFFFFF1AFF");
        QTest::newRow("26-bit card and PIN")
            << 20 << QVariant("3") << QVariant("1234") << QVariant("000000ABCDEF") << "26"
            << "0000" << true << hex("1234000301 ABCDEF0301 FFFFFF1AFF");
        // Groups 1 and 3 are bits 10 and 40, which with kind 5 make 55. A length other than 26
        // sends all twelve digits and closes block 3 with the status, here 00; 37 is 25 in hex.
        QTest::newRow("other card and PIN in groups 1 and 3")
            << 20 << QVariant("5") << QVariant("1234") << QVariant("0102030A0B0C") << "37"
            << "1010" << false << hex("1234005500 0A0B0C5500 0102032500");
        QTest::newRow("other card: last 12 digits of a longer card")
            << 20 << QVariant("4") << null() << QVariant("00000000112233445566") << "40"
            << "0000" << true << hex("FFFFFF0401 4455660401 1122332801");
        // Without card digits the row's length 26 is not sent: the length byte is FF, which the
        // read-back takes as no card. Kind 4 and the status still go out.
        QTest::newRow("card kind without card data")
            << 20 << QVariant("4") << null() << QVariant("") << "26"
            << "0000" << true << hex("FFFFFF0401 FFFFFF0401 FFFFFFFF01");
        QTest::newRow("no credential, no group")
            << 20 << QVariant("0") << QVariant("1234") << QVariant("") << "0"
            << "0000" << false << hex("FFFFFF0000 FFFFFFFFFF FFFFFFFFFF");
        QTest::newRow("PIN kind with empty code")
            << 20 << QVariant("1") << QVariant("") << QVariant("") << "0"
            << "0100" << false << hex("FFFFFF2100 FFFFFFFFFF FFFFFFFFFF");
        // Group 4 is bit 80 and a null kind adds 0 to it. The code 1 is held back, as it is for
        // kind "0".
        QTest::newRow("null kind counts as none")
            << 20 << null() << QVariant("1") << null() << "0"
            << "0001" << true << hex("FFFFFF8001 FFFFFFFFFF FFFFFFFFFF");
        // B keeps a 0 digit apart from the 0 that fills up a short code: 100 becomes 1B B0 00.
        QTest::newRow("0 digits as B")
            << 20 << QVariant("1") << QVariant("100") << QVariant("") << "0"
            << "0000" << false << hex("1BB0000100 FFFFFFFFFF FFFFFFFFFF");
    }
    void slotLayout()
    {
        QFETCH(int, user);
        QFETCH(QVariant, kind);
        QFETCH(QVariant, code);
        QFETCH(QVariant, card);
        QFETCH(QString, length);
        QFETCH(QString, groups);
        QFETCH(bool, enabled);
        QFETCH(QByteArray, bytes);
        // Users 1 to 50 are exactly group 0, so a user's row and slot share the index user - 1.
        QVector<UserRow> rows = blankRows(1, 50);
        UserRow& r = rows[user - 1];
        r.proxType = opt(kind);
        r.code = opt(code);
        r.rawCardData = opt(card);
        r.proxLength = length;
        r.group = flags(groups);
        r.status1 = enabled;
        const QByteArray group = buildFamily3Group(rows, 0);
        QCOMPARE(group.size(), 750);
        QCOMPARE(slotBytes(group, user - 1).toHex().toUpper(), bytes.toHex().toUpper());
    }

    void badCardDataRefusesTheGroup_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("length");
        QTest::newRow("card too short") << "ABCDE"
                                        << "26";
        QTest::newRow("not hex") << "0000000000ZZ"
                                 << "26";
        QTest::newRow("length above 255") << "000000ABCDEF"
                                          << "300";
        QTest::newRow("length not a number") << "000000ABCDEF"
                                             << "abc";
    }
    void badCardDataRefusesTheGroup()
    {
        QFETCH(QString, card);
        QFETCH(QString, length);
        // Group 2 is users 101 to 150, so index 3 is user 104. One bad card must fail the whole
        // group with ImageError, not go out as a slot without a card.
        QVector<UserRow> rows = blankRows(101, 150);
        rows[3].proxType = QStringLiteral("4");
        rows[3].rawCardData = card;
        rows[3].proxLength = length;
        QVERIFY_THROWS_EXCEPTION(ImageError, buildFamily3Group(rows, 2));
    }

    void groupsArePairedByUserNumber()
    {
        // Here the whole table is passed, elsewhere just the 50 rows of the group, so the builder
        // has to find its rows by number: group 39 is users 39 * 50 + 1 = 1951 to 2000.
        QVector<UserRow> rows = blankRows(1, 2000);
        for (UserRow& r : rows) {
            r.proxType = QStringLiteral("1");
            r.code = QString::number(r.userNumber);
        }
        const QByteArray g39 = buildFamily3Group(rows, 39);
        QCOMPARE(slotBytes(g39, 0).left(3).toHex(), QByteArray("195100"));  // user 1951
        QCOMPARE(slotBytes(g39, 49).left(3).toHex(), QByteArray("2bbb00")); // user 2000
        // Removes user 1961, which moves the later users up one index. Pairing by position would
        // put user 1962 into the slot of 1961; the gap must throw instead.
        rows.removeAt(1960);
        QVERIFY_THROWS_EXCEPTION(platform::DbError, buildFamily3Group(rows, 39));
    }

    void readBackDecisions_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<QStringList>(
            "row"); // name, code, raw, cardType, cardId, facility, proxType; "~" = Null
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QByteArray>("bytes");
        // The two lists differ: row has the facility but no length, after has the length but no
        // facility. The length starts out null, so "~" there means the read-back left it alone.
        QTest::addColumn<QStringList>(
            "after"); // name, code, raw, proxLength, cardType, cardId, proxType
        QTest::addColumn<bool>("enabledAfter");
        QTest::addColumn<QString>("groupsAfter");
        QTest::addColumn<QString>("change");
        // Holds the user number when the slot brings a new user, otherwise the text "False".
        QTest::addColumn<QString>("message");
        const QByteArray allFF(15, '\xFF');

        // No change to report, yet the row is filled in: null code, card type and card ID become
        // empty and the length becomes "0".
        QTest::newRow("all FF slot, empty row")
            << 20 << QStringList{"~", "~", "", "~", "~", "~", "0"} << false << allFF
            << QStringList{"~", "", "", "0", "", "", "0"} << false << "0000"
            << ""
            << "False";
        // 35 is group bits 10 and 20 with kind 5, hence "1100". The card is joined from block 3
        // and then block 2: 010203 + ABCDEF.
        QTest::newRow("new lock user with code and card")
            << 20 << QStringList{"~", "~", "", "~", "~", "~", "0"} << false
            << hex("4321003501 ABCDEF3501 0102031A01")
            << QStringList{"New User", "4321", "010203ABCDEF", "26", "Lock Card", "Unknown", "5"}
            << true << "1100"
            << ""
            << "20";
        // The lock has FF for the first six digits of a 26-bit card, so only ABCDEF is compared
        // and the row keeps its full number.
        QTest::newRow("26-bit card matches on the digits the lock keeps")
            << 20 << QStringList{"Ann", "", "000000ABCDEF", "HID", "123", "~", "2"} << true
            << hex("FFFFFF0201 ABCDEF0201 FFFFFF1AFF")
            << QStringList{"Ann", "", "000000ABCDEF", "26", "HID", "123", "2"} << true << "0000"
            << ""
            << "False";
        // The builder leaves out the PIN for kind 2, so its absence at the lock must not be
        // reported as a removed code.
        QTest::newRow("card-only slot keeps the row's code")
            << 20 << QStringList{"Ann", "1234", "000000ABCDEF", "HID", "1", "~", "2"} << true
            << hex("FFFFFF0201 ABCDEF0201 FFFFFF1AFF")
            << QStringList{"Ann", "1234", "000000ABCDEF", "26", "HID", "1", "2"} << true << "0000"
            << ""
            << "False";
        QTest::newRow("26-bit card mismatch")
            << 20 << QStringList{"Ann", "", "000000ABCDEF", "HID", "123", "~", "2"} << true
            << hex("FFFFFF0201 ABCDE00201 FFFFFF1AFF")
            << QStringList{"Ann", "", "000000ABCDEF", "~", "HID", "123", "2"} << true << "0000"
            << "Changed UserNo=20 ProxCard=Card Mismatch"
            << "False";
        QTest::newRow("other card compared on twelve digits")
            << 20 << QStringList{"Ann", "", "00000000112233445566", "X", "9", "~", "4"} << true
            << hex("FFFFFF0401 4455660401 1122332801")
            << QStringList{"Ann", "", "00000000112233445566", "40", "X", "9", "4"} << true << "0000"
            << ""
            << "False";
        // The lock has kind 1 and no card. The change reports it, while the row keeps its card and
        // kind 3.
        QTest::newRow("card removed keeps the old kind")
            << 20 << QStringList{"Ann", "1234", "000000ABCDEF", "HID", "1", "~", "3"} << true
            << hex("1234000101 FFFFFFFFFF FFFFFFFFFF")
            << QStringList{"Ann", "1234", "000000ABCDEF", "~", "HID", "1", "3"} << true << "0000"
            << "Changed UserNo=20 ProxCard=Card Removed"
            << "False";
        // A removal leaves the row exactly as it was: null fields stay null and the status stays
        // true, unlike in the empty row above.
        QTest::newRow("removed at lock")
            << 12 << QStringList{"Ann", "1111", "", "~", "~", "~", "1"} << true << allFF
            << QStringList{"Ann", "1111", "", "~", "~", "~", "1"} << true << "0000"
            << "Removed UserNo=12"
            << "False";
        // The same FF slot, but null card data in place of empty: it is reported as a changed
        // code, and the null fields are filled in.
        QTest::newRow("null card data is not removed at lock")
            << 12 << QStringList{"Ann", "1111", "~", "~", "~", "~", "1"} << false << allFF
            << QStringList{"Ann", "1111", "", "0", "", "", "1"} << false << "0000"
            << "Changed UserNo=12 LockCode=Removed PcCode=1111"
            << "False";
        QTest::newRow("master slot code removed")
            << 7 << QStringList{"Ann", "1111", "", "~", "~", "~", "1"} << false << allFF
            << QStringList{"Ann", "1111", "", "0", "", "", "1"} << false << "0000"
            << "Changed UserNo=7 LockCode=Removed PcCode=1111"
            << "False";
        // A null code is no conflict, so the row takes 5555 and kind 1. The name is already there,
        // so the user does not count as new.
        QTest::newRow("named row with null code takes the lock code")
            << 20 << QStringList{"Ann", "~", "", "~", "~", "~", "0"} << true
            << hex("5555000101 FFFFFFFFFF FFFFFFFFFF")
            << QStringList{"Ann", "5555", "", "0", "", "", "1"} << true << "0000"
            << ""
            << "False";
        QTest::newRow("disabled at lock keeps the kind")
            << 20 << QStringList{"Ann", "1234", "", "~", "~", "~", "0"} << true
            << hex("1234000100 FFFFFFFFFF FFFFFFFFFF")
            << QStringList{"Ann", "1234", "", "0", "", "", "0"} << true << "0000"
            << "Changed UserNo=20 UserStatus=Disabled"
            << "False";
        QTest::newRow("code mismatch and group removed")
            << 20 << QStringList{"Ann", "1234", "", "~", "~", "~", "0"} << true
            << hex("4321000101 FFFFFFFFFF FFFFFFFFFF")
            << QStringList{"Ann", "1234", "", "0", "", "", "0"} << true << "0000"
            << "Changed UserNo=20 LockCode=4321 PcCode=1234"
            << "False";
        // This case and the next differ in the length byte alone: with 00 the card ID "None"
        // becomes "Unknown", with 1A it stays "None".
        QTest::newRow("card ID none with length 0")
            << 20 << QStringList{"~", "~", "", "", "None", "", "0"} << false
            << hex("FFFFFF0401 4455660401 1122330001")
            << QStringList{"New User", "", "112233445566", "0", "Lock Card", "Unknown", "4"} << true
            << "0000"
            << ""
            << "20";
        QTest::newRow("card ID none with length 26")
            << 20 << QStringList{"~", "~", "", "", "None", "", "0"} << false
            << hex("FFFFFF0401 4455660401 1122331A01")
            << QStringList{"New User", "", "112233445566", "26", "Lock Card", "None", "4"} << true
            << "0000"
            << ""
            << "20";
        // 30 is groups 1 and 2, which are dropped because the slot has neither code nor card. The
        // status 01 is still taken over.
        QTest::newRow("groups need a code or a card")
            << 20 << QStringList{"~", "~", "", "~", "~", "~", "0"} << false
            << hex("FFFFFF3001 FFFFFFFFFF FFFFFFFFFF") << QStringList{"~", "", "", "0", "", "", "0"}
            << true << "0000"
            << ""
            << "False";
        // The length outweighs the digits: with FF, 112233445566 is ignored, kind 4 is not taken
        // over and no new user is made.
        QTest::newRow("length FF means no card")
            << 20 << QStringList{"~", "~", "", "~", "~", "~", "0"} << false
            << hex("FFFFFF0401 4455660401 112233FF01") << QStringList{"~", "", "", "0", "", "", "0"}
            << true << "0000"
            << ""
            << "False";
        // With no card in the row to compare, FF in the upper three bytes counts as digits. The
        // length 1A is what makes this a card.
        QTest::newRow("card of FF FF FF and 01 02 03")
            << 20 << QStringList{"~", "~", "", "~", "~", "~", "0"} << false
            << hex("FFFFFF0201 0102030201 FFFFFF1AFF")
            << QStringList{"New User", "", "FFFFFF010203", "26", "Lock Card", "Unknown", "2"}
            << true << "0000"
            << ""
            << "20";
    }
    void readBackDecisions()
    {
        QFETCH(int, user);
        QFETCH(QStringList, row);
        QFETCH(bool, enabled);
        QFETCH(QByteArray, bytes);
        // Turns "~" into nullopt so that null and empty fields stay apart; show below does the
        // reverse.
        const auto col = [](const QString& v) {
            return v == QLatin1String("~") ? std::nullopt : std::optional<QString>(v);
        };
        QVector<UserRow> rows = blankRows(1, 50);
        UserRow& r = rows[user - 1];
        r.name = col(row[0]);
        r.code = col(row[1]);
        r.rawCardData = col(row[2]);
        r.cardType = col(row[3]);
        r.cardId = col(row[4]);
        r.facility = col(row[5]);
        r.proxType = col(row[6]);
        r.proxLength.reset();
        r.status1 = enabled;
        QByteArray group(750, '\xFF');
        putSlot(group, user - 1, bytes);
        // The index is built from the rows, so it has to come after the row under test is filled
        // in.
        CodeIndex codes = codeIndexOf(rows);
        const ReadBack rb = readBackFamily3(group, 0, rows, codes, QString(), texts());
        const SlotReadBack& slot = rb.entries[user - 1];
        QFETCH(QStringList, after);
        QFETCH(bool, enabledAfter);
        QFETCH(QString, groupsAfter);
        QFETCH(QString, change);
        QFETCH(QString, message);
        const auto show = [](const std::optional<QString>& v) {
            return v ? *v : QStringLiteral("~");
        };
        QCOMPARE(QStringList({show(slot.row.name), show(slot.row.code), show(slot.row.rawCardData),
                              show(slot.row.proxLength), show(slot.row.cardType),
                              show(slot.row.cardId), show(slot.row.proxType)}),
                 after);
        QCOMPARE(slot.row.status1, std::optional<bool>(enabledAfter));
        QCOMPARE(bitsOf(slot.row.group), groupsAfter);
        QCOMPARE(describe(slot.change), change);
        QCOMPARE(slot.message, message);
    }

    void userOneWithoutCardGetsLengthOne()
    {
        // No kind is set here, yet user 1 is built as kind 1, and the read-back brings that kind
        // into the row without listing a change.
        QVector<UserRow> rows = blankRows(1, 50);
        rows[0].name = QStringLiteral("Master");
        rows[0].code = QStringLiteral("407182");
        rows[0].status1 = true;
        CodeIndex codes = codeIndexOf(rows);
        const ReadBack rb =
            readBackFamily3(buildFamily3Group(rows, 0), 0, rows, codes, QString(), texts());
        QCOMPARE(rb.entries[0].row.proxLength, std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(rb.entries[1].row.proxLength, std::optional<QString>(QStringLiteral("0")));
        QCOMPARE(rb.entries[0].row.proxType, std::optional<QString>(QStringLiteral("1")));
        QVERIFY(!rb.entries[0].change.listed());
    }

    void shortGroupReadsFF()
    {
        QVector<UserRow> rows = blankRows(51, 100);
        rows[10].name = QStringLiteral("Kim");
        rows[10].code = QStringLiteral("1212");
        // An empty string, not nullopt: with null card data the slot would be reported as a
        // changed code and not as removed.
        rows[10].rawCardData = QString();
        CodeIndex codes = codeIndexOf(rows);
        // Missing bytes count as FF, so an empty array reads as 50 empty slots. Group 1 starts at
        // user 51, which makes index 10 user 61.
        const ReadBack rb = readBackFamily3(QByteArray(), 1, rows, codes, QString(), texts());
        QCOMPARE(describe(rb.entries[10].change), QStringLiteral("Removed UserNo=61"));
        QCOMPARE(rb.entries[0].row.status1, std::optional<bool>(false));
    }

    void secondSlotWithTheSameCodeIsPaired()
    {
        QVector<UserRow> rows = blankRows(1, 50);
        rows[2].name = QStringLiteral("First");
        rows[2].code = QStringLiteral("2468");
        QByteArray group(750, '\xFF');
        putSlot(group, 2, hex("2468000101 FFFFFFFFFF FFFFFFFFFF"));
        // Slots 2 and 6 are users 3 and 7. The table knows the code for user 3 alone, so the pair
        // comes from comparing the lock's code with the index.
        putSlot(group, 6, hex("2468000101 FFFFFFFFFF FFFFFFFFFF"));
        CodeIndex codes = codeIndexOf(rows);
        const ReadBack rb = readBackFamily3(group, 0, rows, codes, QStringLiteral("old"), texts());
        // The new pair is put in front of the text that was passed in.
        QCOMPARE(rb.duplicatePins, QStringLiteral("3 , 7  :  old"));
    }

    void roundTripRecordsNothing()
    {
        QVector<UserRow> rows = blankRows(1951, 2000);
        // Even i gives kind 0, 2 or 4, so 26-bit and 35-bit cards take turns and the odd rows stay
        // blank.
        for (int i = 0; i < 50; i += 2) {
            UserRow& r = rows[i];
            const int kind = i % 6;
            if (kind == 0)
                continue; // a named slot without credential reads back as removed at the lock
            r.name = QStringLiteral("R%1").arg(i);
            r.proxType = QString::number(kind);
            // Steps of 37 keep the codes distinct: 2074 for i = 2, 2148 for i = 4. Kinds 2 and 4
            // do not send them, so the rows must still have them afterwards.
            r.code = QString::number(2000 + i * 37);
            if (kind >= 2) {
                // Two zeros and ten hex digits make twelve, for example 001A2B3C4D52 for i = 2.
                r.rawCardData = QStringLiteral("00%1")
                                    .arg(0x1A2B3C4D50 + i, 10, 16, QLatin1Char('0'))
                                    .toUpper();
                r.proxLength = kind <= 3 ? QStringLiteral("26") : QStringLiteral("35");
                r.cardType = QStringLiteral("HID");
                r.cardId = QString::number(i);
            }
            r.group = flags(i % 4 ? QStringLiteral("1100") : QStringLiteral("0011"));
            r.status1 = i % 8 != 0;
        }
        const QByteArray group = buildFamily3Group(rows, 39);
        CodeIndex codes = codeIndexOf(rows);
        const ReadBack rb = readBackFamily3(group, 39, rows, codes, QString(), texts());
        for (int i = 0; i < 50; ++i)
            QVERIFY2(!rb.entries[i].change.listed(), qPrintable(describe(rb.entries[i].change)));
        // Rows without a credential are left out because the read-back fills null fields of an
        // empty slot. The others must come back equal as whole rows.
        for (int i = 0; i < 50; i += 2) {
            if (i % 6 != 0)
                QCOMPARE(rb.entries[i].row, rows[i]);
        }
    }
};

// Supplies main() without needing a display. The moc output is included below because the Q_OBJECT
// class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestUserImage3)
#include "tst_userimage3.moc"
