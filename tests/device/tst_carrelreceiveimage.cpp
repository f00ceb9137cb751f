// Slicing of the slot image a first-generation device hands back.

#include "device/gen1/CarrelReceiveImage.h"

#include <QTest>

using namespace device;

// Builds device slot images in memory and checks what the functions under test read or cut out of
// them: whether a slot was collected, the firmware version, the door, and the user, schedule and
// log parts. No device or file takes part. The cases mostly start from imageWith, which gives a
// zeroed image with a valid format mark, and change only the bytes they are about. Rows from a
// _data slot reach the test slot of the same name through QFETCH, so column names and types must
// agree. Positions count from 1, while QByteArray offsets count from 0.
Q_DECLARE_METATYPE(device::SlotCollection)

namespace {

QByteArray imageWith(std::initializer_list<std::pair<int, uint8_t>> bytes)
{
    QByteArray image(CarrelReceiveSize, '\0');
    // Offset 8181 is position 8182, the format mark. It is set before the loop so that a caller's
    // own entry for 8182 replaces it, as the rows for a bad mark need.
    image[8181] = 0x76;
    for (const auto& [position, value] : bytes)
        image[position - 1] = static_cast<char>(value);
    return image;
}

uint8_t at(const QByteArray& b, int position)
{
    // The cast matters where char is signed: 0x9C would otherwise come back negative and not
    // compare equal to uint8_t(0x9C).
    return static_cast<uint8_t>(b.at(position - 1));
}

} // namespace

class TestCarrelReceiveImage : public QObject {
    Q_OBJECT
private slots:
    void formatMark_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("accepted");
        QByteArray v = imageWith({});
        QTest::newRow("v") << v << true;
        QTest::newRow("V") << imageWith({{8182, 0x56}}) << true;
        QTest::newRow("W") << imageWith({{8182, 0x57}}) << false;
        // Cutting one byte off the end leaves the mark at 8182 in place, so only the length can be
        // the reason for refusal. The same holds for the row with one byte too many.
        QTest::newRow("8191 bytes") << v.left(8191) << false;
        QTest::newRow("8193 bytes") << v + '\x76' << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void formatMark()
    {
        QFETCH(QByteArray, image);
        QFETCH(bool, accepted);
        QCOMPARE(isCarrelImage(image), accepted);
    }

    // Whether the device has been to the lock, read from the slot it hands back: a program by
    // its format mark; a log also by the lock's date and log pointer, which a lock always hands
    // over (family 1 at 8175, 8176 and 8190 to 8192; families 2 and 3 at 7923 to 7928).
    void collection_data()
    {
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<int>("family"); // 0: read as a program
        // A column of this type works only because SlotCollection is declared as a metatype at the
        // top, outside any namespace.
        QTest::addColumn<SlotCollection>("collection");
        // After a send, before the device has been to the lock: the master code in page 1, the
        // rest erased.
        QByteArray sent(CarrelReceiveSize, static_cast<char>(0xFF));
        // Five bytes replace five, so the size stays right. The mark position still holds FF,
        // which must read as not collected, unlike the other wrong marks below, which give
        // BadMark.
        sent.replace(0, 5, QByteArray::fromHex("47BBF00100"));
        const QByteArray dated1 =
            imageWith({{8175, 0x46}, {8176, 0x06}, {8190, 0x06}, {8191, 0x15}, {8192, 0x24}});
        const QByteArray dated2 = imageWith({{7923, 0x06}, {7924, 0x15}, {7925, 0x24}});
        // These four outcomes do not depend on the kind of slot, so the program and the three log
        // families each get the same rows.
        for (int family : {0, 1, 2, 3}) {
            const QByteArray job = family == 0 ? "program" : "log " + QByteArray::number(family);
            QTest::newRow(job + ": as the send left it")
                << sent << family << SlotCollection::NotCollected;
            QTest::newRow(job + ": another mark")
                << imageWith({{8182, 0x57}}) << family << SlotCollection::BadMark;
            QTest::newRow(job + ": a mark of zero")
                << imageWith({{8182, 0x00}}) << family << SlotCollection::BadMark;
            QTest::newRow(job + ": a byte short")
                << dated1.left(8191) << family << SlotCollection::BadMark;
        }
        QTest::newRow("program: marked") << imageWith({}) << 0 << SlotCollection::Collected;
        QTest::newRow("log 1: dated") << dated1 << 1 << SlotCollection::Collected;
        QTest::newRow("log 2: dated") << dated2 << 2 << SlotCollection::Collected;
        QTest::newRow("log 3: dated") << dated2 << 3 << SlotCollection::Collected;
        // An empty family-1 log: no pointer, but the lock's date.
        QTest::newRow("log 1: date, no pointer")
            << imageWith({{8190, 0x06}, {8191, 0x15}, {8192, 0x24}}) << 1
            << SlotCollection::Collected;
        // Marked, but neither date nor pointer: nothing the lock handed over.
        QTest::newRow("log 1: marked, nothing else")
            << imageWith({}) << 1 << SlotCollection::NotCollected;
        QTest::newRow("log 2: marked, nothing else")
            << imageWith({}) << 2 << SlotCollection::NotCollected;
        QByteArray erasedStamp = dated1;
        // Offsets 8174 and 8175 are the log pointer (positions 8175 and 8176), offsets 8189 to
        // 8191 the date. The mark stays valid, so the result rests on the erased FF bytes counting
        // as absent, just as zeros do.
        erasedStamp.replace(8174, 2, "\xFF\xFF").replace(8189, 3, "\xFF\xFF\xFF");
        QTest::newRow("log 1: marked, stamp erased")
            << erasedStamp << 1 << SlotCollection::NotCollected;
        // The date of a family-1 log is not where a family-2 log keeps it.
        QTest::newRow("log 2: dated as family 1") << dated1 << 2 << SlotCollection::NotCollected;
    }
    void collection()
    {
        QFETCH(QByteArray, image);
        QFETCH(int, family);
        QFETCH(SlotCollection, collection);
        QCOMPARE(family == 0 ? carrelProgramCollection(image)
                             : carrelLogCollection(image, datastore::familyOfNumber(family)),
                 collection);
    }

    void firmware_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("version");
        // The byte is read by its hex digits: 0x25 means 25, not 37. In these rows only 0x25 and
        // 0x23 keep their own number; the others fall back to 27.
        QTest::newRow("25") << 0x25 << 25;
        QTest::newRow("23") << 0x23 << 23;
        QTest::newRow("22") << 0x22 << 27;
        QTest::newRow("28") << 0x28 << 27;
        QTest::newRow("2A reads as 2") << 0x2A << 27;
        QTest::newRow("A5") << 0xA5 << 27;
    }
    void firmware()
    {
        QFETCH(int, byte);
        QFETCH(int, version);
        QCOMPARE(carrelFirmwareVersion(imageWith({{8183, uint8_t(byte)}})), version);
    }

    void logPointer_data()
    {
        QTest::addColumn<int>("pointerHigh");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("high");
        QTest::newRow("41") << 0x41 << 0x00 << 0x01;
        QTest::newRow("18") << 0x18 << 0x20 << 0x18;
        // The expected 39 is decimal, so the byte is 0x27. One step lower, 0x18 passes through
        // unchanged and sets the flag 0x20 instead.
        QTest::newRow("19") << 0x19 << 0x00 << 39;
    }
    void logPointer()
    {
        QFETCH(int, pointerHigh);
        QFETCH(int, flag);
        QFETCH(int, high);
        const auto lock = family1LogImage(imageWith({{8175, uint8_t(pointerHigh)},
                                                     {8176, 0x9C},
                                                     {8190, 0x12},
                                                     {8191, 0x31},
                                                     {8192, 0x24}}));
        // QVERIFY leaves the test when there is no image, so the dereferences below are not
        // reached with an empty result.
        QVERIFY(lock);
        QCOMPARE(lock->size(), Family1LockImageSize);
        QCOMPARE(int(at(*lock, 1514)), flag);
        QCOMPARE(int(at(*lock, 1509)), high);
        QCOMPARE(at(*lock, 1510), uint8_t(0x9C));
        // The date changes order on the way: the device keeps month, day, year at 8190 to 8192,
        // the lock image day, month, year at 1521 to 1523.
        QCOMPARE(at(*lock, 1522), uint8_t(0x12)); // month
        QCOMPARE(at(*lock, 1521), uint8_t(0x31)); // day
        QCOMPARE(at(*lock, 1523), uint8_t(0x24)); // year
    }

    void widening_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArray>("wide");
        // A five-byte record becomes six by a byte inserted after the second. The date record,
        // with 46 as its third byte, gets the year passed in; the time record gets 0x30.
        QTest::newRow("date record")
            << QByteArray::fromHex("1231460000") << QByteArray::fromHex("123124460000");
        QTest::newRow("time record")
            << QByteArray::fromHex("0815010102") << QByteArray::fromHex("081530010102");
    }
    void widening()
    {
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, wide);
        QCOMPARE(widenCarrelLogRecord(record, '\x24'), wide);
    }

    void logRecordsLandInTheTwoAreas()
    {
        QByteArray image = imageWith({{8192, 0x24}});
        // Record r (from 0) carries r in its data bytes; the stream skips 7937..8069.
        const auto recordAt = [](int r) {
            // The number takes two bytes because the low one repeats after 256 records: 799 is 03
            // 1F. Alternating the third byte gives even records the time form and odd ones the
            // date form, so both widenings occur in each area.
            QByteArray rec(5, '\0');
            rec[0] = char(r >> 8);
            rec[1] = char(r & 0xFF);
            rec[2] = r % 2 ? char(0x46) : char(0x01);
            rec[3] = char(0xA0);
            rec[4] = char(0x0B);
            return rec;
        };
        QByteArray stream;
        for (int r = 0; r < CarrelLogRecords; ++r)
            stream += recordAt(r);
        // The stream is 7936 + 104 = 8040 bytes, or 1608 records of five. Record 1587 starts at
        // offset 7935, so its first byte lies before the gap and its other four after it.
        image.replace(0, 7936, stream.left(7936));
        image.replace(8069, 104, stream.mid(7936));
        const auto lock = family1LogImage(image);
        QVERIFY(lock);
        QCOMPARE(lock->mid(1536, 6), widenCarrelLogRecord(recordAt(0), '\x24'));
        QCOMPARE(lock->mid(1536 + 799 * 6, 6), widenCarrelLogRecord(recordAt(799), '\x24'));
        QCOMPARE(lock->mid(8192, 6), widenCarrelLogRecord(recordAt(800), '\x24'));
        // The first area takes records 0 to 799 from offset 1536, the second the remaining 808
        // from 8192. The last one ends at 8192 + 808 * 6 = 13040, and from there the image must be
        // zero.
        QCOMPARE(lock->mid(8192 + 807 * 6, 6), widenCarrelLogRecord(recordAt(1607), '\x24'));
        QCOMPARE(lock->mid(13040), QByteArray(Family1LockImageSize - 13040, '\0'));
    }

    void programDoor_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("position");
        QTest::newRow("family 1: register block position 109") << 1 << 1517;
        // The feature page starts at offset 7872, so its position 5 is image position 7877. For
        // family 1 the register block starts at offset 1408, and 1408 + 109 = 1517.
        QTest::newRow("family 2: feature page position 5") << 2 << 7877;
        QTest::newRow("family 3: feature page position 5") << 3 << 7877;
    }
    void programDoor()
    {
        QFETCH(int, family);
        QFETCH(int, position);
        // The door is a plain binary number: a byte of 17 (0x11) means door 17, not 11.
        QCOMPARE(carrelProgramDoor(imageWith({{position, 17}}), datastore::familyOfNumber(family)),
                 std::optional<int>(17));
        // An image too short to hold the door byte gives no value, rather than door 0.
        QCOMPARE(carrelProgramDoor(QByteArray(100, '\0'), datastore::familyOfNumber(family)),
                 std::nullopt);
    }

    void pageFamilySlices()
    {
        QByteArray image(CarrelReceiveSize, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char((i * 31 + i / 256) & 0xFF);
        // Adding i / 256 to the fill pattern makes the same offset differ from page to page; i *
        // 31 alone would repeat in each page and hide a slice taken from the wrong one.
        const QVector<QByteArray> pages = family2UserPages(image);
        QCOMPARE(pages.size(), 6);
        QCOMPARE(pages[5], image.mid(1280, 256) + QByteArray(6, char(0xFF)));
        const QVector<QByteArray> groups = family3UserGroups(image);
        QCOMPARE(groups.size(), 2);
        // Group 1 is joined from pages 1, 3 and 5 of the image, 250 bytes from each, leaving out
        // the page's first byte: 256 + 1, 768 + 1, 1280 + 1.
        QCOMPARE(groups[1], image.mid(257, 250) + image.mid(769, 250) + image.mid(1281, 250));
        QCOMPARE(pageFamilyFeaturePage(image), image.mid(7872, 263));
        const QByteArray records = pageFamilyScheduleRecords(image);
        // The first page gives up 60 leading bytes and yields 190, the five after it 250 each: 190
        // + 5 * 250 = 1440.
        QCOMPARE(records.size(), 1440);
        QCOMPARE(records.left(190), image.mid(6337 + 60, 190));
        QCOMPARE(records.right(250), image.mid(6337 + 5 * 256, 250));
    }

    void pageFamilyLogPages_data()
    {
        QTest::addColumn<int>("firstFF"); // position of the first FF in bytes 2..256, 0 for none
        QTest::addColumn<int>("firstLength");
        // Counting starts at position 2 and includes the FF: one at position 100 gives positions 2
        // to 100, 99 bytes. Without an FF the 255 bytes 2 to 256 get one appended, making 256.
        QTest::newRow("no FF: a full page, closed by an end byte") << 0 << 256;
        QTest::newRow("FF at position 2") << 2 << 1;
        QTest::newRow("FF at position 100") << 100 << 99;
    }
    void pageFamilyLogPages()
    {
        QFETCH(int, firstFF);
        QFETCH(int, firstLength);
        QByteArray image(CarrelReceiveSize, '\x11');
        if (firstFF)
            image[firstFF - 1] = char(0xFF);
        image.replace(7922, 6, QByteArray::fromHex("063024AABBCC"));
        const auto log = pageFamilyLog(image);
        QVERIFY(log);
        QCOMPARE(log->pages.size(), 31);
        // Log pages are numbered from 1, so entry 0 stays empty and the 31 entries hold 30 pages.
        QVERIFY(log->pages[0].isEmpty());
        QCOMPARE(log->pages[1].size(), firstLength);
        QCOMPARE(log->pages[1].back(), char(0xFF));
        QCOMPARE(log->pages[2], image.mid(257, 256));
        QCOMPARE(log->pages[30], image.mid(256 * 29 + 1, 256));
        QCOMPARE(log->header.size(), 264);
        // The header is the six bytes from offset 7922 with an FF put in front and a 00 inserted
        // after the three date bytes.
        QCOMPARE(log->header.left(8), QByteArray::fromHex("FF06302400AABBCC"));
    }
};

// Nothing here needs a window, so the guiless main is enough. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCarrelReceiveImage)
#include "tst_carrelreceiveimage.moc"
