/*
 * Checks how feature settings move between a FeatureRow and the register block, a byte array in
 * which data bytes are numbered from 1. The write tests patch a filled block through
 * patchRegisterBlock and inspect single bytes; the read tests decode a block with
 * readRegisterBlock on top of an existing row, so that fields the block does not hold come from
 * that row. Round trips join the two directions, and further tests cover the shortest accepted
 * block and the firmware byte that selects the update payload. The tests share no state: each
 * builds its own rows and blocks.
 */
#include "FeatureTestRows.h"

#include "features/RegisterBlock.h"

#include <QTest>

using namespace features;
using namespace featuretest;

// Lets bytesTheWritersKeep carry whole rows through its data table. The macro has to stand at
// global scope, outside any namespace.
Q_DECLARE_METATYPE(features::FeatureRow)

namespace {

// Unwraps the patched block. QVERIFY expands to a plain return and so can't be used in a function
// that returns a value; a refusal therefore ends the whole run through qFatal instead of failing
// one test.
QByteArray patchOk(const QByteArray& block, const FeatureRow& row, bool daylight = false)
{
    std::optional<QByteArray> b = patchRegisterBlock(block, row, daylight);
    if (!b)
        qFatal("patchRegisterBlock refused a block of %d bytes", static_cast<int>(block.size()));
    return *b;
}

// The starting row for most tests. flagPositions needs each flag it tests to be off here, since it
// turns one on at a time and expects the untouched row to read back false.
FeatureRow baseRow()
{
    FeatureRow r = newLockRow(1, 2);
    r.Feature2 = false;
    return r;
}

// Gives the positions that differ, counted from 1 to match byteAt and the data tables: a
// difference at index 96 is reported as 97. Only the common length is compared, so a longer tail
// goes unnoticed.
QList<int> differingBytes(const QByteArray& a, const QByteArray& b)
{
    QList<int> out;
    for (int i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i])
            out.append(i + 1);
    }
    return out;
}

} // namespace

// QTest runs each private slot as a test, once for each row of the slot of the same name ending in
// _data. Names and column types in QFETCH must match those given to addColumn.
class TestRegisterBlock : public QObject {
    Q_OBJECT
private slots:
    void flagPositions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("dataByte");
        QTest::addColumn<int>("mask");
        // Feature6 to Feature13 fill byte 97 from the lowest bit up: i = 0 gives Feature6 with
        // mask 0x01, i = 7 gives Feature13 with mask 0x80.
        for (int i = 0; i < 8; ++i)
            QTest::addRow("Feature%d", 6 + i)
                << QStringLiteral("Feature%1").arg(6 + i) << 97 << (1 << i);
        QTest::newRow("Feature14") << "Feature14" << 98 << 0x01;
        QTest::newRow("Feature15") << "Feature15" << 98 << 0x02;
        QTest::newRow("Feature17") << "Feature17" << 98 << 0x04;
        QTest::newRow("Feature1") << "Feature1" << 105 << 0x02;
        QTest::newRow("Feature2") << "Feature2" << 106 << 0x08;
        QTest::newRow("Feature3") << "Feature3" << 107 << 0x01;
    }
    void flagPositions()
    {
        QFETCH(QString, field);
        QFETCH(int, dataByte);
        QFETCH(int, mask);
        const QByteArray block(128, '\0');
        const FeatureRow off = baseRow();
        FeatureRow on = off;
        setField(on, field, true);
        const QByteArray a = patchOk(block, off);
        const QByteArray b = patchOk(block, on);
        // Both blocks come from the same source and differ in one flag, so exactly one byte may
        // change, and the XOR below must leave only that flag's bit.
        QCOMPARE(differingBytes(a, b), QList<int>{dataByte});
        QCOMPARE(byteAt(a, dataByte) ^ byteAt(b, dataByte), mask);
        // Each block is read over the row with the opposite flag, so a reader that left the row's
        // value standing would fail.
        QCOMPARE(fieldValue(*readRegisterBlock(b, off), field), QVariant(true));
        QCOMPARE(fieldValue(*readRegisterBlock(a, on), field), QVariant(false));
    }

    void writtenValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("dataByte");
        QTest::addColumn<int>("expected");
        const QVariant null;
        // Feature16 is stored as a code, not as its number: 5, 10 and 15 become 1, 5 and 6. Other
        // values, such as 3 or null, fall back to code 1.
        QTest::newRow("pass 5") << "Feature16" << QVariant(5) << 100 << 1;
        QTest::newRow("pass 10") << "Feature16" << QVariant(10) << 100 << 5;
        QTest::newRow("pass 15") << "Feature16" << QVariant(15) << 100 << 6;
        QTest::newRow("pass 3") << "Feature16" << QVariant(3) << 100 << 1;
        QTest::newRow("pass null") << "Feature16" << null << 100 << 1;
        QTest::newRow("attempts 9") << "Feature4" << QVariant(9) << 121 << 9;
        QTest::newRow("attempts null") << "Feature4" << null << 121 << 6;
        // 999 does not fit in a byte, so the writer leaves the byte alone and the block's filler
        // 0x44 shows through. Null differs: it writes the default 6.
        QTest::newRow("attempts 999 keeps") << "Feature4" << QVariant(999) << 121 << 0x44;
        QTest::newRow("lockout 60") << "Feature5" << QVariant(60) << 123 << 60;
        QTest::newRow("lockout null") << "Feature5" << null << 123 << 20;
        // Each digit takes one half of the byte, and a digit 0 is written as B so that it differs
        // from an absent digit, which is 0. Thus "07" gives 0xB7, while "7" gives 0x07.
        QTest::newRow("ambush 73") << "Ambush" << QVariant("73") << 120 << 0x73;
        QTest::newRow("ambush 07") << "Ambush" << QVariant("07") << 120 << 0xB7;
        QTest::newRow("ambush 70") << "Ambush" << QVariant("70") << 120 << 0x7B;
        QTest::newRow("ambush 00") << "Ambush" << QVariant("00") << 120 << 0xBB;
        QTest::newRow("ambush 7") << "Ambush" << QVariant("7") << 120 << 0x07;
        QTest::newRow("ambush 0") << "Ambush" << QVariant("0") << 120 << 0x0B;
        QTest::newRow("ambush empty") << "Ambush" << QVariant("") << 120 << 0x00;
        QTest::newRow("ambush null") << "Ambush" << null << 120 << 0x00;
    }
    void writtenValues()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(int, dataByte);
        QFETCH(int, expected);
        FeatureRow row = baseRow();
        setField(row, field, value);
        // The filler 0x44 equals no written value in the table, so a skipped write can't pass for
        // a real one.
        QCOMPARE(int(byteAt(patchOk(QByteArray(128, '\x44'), row), dataByte)), expected);
    }

    // A row with every field Null clears the feature bits and sends the designed defaults.
    void nullRowPatchesDefaults()
    {
        // Starting from all ones makes each cleared bit visible: byte 98 owns its low three bits,
        // so 0xFF becomes 0xF8, and the bits that are not owned stay set.
        const QByteArray block(128, '\xFF');
        const QByteArray b = patchOk(block, FeatureRow{});
        QCOMPARE(int(byteAt(b, 97)), 0x00);
        QCOMPARE(int(byteAt(b, 98)), 0xF8);
        QCOMPARE(int(byteAt(b, 105)), 0xFD);
        QCOMPARE(int(byteAt(b, 106)), 0xE7); // bit 3 from Feature2, bit 4 from the clock (off)
        QCOMPARE(int(byteAt(b, 107)), 0xFE);
        QCOMPARE(int(byteAt(b, 120)), 0x00);
        QCOMPARE(int(byteAt(b, 121)), 6);
        QCOMPARE(int(byteAt(b, 123)), 20);
        QCOMPARE(int(byteAt(b, 100)), 1);
    }

    // Bit 4 of byte 106 carries the clock's daylight-saving state, whatever Feature2 holds.
    void daylightInForceFollowsTheClock_data()
    {
        QTest::addColumn<bool>("feature2");
        QTest::addColumn<bool>("inForce");
        QTest::newRow("off, not in force") << false << false;
        QTest::newRow("off, in force") << false << true;
        QTest::newRow("on, not in force") << true << false;
        QTest::newRow("on, in force") << true << true;
    }
    void daylightInForceFollowsTheClock()
    {
        QFETCH(bool, feature2);
        QFETCH(bool, inForce);
        FeatureRow row = baseRow();
        row.Feature2 = feature2;
        const QByteArray b = patchOk(patternBytes(128), row, inForce);
        QCOMPARE(bool(byteAt(b, 106) & 0x10), inForce);
        QCOMPARE(bool(byteAt(b, 106) & 0x08), feature2);
        // ...and is never read back into the row.
        QCOMPARE(readRegisterBlock(b, baseRow())->Feature2, std::optional<bool>(feature2));
    }

    // Everything that is not a feature position keeps its value, whatever the row holds.
    void bytesTheWritersKeep_data()
    {
        QTest::addColumn<FeatureRow>("row");
        QTest::addColumn<bool>("daylight");
        FeatureRow all = baseRow();
        for (const FeatureColumn& c : featureColumns()) {
            // The column's member is a variant; only the Flag alternative is switched on. get_if
            // returns a pointer to a member pointer, hence the double star in the assignment.
            if (auto m = std::get_if<FeatureRow::Flag FeatureRow::*>(&c.member))
                all.** m = true;
        }
        QTest::newRow("all on") << all << true;
        QTest::newRow("new lock") << newLockRow(1, 5) << false;
        QTest::newRow("all null") << FeatureRow{} << false;
    }
    void bytesTheWritersKeep()
    {
        QFETCH(FeatureRow, row);
        QFETCH(bool, daylight);
        for (int seed = 0; seed < 4; ++seed) {
            const QByteArray block = patternBytes(128, seed);
            const QByteArray b = patchOk(block, row, daylight);
            QCOMPARE(b.size(), 128);
            // Owned bits by data byte; every other bit must be as it came.
            QMap<int, int> owned = {{97, 0xFF},  {98, 0x07},  {100, 0xFF}, {105, 0x02}, {106, 0x18},
                                    {107, 0x01}, {120, 0xFF}, {121, 0xFF}, {123, 0xFF}};
            for (int n = 1; n <= 128; ++n) {
                // A byte missing from the map owns nothing, so all eight bits are compared; byte
                // 98 gives 0xFF & ~0x07 = 0xF8.
                const int keep = 0xFF & ~owned.value(n, 0);
                if ((byteAt(b, n) & keep) != (byteAt(block, n) & keep))
                    QFAIL(qPrintable(
                        QStringLiteral("data byte %1 changed outside its feature bits").arg(n)));
            }
        }
    }

    void zeroBlockReads()
    {
        FeatureRow before = newLockRow(1, 3);
        // Set to values the block doesn't supply, so the final comparison shows that reading
        // carries them over from the row.
        before.DayLight = 7;
        before.Doorbell = true;
        const FeatureRow r = *readRegisterBlock(QByteArray(128, '\0'), before);
        // Features 4, 5 and 16 are left out because they hold numbers, which are checked
        // separately below.
        for (int n : {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17})
            QCOMPARE(fieldValue(r, QStringLiteral("Feature%1").arg(n)), QVariant(false));
        // A zero byte reads as a present but empty text, not as null. Likewise code 0 for
        // Feature16 is unknown and reads as 5.
        QCOMPARE(r.Ambush, std::optional<QString>(QString()));
        QCOMPARE(r.Feature4, std::optional<int>(0));
        QCOMPARE(r.Feature5, std::optional<int>(0));
        QCOMPARE(r.Feature16, std::optional<int>(5));
        // The row's other fields are not the block's.
        FeatureRow expected = before;
        for (int n : {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17})
            setField(expected, QStringLiteral("Feature%1").arg(n), false);
        expected.Feature4 = 0;
        expected.Feature5 = 0;
        expected.Ambush = QString();
        expected.Feature16 = 5;
        QCOMPARE(changedColumns(expected, r), QStringList());
    }

    void readValues_data()
    {
        QTest::addColumn<int>("dataByte");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("ambush 07") << 120 << 0x07 << "Ambush" << QVariant("7");
        QTest::newRow("ambush 0B") << 120 << 0x0B << "Ambush" << QVariant("0");
        QTest::newRow("ambush B7") << 120 << 0xB7 << "Ambush" << QVariant("07");
        QTest::newRow("ambush BB") << 120 << 0xBB << "Ambush" << QVariant("00");
        QTest::newRow("ambush 73") << 120 << 0x73 << "Ambush" << QVariant("73");
        // A half-byte of A has no digit meaning, so the byte is kept as its two hex characters
        // instead of being dropped.
        QTest::newRow("ambush A5 stored as is") << 120 << 0xA5 << "Ambush" << QVariant("A5");
        QTest::newRow("ambush FF") << 120 << 0xFF << "Ambush" << QVariant("FF");
        QTest::newRow("attempts 12 unchanged") << 121 << 12 << "Feature4" << QVariant(12);
        QTest::newRow("attempts 255") << 121 << 255 << "Feature4" << QVariant(255);
        QTest::newRow("lockout 61 unchanged") << 123 << 61 << "Feature5" << QVariant(61);
        QTest::newRow("pass code 1") << 100 << 1 << "Feature16" << QVariant(5);
        QTest::newRow("pass code 5") << 100 << 5 << "Feature16" << QVariant(10);
        QTest::newRow("pass code 6") << 100 << 6 << "Feature16" << QVariant(15);
        QTest::newRow("pass code 3") << 100 << 3 << "Feature16" << QVariant(5);
        QTest::newRow("pass code FF") << 100 << 0xFF << "Feature16" << QVariant(5);
    }
    void readValues()
    {
        QFETCH(int, dataByte);
        QFETCH(int, byte);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        QByteArray block(128, '\0');
        block[dataByte - 1] = static_cast<char>(byte);
        FeatureRow before = baseRow();
        // Cleared first, so the value found afterwards can only have come from the block.
        setField(before, field, QVariant());
        QVariant got = fieldValue(*readRegisterBlock(block, before), field);
        // Brings the text cases to one variant type before comparing. A null would turn into empty
        // text here, which no row of the table expects.
        if (expected.typeId() == QMetaType::QString)
            got = got.toString();
        QCOMPARE(got, expected);
    }

    void writeThenRead_data()
    {
        QTest::addColumn<QVariant>("feature16");
        QTest::addColumn<QVariant>("feature16Back");
        QTest::addColumn<QString>("ambush");
        QTest::newRow("5, 73") << QVariant(5) << QVariant(5) << "73";
        QTest::newRow("10, 07") << QVariant(10) << QVariant(10) << "07";
        QTest::newRow("15, 70") << QVariant(15) << QVariant(15) << "70";
        // The code holds only three values, so the trip loses others: 3 is written as code 1,
        // which reads back as 5.
        QTest::newRow("3 comes back as 5, 00") << QVariant(3) << QVariant(5) << "00";
        QTest::newRow("7 comes back as 5, one digit") << QVariant(7) << QVariant(5) << "4";
        QTest::newRow("null pass, digit 0") << QVariant() << QVariant(5) << "0";
        QTest::newRow("no prefix") << QVariant(5) << QVariant(5) << "";
    }
    void writeThenRead()
    {
        QFETCH(QVariant, feature16);
        QFETCH(QVariant, feature16Back);
        QFETCH(QString, ambush);
        FeatureRow row = baseRow();
        setField(row, QStringLiteral("Feature16"), feature16);
        row.Ambush = ambush;
        row.Feature6 = row.Feature9 = row.Feature13 = row.Feature15 = row.Feature2 = true;
        row.Feature4 = 3;
        row.Feature5 = 45;
        const QByteArray b = patchOk(patternBytes(128, 2), row, true);
        const FeatureRow back = *readRegisterBlock(b, row);
        FeatureRow expected = row;
        setField(expected, QStringLiteral("Feature16"), feature16Back);
        QCOMPARE(changedColumns(expected, back), QStringList());
        // The digit count has to survive: "0" travels as 0x0B and "00" as 0xBB, so one must not
        // come back as the other.
        QCOMPARE(back.Ambush->size(), ambush.size());
    }

    void shortBlocksAreRefused()
    {
        // Byte 123, holding Feature5, is the last one used. A block of 122 bytes therefore yields
        // an empty optional in both directions, while 123 is just enough.
        QVERIFY(!patchRegisterBlock(QByteArray(122, '\0'), baseRow(), false));
        QVERIFY(!readRegisterBlock(QByteArray(122, '\0'), baseRow()));
        QVERIFY(!readRegisterBlock(QByteArray(), baseRow()));
        QVERIFY(patchRegisterBlock(QByteArray(123, '\0'), baseRow(), false));
        QVERIFY(readRegisterBlock(QByteArray(123, '\0'), baseRow()));
    }

    void firmwareVersion_data()
    {
        QTest::addColumn<int>("byte94");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("updateCode");
        // Byte 94 holds two decimal digits, one per half: 0x23 is version 23. The update code
        // changes from 148 to 55 between versions 23 and 24.
        QTest::newRow("23") << 0x23 << 23 << 148;
        QTest::newRow("24") << 0x24 << 24 << 55;
        QTest::newRow("27") << 0x27 << 27 << 55;
        // Digits count only up to the first hex letter: 0xA3 starts with one and gives 0, while
        // 0x3A gives 3. Both stay below 24 and so get code 148.
        QTest::newRow("letter high") << 0xA3 << 0 << 148;
        QTest::newRow("letter low") << 0x3A << 3 << 148;
        QTest::newRow("one digit") << 0x05 << 5 << 148;
        QTest::newRow("99") << 0x99 << 99 << 55;
    }
    void firmwareVersion()
    {
        QFETCH(int, byte94);
        QFETCH(int, version);
        QFETCH(int, updateCode);
        QByteArray block(128, '\0');
        block[93] = static_cast<char>(byte94);
        QCOMPARE(firmwareVersionOf(block), version);
        const QByteArray payload = registerUpdatePayload(firmwareVersionOf(block));
        // The nine bytes are the leading 4, the update code, three fixed bytes and four zeros.
        // byteAt counts from 1 but mid from 0, so mid(2, 3) takes bytes 3 to 5.
        QCOMPARE(payload.size(), 9);
        QCOMPARE(int(byteAt(payload, 1)), 4);
        QCOMPARE(int(byteAt(payload, 2)), updateCode);
        QCOMPARE(payload.mid(2, 3), QByteArray("\x11\x13\x33")); // 17, 19, 51
        QCOMPARE(payload.right(4), QByteArray(4, '\0'));
    }

    void firmwareWithoutATail()
    {
        // Neither block reaches byte 94, so the version falls back to the default instead of
        // reading past the end.
        QCOMPARE(firmwareVersionOf(QByteArray()), RegisterBlock::DefaultFirmware);
        QCOMPARE(firmwareVersionOf(QByteArray(35, '\x11')), RegisterBlock::DefaultFirmware);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRegisterBlock)
#include "tst_registerblock.moc"
