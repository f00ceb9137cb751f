/*
 * Checks how 132-byte blocks for a second-generation device are built in the shared packet table
 * and how its answer to a speed change is judged. Cases set door, function, family and speed in
 * global state, call one framing function and compare the bytes with values written out by hand or
 * rebuilt independently. Refusals are tested against marker entries placed in the table first, so
 * a partial write shows up. Because that state is global, it is reset before each case. Nothing
 * here opens a port or talks to a device.
 */
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/gen2/Carrel2Framing.h"
#include "link/Framing.h"
#include "link/LinkState.h"
#include "platform/Prompt.h"
#include "support/ScriptedPrompt.h"
#include "texts/TextTable.h"

#include <QTest>

#include <stdexcept>

using namespace device::carrel2;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaces in the literals
// below only group bytes for the reader.
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// An image of pages whose every byte holds its page number (from 1) plus salt.
QByteArray numberedPages(int pages, int salt = 0)
{
    QByteArray image;
    // The byte wraps at 256: page 255 holds 0xFF, page 256 holds 0x00 and page 257 looks like page
    // 1 again. Pages 256 apart can therefore not be told apart by content.
    for (int p = 1; p <= pages; ++p)
        image.append(QByteArray(BlockData, static_cast<char>((p + salt) & 0xFF)));
    return image;
}

} // namespace

// Qt Test pairs each slot with its _data slot by name and runs init and cleanup around every row,
// so no row sees table entries or flags left by the one before.
class TestCarrel2Framing : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        datastore::reset();
        locklink::reset();
        device::reset();
        texts::resetTextTable();
        // The module resets go first, since resetting the text table after these lines would drop
        // the two texts again.
        texts::setLangText(1488, QStringLiteral("Error "));
        texts::setLangText(1489, QStringLiteral(" in "));
        m_prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(m_prompt.get());
    }
    void cleanup()
    {
        QVERIFY2(m_prompt->allAnswered(),
                 qPrintable(m_prompt->unexpected().join(QLatin1Char('\n'))));
        // The platform was given a raw pointer, so it has to be detached before the object behind
        // it is destroyed on the next line.
        platform::setPrompt(nullptr);
        m_prompt.reset();
    }

    void header_data()
    {
        QTest::addColumn<int>("baud"); // index into CarrelBaud, -1 for none
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("subCode");
        QTest::addColumn<QString>("door");
        QTest::addColumn<int>("function");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("head"); // the data bytes before the zero fill
        QTest::addColumn<int>("sum");
        // The data bytes are a zero, the speed code, the sub-code, the payload, then door and
        // function. Here 57600 gives code 4, and the sum is the low byte of all data bytes added
        // up: 4 + 2 + 1 + 12 + 5 + 18 = 42, or 0x2A.
        QTest::newRow("write at 57600, family 1")
            << int(device::Baud57600) << 1 << 0 << "5" << 0x12 << hex("02010C")
            << hex("0004000201 0C0512") << 0x2A;
        QTest::newRow("write at 57600, family 3 sets bit 2 of the function")
            << int(device::Baud57600) << 3 << 0 << "5" << 0x12 << hex("02010C")
            << hex("0004000201 0C0516") << 0x2E;
        // The bit is or-ed in, not added: 0x16 | 4 stays 0x16, where an addition would give 0x1A.
        QTest::newRow("function already carrying bit 2 keeps it once")
            << int(device::Baud19200) << 3 << 0 << "5" << 0x16 << hex("02010C")
            << hex("0001000201 0C0516") << 0x2B;
        // The sub-code lands in the third byte, door 96 becomes 0x60 as a binary value, and
        // function 3 turns into 7 because family 3 sets bit 2.
        QTest::newRow("read of area 2 at 28800")
            << int(device::Baud28800) << 3 << 2 << "96" << 0x03 << hex("010101")
            << hex("0002020101 016007") << 0x6E;
        QTest::newRow("no speed chosen gives code 0")
            << -1 << 2 << 0 << "1" << 1 << hex("040000") << hex("0000000400 000101") << 0x06;
        // Door and function have no fixed offset: they follow the payload. With six payload bytes
        // they sit at data offsets 9 and 10, against 6 and 7 for a three-byte one.
        QTest::newRow("register write: slot bytes after the longer payload")
            << int(device::Baud9600) << 1 << 0 << "7" << 2 << hex("033903390907")
            << hex("0000000339 033909070702") << 0x91;
    }
    void header()
    {
        QFETCH(int, baud);
        QFETCH(int, family);
        QFETCH(int, subCode);
        QFETCH(QString, door);
        QFETCH(int, function);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, head);
        QFETCH(int, sum);
        // A row with -1 sets no flag, which must give the same code 0 as 9600 does.
        if (baud >= 0)
            device::current().CarrelBaud[static_cast<size_t>(baud)] = true;
        datastore::current().ModelFamily = datastore::familyOfNumber(family);
        datastore::current().SlotDoorNo = door;
        locklink::current().SlotFunction = function;
        // Keeps the bytes as given, because the call below changes payload itself.
        const QByteArray original = payload;
        QVERIFY(MakePacketZeroCarrel2(payload, subCode));

        const QByteArray block = locklink::current().PacketTable[0];
        QCOMPARE(block.size(), 132);
        QCOMPARE(block.left(3), hex("0100FF"));
        // Rebuilds the full 128 data bytes from the row's head, so the comparison also proves that
        // everything after the function byte is zero.
        QByteArray data = head;
        data.append(QByteArray(BlockData - head.size(), '\0'));
        QCOMPARE(block.mid(3, 128).toHex(), data.toHex());
        // The cast through uint8_t matters where char is signed: a sum of 0x91 would otherwise
        // compare as -111.
        QCOMPARE(int(uint8_t(block[131])), sum);
        // The caller's payload is extended in place: the slot bytes and the zero fill.
        QCOMPARE(payload.size(), 125);
        QCOMPARE(payload.left(original.size()), original);
        // The extended payload is the block's data without its first three bytes (zero, speed
        // code, sub-code), hence 125 bytes and not 128.
        QCOMPARE(payload, data.mid(3));
    }

    // Values that cannot go into a byte are refused with the error box and entry 0 is kept.
    void headerRefusals_data()
    {
        QTest::addColumn<int>("subCode");
        QTest::addColumn<QString>("door");
        QTest::addColumn<int>("function");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("sub-code 256") << 256 << "1" << 1 << hex("010101");
        QTest::newRow("negative sub-code") << -1 << "1" << 1 << hex("010101");
        QTest::newRow("door 256") << 0 << "256" << 1 << hex("010101");
        QTest::newRow("door not a number") << 0 << "A1" << 1 << hex("010101");
        QTest::newRow("function 256") << 0 << "1" << 256 << hex("010101");
        QTest::newRow("empty payload") << 0 << "1" << 1 << QByteArray();
        // 124 payload bytes plus door and function make 126, one more than the 125 left after the
        // three leading data bytes.
        QTest::newRow("payload leaving no room for the slot bytes")
            << 0 << "1" << 1 << QByteArray(124, '\x01');
    }
    void headerRefusals()
    {
        QFETCH(int, subCode);
        QFETCH(QString, door);
        QFETCH(int, function);
        QFETCH(QByteArray, payload);
        datastore::current().SlotDoorNo = door;
        locklink::current().SlotFunction = function;
        // A short marker that no framed block can equal, so any write to entry 0 is noticed.
        const QByteArray before = hex("01020304");
        locklink::current().PacketTable[0] = before;
        const QByteArray given = payload;
        m_prompt->expectMessage(QString());
        QVERIFY(!MakePacketZeroCarrel2(payload, subCode));
        QCOMPARE(locklink::current().PacketTable[0], before);
        QCOMPARE(payload, given);
        QVERIFY2(
            m_prompt->shown().value(0).contains(QStringLiteral("MakePacketZeroCarrel2 Module")),
            qPrintable(m_prompt->shown().value(0)));
    }

    // The longest payload that still leaves room for the slot bytes fills the block exactly.
    void headerLongestPayload()
    {
        datastore::current().SlotDoorNo = QStringLiteral("9");
        locklink::current().SlotFunction = 1;
        // 123 + 2 fills the 125 bytes exactly. In the block, door and function then sit at 3 + 3 +
        // 123 = 129 and 130, directly before the sum at 131.
        QByteArray payload(123, '\x02');
        QVERIFY(MakePacketZeroCarrel2(payload, 0));
        const QByteArray block = locklink::current().PacketTable[0];
        QCOMPARE(block.size(), 132);
        QCOMPARE(block.mid(129, 2), hex("0901"));
    }

    void slotPages_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("page"); // 0: no page
        QTest::addColumn<int>("blockNumber");
        QTest::newRow("first data slot") << 1 << 1 << 1;
        QTest::newRow("last slot of the first area") << 255 << 255 << 255;
        QTest::newRow("second area's header slot") << 256 << 0 << 0;
        QTest::newRow("first slot after it") << 257 << 256 << 1;
        // The block number restarts in each area, 283 - 256 = 27, while the page number runs on
        // and is one behind the slot, since slot 256 carries a header and no page.
        QTest::newRow("slot 283") << 283 << 282 << 27;
        // Still only one behind the slot: the page is 512, not 511, although 513 lies past two
        // multiples of 256.
        QTest::newRow("slot 513") << 513 << 512 << 1;
        QTest::newRow("header slot") << 0 << 0 << 0;
    }
    void slotPages()
    {
        QFETCH(int, slot);
        QFETCH(int, page);
        QFETCH(int, blockNumber);
        QCOMPARE(imagePageOfSlot(slot).value_or(0), page);
        QCOMPARE(blockNumberOfSlot(slot), blockNumber);
    }

    void cut_data()
    {
        QTest::addColumn<int>("imageLength");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("padding");
        // 1500 bytes need 12 pages, or 1536 bytes, so 36 are added.
        QTest::newRow("1500 bytes into 12 blocks") << 1500 << 1 << 12 << 12 << 36;
        QTest::newRow("whole pages are not padded") << 1536 << 1 << 12 << 12 << 0;
        // The returned count covers the whole image, not the range: 282 pages although only 255
        // slots are framed. The next row frames the rest from the same image.
        QTest::newRow("first area of a two-area image") << 282 * 128 << 1 << 255 << 282 << 0;
        QTest::newRow("second area of a two-area image") << 282 * 128 << 257 << 283 << 282 << 0;
        QTest::newRow("a range within the image") << 62 * 128 - 5 << 50 << 62 << 62 << 5;
        QTest::newRow("one page as one block") << 128 << 12 << 12 << 1 << 0;
        // With last below first no slot is framed, yet the page count of the image is still
        // returned.
        QTest::newRow("empty range") << 128 << 5 << 4 << 1 << 0;
    }
    void cut()
    {
        QFETCH(int, imageLength);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, pages);
        QFETCH(int, padding);
        auto& table = locklink::current().PacketTable;
        const QByteArray untouched = hex("AA");
        for (QByteArray& e : table)
            e = untouched;
        // Rounds up to whole pages, then trims to the wanted length, so that a partial last page
        // still carries its own number.
        const QByteArray source = numberedPages((imageLength + 127) / 128).left(imageLength);
        QByteArray image = source;
        QCOMPARE(Makepacket3(image, first, last), pages);
        QCOMPARE(image.size(), imageLength + padding);
        QCOMPARE(image.left(imageLength), source);
        QCOMPARE(image.mid(imageLength), QByteArray(padding, '\xFF'));
        for (int s = 0; s < locklink::PacketTableSize; ++s) {
            if (s < first || s > last) {
                QVERIFY2(table[s] == untouched, qPrintable(QString::number(s)));
                continue;
            }
            // A single-slot cut carries the whole (one-page) image.
            const int page = first == last ? 1 : s < 256 ? s : s - 1;
            // Taken from the image after the call, when it is already padded, so the last page is
            // a full 128 bytes as well.
            const QByteArray data = image.mid((page - 1) * 128, 128);
            QCOMPARE(table[s], locklink::XmodemBlock(s & 0xFF, data));
            QCOMPARE(table[s].size(), 132);
        }
    }

    // The second generation frames blocks the same way whatever family the slot's lock is.
    void cutIgnoresFamily()
    {
        datastore::current().ModelFamily = datastore::LockFamily::Three;
        QByteArray image = numberedPages(300);
        QCOMPARE(Makepacket3(image, 257, 300), 300);
        // Slot 300 is block 300 - 256 = 44 and carries page 299, whose fill byte is 299 & 0xFF =
        // 0x2B.
        QCOMPARE(locklink::current().PacketTable[300],
                 locklink::XmodemBlock(44, QByteArray(128, static_cast<char>(299 & 0xFF))));
    }

    // Block 12 of a 1500-byte image ends with the 36 bytes of padding.
    void cutPadsTheLastBlock()
    {
        QByteArray image(1500, '\x11');
        QCOMPARE(Makepacket3(image, 1, 12), 12);
        const QByteArray block = locklink::current().PacketTable[12];
        // Eleven full pages take 1408 bytes, leaving 92 for the last block; its data starts after
        // the three frame bytes.
        QCOMPARE(block.mid(3 + 92, 36), QByteArray(36, '\xFF'));
        QCOMPARE(block.mid(3, 92), QByteArray(92, '\x11'));
    }

    // Ranges that would frame a wrong block are refused before any entry changes.
    void cutRefusals_data()
    {
        QTest::addColumn<int>("imageLength");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // The image has 300 pages, enough for slot 260, so it is the range alone that gets
        // refused. The 1200-page row below is sized the same way.
        QTest::newRow("range over the header slot 256") << 300 * 128 << 250 << 260;
        QTest::newRow("image shorter than the range") << 10 * 128 << 1 << 12;
        QTest::newRow("slot beyond the table") << 1200 * 128 << 1050 << 1056;
        QTest::newRow("negative slot") << 128 << -1 << 1;
        // A single-slot cut takes the whole image as its one page, so twelve pages cannot go into
        // slot 12.
        QTest::newRow("single slot of a longer image") << 1536 << 12 << 12;
        QTest::newRow("empty image") << 0 << 1 << 1;
    }
    void cutRefusals()
    {
        QFETCH(int, imageLength);
        QFETCH(int, first);
        QFETCH(int, last);
        auto& table = locklink::current().PacketTable;
        for (QByteArray& e : table)
            e = hex("AA");
        QByteArray image(imageLength, '\x22');
        bool threw = false;
        try {
            Makepacket3(image, first, last);
        } catch (const std::logic_error&) {
            threw = true;
        }
        QVERIFY(threw);
        for (const QByteArray& e : table)
            QCOMPARE(e, hex("AA"));
    }

    // Two cuts around the second area's header leave slot 256 as it was.
    void cutsKeepTheSecondAreaHeader()
    {
        auto& table = locklink::current().PacketTable;
        table[256] = hex("0100FF55");
        QByteArray image = numberedPages(282);
        Makepacket3(image, 1, 255);
        Makepacket3(image, 257, 283);
        QCOMPARE(table[256], hex("0100FF55"));
        QCOMPARE(table[255].at(1), char(255));
        // The three bytes compared are the block number, its complement and the first data byte.
        QCOMPARE(table[257].mid(1, 3), hex("01FE00")); // block 1 carrying page 256 (byte 0x00)
        QCOMPARE(table[283].mid(1, 3), hex("1BE41A")); // block 27 carrying page 282 (byte 0x1A)
    }

    void speed_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sum");
        QTest::addColumn<QString>("settings");
        QTest::newRow("9600") << 0 << 0x00 << QString();
        QTest::newRow("19200") << 1 << 0x01 << "19200,N,8,1";
        QTest::newRow("28800") << 2 << 0x02 << "28800,N,8,1";
        QTest::newRow("57600") << 4 << 0x04 << "57600,N,8,1";
    }
    void speed()
    {
        QFETCH(int, code);
        QFETCH(int, sum);
        QFETCH(QString, settings);
        const QByteArray block = speedBlock(code);
        QCOMPARE(block.size(), 132);
        // The fixed bytes 01 + FE + 01 add up to 0x100, whose low byte is zero, so the block's sum
        // equals the speed code put at offset 1.
        QByteArray data = hex("0000000100 00FE01");
        data[1] = static_cast<char>(code);
        data.append(QByteArray(120, '\0'));
        QCOMPARE(block, hex("0100FF") + data + QByteArray(1, static_cast<char>(sum)));
        QCOMPARE(speedSettings(code), settings);
    }

    void speedReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("verdict");
        const QByteArray echo = speedBlock(4);
        QByteArray answer(132, '\0');
        answer.replace(66, 10, QByteArray(10, 'G'));
        // The layout is 132 echoed bytes, the ACK at offset 132 and the answer from 133. Its ten
        // Gs, 66 bytes in, therefore occupy offsets 199 to 208.
        const QByteArray good = echo + QByteArray(1, locklink::ACK) + answer;
        QTest::newRow("confirmed") << good << int(SpeedReply::Confirmed);
        QTest::newRow("nothing") << QByteArray() << int(SpeedReply::Nothing);
        QTest::newRow("echo only") << echo << int(SpeedReply::NoAck);
        QTest::newRow("NAK in place of ACK")
            << echo + QByteArray(1, locklink::NAK) + answer << int(SpeedReply::NoAck);
        QByteArray nineGs = good;
        // Offset 208 is the last G, and a lower-case letter must not pass for it.
        nineGs[208] = 'g';
        QTest::newRow("one G wrong") << nineGs << int(SpeedReply::NoConfirm);
        QTest::newRow("cut before the Gs end") << good.left(208) << int(SpeedReply::NoConfirm);
        // The zeros after the tenth G are not needed, so a reply cut right behind it already
        // counts as confirmed.
        QTest::newRow("Gs end at position 209") << good.left(209) << int(SpeedReply::Confirmed);
        QByteArray shifted = good;
        // Positions are fixed: one extra byte in front moves the ACK to 133, and offset 132 then
        // holds the echo's sum, 0x04.
        shifted.prepend('\x36');
        QTest::newRow("a stray hello in front") << shifted << int(SpeedReply::NoAck);
    }
    void speedReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, verdict);
        QCOMPARE(int(readSpeedReply(reply)), verdict);
    }

private:
    std::unique_ptr<testsupport::ScriptedPrompt> m_prompt;
};

// The guiless main creates a QCoreApplication only; message boxes go to the scripted prompt, so no
// display is needed.
QTEST_GUILESS_MAIN(TestCarrel2Framing)
#include "tst_carrel2framing.moc"
