// Slicing of what a second-generation device hands back for a slot.

#include "device/ReceiveRun.h"
#include "device/gen2/Carrel2ProgramImage.h"
#include "device/gen2/Carrel2ReceiveImage.h"
#include "eventlog/LogImage.h"

#include <QTest>

using namespace device;
using namespace device::carrel2;

// Qt Test columns can only hold types known to the meta-type system. The macro specialises a
// template, so it must stand outside the namespaces and before the first column that uses the
// type.
Q_DECLARE_METATYPE(QVector<device::carrel2::SlotRead>)
Q_DECLARE_METATYPE(QVector<locklink::LinkReply>)

namespace {

// Bytes that tell apart where they came from: salt, then a running count.
QByteArray pattern(int length, int salt)
{
    // The values step by 7 and repeat after 256 bytes, so a slice that is off by fewer bytes
    // shows. A different salt makes swapped blocks show too.
    QByteArray b(length, '\0');
    for (int i = 0; i < length; ++i)
        b[i] = static_cast<char>((salt * 37 + i * 7 + 1) & 0xFF);
    return b;
}

// Builds the 128-byte header that comes with a family 3 slot: log position at 16 and 17, six date
// bytes from 18, the mark from 32, zeros elsewhere. The date is set even when the position is 00
// 00, so the header counts as collected for a log as well as for a program.
QByteArray slotHeader(uint8_t positionHigh, uint8_t positionLow)
{
    QByteArray h(SlotHeaderSize, '\0');
    h[16] = static_cast<char>(positionHigh);
    h[17] = static_cast<char>(positionLow);
    h.replace(18, 6, QByteArray::fromHex("101524A1B2C3"));
    h.replace(32, 3, "VVV");
    return h;
}

// A family-3 log whose chunk c carries c + 1 in its lead byte and its records numbered from 1.
QByteArray family3LogOfChunks()
{
    // 117 chunks of 256 bytes make 29952, the same as the 234 pages of 128 that the log read asks
    // for. The lead bytes run from 1 to 117, so a test can tell which chunk an entry spills into.
    QByteArray log;
    for (int c = 0; c < Family3LogChunks; ++c) {
        QByteArray chunk(256, '\0');
        chunk[0] = static_cast<char>(c + 1);
        for (int i = 1; i < 256; ++i)
            chunk[i] = static_cast<char>((c * 5 + i) & 0xFF);
        log.append(chunk);
    }
    return log;
}

using locklink::LinkReply;
using Replies = QVector<LinkReply>;

LinkReply data(const QByteArray& b)
{
    return LinkReply::data(b);
}

// A family-3 program as the device holds it for door 9: areas 0, 1 and the slot header.
Replies family3ProgramReplies()
{
    // Area 0 takes the first 255 * 128 = 32640 bytes and area 1 the other 3456. Family3DoorAt
    // counts from 1, hence the - 1, and the door falls into area 1. The replies stand in the order
    // in which programReads lists the reads.
    QByteArray image(Family3ReceivedSize, '\0');
    image[Family3DoorAt - 1] = 9;
    return {data(image.left(Family3Area0Bytes)), data(image.mid(Family3Area0Bytes)),
            data(slotHeader(0, 0))};
}

// One image serves families 1 and 2. They share the mark at 8181 but keep the door at different
// places, 1516 and 7876, so both are set. The default door 9 is the one programVerdicts asks for.
QByteArray markedImage(int door = 9)
{
    QByteArray image(CarrelReceiveSize, '\0');
    image[8181] = 'V';
    image[1408 + 108] = static_cast<char>(door); // family 1
    image[7872 + 4] = static_cast<char>(door);   // family 2
    return image;
}

// A log image of family 1 or 2 as the device brings it back from a lock: the format mark and the
// lock's date (family 1 beside the log pointer).
QByteArray loggedImage(int family)
{
    // markedImage is already usable as a program; the date is what makes it usable as a log. Each
    // replacement is as long as what it replaces, so the size stays 8192 and the mark does not
    // move.
    QByteArray image = markedImage();
    if (family == 1)
        image.replace(8174, 2, QByteArray::fromHex("4606"))
            .replace(8189, 3, QByteArray::fromHex("061524"));
    else
        image.replace(7922, 6, QByteArray::fromHex("061524A1B2C3"));
    return image;
}

// The slot as the device holds it after a send, before it has been to the lock: the master code
// in page 1, erased memory (FF) everywhere else.
QByteArray erasedSlot(int bytes)
{
    // Stands in for whole images, single areas and slot headers alike. In a header the mark's
    // place, 32 to 34, then reads FF FF FF, which tells a slot that has not been to the lock from
    // one with a wrong mark.
    QByteArray slot(bytes, static_cast<char>(0xFF));
    slot.replace(0, 5, QByteArray::fromHex("47BBF00100"));
    return slot;
}

} // namespace

Q_DECLARE_METATYPE(device::carrel2::SlotVerdict)
Q_DECLARE_METATYPE(device::SlotCollection)

class TestCarrel2ReceiveImage : public QObject {
    Q_OBJECT
private slots:
    void reads_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QVector<SlotRead>>("program");
        QTest::addColumn<QVector<SlotRead>>("log");
        const QVector<SlotRead> one{{0, 1, 64}};
        QTest::newRow("family 1") << 1 << one << one;
        QTest::newRow("family 2") << 2 << one << one;
        // A program needs areas 0 and 1 and the slot header from area 2. A log needs 234 pages of
        // area 0, two for each chunk, and the same header. The order matters, because the verdict
        // functions receive the replies in this order.
        QTest::newRow("family 3") << 3 << QVector<SlotRead>{{0, 1, 255}, {1, 1, 27}, {2, 1, 1}}
                                  << QVector<SlotRead>{{0, 1, 234}, {2, 1, 1}};
    }
    void reads()
    {
        QFETCH(int, family);
        QFETCH(QVector<SlotRead>, program);
        QFETCH(QVector<SlotRead>, log);
        QCOMPARE(programReads(datastore::familyOfNumber(family)), program);
        QCOMPARE(logReads(datastore::familyOfNumber(family)), log);
    }

    // A read of pages first to last brings (last - first + 1) * 128 bytes: 64 pages give 8192, 255
    // give 32640, 27 give 3456 and 1 gives 128. Leaving out one end would make a complete reply
    // look a page too long.
    void readSizesIncludeBothEnds_data()
    {
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("bytes");
        QTest::newRow("64") << 64 << 8192;
        QTest::newRow("255") << 255 << Family3Area0Bytes;
        QTest::newRow("27") << 27 << Family3Area1Bytes;
        QTest::newRow("1") << 1 << SlotHeaderSize;
        QTest::newRow("234") << 234 << Family3LogBytes;
    }
    void readSizesIncludeBothEnds()
    {
        QFETCH(int, last);
        QFETCH(int, bytes);
        QCOMPARE((SlotRead{0, 1, last}.bytes()), bytes);
    }

    void slotHeaderMark_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("accepted");
        const QByteArray good = slotHeader(0, 0);
        QTest::newRow("VVV") << good << true;
        QByteArray lower = good;
        // The header's mark is matched with its case. The mark at 8181 in the images of families 1
        // and 2 is looser and takes a small 'v' too.
        lower[34] = 'v';
        QTest::newRow("VVv") << lower << false;
        QByteArray shifted = good;
        shifted.replace(32, 4, "\0VVV");
        QTest::newRow("one on") << shifted << false;
        // The mark at 32 to 34 survives this cut, so the length alone is the reason to refuse.
        QTest::newRow("127 bytes") << good.left(127) << false;
        QTest::newRow("129 bytes") << good + 'V' << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void slotHeaderMark()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, accepted);
        QCOMPARE(isSlotHeader(header), accepted);
    }

    // Whether the device has been to the lock, by the family-3 slot header: 'VVV', and for a log
    // the position and date the device copies from the lock beside it.
    void slotHeaderCollection_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("log");
        QTest::addColumn<SlotCollection>("collection");
        const QByteArray good = slotHeader(0, 0);
        // These outcomes are the same for both jobs. The log flag makes a difference only in the
        // rows after the loop, where the mark is good but position or date is empty.
        for (bool log : {false, true}) {
            const QByteArray job = log ? "log: " : "program: ";
            QTest::newRow(job + "collected") << good << log << SlotCollection::Collected;
            QTest::newRow(job + "erased")
                << erasedSlot(SlotHeaderSize) << log << SlotCollection::NotCollected;
            // replace works in place, so the row alters a copy and good stays whole for the rows
            // that follow.
            QTest::newRow(job + "another mark")
                << QByteArray(good).replace(32, 3, "WWW") << log << SlotCollection::BadMark;
            // FF 'V' FF is neither the mark nor erased memory, so it is a bad mark and not a slot
            // still waiting for its visit.
            QByteArray partly = erasedSlot(SlotHeaderSize);
            partly[33] = 'V';
            QTest::newRow(job + "mark partly erased") << partly << log << SlotCollection::BadMark;
            QTest::newRow(job + "a byte short") << good.left(127) << log << SlotCollection::BadMark;
        }
        // Clears bytes 16 to 23, position and date together. The mark alone is enough for a
        // program but not for a log.
        QByteArray undated = good;
        undated.replace(16, 8, QByteArray(8, '\0'));
        QTest::newRow("program: marked, without a date")
            << undated << false << SlotCollection::Collected;
        QTest::newRow("log: marked, without a date")
            << undated << true << SlotCollection::NotCollected;
        // FF in position and date counts as missing, just as zeros do.
        QTest::newRow("log: marked, position and date erased")
            << QByteArray(undated).replace(16, 8, QByteArray(8, char(0xFF))) << true
            << SlotCollection::NotCollected;
        // A lock whose log is empty still hands over its date.
        QByteArray dateOnly = undated;
        // One date byte is enough, even with the position at 00 00.
        dateOnly[18] = 0x06;
        QTest::newRow("log: marked, date only") << dateOnly << true << SlotCollection::Collected;
    }
    void slotHeaderCollection()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, log);
        QFETCH(SlotCollection, collection);
        QCOMPARE(carrel2::slotHeaderCollection(header, log), collection);
    }

    void family3ImageTakesOnlyExactAreas_data()
    {
        QTest::addColumn<int>("area0");
        QTest::addColumn<int>("area1");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exact") << Family3Area0Bytes << Family3Area1Bytes << true;
        QTest::newRow("area 0 a page short")
            << Family3Area0Bytes - 128 << Family3Area1Bytes << false;
        QTest::newRow("area 1 a byte long") << Family3Area0Bytes << Family3Area1Bytes + 1 << false;
        // The total is still 36096, so a check of the sum would let this pair through; each area
        // has to be checked by itself.
        QTest::newRow("areas swapped") << Family3Area1Bytes << Family3Area0Bytes << false;
        QTest::newRow("area 1 empty") << Family3Area0Bytes << 0 << false;
    }
    void family3ImageTakesOnlyExactAreas()
    {
        QFETCH(int, area0);
        QFETCH(int, area1);
        QFETCH(bool, accepted);
        // The two salts show that area 1 is joined on behind area 0 and not in front of it.
        const auto image = family3ReceivedImage(pattern(area0, 1), pattern(area1, 2));
        QCOMPARE(image.has_value(), accepted);
        if (image) {
            QCOMPARE(image->size(), Family3ReceivedSize);
            QCOMPARE(image->mid(Family3Area0Bytes), pattern(area1, 2));
        }
    }

    // What the send lays out for a family-3 door is what the receive cuts back out.
    void family3ProgramRoundTrip()
    {
        QVector<QByteArray> groups;
        for (int p = 0; p < Family3UserGroups; ++p)
            groups.append(pattern(Family3UserPageSize, p + 3));
        const QByteArray schedule = pattern(Family3ScheduleBytes, 90);
        QByteArray feature = pattern(FeaturePageBytes, 91);
        // Feature byte 3 ends up at image offset 35844, which is byte 35845 counted from 1, the
        // place that Family3DoorAt names.
        feature[3] = 42; // the door
        const auto sent = family3ProgramImage(groups, schedule, feature);
        QVERIFY(sent);
        // Hands on just what the cut pages carry, 282 * 128 = 36096 bytes, then splits it at 32640
        // into the two areas as the device returns them.
        const QByteArray carried = sent->image.left(Family3SentBytes);
        const auto image =
            family3ReceivedImage(carried.left(Family3Area0Bytes), carried.mid(Family3Area0Bytes));
        QVERIFY(image);

        const auto program = receivedProgram(datastore::LockFamily::Three, *image);
        QVERIFY(program);
        QCOMPARE(receivedProgramDoor(datastore::LockFamily::Three, *image), 42);
        QCOMPARE(static_cast<uint8_t>(image->at(Family3DoorAt - 1)), uint8_t(42));
        // The receive joins the three 250-byte parts of each group and drops lead bytes and
        // filler, so all 750 bytes of a group return.
        QCOMPARE(program->userPages, groups);
        QCOMPARE(program->scheduleData.size(), Family3ScheduleRecordBytes);
        // The first 60 schedule bytes are left out of the received records: 5000 - 60 = 4940.
        QCOMPARE(program->scheduleData, schedule.mid(60));
        // The slice is one 128-byte page that starts at the FF lead byte, which leaves room for
        // 127 feature bytes.
        QCOMPARE(program->featureData, QByteArray(1, '\xFF') + feature.left(127));
        // Handing over the users as a whole image is the way of family 1; here they come as pages.
        QVERIFY(program->userImage.isEmpty());
    }

    void family2ProgramRoundTrip()
    {
        QVector<QByteArray> pages;
        for (int p = 0; p < Family2UserPages; ++p)
            pages.append(pattern(Family2UserPageSize, p + 20));
        const QByteArray schedule = pattern(Family2ScheduleBytes, 30);
        QByteArray feature = pattern(FeaturePageBytes, 31);
        feature[3] = 7;
        const auto sent = family2ProgramImage(pages, schedule, feature);
        QVERIFY(sent);
        // The device hands back 64 pages with its format mark.
        QByteArray image = sent->image.leftJustified(CarrelReceiveSize, '\0', true);
        // Offset 8181 lies in the FF filler behind the feature page, so the mark overwrites
        // nothing that is compared below.
        image[8181] = 'v';
        const auto program = receivedProgram(datastore::LockFamily::Two, image);
        QVERIFY(program);
        // The feature page starts at 7873, so its byte 3 is at 7876, the place markedImage uses
        // for family 2.
        QCOMPARE(receivedProgramDoor(datastore::LockFamily::Two, image), 7);
        QCOMPARE(program->userPages.size(), 6);
        // A received page still has its lead byte, so the comparison starts at 1. Of the 263 bytes
        // only 250 were laid out, and only those can come back.
        for (int p = 0; p < 6; ++p)
            QCOMPARE(program->userPages[p].mid(1, 250), pages[p].left(250));
        // As in family 3 the first 60 bytes are dropped: 1500 - 60 = 1440.
        QCOMPARE(program->scheduleData, schedule.mid(60, 1440));
        QCOMPARE(program->featureData.size(), 263);
    }

    void programRefusesWrongImages_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QByteArray>("image");
        QByteArray marked(CarrelReceiveSize, '\0');
        marked[8181] = 'V';
        QByteArray unmarked = marked;
        unmarked[8181] = 'W';
        QTest::newRow("family 1 unmarked") << 1 << unmarked;
        QTest::newRow("family 2 unmarked") << 2 << unmarked;
        // This image and the 8193-byte one in the next row both contain the mark, so it is the
        // exact length that they fail on.
        QTest::newRow("family 1 short") << 1 << marked.left(8191);
        QTest::newRow("family 2 long") << 2 << marked + 'V';
        QTest::newRow("family 3 given 8192") << 3 << marked;
        // Filled with 'V' so that a missing mark cannot be the reason; the length is one under
        // 36096.
        QTest::newRow("family 3 a byte short") << 3 << QByteArray(Family3ReceivedSize - 1, 'V');
        QTest::newRow("family 3 empty") << 3 << QByteArray();
        // A number outside 1 to 3 leads to no program, even with a marked image of 8192 bytes.
        QTest::newRow("family 4") << 4 << marked;
        QTest::newRow("family 0") << 0 << marked;
    }
    void programRefusesWrongImages()
    {
        QFETCH(int, family);
        QFETCH(QByteArray, image);
        QVERIFY(!receivedProgram(datastore::familyOfNumber(family), image));
    }

    void family1ProgramSlices()
    {
        QByteArray image = pattern(CarrelReceiveSize, 5);
        // Mark and door are written over the pattern, which would otherwise leave chance bytes in
        // the places where they are read.
        image[8181] = 'v';
        image[1408 + 108] = 12;
        const auto program = receivedProgram(datastore::LockFamily::One, image);
        QVERIFY(program);
        QCOMPARE(receivedProgramDoor(datastore::LockFamily::One, image), 12);
        // Family 1 is not taken apart like the others: the whole image is handed on both as users
        // and as schedule. Only the feature part is cut out, page 12 at 11 * 128 = 1408, with the
        // door at its byte 108.
        QCOMPARE(program->userImage, image);
        QCOMPARE(program->scheduleData, image);
        QCOMPARE(program->featureData, image.mid(1408, 128));
        QVERIFY(program->userPages.isEmpty());
    }

    void logPosition_data()
    {
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("position");
        // With a high byte of 0 the position is the low byte plus 6 up to F4: 244 + 6 = 250. FA, a
        // full page, gives 250 + 6 = 256. The other rows, with F5, F9, FB or a high byte that is
        // not 0, give 5.
        QTest::newRow("00 00") << 0x00 << 0x00 << 6;
        QTest::newRow("00 F4 reaches 250") << 0x00 << 0xF4 << 250;
        QTest::newRow("00 F5 gives 5") << 0x00 << 0xF5 << 5;
        QTest::newRow("00 F9 gives 5") << 0x00 << 0xF9 << 5;
        QTest::newRow("00 FA, a full page") << 0x00 << 0xFA << 256;
        QTest::newRow("00 FB gives 5") << 0x00 << 0xFB << 5;
        QTest::newRow("01 00") << 0x01 << 0x00 << 5;
        QTest::newRow("FF FF") << 0xFF << 0xFF << 5;
    }
    void logPosition()
    {
        QFETCH(int, high);
        QFETCH(int, low);
        QFETCH(int, position);
        QCOMPARE(family3LogPosition(slotHeader(uint8_t(high), uint8_t(low))), position);
        const auto log = family3Log(family3LogOfChunks(), slotHeader(uint8_t(high), uint8_t(low)));
        QVERIFY(log);
        // The position is the length of the newest entry, counted from the second byte of chunk 0.
        // With 256 it runs on into the lead byte of chunk 1.
        QCOMPARE(log->pages.at(1), family3LogOfChunks().mid(1, position));
    }

    void family3LogFillsAll117Entries()
    {
        const QByteArray chunks = family3LogOfChunks();
        const auto log = family3Log(chunks, slotHeader(0x00, 0x12));
        QVERIFY(log);
        // Entry 0 stays empty, so the 117 chunks take entries 1 to 117. The header sets the length
        // of entry 1 alone, here 18 + 6 = 24 bytes.
        QCOMPARE(log->pages.size(), Family3LogChunks + 1);
        QVERIFY(log->pages.at(0).isEmpty());
        QCOMPARE(log->pages.at(1).size(), 0x12 + 6);
        for (int k = 2; k <= Family3LogChunks; ++k)
            QCOMPARE(log->pages.at(k).size(), 256);
        // Entry k runs from the second byte of chunk k - 1 into the lead byte of chunk k.
        QCOMPARE(log->pages.at(2), chunks.mid(257, 256));
        // Entry 2 covers bytes 257 to 512, and byte 512 is the lead byte of chunk 2, which holds 2
        // + 1 = 3.
        QCOMPARE(log->pages.at(2).back(), char(3));
        QCOMPARE(log->pages.at(116), chunks.mid(115 * 256 + 1, 256));
        // The last chunk is decoded too: its 255 bytes and a filler byte.
        QCOMPARE(log->pages.at(117), chunks.mid(116 * 256 + 1) + '\xFF');
        // The six date bytes are split by a zero and put behind an FF, then 256 bytes of FF
        // follow: 8 + 256 = 264. The log position is not carried over.
        QCOMPARE(log->header, QByteArray::fromHex("FF101524") + QByteArray(1, '\0') +
                                  QByteArray::fromHex("A1B2C3") + QByteArray(256, '\xFF'));
        QCOMPARE(log->header.size(), LogHeaderSize);
    }

    void lastChunkGivesAllItsRecordsToTheDecoder()
    {
        const QByteArray chunks = family3LogOfChunks();
        const auto log = family3Log(chunks, slotHeader(0x00, 0x12));
        QVERIFY(log);
        // A short page list fails the case instead of ending the test program.
        QCOMPARE(log->pages.size(), Family3LogChunks + 1);
        const eventlog::PageRun last = eventlog::joinLogPages({log->pages.at(117)});
        QCOMPARE(last.fault, eventlog::PagesFault::None);
        // 42 records of 6 bytes take 252 of the chunk's 255 bytes, so 3 are left over.
        QCOMPARE(last.run.size(), 42 * 6);
        // Its newest record is the chunk's last six bytes.
        QCOMPARE(last.run.left(6), chunks.right(6));
        // mid(1) skips the empty entry 0. The newest entry, 24 bytes long, gives 3 records and the
        // other 116 give 42 each: 4875 records or 29250 bytes.
        const eventlog::PageRun all = eventlog::joinLogPages(log->pages.mid(1));
        QCOMPARE(all.run.size(), (3 + 116 * 42) * 6);
    }

    void family3LogRefusesWrongSizes_data()
    {
        QTest::addColumn<int>("logBytes");
        QTest::addColumn<int>("headerBytes");
        QTest::newRow("log a page short") << Family3LogBytes - 128 << SlotHeaderSize;
        QTest::newRow("log a byte long") << Family3LogBytes + 1 << SlotHeaderSize;
        QTest::newRow("log empty") << 0 << SlotHeaderSize;
        QTest::newRow("header short") << Family3LogBytes << SlotHeaderSize - 1;
        QTest::newRow("header long") << Family3LogBytes << SlotHeaderSize + 128;
    }
    void family3LogRefusesWrongSizes()
    {
        QFETCH(int, logBytes);
        QFETCH(int, headerBytes);
        // With true, leftJustified cuts as well as pads, so one call makes both the short and the
        // long input. The mark at 32 stays in place, which leaves the size as the only fault.
        const QByteArray header = slotHeader(0, 0).leftJustified(headerBytes, 'V', true);
        QVERIFY(!family3Log(family3LogOfChunks().leftJustified(logBytes, '\0', true), header));
    }

    void programVerdicts_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<Replies>("replies");
        QTest::addColumn<SlotVerdict>("verdict");
        const Replies good = family3ProgramReplies();
        const LinkReply timeOut = LinkReply::timeOut(), error = LinkReply::error();
        // Two failures at once show which one decides. Here the error in area 1 wins over the
        // time-out in area 0; in the next row the time-out in area 2 wins over the error in area
        // 0. Area 0 is therefore judged after the other two.
        QTest::newRow("3 usable") << 3 << good << SlotVerdict::Usable;
        QTest::newRow("3 area 1 before area 0")
            << 3 << Replies{timeOut, error, good[2]} << SlotVerdict::BadReply;
        QTest::newRow("3 area 2 before area 0")
            << 3 << Replies{error, good[1], timeOut} << SlotVerdict::TimeOut;
        QTest::newRow("3 area 0 timed out")
            << 3 << Replies{timeOut, good[1], good[2]} << SlotVerdict::TimeOut;
        QTest::newRow("3 area 1 a page short")
            << 3 << Replies{good[0], data(good[1].bytes.left(3328)), good[2]}
            << SlotVerdict::BadReply;
        QTest::newRow("3 area 0 a byte long")
            << 3 << Replies{data(good[0].bytes + 'x'), good[1], good[2]} << SlotVerdict::BadReply;
        // A header of the wrong length is a bad reply. One of full length with a wrong mark, as in
        // the next row, is a bad format.
        QTest::newRow("3 header short")
            << 3 << Replies{good[0], good[1], data(slotHeader(0, 0).left(120))}
            << SlotVerdict::BadReply;
        QTest::newRow("3 no VVV") << 3 << Replies{good[0], good[1], data(QByteArray(128, 'W'))}
                                  << SlotVerdict::BadFormat;
        QTest::newRow("3 link failed")
            << 3 << Replies{good[0], LinkReply::commFailed(), good[2]} << SlotVerdict::BadReply;
        // A missing reply gives a verdict too, so the number of replies must be known before the
        // third one is read.
        QTest::newRow("3 two replies") << 3 << good.mid(0, 2) << SlotVerdict::BadReply;
        QByteArray otherDoor = good[1].bytes;
        // Turns a place counted from 1 in the whole image into an offset in area 1: 35845 - 1 -
        // 32640 = 3204.
        otherDoor[Family3DoorAt - 1 - Family3Area0Bytes] = 10;
        QTest::newRow("3 another door")
            << 3 << Replies{good[0], data(otherDoor), good[2]} << SlotVerdict::WrongDoor;
        // The device has not been to the lock: its slot header is still erased.
        QTest::newRow("3 not collected")
            << 3
            << Replies{data(erasedSlot(Family3Area0Bytes)), data(erasedSlot(Family3Area1Bytes)),
                       data(erasedSlot(SlotHeaderSize))}
            << SlotVerdict::NotCollected;
        QByteArray noDoor = good[1].bytes;
        // Door 0 means that nothing has been collected, unlike door 10 above, which belongs to
        // somebody else and gives WrongDoor.
        noDoor[Family3DoorAt - 1 - Family3Area0Bytes] = 0;
        QTest::newRow("3 marked, without a door")
            << 3 << Replies{good[0], data(noDoor), good[2]} << SlotVerdict::NotCollected;
        // The areas already carry door 9, but the erased header outweighs them.
        QTest::newRow("3 header erased, areas collected")
            << 3 << Replies{good[0], good[1], data(erasedSlot(SlotHeaderSize))}
            << SlotVerdict::NotCollected;
        for (int family : {1, 2}) {
            const QByteArray f = QByteArray::number(family);
            QTest::newRow(f + " usable")
                << family << Replies{data(markedImage())} << SlotVerdict::Usable;
            QTest::newRow(f + " another door")
                << family << Replies{data(markedImage(19))} << SlotVerdict::WrongDoor;
            // 63 pages end at 8064, before the mark at 8181. The length is what gets reported, not
            // the missing mark.
            QTest::newRow(f + " short")
                << family << Replies{data(markedImage().left(8064))} << SlotVerdict::BadReply;
            QTest::newRow(f + " timed out") << family << Replies{timeOut} << SlotVerdict::TimeOut;
            QByteArray unmarked = markedImage();
            unmarked[8181] = 'x';
            QTest::newRow(f + " unmarked")
                << family << Replies{data(unmarked)} << SlotVerdict::BadFormat;
            QTest::newRow(f + " not collected")
                << family << Replies{data(erasedSlot(CarrelReceiveSize))}
                << SlotVerdict::NotCollected;
            QTest::newRow(f + " marked, without a door")
                << family << Replies{data(markedImage(0))} << SlotVerdict::NotCollected;
            // An erased door byte is treated like door 0 and not as a different door.
            QTest::newRow(f + " marked, door erased")
                << family << Replies{data(markedImage(0xFF))} << SlotVerdict::NotCollected;
        }
    }
    void programVerdicts()
    {
        QFETCH(int, family);
        QFETCH(Replies, replies);
        QFETCH(SlotVerdict, verdict);
        // 9 is the door that family3ProgramReplies and markedImage write, so the other doors in
        // the table are there to mismatch.
        const ProgramSlot slot = checkProgramReplies(datastore::familyOfNumber(family), 9, replies);
        QCOMPARE(slot.verdict, verdict);
        // Parts come with Usable and with no other verdict, so a refused slot leaves nothing to
        // file.
        QCOMPARE(slot.parts.has_value(), verdict == SlotVerdict::Usable);
    }

    void logVerdicts_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<Replies>("replies");
        QTest::addColumn<SlotVerdict>("verdict");
        const LinkReply log = data(family3LogOfChunks()), header = data(slotHeader(0, 0));
        const LinkReply timeOut = LinkReply::timeOut(), error = LinkReply::error();
        QTest::newRow("3 usable") << 3 << Replies{log, header} << SlotVerdict::Usable;
        // A log that timed out leaves the link refusing the header read.
        QTest::newRow("3 log timed out, header refused")
            << 3 << Replies{timeOut, error} << SlotVerdict::TimeOut;
        // For a log, a timed-out header is a bad reply, and only the log area's own time-out gives
        // TimeOut. For a program a timed-out header gives TimeOut.
        QTest::newRow("3 header timed out") << 3 << Replies{log, timeOut} << SlotVerdict::BadReply;
        QTest::newRow("3 header short")
            << 3 << Replies{log, data(header.bytes.left(64))} << SlotVerdict::BadReply;
        QTest::newRow("3 log error") << 3 << Replies{error, header} << SlotVerdict::BadReply;
        QTest::newRow("3 log a page short")
            << 3 << Replies{data(log.bytes.left(Family3LogBytes - 128)), header}
            << SlotVerdict::BadReply;
        QTest::newRow("3 no VVV") << 3 << Replies{log, data(QByteArray(128, 'v'))}
                                  << SlotVerdict::BadFormat;
        QTest::newRow("3 log timed out, header good")
            << 3 << Replies{timeOut, header} << SlotVerdict::TimeOut;
        QTest::newRow("3 not collected")
            << 3 << Replies{data(erasedSlot(Family3LogBytes)), data(erasedSlot(SlotHeaderSize))}
            << SlotVerdict::NotCollected;
        // 32 + 3 + 93 = 128 bytes, so length and mark are right and only position and date are
        // missing.
        QTest::newRow("3 marked, without position or date")
            << 3 << Replies{log, data(QByteArray(32, '\0') + "VVV" + QByteArray(93, '\0'))}
            << SlotVerdict::NotCollected;
        // An empty log still has the lock's date: it is collected.
        QTest::newRow("3 empty log")
            << 3 << Replies{data(erasedSlot(Family3LogBytes)), header} << SlotVerdict::Usable;
        for (int family : {1, 2}) {
            const QByteArray f = QByteArray::number(family);
            QTest::newRow(f + " usable")
                << family << Replies{data(loggedImage(family))} << SlotVerdict::Usable;
            // The same image is usable as a program; a log also needs the lock's date.
            QTest::newRow(f + " marked, without a date")
                << family << Replies{data(markedImage())} << SlotVerdict::NotCollected;
            QTest::newRow(f + " not collected")
                << family << Replies{data(erasedSlot(CarrelReceiveSize))}
                << SlotVerdict::NotCollected;
            QByteArray unmarked = markedImage();
            unmarked[8181] = 'x';
            QTest::newRow(f + " unmarked")
                << family << Replies{data(unmarked)} << SlotVerdict::BadFormat;
            QTest::newRow(f + " long")
                << family << Replies{data(markedImage() + 'V')} << SlotVerdict::BadReply;
            QTest::newRow(f + " error") << family << Replies{error} << SlotVerdict::BadReply;
        }
    }
    void logVerdicts()
    {
        QFETCH(int, family);
        QFETCH(Replies, replies);
        QFETCH(SlotVerdict, verdict);
        // No door is passed in, so unlike a program a log is not compared with the slot's door
        // here.
        const LogSlot slot = checkLogReplies(datastore::familyOfNumber(family), replies);
        QCOMPARE(slot.verdict, verdict);
        // For any other verdict the table says nothing about the parts, so they are not looked at.
        if (verdict != SlotVerdict::Usable)
            return;
        if (family == 1) {
            QCOMPARE(slot.parts.family1Image.size(), Family1LockImageSize);
        } else {
            // family3Log returns 118 entries of which the first is empty; 117 are left here, one
            // for each chunk.
            QCOMPARE(slot.parts.pages.size(), family == 3 ? 117 : 30);
            QCOMPARE(slot.parts.header.size(), LogHeaderSize);
        }
    }

    void verdictTexts()
    {
        QCOMPARE(verdictText(SlotVerdict::TimeOut), 1432);
        QCOMPARE(verdictText(SlotVerdict::BadReply), 1433);
        QCOMPARE(verdictText(SlotVerdict::WrongDoor), 1460);
        QCOMPARE(verdictText(SlotVerdict::NotCollected), NotVisitedStatusText);
        // BadFormat and Usable both give 0, so the number alone does not tell a bad slot from a
        // good one. The verdict itself has to be checked.
        QCOMPARE(verdictText(SlotVerdict::BadFormat), 0);
        QCOMPARE(verdictText(SlotVerdict::Usable), 0);
    }
};

// The generated main runs each private slot as a test, once for each row that the slot of the same
// name with _data has filled in.
QTEST_MAIN(TestCarrel2ReceiveImage)
#include "tst_carrel2receiveimage.moc"
