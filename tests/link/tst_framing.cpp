/*
 * Checks how payloads become the framed entries of PacketTable, and how frames are checked and
 * split into bytes, with no port or lock involved. The tests put family, door number and packet
 * length into the state behind datastore::current() and current(), call a framing function, then
 * compare the table entry, the return value or the buffer. Several functions change the buffer
 * they are given, so the payload is checked as well as the entry. Expected bytes are written out
 * by hand, not built with the functions under test, except where PageFrame is compared with
 * MakePageRev10.
 */
#include "datastore/State.h"
#include "link/Framing.h"
#include "link/LinkState.h"
#include "support/ScriptedPrompt.h"

#include <QTest>

using namespace locklink;

namespace {
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}
} // namespace

class TestFraming : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // QtTest calls this before each test function and each data row, so no LastBlock, door
        // number or table entry left by one row can decide the next.
        datastore::reset();
        locklink::reset();
    }

    void addCheckSum()
    {
        // The sum is kept modulo 256 and written back through the argument: 250 + 10 = 260 gives
        // 4. Adding 0 then just reads the running sum.
        int sum = 250;
        QCOMPARE(AddCheckSum(10, sum), 4);
        QCOMPARE(sum, 4);
        QCOMPARE(AddCheckSum(0, sum), 4);
    }

    void makepacketZero_data()
    {
        // The expected entry is entryHead, then a run of zeros, then entryTail; this spares each
        // row more than a hundred zero bytes.
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("packetLength");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("entryHead");
        QTest::addColumn<int>("zeros");
        QTest::addColumn<QByteArray>("entryTail");
        QTest::addColumn<int>("lastBlock");
        // The block entry has 132 bytes: 11 in the head, 120 zeros, 1 sum byte. The 05 counts the
        // three payload bytes plus the two slot bytes 01 00 added behind them. The sum leaves out
        // the header 01 00 FF: 05 + 01 + 0C + 0D + 01 = 20 hex. LastBlock equals the third payload
        // byte less one, 0D giving 12; in the next row 00 gives -1.
        QTest::newRow("family-1 read block 12") << 1 << 128 << hex("010C0D")
                                                << hex("0100FF0500"
                                                       "00010C0D0100")
                                                << 120 << hex("20") << 12;
        QTest::newRow("family-1 end of session")
            << 1 << 128 << hex("040000") << hex("0100FF03000004") << 124 << hex("07") << -1;
        QTest::newRow("block framing outside family 1 keeps LastBlock") << 0 << 128 << hex("010C0D")
                                                                        << hex("0100FF0500"
                                                                               "00010C0D0100")
                                                                        << 120 << hex("20") << 99;
        // With a packet length of 5 the payload gets only its sum, without header or padding: 06 +
        // 03 + FE = 107 hex, of which 07 is kept.
        QTest::newRow("page read command")
            << 3 << 5 << hex("0603FE0000") << hex("0603FE000007") << 0 << QByteArray() << 99;
        QTest::newRow("page write command, family 2")
            << 2 << 5 << hex("0503FD0000") << hex("0503FD000005") << 0 << QByteArray() << 99;
    }
    void makepacketZero()
    {
        QFETCH(int, family);
        QFETCH(int, packetLength);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, entryHead);
        QFETCH(int, zeros);
        QFETCH(QByteArray, entryTail);
        QFETCH(int, lastBlock);
        datastore::current().ModelFamily = datastore::familyOfNumber(family);
        current().PacketLength = packetLength;
        // 99 is a marker that no row's payload would produce, so finding it afterwards proves that
        // LastBlock was not written.
        current().LastBlock = 99;
        MakepacketZero(payload);
        QCOMPARE(current().PacketTable[0], entryHead + QByteArray(zeros, '\0') + entryTail);
        QCOMPARE(int(current().LastBlock), lastBlock);
    }

    void slotBytesOnlyForReadAndWrite_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("slotBytes");
        QTest::newRow("01") << hex("010102") << true;
        QTest::newRow("02") << hex("020102") << true;
        for (const char* op : {"04", "05", "06", "08"})
            QTest::newRow(op) << hex(op) + hex("0000") << false;
    }
    void slotBytesOnlyForReadAndWrite()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, slotBytes);
        datastore::current().ModelFamily = datastore::LockFamily::One;
        datastore::current().SlotDoorNo = QStringLiteral("7");
        current().SlotFunction = 9;
        MakepacketZero(payload);
        // The slot bytes, door 7 and function 9, are appended to the caller's payload itself. For
        // the other operations the payload keeps its three bytes, so mid(3, 2) is empty and the
        // comparison gives false.
        QCOMPARE(payload.mid(3, 2) == hex("0709"), slotBytes);
        QCOMPARE(int(uint8_t(current().PacketTable[0][3])), slotBytes ? 5 : 3);
    }

    void makepacketZeroRefusesBadInput()
    {
        testsupport::ScriptedPrompt prompt;
        platform::setPrompt(&prompt);
        prompt.expectMessage(QStringLiteral("MakepacketZero"));
        datastore::current().ModelFamily = datastore::LockFamily::One;
        // 300 does not fit the single byte the door number takes in the payload. The refusal must
        // come before the table is touched, hence the marker put into entry 0.
        datastore::current().SlotDoorNo = QStringLiteral("300");
        current().PacketTable[0] = "kept";
        QByteArray payload = hex("010102");
        MakepacketZero(payload);
        QCOMPARE(current().PacketTable[0], QByteArray("kept"));
        QVERIFY(prompt.allAnswered());
        platform::setPrompt(nullptr);
    }

    void makepacket3()
    {
        datastore::current().ModelFamily = datastore::LockFamily::One;
        QByteArray one(1, 'x');
        // A short block is filled up with FF to 128 bytes in the caller's buffer, and the number
        // of the last block is returned.
        QCOMPARE(Makepacket3(one, 1, 1), 1);
        QCOMPARE(one, QByteArray("x") + QByteArray(127, char(0xFF)));

        QByteArray image(12 * 128, 'a');
        // Each block is filled with its own number, so an entry built from the wrong piece shows
        // at once.
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i / 128 + 1);
        QCOMPARE(Makepacket3(image, 1, 12), 12);
        QCOMPARE(image.size(), 12 * 128);
        const QByteArray e5 = current().PacketTable[5];
        QCOMPARE(e5.size(), 132);
        // The header carries the block number and its complement: 05 and 255 - 5 = FA.
        QCOMPARE(e5.left(3), hex("0105FA"));
        QCOMPARE(e5.mid(3, 128), QByteArray(128, char(5)));
        // Only the 128 data bytes are summed: 128 * 5 = 640, which leaves 128 modulo 256.
        QCOMPARE(uint8_t(e5[131]), uint8_t(128 * 5 % 256));
    }

    void makepacket3SinglePieceAndOffsetRange()
    {
        datastore::current().ModelFamily = datastore::LockFamily::One;
        QByteArray block(128, char(2));
        // A buffer of just one block goes to the entry asked for, here 12, although it is the
        // first piece of its buffer. The sum 128 * 2 = 256 wraps to 0.
        Makepacket3(block, 12, 12);
        QCOMPARE(current().PacketTable[12].left(3), hex("010CF3"));
        QCOMPARE(uint8_t(current().PacketTable[12][131]), uint8_t(0));
        // Piece i - 1 always goes to entry i: blocks 50 to 52 of an image with 49 blocks in front.
        QByteArray image = QByteArray(49 * 128, char(0)) + QByteArray(3 * 128, char(1));
        QCOMPARE(Makepacket3(image, 50, 52), 52);
        QCOMPARE(current().PacketTable[51].mid(3, 128), QByteArray(128, char(1)));
        // Entries in front of the first block asked for stay untouched, even though the image has
        // data for them.
        QVERIFY(current().PacketTable[49].isEmpty());
        QByteArray tooFar(128, char(1));
        // Block 256 no longer fits the one-byte block number in the header.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, Makepacket3(tooFar, 256, 256));
    }

    void pageFraming()
    {
        datastore::current().ModelFamily = datastore::LockFamily::Three;
        current().PacketLength = 263;
        QByteArray page(263, char(0xFF));
        // Page n goes to entry n + 1, which is also the return value; entry 0 is thus free for a
        // command. The sum has 16 bits, high byte first: 263 * 255 = 67065, or 105F9 hex, leaving
        // 05F9.
        QCOMPARE(MakePageRev10(page, 4), 5);
        QCOMPARE(current().PacketTable[5].right(2), hex("05F9"));
        QByteArray shortData = hex("0102");
        MakePageRev10(shortData, 0);
        // Short data is filled up in place to PacketLength; the entry is two sum bytes longer,
        // 265. An empty page is refused instead of being filled up.
        QCOMPARE(shortData.size(), 263);
        QCOMPARE(current().PacketTable[1].size(), 265);
        QCOMPARE(current().PacketTable[1], PageFrame(hex("0102")));
        QByteArray empty;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, MakePageRev10(empty, 0));
        QByteArray any(10, 'a');
        // Page 1055 would need entry 1056, which is refused.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, MakePageRev10(any, 1055));
    }

    void checkPage_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("intact");
        // An intact reply has 263 data bytes and the two sum bytes. Only these 265 count, so extra
        // bytes behind them do no harm, while 264 bytes lack the low half of the sum.
        const QByteArray good = QByteArray(263, char(0xFF)) + hex("05F9");
        QTest::newRow("intact") << good << true;
        QTest::newRow("trailing bytes ignored") << good + "abcde" << true;
        QTest::newRow("264 bytes") << good.left(264) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QByteArray changed = good;
        changed[100] = 0x12;
        QTest::newRow("one byte changed") << changed << false;
        QByteArray sumHigh = good;
        sumHigh[263] = 0x06;
        QTest::newRow("wrong high sum byte") << sumHigh << false;
        // The sum of 263 zeros is 0 and matches the two zero bytes behind them, so this reply
        // counts as intact.
        QTest::newRow("all zero") << QByteArray(265, '\0') << true;
    }
    void checkPage()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, intact);
        QCOMPARE(CheckPageRev10(reply), intact);
    }

    void byteConversions()
    {
        // The sample holds a zero byte, which must not end the data, and values above 7F, which
        // must not turn negative. As Latin-1 text each character stands for one byte, so the text
        // form has to give the same list.
        const QByteArray s = hex("00FF7F80");
        const QList<uint8_t> expected{0x00, 0xFF, 0x7F, 0x80};
        QCOMPARE(StrToBytes(s), expected);
        QCOMPARE(StrToBytes4(QVariant(s)), expected);
        QCOMPARE(StrToBytes4(QVariant(QString::fromLatin1(s))), expected);
        QVERIFY(StrToBytes(QByteArray()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
