/*
 * Checks both directions between a FeatureRow and the bytes of a lock's feature page:
 * writeFeaturePage turns row and old page into bytes to send, readFeaturePage turns a reply into
 * an updated row. Positions count from 1 in the reply form, so position p is index p-1 in a reply
 * or in the page given to the writer, but index p-2 in toSend, which has no lead byte. byteAt also
 * counts from 1, hence byteAt(toSend, p-1) for position p. Many slots take their rows from a _data
 * slot that Qt Test runs first. The tests share no state: each builds its own row, page and
 * options.
 */
#include "FeatureTestRows.h"

#include "features/FeaturePage.h"

#include <QTest>

using namespace features;
using namespace featuretest;

// Lets a whole FeatureRow travel in a QVariant, which addColumn<FeatureRow> and QFETCH need in the
// write-then-read test. The macro specializes a Qt template, so it has to stay at global scope,
// outside the anonymous namespace, and before the first use.
Q_DECLARE_METATYPE(features::FeatureRow)

namespace {

// Unwraps the optional so that tests can use the result directly. A refusal ends the whole test
// program through qFatal, not just the current test, so pass only pages of at least 20 bytes; the
// test of refused pages calls writeFeaturePage itself.
FeaturePageWrite writeOk(const QByteArray& page, const FeatureRow& row,
                         const FeaturePageWriteOptions& options)
{
    std::optional<FeaturePageWrite> w = writeFeaturePage(page, row, options);
    if (!w)
        qFatal("writeFeaturePage refused a page of %d bytes", static_cast<int>(page.size()));
    return *w;
}

// The reply form of a page to send: a lead byte in front, the closing 0xFF kept (it lies beyond
// the positions the reader uses).
QByteArray asReply(const QByteArray& toSend)
{
    // The added byte moves each index up by one: position 17 is at index 15 of toSend and at index
    // 16 here, where the reader looks for it.
    return QByteArray(1, '\x06') + toSend;
}

// Positions (reply form) at which two written pages differ.
QList<int> differingPositions(const QByteArray& a, const QByteArray& b)
{
    // Only the common length is compared, so a longer tail on one side goes unreported; callers
    // pass pages of equal length. Index 0 of a sent page is position 2, hence i + 2 below.
    QList<int> out;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i])
            out.append(i + 2);
    }
    return out;
}

// A row with every flag False and every number at a plain value: the base of the position tests.
FeatureRow baseRow()
{
    // Tests that expect a byte such as 0x00 at position 18 depend on these flags being False
    // rather than null or True, and on the entry delay being a value that is written as 000.
    FeatureRow r = filledRow();
    r.GroupMaster1 = r.GroupMaster2 = r.GroupMaster3 = r.GroupMaster4 = false;
    return r;
}

} // namespace

// The slots run from whole-page checks and single writer codings, through page lengths, to single
// reader codings and the round trip. Tables give positions in the reply form, so a row can be
// compared with another test's table without converting.
class TestFeaturePage : public QObject {
    Q_OBJECT
private slots:
    // A full page written from a new lock's row, byte for byte.
    void fullPageFromNewLockRow_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("groupStatus");
        QTest::newRow("family 2") << 2 << false;
        QTest::newRow("family 3 with group status") << 3 << true;
    }
    // The expected page starts as the reply itself and only the positions the writer owns are
    // replaced, so a position missing from the set calls must come out exactly as the lock sent
    // it.
    void fullPageFromNewLockRow()
    {
        QFETCH(int, family);
        QFETCH(bool, groupStatus);
        const QByteArray reply = patternBytes(265, family);
        // A position 11 of 0xFF counts as blank and loses its upper bits when written (see
        // groupPassage_data), so the expectation (byte & 0xFC) | 0x01 further down holds only for
        // another value.
        QVERIFY(byteAt(reply, 11) != 0xFF);
        FeaturePageWriteOptions options;
        options.ModelFamily = datastore::familyOfNumber(family);
        options.UpdateGroupStatus = groupStatus;
        const FeaturePageWrite w = writeOk(reply, newLockRow(family, 3), options);

        // Drops the lead byte and takes positions 2 to 263, which makes 262 bytes; the closing
        // 0xFF appended later brings the sent page to 263.
        QByteArray expected = reply.mid(1, 262);
        auto set = [&](int position, int value) {
            expected[position - 2] = static_cast<char>(value);
        };
        set(2, 0x00);                    // no relay functions
        set(3, byteAt(reply, 3) & 0xF0); // bits 4-7 are the lock's
        set(5, 3);                       // door number
        set(6, 0x73);                    // duress prefix "73"
        set(7, 6);                       // lockout attempts
        set(8, 20);                      // lockout time
        // Without the group status option position 9 is not replaced, so the family 2 row expects
        // the reply's own byte there.
        if (groupStatus)
            set(9, 0xF0);                           // all four groups enabled
        set(10, 1);                                 // pass time 3
        set(11, (byteAt(reply, 11) & 0xFC) | 0x01); // no group passage mode
        set(14, 12);                                // daylight choice
        set(15, 10);                                // keypad disable duration
        set(16, 20);                                // door ajar time
        // Bit 3 (daylight in use) set, bits 0, 2, 7 clear; bit 1 the lock's; bits 4-6 the lock's
        // on family 2 and cleared from the row on family 3.
        set(17, (byteAt(reply, 17) & (family == 3 ? 0x02 : 0x72)) | 0x08);
        set(18, 0x00); // no entry delay, no remote functions
        set(19, byteAt(reply, 19) & 0xF0);
        set(20, (byteAt(reply, 20) & 0xF0) | 0x05); // both pairs False (01)
        // Appended after the set calls, so it takes index 262, just behind position 263.
        expected.append('\xFF');

        QCOMPARE(w.toSend.size(), 263);
        // Comparing byte by byte instead of with one QCOMPARE lets the failure message name the
        // position, which can be looked up in the tables below.
        for (int i = 0; i < 263; ++i) {
            if (w.toSend[i] != expected[i])
                QFAIL(qPrintable(
                    QStringLiteral("page byte %1 (position %2): %3, expected %4")
                        .arg(i + 1)
                        .arg(i + 2)
                        .arg(static_cast<uint8_t>(w.toSend[i]), 2, 16, QLatin1Char('0'))
                        .arg(static_cast<uint8_t>(expected[i]), 2, 16, QLatin1Char('0'))));
        }
        // The page member is the same content without the closing 0xFF, so it holds 262 bytes
        // here.
        QCOMPARE(w.page, expected.left(262));
        // The request to clear Feature1 belongs to VRX models with the flag set; these options do
        // not name a VRX.
        QVERIFY(!w.clearFeature1);
    }

    // Each flag's bit: setting it changes exactly that bit of that position, and reading the page
    // back gives the flag.
    void flagPositions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("mask");
        // Feature6 to Feature13 fill position 2 from bit 0 upwards: i = 3 gives Feature9 with mask
        // 1 << 3 = 0x08.
        for (int i = 0; i < 8; ++i)
            QTest::addRow("Feature%d", 6 + i)
                << QStringLiteral("Feature%1").arg(6 + i) << 2 << 2 << (1 << i);
        QTest::newRow("Feature14") << "Feature14" << 2 << 3 << 0x01;
        QTest::newRow("Feature15") << "Feature15" << 2 << 3 << 0x02;
        QTest::newRow("Feature17") << "Feature17" << 2 << 3 << 0x04;
        QTest::newRow("RelayOnAjar") << "RelayOnAjar" << 2 << 3 << 0x08;
        QTest::newRow("Feature1") << "Feature1" << 2 << 17 << 0x01;
        QTest::newRow("Feature3") << "Feature3" << 2 << 17 << 0x04;
        // Doorbell and EntrySound use bits 4 and 5 of position 17 on family 3 only; on family 2
        // those bits are the lock's own, so these rows must run as family 3.
        QTest::newRow("Doorbell") << "Doorbell" << 3 << 17 << 0x10;
        QTest::newRow("EntrySound") << "EntrySound" << 3 << 17 << 0x20;
        QTest::newRow("SounderOff fam 2") << "SounderOff" << 2 << 17 << 0x80;
        QTest::newRow("SounderOff fam 3") << "SounderOff" << 3 << 17 << 0x80;
        QTest::newRow("PassToggle") << "PassToggle" << 2 << 18 << 0x08;
        QTest::newRow("ForceUnlock") << "ForceUnlock" << 2 << 18 << 0x10;
        QTest::newRow("StatusRelay") << "StatusRelay" << 2 << 18 << 0x20;
        QTest::newRow("DisableUnit") << "DisableUnit" << 2 << 18 << 0x40;
        QTest::newRow("CommMode") << "CommMode" << 2 << 18 << 0x80;
        QTest::newRow("ForceLock") << "ForceLock" << 2 << 19 << 0x01;
        QTest::newRow("PrvEnbl") << "PrvEnbl" << 2 << 19 << 0x02;
        QTest::newRow("ExtPass") << "ExtPass" << 2 << 19 << 0x04;
        QTest::newRow("EntPass") << "EntPass" << 2 << 19 << 0x08;
        // Stored as a two-bit pair, 01 for False and 10 for True, so turning the flag on flips
        // both bits and the mask is 01 ^ 10 = 11, or 0x03. AjarSound uses the next pair, which
        // gives 0x0C.
        QTest::newRow("Grp3Once") << "Grp3Once" << 2 << 20 << 0x03;
        // Listed for family 2 only: on family 3 this flag changes positions 17 and 20 together,
        // which the single-position check would reject, so it has its own test.
        QTest::newRow("AjarSound fam 2") << "AjarSound" << 2 << 20 << 0x0C;
        QTest::newRow("G2Pass") << "G2Pass" << 2 << 11 << 0x03; // code 1 becomes code 2
    }
    // Writes two pages that differ in one flag of the row and compares them, so values common to
    // both rows cancel out and what remains is the effect of that flag.
    void flagPositions()
    {
        QFETCH(QString, field);
        QFETCH(int, family);
        QFETCH(int, position);
        QFETCH(int, mask);
        FeaturePageWriteOptions options;
        options.ModelFamily = datastore::familyOfNumber(family);
        const QByteArray page(265, '\0');
        const FeatureRow off = baseRow();
        FeatureRow on = off;
        setField(on, field, true);
        const FeaturePageWrite a = writeOk(page, off, options);
        const FeaturePageWrite b = writeOk(page, on, options);
        // The list must hold exactly one entry, so a flag that also leaks into a second byte fails
        // here even if its own bit is right.
        QCOMPARE(differingPositions(a.toSend, b.toSend), QList<int>{position});
        // The XOR of the two bytes shows which bits changed, so it catches a wrong bit in the
        // right byte. For G2Pass the low bits go from 01 to 10, giving 0x03.
        QCOMPARE(byteAt(a.toSend, position - 1) ^ byteAt(b.toSend, position - 1), mask);

        FeaturePageReadOptions read;
        read.ModelFamily = datastore::familyOfNumber(family);
        // The row handed in holds the opposite value of the flag, here and in the second read, so
        // the expected result can only come from the page and not from a field left untouched.
        const std::optional<FeatureRow> back = readFeaturePage(asReply(b.toSend), off, read);
        QVERIFY(back);
        QCOMPARE(fieldValue(*back, field), QVariant(true));
        const std::optional<FeatureRow> backOff = readFeaturePage(asReply(a.toSend), on, read);
        QVERIFY(backOff);
        QCOMPARE(fieldValue(*backOff, field), QVariant(false));
    }

    // A family-3 lock carries AjarSound twice; the writer sets both, the pair decides on reading.
    void ajarSoundOnFamily3()
    {
        FeaturePageWriteOptions options;
        options.ModelFamily = datastore::LockFamily::Three;
        FeatureRow row = baseRow();
        row.AjarSound = true;
        const FeaturePageWrite w = writeOk(QByteArray(265, '\0'), row, options);
        // Position 17 bit 6 is the first copy of the flag.
        QCOMPARE(byteAt(w.toSend, 16) & 0x40, 0x40);
        // The low half of position 20 holds both pairs: AjarSound 10 in bits 2-3 and Grp3Once 01
        // in bits 0-1, together 1001 or 0x09.
        QCOMPARE(byteAt(w.toSend, 19) & 0x0F, 0x09);

        FeaturePageReadOptions read;
        read.ModelFamily = datastore::LockFamily::Three;
        // The two copies are made to disagree, in both directions, which shows that the pair at
        // position 20 wins. The row passed to each read again starts with the opposite value.
        QByteArray reply(265, '\0');
        reply[16] = '\x40'; // position 17 bit 6 set
        reply[19] = '\x05'; // pair 01
        QCOMPARE(readFeaturePage(reply, row, read)->AjarSound, std::optional<bool>(false));
        reply[16] = '\x00';
        reply[19] = '\x09'; // pair 10
        QCOMPARE(readFeaturePage(reply, baseRow(), read)->AjarSound, std::optional<bool>(true));
    }

    // Value codings of the writer: field value -> byte at a position, from a given page byte.
    void writtenValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("pageByte");
        QTest::addColumn<int>("expected");
        const QVariant null;
        // Pass times are stored as codes: 3 seconds or 5 both give code 1, 10 gives 5 and 15 gives
        // 6. A number without a code, such as 7, falls back to code 1, while null is written as 5,
        // the code of 10.
        QTest::newRow("pass 3") << "Feature16" << QVariant(3) << 10 << 0 << 1;
        QTest::newRow("pass 5") << "Feature16" << QVariant(5) << 10 << 0 << 1;
        QTest::newRow("pass 10") << "Feature16" << QVariant(10) << 10 << 0 << 5;
        QTest::newRow("pass 15") << "Feature16" << QVariant(15) << 10 << 0 << 6;
        QTest::newRow("pass 7") << "Feature16" << QVariant(7) << 10 << 0 << 1;
        QTest::newRow("pass null") << "Feature16" << null << 10 << 0 << 5;
        // The delay takes bits 0-2 of position 18, one bit per choice: 001 for 5, 010 for 15, 100
        // for 45. A value without a code, such as 30, clears all three.
        QTest::newRow("delay 0") << "EntryDelay" << QVariant(0) << 18 << 0x07 << 0x00;
        QTest::newRow("delay 5") << "EntryDelay" << QVariant(5) << 18 << 0 << 0x01;
        QTest::newRow("delay 15") << "EntryDelay" << QVariant(15) << 18 << 0 << 0x02;
        QTest::newRow("delay 45") << "EntryDelay" << QVariant(45) << 18 << 0 << 0x04;
        QTest::newRow("delay 30") << "EntryDelay" << QVariant(30) << 18 << 0x05 << 0x00;
        // Null leaves the three delay bits as the page had them, but the flags in bits 3-7 still
        // come from the row and are False: 0xFB & 0x07 = 0x03.
        QTest::newRow("delay null keeps") << "EntryDelay" << null << 18 << 0xFB << 0x03;
        QTest::newRow("daylight 0") << "DayLight" << QVariant(0) << 14 << 0x33 << 0x00;
        QTest::newRow("daylight null") << "DayLight" << null << 14 << 0x33 << 12;
        QTest::newRow("daylight 24") << "DayLight" << QVariant(24) << 14 << 0x33 << 24;
        // A number that does not fit in a byte leaves the page byte alone instead of being cut:
        // 300 would otherwise be stored as 300 - 256 = 44.
        QTest::newRow("daylight 300 keeps") << "DayLight" << QVariant(300) << 14 << 0x33 << 0x33;
        QTest::newRow("daylight -1 keeps") << "DayLight" << QVariant(-1) << 14 << 0x33 << 0x33;
        // The same field also drives bit 3 of position 17: 0 clears it, and null sets it, since
        // null is written as choice 12 at position 14. The two positions have to agree, because
        // the reader uses the bit to decide whether the choice counts.
        QTest::newRow("daylight bit 0") << "DayLight" << QVariant(0) << 17 << 0x08 << 0x00;
        QTest::newRow("daylight bit null") << "DayLight" << null << 17 << 0x00 << 0x08;
        QTest::newRow("daylight bit 5") << "DayLight" << QVariant(5) << 17 << 0x00 << 0x08;
        QTest::newRow("door null") << "DoorNo" << null << 5 << 0x44 << 1;
        QTest::newRow("door 96") << "DoorNo" << QVariant(96) << 5 << 0x44 << 96;
        QTest::newRow("attempts null") << "Feature4" << null << 7 << 0x44 << 6;
        QTest::newRow("attempts 9") << "Feature4" << QVariant(9) << 7 << 0x44 << 9;
        QTest::newRow("lockout null") << "Feature5" << null << 8 << 0x44 << 20;
        QTest::newRow("lockout 60") << "Feature5" << QVariant(60) << 8 << 0x44 << 60;
        QTest::newRow("prv null") << "PRVDur" << null << 15 << 0x44 << 10;
        // For this text field null and zero differ: null writes the default 10, while "0", a
        // negative number or text that is no number leaves the page byte as it was.
        QTest::newRow("prv 0 keeps") << "PRVDur" << QVariant("0") << 15 << 0x44 << 0x44;
        // 1000 is 0x03E8 and the expected byte is its upper half, 0x03, not the lower half 0xE8.
        // Values up to 255, such as 250 below, go out unchanged.
        QTest::newRow("prv 1000") << "PRVDur" << QVariant("1000") << 15 << 0x44 << 0x03;
        QTest::newRow("prv 250") << "PRVDur" << QVariant("250") << 15 << 0x44 << 250;
        QTest::newRow("prv -5 keeps") << "PRVDur" << QVariant("-5") << 15 << 0x44 << 0x44;
        QTest::newRow("prv text keeps") << "PRVDur" << QVariant("abc") << 15 << 0x44 << 0x44;
        QTest::newRow("prv blanks") << "PRVDur" << QVariant(" 12 ") << 15 << 0x44 << 12;
        QTest::newRow("ajar null") << "DoorAjarDur" << null << 16 << 0x44 << 20;
        QTest::newRow("ajar 2") << "DoorAjarDur" << QVariant("2") << 16 << 0x44 << 2;
        // Zero keeps the page byte here too; carrel2ModeClearsPositions16To18 relies on this to
        // make the starting value of position 16 visible.
        QTest::newRow("ajar 0 keeps") << "DoorAjarDur" << QVariant("0") << 16 << 0x44 << 0x44;
        // Each digit takes four bits, with the digit 0 stored as B, so "07" becomes 0xB7 and "70"
        // becomes 0x7B. That keeps a real zero apart from an absent digit: "7" gives 0x07, "0"
        // gives 0x0B and no digits give 0x00.
        QTest::newRow("ambush 73") << "Ambush" << QVariant("73") << 6 << 0x44 << 0x73;
        QTest::newRow("ambush 07") << "Ambush" << QVariant("07") << 6 << 0x44 << 0xB7;
        QTest::newRow("ambush 70") << "Ambush" << QVariant("70") << 6 << 0x44 << 0x7B;
        QTest::newRow("ambush 00") << "Ambush" << QVariant("00") << 6 << 0x44 << 0xBB;
        QTest::newRow("ambush 0") << "Ambush" << QVariant("0") << 6 << 0x44 << 0x0B;
        QTest::newRow("ambush 7") << "Ambush" << QVariant("7") << 6 << 0x44 << 0x07;
        QTest::newRow("ambush empty") << "Ambush" << QVariant("") << 6 << 0x44 << 0x00;
        QTest::newRow("ambush null") << "Ambush" << null << 6 << 0x44 << 0x00;
        QTest::newRow("ambush not digits") << "Ambush" << QVariant("X1") << 6 << 0x44 << 0x00;
    }
    void writtenValues()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(int, position);
        QFETCH(int, pageByte);
        QFETCH(int, expected);
        FeatureRow row = baseRow();
        setField(row, field, value);
        // The page is zero except for the byte under test, so a "keeps" row shows its start value
        // again and the others show the written one.
        QByteArray page(265, '\0');
        page[position - 1] = static_cast<char>(pageByte);
        const FeaturePageWrite w = writeOk(page, row, {});
        QCOMPARE(int(byteAt(w.toSend, position - 1)), expected);
    }

    // Feature2 is only read: the daylight bit follows DayLight.
    void feature2DoesNotReachThePage()
    {
        // DayLight 0 asks for a clear bit while Feature2 is True, so the two fields pull in
        // opposite directions. If Feature2 reached the page, the two writes would differ or bit 3
        // of position 17 would be set.
        FeatureRow row = baseRow();
        row.DayLight = 0;
        row.Feature2 = true;
        const QByteArray a = writeOk(QByteArray(265, '\0'), row, {}).toSend;
        row.Feature2 = false;
        QCOMPARE(writeOk(QByteArray(265, '\0'), row, {}).toSend, a);
        QCOMPARE(byteAt(a, 16) & 0x08, 0);
    }

    void groupPassage_data()
    {
        QTest::addColumn<QVariant>("g2");
        QTest::addColumn<QVariant>("g23");
        QTest::addColumn<int>("pageByte");
        QTest::addColumn<int>("expected");
        const QVariant null;
        // The passage mode is one code in bits 0-1 of position 11: 01 for none, 10 for G2Pass, 11
        // for G23Pass. It can hold only one mode, so a row with both flags keeps G2Pass.
        QTest::newRow("both: G2Pass wins") << QVariant(true) << QVariant(true) << 0x00 << 0x02;
        QTest::newRow("G23Pass") << QVariant(false) << QVariant(true) << 0x00 << 0x03;
        QTest::newRow("neither") << QVariant(false) << QVariant(false) << 0x00 << 0x01;
        QTest::newRow("nulls") << null << null << 0x00 << 0x01;
        // A byte of 0xFF is taken as blank and starts from 0, so the result is 0x01 and not 0xFD.
        // Any other value keeps bits 2-7, even 0xFE, as the last row shows.
        QTest::newRow("blank byte, neither") << null << null << 0xFF << 0x01;
        QTest::newRow("blank byte, G2Pass") << QVariant(true) << null << 0xFF << 0x02;
        QTest::newRow("blank byte, G23Pass") << QVariant(false) << QVariant(true) << 0xFF << 0x03;
        QTest::newRow("high bits kept") << QVariant(false) << QVariant(false) << 0x7C << 0x7D;
        QTest::newRow("0xFE is no blank") << QVariant(false) << QVariant(true) << 0xFE << 0xFF;
    }
    void groupPassage()
    {
        QFETCH(QVariant, g2);
        QFETCH(QVariant, g23);
        QFETCH(int, pageByte);
        QFETCH(int, expected);
        FeatureRow row = baseRow();
        setField(row, QStringLiteral("G2Pass"), g2);
        setField(row, QStringLiteral("G23Pass"), g23);
        QByteArray page(265, '\0');
        // Index 10 of the incoming page is position 11; the same position is read back from the
        // sent page with byteAt(..., 10).
        page[10] = static_cast<char>(pageByte);
        QCOMPARE(int(byteAt(writeOk(page, row, {}).toSend, 10)), expected);
    }

    void groupEnable_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("update");
        QTest::addColumn<QVariantList>("masters");
        QTest::addColumn<int>("pageByte");
        QTest::addColumn<int>("expected");
        const QVariant null;
        // GroupMaster1 to GroupMaster4 map to bits 4 to 7, so the null third entry gives 0x40. The
        // low half of the byte is not kept: 0x0F on the page ends as 0.
        QTest::newRow("null counts as enabled")
            << 2 << true << QVariantList{false, false, null, false} << 0x0F << 0x40;
        QTest::newRow("all") << 3 << true << QVariantList{true, true, true, true} << 0x00 << 0xF0;
        QTest::newRow("1 and 4") << 3 << true << QVariantList{true, false, false, true} << 0x00
                                 << 0x90;
        QTest::newRow("not asked: kept")
            << 2 << false << QVariantList{false, false, false, false} << 0xF0 << 0xF0;
        // On family 1 the byte stays as it was even though the update is asked for, so the option
        // alone does not decide.
        QTest::newRow("family 1: kept")
            << 1 << true << QVariantList{false, false, false, false} << 0x0F << 0x0F;
    }
    // All four masters are set from the list, so the values from baseRow play no part; position 9
    // is index 8 of the page.
    void groupEnable()
    {
        QFETCH(int, family);
        QFETCH(bool, update);
        QFETCH(QVariantList, masters);
        QFETCH(int, pageByte);
        QFETCH(int, expected);
        FeatureRow row = baseRow();
        for (int i = 0; i < 4; ++i)
            setField(row, QStringLiteral("GroupMaster%1").arg(i + 1), masters[i]);
        FeaturePageWriteOptions options;
        options.ModelFamily = datastore::familyOfNumber(family);
        options.UpdateGroupStatus = update;
        QByteArray page(265, '\0');
        page[8] = static_cast<char>(pageByte);
        QCOMPARE(int(byteAt(writeOk(page, row, options).toSend, 8)), expected);
    }

    void vrxHasNoRemoteRelease()
    {
        FeatureRow row = baseRow();
        row.Feature1 = true;
        FeaturePageWriteOptions options;
        options.ModelFamily = datastore::LockFamily::Three;
        options.ModelIsVRX = true;
        // The page is all ones, so bit 0 of position 17 starts set. A VRX write has to clear it
        // actively, against both the page and the row's True, and clearFeature1 reports that the
        // row's flag does not apply.
        const FeaturePageWrite vrx = writeOk(QByteArray(265, '\xFF'), row, options);
        QCOMPARE(byteAt(vrx.toSend, 16) & 0x01, 0);
        QVERIFY(vrx.clearFeature1);
        options.ModelIsVRX = false;
        const FeaturePageWrite other = writeOk(QByteArray(265, '\xFF'), row, options);
        QCOMPARE(byteAt(other.toSend, 16) & 0x01, 1);
        QVERIFY(!other.clearFeature1);
    }

    // The second-generation device path starts positions 16 to 18 from 0: the lock's own bits in
    // them go out as 0.
    void carrel2ModeClearsPositions16To18()
    {
        FeatureRow row = baseRow();
        // A duration of "0" leaves position 16 as found, so the byte shows what the writer started
        // from: 0xFF normally, 0x00 in Carrel2 mode. A duration that is written would hide the
        // difference.
        row.DoorAjarDur = QStringLiteral("0");
        QByteArray page = patternBytes(265);
        // Indexes 15 to 17 are positions 16 to 18. With all bits set, a bit kept from the lock can
        // be told from one written as False.
        page[15] = page[16] = page[17] = '\xFF';
        FeaturePageWriteOptions options;
        options.ModelFamily = datastore::LockFamily::Two;
        const FeaturePageWrite keep = writeOk(page, row, options);
        QCOMPARE(int(byteAt(keep.toSend, 15)), 0xFF);
        QCOMPARE(int(byteAt(keep.toSend, 16)), 0x7A); // bits 1, 4-6 kept, bit 3 set
        QCOMPARE(int(byteAt(keep.toSend, 17)), 0x00);
        options.Carrel2Mode = true;
        const FeaturePageWrite cleared = writeOk(page, row, options);
        QCOMPARE(int(byteAt(cleared.toSend, 15)), 0x00);
        QCOMPARE(int(byteAt(cleared.toSend, 16)), 0x08);
        // Position 18 is 0x00 in both modes, since the row decides its flags and delay entirely;
        // that is why the list of differences below names only 16 and 17.
        QCOMPARE(int(byteAt(cleared.toSend, 17)), 0x00);
        // Nothing else differs.
        QCOMPARE(differingPositions(keep.toSend, cleared.toSend), (QList<int>{16, 17}));
    }

    void pageLengths_data()
    {
        QTest::addColumn<int>("inLength");
        QTest::addColumn<char>("fill");
        QTest::addColumn<int>("outLength");
        // The lead byte is dropped, at most 262 bytes are kept and 0xFF is added, so the output
        // length is min(input - 1, 262) + 1: 265 and 300 both give 263, while 128 gives 127 + 1 =
        // 128.
        QTest::newRow("reply of 265") << 265 << '\x5A' << 263;
        QTest::newRow("blank page of 263") << 263 << '\xFF' << 263;
        QTest::newRow("longer than a page") << 300 << '\x11' << 263;
        QTest::newRow("device image of 128") << 128 << '\x00' << 128;
        // With 20 bytes in, positions 2 to 20 make 19 bytes and the closing 0xFF makes 20 again,
        // so the last position the writer sets is still there.
        QTest::newRow("shortest") << 20 << '\x00' << 20;
    }
    void pageLengths()
    {
        QFETCH(int, inLength);
        QFETCH(char, fill);
        QFETCH(int, outLength);
        const QByteArray page(inLength, fill);
        const FeaturePageWrite w = writeOk(page, newLockRow(2, 1), {});
        QCOMPARE(w.toSend.size(), outLength);
        QCOMPARE(w.page.size(), outLength - 1);
        QCOMPARE(w.toSend.back(), '\xFF');
        QCOMPARE(w.toSend.left(outLength - 1), w.page);
        // Positions 4, 12, 13 and 21 onwards go out as they came.
        for (int position : {4, 12, 13})
            QCOMPARE(w.toSend[position - 2], fill);
        // Position outLength is the last one before the closing byte, at index outLength - 2. For
        // the 20-byte page the loop does not run, as nothing follows position 20.
        for (int position = 21; position <= outLength; ++position)
            QCOMPARE(w.toSend[position - 2], fill);
    }

    void tooShortPageIsRefused()
    {
        // The limit follows from the flag pairs at position 20, the last position in use: 19 bytes
        // end just before it. Reader and writer share the limit and return an empty optional
        // instead of a partial result.
        QVERIFY(!writeFeaturePage(QByteArray(19, '\0'), newLockRow(2, 1), {}));
        QVERIFY(!writeFeaturePage(QByteArray(), newLockRow(2, 1), {}));
        QVERIFY(!readFeaturePage(QByteArray(19, '\0'), newLockRow(2, 1), {}));
        QVERIFY(!readFeaturePage(QByteArray(), newLockRow(2, 1), {}));
    }

    // A blank first-generation device page keeps its group byte when group status is not asked.
    void firstGenerationDevicePage()
    {
        QByteArray page(263, '\0');
        page[8] = '\xF0';
        const FeaturePageWrite w = writeOk(page, newLockRow(2, 4), {});
        QCOMPARE(int(byteAt(w.toSend, 8)), 0xF0);
        QCOMPARE(w.toSend.size(), 263);
    }

    // Reader codings: one byte at one position -> one field.
    void readValues_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        // Shortens the table to position, byte, field and value, with family 2 unless the last
        // argument says otherwise. Plain text passed as v becomes a QString variant, which
        // readValues checks for.
        auto row = [](const char* name, int position, int byte, const char* field, QVariant v,
                      int family = 2) {
            QTest::newRow(name) << family << position << byte << QString::fromLatin1(field) << v;
        };
        // Numbers outside their range are replaced by a default rather than stored: a door outside
        // 1 to 96 reads as 1, more than 9 attempts as 6 and a lockout time over 60 as 20. Zero
        // attempts is a valid value and stays 0.
        row("door 0", 5, 0, "DoorNo", 1);
        row("door 97", 5, 97, "DoorNo", 1);
        row("door 255", 5, 255, "DoorNo", 1);
        row("door 96", 5, 96, "DoorNo", 96);
        row("attempts 10", 7, 10, "Feature4", 6);
        row("attempts 0", 7, 0, "Feature4", 0);
        row("attempts 9", 7, 9, "Feature4", 9);
        row("lockout 61", 8, 61, "Feature5", 20);
        row("lockout 60", 8, 60, "Feature5", 60);
        // With daylight saving in use (bit 3 of position 17 set, as in every row here but those
        // at position 17 itself).
        row("daylight 0", 14, 0, "DayLight", 9);
        // Choices 1 to 24 are taken as they are; 0 and the values above 24 in these rows read as
        // 9.
        row("daylight FF", 14, 0xFF, "DayLight", 9);
        row("daylight 30", 14, 30, "DayLight", 9);
        row("daylight 25", 14, 25, "DayLight", 9);
        row("daylight 24", 14, 24, "DayLight", 24);
        row("daylight 1", 14, 1, "DayLight", 1);
        row("ambush FF", 6, 0xFF, "Ambush", "");
        row("ambush 00", 6, 0x00, "Ambush", "");
        row("ambush B7", 6, 0xB7, "Ambush", "07");
        row("ambush 73", 6, 0x73, "Ambush", "73");
        row("ambush 7B", 6, 0x7B, "Ambush", "70");
        row("ambush BB", 6, 0xBB, "Ambush", "00");
        row("ambush 07", 6, 0x07, "Ambush", "7");
        row("ambush 0B", 6, 0x0B, "Ambush", "0");
        // Only B stands for the digit 0; another half-byte above 9 comes through as its hex
        // letter, so 0x0A reads as "A".
        row("ambush 0A", 6, 0x0A, "Ambush", "A");
        row("passage 02", 11, 0x02, "G2Pass", true);
        // Only bits 0-1 are looked at: 0x07 ends in 11 and reads as G23Pass, 0xFE ends in 10 and
        // reads as G2Pass.
        row("passage 07 G2", 11, 0x07, "G2Pass", false);
        row("passage 07 G23", 11, 0x07, "G23Pass", true);
        row("passage 00 G23", 11, 0x00, "G23Pass", false);
        row("passage 00 G2", 11, 0x00, "G2Pass", false);
        row("passage FE", 11, 0xFE, "G2Pass", true);
        // Only the pair 10 means True. 00, 01 and 11 all read as False, so a byte of zeros gives
        // False and not null.
        row("pairs 00 Grp3Once", 20, 0x00, "Grp3Once", false);
        row("pairs 00 AjarSound", 20, 0x00, "AjarSound", false);
        row("pairs 0A Grp3Once", 20, 0x0A, "Grp3Once", true);
        row("pairs 0A AjarSound", 20, 0x0A, "AjarSound", true);
        row("pair 11", 20, 0x03, "Grp3Once", false);
        row("pair 01", 20, 0x01, "Grp3Once", false);
        row("pair 11 ajar", 20, 0x0C, "AjarSound", false);
        // A pattern with more than one delay bit set, 011 or 111, matches no choice and reads as
        // 0. The flag bits above are masked off first: 0xF9 & 0x07 = 001, which is 5.
        row("delay 011", 18, 0x03, "EntryDelay", 0);
        row("delay 001", 18, 0x01, "EntryDelay", 5);
        row("delay 010", 18, 0x02, "EntryDelay", 15);
        row("delay 100", 18, 0x04, "EntryDelay", 45);
        row("delay 111", 18, 0x07, "EntryDelay", 0);
        row("delay with flags", 18, 0xF9, "EntryDelay", 5);
        row("prv 0A", 15, 0x0A, "PRVDur", "10");
        row("prv 00", 15, 0x00, "PRVDur", "0");
        row("prv FF", 15, 0xFF, "PRVDur", "255");
        row("ajar 00", 16, 0x00, "DoorAjarDur", "0");
        row("pass code 1", 10, 1, "Feature16", 3);
        row("pass code 5", 10, 5, "Feature16", 10);
        row("pass code 6", 10, 6, "Feature16", 15);
        // Codes without a pass time, such as 0 and 0xFF, read as 3.
        row("pass code 0", 10, 0, "Feature16", 3);
        row("pass code FF", 10, 0xFF, "Feature16", 3);
        row("passage on", 17, 0x02, "PassOn", true);
        // Position 14 is 0 in this row and the next, so the bit alone makes the difference: clear
        // gives DayLight 0, set gives 9 because the choice is out of range.
        row("daylight saving off", 17, 0x00, "DayLight", 0);
        row("daylight saving on, no choice", 17, 0x08, "DayLight", 9);
        row("daylight saving off, family 3", 17, 0xF7, "DayLight", 0, 3);
        // The bit belongs to DayLight: Feature2 (family 1's register setting) stays as it was.
        row("daylight bit leaves Feature2", 17, 0x08, "Feature2", QVariant());
        row("daylight bit clear leaves Feature2", 17, 0x00, "Feature2", QVariant());
        row("remote release", 17, 0x01, "Feature1", true);
        row("sounder off", 17, 0x80, "SounderOff", true);
        row("doorbell fam 3", 17, 0x10, "Doorbell", true, 3);
        row("entry sound fam 3", 17, 0x20, "EntrySound", true, 3);
    }
    void readValues()
    {
        QFETCH(int, family);
        QFETCH(int, position);
        QFETCH(int, byte);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        QByteArray reply(265, '\0');
        reply[16] = '\x08'; // daylight saving in use
        // Set after the daylight bit on purpose: a row for position 17 replaces that byte
        // completely and so controls the bit itself.
        reply[position - 1] = static_cast<char>(byte);
        FeaturePageReadOptions options;
        options.ModelFamily = datastore::familyOfNumber(family);
        FeatureRow before = baseRow();
        setField(before, field, QVariant()); // Null: the reader must store a value
        const std::optional<FeatureRow> after = readFeaturePage(reply, before, options);
        QVERIFY(after);
        QVariant got = fieldValue(*after, field);
        // Text fields are compared as strings. toString also turns a null variant into an empty
        // string, so a row that expects "" accepts either form.
        if (expected.typeId() == QMetaType::QString)
            got = got.toString();
        QCOMPARE(got, expected);
    }

    // Family 2 leaves Doorbell and EntrySound to the row; family 3 reads them.
    void family2KeepsFamily3Fields()
    {
        FeatureRow before = baseRow();
        before.Doorbell = true;
        before.EntrySound = true;
        // Bits 4 and 5 of position 17 are clear in this reply while the row says True, so family 3
        // must change both fields to False and family 2 must leave them.
        const QByteArray reply(265, '\0');
        FeaturePageReadOptions options;
        options.ModelFamily = datastore::LockFamily::Two;
        const FeatureRow f2 = *readFeaturePage(reply, before, options);
        QCOMPARE(f2.Doorbell, std::optional<bool>(true));
        QCOMPARE(f2.EntrySound, std::optional<bool>(true));
        options.ModelFamily = datastore::LockFamily::Three;
        const FeatureRow f3 = *readFeaturePage(reply, before, options);
        QCOMPARE(f3.Doorbell, std::optional<bool>(false));
        QCOMPARE(f3.EntrySound, std::optional<bool>(false));
    }

    void groupMastersOnlyWhenAsked()
    {
        FeatureRow before = baseRow();
        before.GroupMaster1 = before.GroupMaster2 = before.GroupMaster3 = true;
        // Starting from null separates the two cases: without the option the field has to stay
        // null, with it the clear bit 7 has to turn it into False.
        before.GroupMaster4 = std::nullopt;
        QByteArray reply(265, '\0');
        // 0x50 sets bits 4 and 6 of position 9, which are groups 1 and 3.
        reply[8] = '\x50';
        FeaturePageReadOptions options;
        options.ModelFamily = datastore::LockFamily::Three;
        const FeatureRow kept = *readFeaturePage(reply, before, options);
        QCOMPARE(kept.GroupMaster1, before.GroupMaster1);
        QCOMPARE(kept.GroupMaster4, before.GroupMaster4);
        options.UpdateGroupStatus = true;
        const FeatureRow read = *readFeaturePage(reply, before, options);
        QCOMPARE(read.GroupMaster1, std::optional<bool>(true));
        QCOMPARE(read.GroupMaster2, std::optional<bool>(false));
        QCOMPARE(read.GroupMaster3, std::optional<bool>(true));
        QCOMPARE(read.GroupMaster4, std::optional<bool>(false));
    }

    void saveAsNewLockKeepsTheNewDoor_data()
    {
        QTest::addColumn<QString>("doorNoText");
        QTest::addColumn<int>("expected");
        QTest::newRow("new lock's door") << "12" << 12;
        QTest::newRow("no door text: row's door") << "" << 40;
        QTest::newRow("door text out of range: row's door") << "200" << 40;
    }
    void saveAsNewLockKeepsTheNewDoor()
    {
        QFETCH(QString, doorNoText);
        QFETCH(int, expected);
        FeatureRow before = baseRow();
        before.DoorNo = 40;
        QByteArray reply(265, '\0');
        // Three door numbers compete: 5 on the page, 40 in the row and the one in the text. With
        // SaveAsNewLock set, the page's number loses in all three rows, and the row's number is
        // used when the text gives no valid door.
        reply[4] = 5;
        FeaturePageReadOptions options;
        options.SaveAsNewLock = true;
        options.DoorNoText = doorNoText;
        QCOMPARE(readFeaturePage(reply, before, options)->DoorNo, std::optional<int>(expected));
    }

    // The reader touches only the fields the page carries.
    void fieldsOutsideThePageKeepTheirValues()
    {
        FeatureRow before = baseRow();
        before.LockID = 9;
        before.LockBit = false;
        before.LogMaxSize = QStringLiteral("1234");
        before.SendDoor = true;
        before.MaxLogLength = QStringLiteral("777");
        before.DoorAjar = true;
        const QByteArray reply = patternBytes(265, 3);
        // Read with default options from a page of mixed bytes, so a field outside the page that
        // is overwritten by mistake is likely to show a different value.
        const FeatureRow after = *readFeaturePage(reply, before, {});
        QCOMPARE(after.LockID, before.LockID);
        QCOMPARE(after.LockBit, before.LockBit);
        QCOMPARE(after.LogMaxSize, before.LogMaxSize);
        QCOMPARE(after.SendDoor, before.SendDoor);
        QCOMPARE(after.MaxLogLength, before.MaxLogLength);
        QCOMPARE(after.DoorAjar, before.DoorAjar);
    }

    // A written page read back gives the row it was written from.
    void writeThenReadGivesTheRow_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<FeatureRow>("row");
        FeatureRow f2 = filledRow();
        f2.Feature16 = 10;
        f2.EntryDelay = 15;
        f2.Ambush = QStringLiteral("07");
        QTest::newRow("family 2") << 2 << f2;
        QTest::newRow("family 3 new lock") << 3 << filledRow();
        FeatureRow all = filledRow();
        for (const FeatureColumn& c : featureColumns()) {
            // Picks the columns whose member pointer refers to a Flag and skips numbers and texts;
            // the first star opens the get_if result, the second applies the member pointer to the
            // row.
            if (auto m = std::get_if<FeatureRow::Flag FeatureRow::*>(&c.member))
                all.** m = true;
        }
        // With both flags True the page would carry only the G2Pass code, and G23Pass would come
        // back False.
        all.G2Pass = false; // one passage mode at a time
        all.Feature4 = 9;
        all.Feature5 = 60;
        all.Feature16 = 15;
        all.EntryDelay = 45;
        all.DoorNo = 96;
        all.DayLight = 24;
        all.PRVDur = QStringLiteral("250");
        all.DoorAjarDur = QStringLiteral("2");
        // A single "0" is stored as 0x0B and has to come back as one digit, not as "00" or an
        // empty prefix.
        all.Ambush = QStringLiteral("0");
        QTest::newRow("family 3, everything on") << 3 << all;
    }
    void writeThenReadGivesTheRow()
    {
        QFETCH(int, family);
        QFETCH(FeatureRow, row);
        const QByteArray reply = patternBytes(265, 7);
        FeaturePageWriteOptions wo;
        wo.ModelFamily = datastore::familyOfNumber(family);
        // Needed on both sides: without it the writer leaves position 9 alone and the reader does
        // not touch the group masters, so they would not match the row.
        wo.UpdateGroupStatus = true;
        const FeaturePageWrite w = writeOk(reply, row, wo);
        FeaturePageReadOptions ro;
        ro.ModelFamily = datastore::familyOfNumber(family);
        ro.UpdateGroupStatus = true;
        // Start from a row that differs in every field the page carries.
        FeatureRow before;
        // Fields that the page does not carry are copied from the row, since the reader leaves
        // them as they are and they would otherwise count as changed.
        before.LockID = row.LockID;
        before.LockBit = row.LockBit;
        before.LogMaxSize = row.LogMaxSize;
        before.SendDoor = row.SendDoor;
        before.MaxLogLength = row.MaxLogLength;
        before.DoorAjar = row.DoorAjar;
        before.Feature2 = row.Feature2; // family 1's setting: not on the page
        // On family 2 the reader also skips these two fields, so they need the same treatment; on
        // family 3 they stay unset and have to come from the page.
        if (family == 2) {
            before.Doorbell = row.Doorbell;
            before.EntrySound = row.EntrySound;
        }
        const std::optional<FeatureRow> back = readFeaturePage(asReply(w.toSend), before, ro);
        QVERIFY(back);
        FeatureRow expected = row;
        // The writer keeps bit 1 of position 17 from the page and ignores the row's PassOn, so the
        // value to expect comes from the original reply.
        expected.PassOn = (byteAt(reply, 17) & 0x02) != 0; // the lock's own bit
        QCOMPARE(changedColumns(expected, *back), QStringList());
    }

    // A family-3 page of 128 bytes (through the second-generation device) reads like a full one.
    void shortDevicePageReadsLikeAFullOne()
    {
        const QByteArray reply = patternBytes(265, 11);
        FeaturePageReadOptions options;
        options.ModelFamily = datastore::LockFamily::Three;
        options.UpdateGroupStatus = true;
        QCOMPARE(*readFeaturePage(reply.left(128), baseRow(), options),
                 *readFeaturePage(reply, baseRow(), options));
        // 20 bytes is the shortest page accepted. An equal result shows that what follows position
        // 20 has no influence on the row.
        QCOMPARE(*readFeaturePage(reply.left(20), baseRow(), options),
                 *readFeaturePage(reply, baseRow(), options));
    }
};

QTEST_GUILESS_MAIN(TestFeaturePage)
#include "tst_featurepage.moc"
