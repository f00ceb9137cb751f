// Slot layouts of the first-generation send.

#include "device/gen1/CarrelImages.h"

#include <QTest>

using namespace device;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Coprime 13 and 251 make the pattern repeat after 251 bytes, so neighbouring 128-byte blocks and
// 250-byte pieces differ and a misplaced copy fails the comparison. The seed shifts the pattern:
// with seed 1 the first bytes are 2, 15 and 28.
QByteArray ramp(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i * 13 + seed) % 251 + 1); // never 00 or FF
    return b;
}

// Blocks count from 1, as in the write ranges, so block 50 starts at byte 49 * 128 = 6272. Past
// the end of the image mid() returns fewer than 128 bytes, which then fails a comparison with a
// full block.
QByteArray blockOf(const QByteArray& image, int n)
{
    return image.mid((n - 1) * 128, 128);
}

// Held as a char so that it compares equal to QByteArray elements; where char is signed, the plain
// integer 0xFF would never equal a stored FF byte, which reads as -1.
const char FF = static_cast<char>(0xFF);

} // namespace

class TestCarrelImages : public QObject {
    Q_OBJECT
private slots:
    void masterCodeBlock_data()
    {
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QByteArray>("codeBytes");
        // Two digits go to a byte. A 0 that was entered becomes the nibble B, while unused places
        // stay 0, so "1050" gives 1B 5B 00.
        QTest::newRow("1050") << QVariant(QStringLiteral("1050")) << hex("1B5B00");
        QTest::newRow("123456") << QVariant(QStringLiteral("123456")) << hex("123456");
        // The B nibbles keep three entered zeros apart from no code at all: BB B0 00 here, 00 00
        // 00 for Null.
        QTest::newRow("000") << QVariant(QStringLiteral("000")) << hex("BBB000");
        QTest::newRow("Null") << QVariant() << hex("000000");
        // A longer code gives its first six digits.
        QTest::newRow("1234567") << QVariant(QStringLiteral("1234567")) << hex("123456");
        QTest::newRow("90817263") << QVariant(QStringLiteral("90817263")) << hex("9B8172");
    }
    void masterCodeBlock()
    {
        QFETCH(QVariant, code);
        QFETCH(QByteArray, codeBytes);
        const QByteArray image = MasterCodeImage(code);
        QCOMPARE(image.size(), 1500);
        // The three code bytes are followed by the fixed pair F0 01; the remaining 1495 of the
        // 1500 bytes must be zero.
        QCOMPARE(image.left(5), codeBytes + hex("F001"));
        QCOMPARE(image.mid(5), QByteArray(1495, '\0'));
        // Every family carries the same block 1.
        for (int family : {1, 2, 3}) {
            const SlotPlan plan = masterCodeSlot(image, datastore::familyOfNumber(family));
            QCOMPARE(blockOf(plan.image, 1), image.left(128));
            QCOMPARE(plan.writes, (QVector<CarrelWrite>{{1, 1, false}}));
        }
    }

    void family1UserSlot()
    {
        const QByteArray users = ramp(1500, 1);
        // The qualifier is needed: inside this class the bare name finds the test function, which
        // takes no argument and hides the free function.
        const SlotPlan plan = device::family1UserSlot(users);
        QCOMPARE(plan.image.size(), 8196);
        QCOMPARE(plan.writes, (QVector<CarrelWrite>{{1, 12, false}}));
        // Framing runs one block past the last one written, 13 against 12.
        QCOMPARE(plan.framedLast, 13);
        // 1500 user bytes fill 11 whole blocks (1408 bytes) and leave 92 for block 12, where one
        // FF and 35 zeros make up the 128.
        for (int n = 1; n <= 11; ++n)
            QCOMPARE(blockOf(plan.image, n), users.mid((n - 1) * 128, 128));
        // Block 12: the last 92 user bytes, FF, zeros (the register area before it is patched).
        const QByteArray b12 = blockOf(plan.image, 12);
        QCOMPARE(b12.left(92), users.right(92));
        QCOMPARE(b12.at(92), FF);
        QCOMPARE(b12.mid(93), QByteArray(35, '\0'));
    }

    void family1ScheduleSlot()
    {
        const QByteArray schedule = ramp(1500, 7);
        const SlotPlan plan = device::family1ScheduleSlot(schedule);
        QCOMPARE(plan.writes, (QVector<CarrelWrite>{{50, 62, true}}));
        // The schedule starts inside a block: 6352 = 49 * 128 + 80. Block 50 therefore holds 80
        // zeros and the first 48 bytes, blocks 51 to 61 hold 1408 more, and block 62 takes the
        // last 44 before its 84 zeros.
        QCOMPARE(plan.image.mid(6352, 1500), schedule);
        const QByteArray b50 = blockOf(plan.image, 50);
        QCOMPARE(b50.left(80), QByteArray(80, '\0'));
        QCOMPARE(b50.mid(80), schedule.left(48));
        const QByteArray b62 = blockOf(plan.image, 62);
        QCOMPARE(b62.right(84), QByteArray(84, '\0'));
        QCOMPARE(b62.left(44), schedule.right(44));
    }

    void pageProgramSlot_data()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("family 2") << 2;
        QTest::newRow("family 3") << 3;
    }
    void pageProgramSlot()
    {
        QFETCH(int, family);
        QVector<QByteArray> pages;
        for (int p = 0; p < 6; ++p)
            pages << ramp(263, p);
        const QByteArray g0 = ramp(750, 10), g1 = ramp(750, 20);
        // Both families reach the same six-page layout from different sources: six pages of 263
        // bytes, of which the first 250 are used, or two groups of 750 bytes cut into three pieces
        // of 250.
        const QVector<QByteArray> users =
            family == 2 ? family2UserData(pages) : family3UserData(g0, g1);
        QByteArray seed = featureSeedPage();
        QCOMPARE(seed.size(), 263);
        // The features' writer drops the lead byte and appends FF.
        const QByteArray featureUnit = seed.mid(1) + QByteArray(1, FF);
        const QByteArray schedule = ramp(1500, 3);
        const SlotPlan plan = device::pageProgramSlot(users, schedule, featureUnit);
        QCOMPARE(plan.image.size(), 8129);
        QCOMPARE(plan.writes, (QVector<CarrelWrite>{{1, 63, false}}));
        // A user page takes 256 bytes: a zero, 250 data bytes and five FF. Data of page k thus
        // starts at 256 * k + 1, which is 1281 for the sixth.
        for (int k = 0; k < 6; ++k) {
            QCOMPARE(plan.image.at(256 * k), '\0');
            QCOMPARE(plan.image.mid(256 * k + 251, 5), QByteArray(5, FF));
        }
        if (family == 2) {
            QCOMPARE(plan.image.mid(1, 250), pages[0].left(250));
            QCOMPARE(plan.image.mid(1281, 250), pages[5].left(250));
        } else {
            // First pieces of both groups, then the second pieces, then the third.
            QCOMPARE(plan.image.mid(1, 250), g0.left(250));
            QCOMPARE(plan.image.mid(257, 250), g1.left(250));
            QCOMPARE(plan.image.mid(513, 250), g0.mid(250, 250));
            QCOMPARE(plan.image.mid(1281, 250), g1.mid(500, 250));
        }
        // The six user pages end at 6 * 256 = 1536, and FF fills the gap up to the schedule at
        // 1536 + 4801 = 6337.
        QCOMPARE(plan.image.mid(1536, 4801), QByteArray(4801, FF));
        QCOMPARE(plan.image.at(6337), schedule.at(0));
        // Schedule pieces also advance by 256 bytes, but with six FF between them: 6337 + 250 =
        // 6587, and the next piece begins at 6593.
        QCOMPARE(plan.image.mid(6587, 6), QByteArray(6, FF));
        QCOMPARE(plan.image.mid(6593, 250), schedule.mid(250, 250));
        QCOMPARE(static_cast<uint8_t>(plan.image.at(7880)), uint8_t(0xF0));
    }

    void shortSchedulesArePaddedWithFF()
    {
        // Users are 11, the schedule is 22 and the feature unit is 00, so an FF found in the
        // schedule area can come from neither of the inputs.
        const QVector<QByteArray> users(6, QByteArray(250, '\x11'));
        const SlotPlan plan =
            device::pageProgramSlot(users, QByteArray(600, '\x22'), QByteArray(256, '\0'));
        // 600 bytes make two full pieces and 100 bytes of a third. The other 150 bytes of that
        // piece and the whole fourth piece must be FF, not zero.
        QCOMPARE(plan.image.mid(6337 + 2 * 256, 100), QByteArray(100, '\x22'));
        QCOMPARE(plan.image.mid(6337 + 2 * 256 + 100, 150), QByteArray(150, FF));
        QCOMPARE(plan.image.mid(6337 + 3 * 256, 250), QByteArray(250, FF));
    }

    void recordsBeyondTheDevice_data()
    {
        QTest::addColumn<int>("records"); // compiled records after the six fixed ones
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("lost");
        // The limit is 150 ten-byte records, 1500 bytes: six fixed and 144 compiled. With 494
        // compiled there are 500, so 350 are lost.
        QTest::newRow("144 fit") << 144 << 5000 << 0;
        QTest::newRow("145 lose one") << 145 << 5000 << 1;
        QTest::newRow("494 lose 350") << 494 << 5000 << 350;
        QTest::newRow("1500-byte schedule") << 144 << 1500 << 0;
    }
    void recordsBeyondTheDevice()
    {
        QFETCH(int, records);
        QFETCH(int, size);
        QFETCH(int, lost);
        QByteArray schedule(size, '\0');
        // One nonzero byte marks a record as used. The size condition keeps the loop from writing
        // past the end of a short schedule.
        for (int r = 0; r < 6 + records && (r + 1) * 10 <= size; ++r)
            schedule[r * 10 + 3] = '\x01';
        QCOMPARE(scheduleRecordsLost(schedule), lost);
    }
};

QTEST_GUILESS_MAIN(TestCarrelImages)
#include "tst_carrelimages.moc"
