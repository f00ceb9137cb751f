/*
 * Checks how two log layouts become one run of 6-byte records: a ring in a memory image, which
 * unrollFamily1 returns oldest first, and separate pages, which joinLogPages returns newest first.
 * Images come from positionedImage and setPointer or from the simulated memories in testlog, and
 * the resulting bytes are compared with parts of the image or with numbered records. One test also
 * decodes the unrolled run, which turns it into newest-first rows. Pointer constants and expected
 * record starts count positions from 1, while QByteArray indexes count from 0.
 */
#include "LockLogMemory.h"

#include "eventlog/EventLogRecord.h"
#include "eventlog/LogImage.h"

#include <QTest>

using namespace eventlog;
using namespace eventlog::Family1Image;

// Lets the fault enumerations travel through the test data columns; the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(eventlog::ImageFault)
Q_DECLARE_METATYPE(eventlog::PagesFault)

namespace {

// An image whose every byte tells its own position, so any run shows where it came from.
QByteArray positionedImage(int size = 13185)
{
    QByteArray image(size, '\0');
    // i * 7 alone would repeat after 256 bytes; with i / 251 added, bytes 256 apart differ by 1 or
    // 2, so a run shifted by that period does not match.
    for (int i = 0; i < size; ++i)
        image[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return image;
}

// Both ends are included and count from 1: span(image, 1537, 1542) is mid(1536, 6), one whole
// record.
QByteArray span(const QByteArray& image, int first, int last)
{
    return image.mid(first - 1, last - first + 1);
}

// Overwrites three bytes in place, so the image must already reach all three positions, and a
// later fill over them would undo it. The two flag values differ only in bit 0x20, which picks the
// second area.
void setPointer(QByteArray& image, unsigned char high, unsigned char low, bool secondArea)
{
    image[PointerHigh - 1] = static_cast<char>(high);
    image[PointerLow - 1] = static_cast<char>(low);
    image[AreaFlag - 1] =
        static_cast<char>(secondArea ? 0x25 : 0x05); // other flag bits are no matter
}

RecordTexts plainTexts()
{
    RecordTexts t;
    t.eventText = QVector<QString>(154);
    t.eventText[1] = QStringLiteral("E1");
    t.featureText = QVector<QString>(101);
    t.userNotFound = QStringLiteral("T2250");
    return t;
}

// The texts and names are static, so they outlive the decoder built on each call.
QVector<LogRow> decodeFamily1(const QByteArray& run)
{
    static const RecordTexts texts = plainTexts();
    static const UserNames none;
    DecoderSetup s;
    s.family = RecordFamily::One;
    RecordDecoder decoder(s, texts, none);
    return decodeOldestFirst(run, decoder, Records);
}

} // namespace

class TestLogImage : public QObject {
    Q_OBJECT

private slots:
    void ringPointer_data()
    {
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<bool>("secondArea");
        QTest::addColumn<ImageFault>("fault");
        QTest::addColumn<int>("newestStart"); // position of the newest record's first byte
        using F = ImageFault;
        // First area: the pointer less 16384 is the last byte of the newest record.
        QTest::newRow("first area, first record") << 0x46 << 0x06 << false << F::None << 1537;
        // 0x8606 without its top bit is 1542, the same last byte that 0x4606 gives as 17926 -
        // 16384.
        QTest::newRow("first area, top bit set") << 0x86 << 0x06 << false << F::None << 1537;
        QTest::newRow("first area, last record") << 0x58 << 0xC0 << false << F::None << 6331;
        // 0x4600 gives 1536, the byte just before the first area. That is no fault: the newest
        // record is then the last one of the second area.
        QTest::newRow("first area, before it") << 0x46 << 0x00 << false << F::None << 13035;
        // Without its top bit this is 17926, far beyond the first area's last byte at 6336, so it
        // must not pass for 0x4606.
        QTest::newRow("first area, beyond it")
            << 0xC6 << 0x06 << false << F::PointerOutsideArea << 0;
        QTest::newRow("first area, one byte beyond")
            << 0x58 << 0xC1 << false << F::PointerOutsideArea << 0;
        QTest::newRow("first area, below it")
            << 0x45 << 0xFF << false << F::PointerOutsideArea << 0;
        QTest::newRow("first area, pointer 16384")
            << 0x40 << 0x00 << false << F::PointerOutsideArea << 0;
        QTest::newRow("first area, small pointer")
            << 0x00 << 0x10 << false << F::PointerOutsideArea << 0;
        // Second area: the pointer less 1504 plus 8192 lies just before the newest record.
        QTest::newRow("second area, first record") << 0x05 << 0xE0 << true << F::None << 8193;
        // 0x18CA is 6346, and 6346 - 1504 + 8192 = 13034, just before the last record. One more
        // would start a record at 13036, which cannot fit before the area's end at 13040.
        QTest::newRow("second area, last record") << 0x18 << 0xCA << true << F::None << 13035;
        QTest::newRow("second area, past its end")
            << 0x18 << 0xCB << true << F::PointerOutsideArea << 0;
        QTest::newRow("second area, before it")
            << 0x05 << 0xDF << true << F::PointerOutsideArea << 0;
        QTest::newRow("zero pointer") << 0x00 << 0x00 << false << F::ZeroPointer << 0;
        QTest::newRow("zero pointer, second area") << 0x00 << 0x00 << true << F::ZeroPointer << 0;
    }
    void ringPointer()
    {
        QFETCH(int, high);
        QFETCH(int, low);
        QFETCH(bool, secondArea);
        QFETCH(ImageFault, fault);
        QFETCH(int, newestStart);
        QByteArray image = positionedImage();
        setPointer(image, static_cast<unsigned char>(high), static_cast<unsigned char>(low),
                   secondArea);
        const Family1Log log = unrollFamily1(image);
        QCOMPARE(log.fault, fault);
        if (fault != ImageFault::None) {
            QVERIFY(log.run.isEmpty());
            return;
        }
        // Every record of both areas once, oldest first, ending with the newest record; the ring
        // goes on from the newest record to the next slot, across the areas.
        QCOMPARE(log.run.size(), Records * RecordSize);
        QCOMPARE(log.run.right(RecordSize), span(image, newestStart, newestStart + 5));
        QByteArray ring =
            span(image, FirstAreaStart, FirstAreaEnd) + span(image, SecondAreaStart, SecondAreaEnd);
        // Slots number the ring across both areas: 0 to 799 in the first (4800 bytes), 800 to 1607
        // in the second (4848 bytes). A start of 8193 gives slot 800.
        const int newestSlot = newestStart < SecondAreaStart
                                   ? (newestStart - FirstAreaStart) / 6
                                   : 800 + (newestStart - SecondAreaStart) / 6;
        // The slot after the newest holds the oldest record, so the ring is cut there and its two
        // parts change places. Newest slot 0 cuts at byte 6, so slot 1 leads; with slot 1607 the
        // first part is empty and the ring is already in order.
        const int cut = (newestSlot + 1) * RecordSize;
        QCOMPARE(log.run, ring.mid(cut) + ring.left(cut));
    }

    void designedWalkOfAFirstAreaPointer()
    {
        // 46 06: newest 1537-1542, then the second area from its last record down, then the first
        // area from 6331-6336 down to 1543-1548.
        QByteArray image = positionedImage();
        setPointer(image, 0x46, 0x06, false);
        const QByteArray run = unrollFamily1(image).run;
        QCOMPARE(run.mid(run.size() - 6), span(image, 1537, 1542));
        QCOMPARE(run.mid(run.size() - 12, 6), span(image, 13035, 13040));
        // Counted back from the end, the newest is record 1 and the second area's 808 records are
        // 2 to 809, so record 810 is the first area's last.
        QCOMPARE(run.mid(run.size() - 6 * 809, 6), span(image, 8193, 8198));
        QCOMPARE(run.mid(run.size() - 6 * 810, 6), span(image, 6331, 6336));
        QCOMPARE(run.left(6), span(image, 1543, 1548));
    }

    void secondAreaStopsAtItsEnd()
    {
        // The twelve bytes after the second area are no records of the log.
        QByteArray image(13185, '\x11');
        // Index 13040 is position 13041, the first byte after the area. With the newest record at
        // 8193 the run crosses the area's end and must go on at 1537; a late wrap would bring 0xEE
        // into it.
        image.replace(13040, 12, QByteArray(12, '\xEE'));
        setPointer(image, 0x05, 0xE0, true);
        const QByteArray run = unrollFamily1(image).run;
        QCOMPARE(run.size(), Records * RecordSize);
        QVERIFY(!run.contains('\xEE'));
    }

    void imageSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<ImageFault>("fault");
        QTest::newRow("lock image") << 13185 << ImageFault::None;
        QTest::newRow("longest accepted") << 14542 << ImageFault::None;
        QTest::newRow("one byte too long") << 14543 << ImageFault::TooLong;
        QTest::newRow("ends with the second area") << 13040 << ImageFault::None;
        QTest::newRow("second area cut short") << 13039 << ImageFault::TooShort;
        QTest::newRow("empty") << 0 << ImageFault::TooShort;
    }
    void imageSize()
    {
        QFETCH(int, size);
        QByteArray image = positionedImage(size);
        // The empty image has no byte to hold a pointer and must stay at size 0 for its row to
        // mean anything.
        if (size >= AreaFlag)
            setPointer(image, 0x46, 0x06, false);
        QTEST(unrollFamily1(image).fault, "fault");
    }

    void clockDate()
    {
        QByteArray image(13185, '\0');
        setPointer(image, 0x46, 0x06, false);
        // Each byte holds its two decimal digits as hex digits, so 0x15 reads as 15 and not 21.
        image[ClockDay - 1] = 0x15;
        image[ClockMonth - 1] = 0x06;
        image[ClockYear - 1] = 0x24;
        QCOMPARE(unrollFamily1(image).clockDate, QStringLiteral("06/15/24"));
    }

    void lockRingComesBackNewestFirst_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<bool>("topBit");
        QTest::newRow("one record") << 1 << false;
        QTest::newRow("first area only") << 5 << false;
        QTest::newRow("first area full") << 800 << false;
        QTest::newRow("into the second area") << 900 << false;
        QTest::newRow("both areas full") << 1608 << false;
        // 2000 - 1608 = 392 records overwrite the oldest ones, leaving the newest in slot 391;
        // 2500 leaves it in slot 891, inside the second area.
        QTest::newRow("wrapped into the first area") << 2000 << true;
        QTest::newRow("wrapped into the second area") << 2500 << false;
    }
    void lockRingComesBackNewestFirst()
    {
        QFETCH(int, written);
        QFETCH(bool, topBit);
        testlog::Family1Memory lock;
        for (int k = 1; k <= written; ++k)
            lock.append(testlog::numberedRecord(k));
        lock.setPointerTopBit(topBit);
        const Family1Log log = unrollFamily1(lock.image());
        QCOMPARE(log.fault, ImageFault::None);
        const QVector<LogRow> rows = decodeFamily1(log.run);
        // Empty slots read as code 0, the end of the log.
        QCOMPARE(rows.size(), std::min(written, Records));
        for (int i = 0; i < rows.size(); ++i) {
            // Row 0 is the last record written. After 2000 writes the rows go from 2000 down to
            // 393, since 1 to 392 were overwritten.
            const int k = written - i;
            QCOMPARE(rows[i].Time, testlog::numberedTime(k));
            QCOMPARE(rows[i].UserID,
                     QString::number(testlog::numberedUser(k)).rightJustified(3, QLatin1Char('0')));
        }
    }

    void pageJoin_data()
    {
        QTest::addColumn<QVector<QByteArray>>("pages");
        QTest::addColumn<PagesFault>("fault");
        QTest::addColumn<int>("records");
        const QByteArray erased(256, '\xFF');
        // A page is 3 head bytes, 6 bytes per record and a tail, so 42 records make 3 + 252 + 1 =
        // 256 bytes. The head needs its explicit length because a zero byte would end a C string.
        auto page = [](int records, int extra = 1) {
            QByteArray p("\x00\x00\x01", 3);
            for (int i = 0; i < records; ++i)
                p += testlog::numberedRecord(i);
            return p + QByteArray(extra, '\x5A');
        };
        using F = PagesFault;
        QTest::newRow("two full pages, then erased")
            << QVector<QByteArray>{page(42), page(42), erased} << F::None << 84;
        QTest::newRow("newest partly full")
            << QVector<QByteArray>{page(5), page(42), erased} << F::None << 47;
        QTest::newRow("newest one short of full")
            << QVector<QByteArray>{page(41), page(42)} << F::None << 83;
        // An erased page ends the log without a fault even when it is the newest, so the 42
        // records behind it do not count.
        QTest::newRow("newest erased") << QVector<QByteArray>{erased, page(42)} << F::None << 0;
        QTest::newRow("newest empty")
            << QVector<QByteArray>{QByteArray(), page(42)} << F::NoNewestPage << 0;
        QTest::newRow("no pages") << QVector<QByteArray>{} << F::NoNewestPage << 0;
        // 29 bytes less the head and the last byte leave 25, which hold 4 records; the odd byte is
        // dropped.
        QTest::newRow("record part of 25 bytes") << QVector<QByteArray>{page(4, 2)} << F::None << 4;
        // A short page voids the whole join: the 42 records ahead of it are not returned either.
        QTest::newRow("page of two bytes")
            << QVector<QByteArray>{page(42), QByteArray("\x01\x02", 2)} << F::ShortPage << 0;
        QTest::newRow("page of three bytes")
            << QVector<QByteArray>{QByteArray("\x01\x02\x03", 3)} << F::ShortPage << 0;
        QTest::newRow("head and last byte only")
            << QVector<QByteArray>{page(0), page(42)} << F::None << 42;
        QTest::newRow("empty page ends the log")
            << QVector<QByteArray>{page(42), QByteArray(), page(42)} << F::None << 42;
        // Three 0xFF bytes end the log, while 01 02 03 above is a ShortPage, so the erased check
        // has to win over the length check.
        QTest::newRow("short erased page")
            << QVector<QByteArray>{page(3), QByteArray("\xFF\xFF\xFF", 3)} << F::None << 3;
    }
    void pageJoin()
    {
        QFETCH(QVector<QByteArray>, pages);
        QFETCH(PagesFault, fault);
        QFETCH(int, records);
        const PageRun joined = joinLogPages(pages);
        QCOMPARE(joined.fault, fault);
        QCOMPARE(joined.run.size(), records * RecordSize);
    }

    void pageOrderIsNewestFirst()
    {
        // Pages 1 and 2 full: the first record of the run is the last of page 1, record 84 the
        // first of page 2.
        testlog::PagedMemory lock;
        for (int k = 1; k <= 84; ++k)
            lock.append(testlog::numberedRecord(k));
        const QVector<QByteArray> pages = lock.pagesNewestFirst(3);
        QCOMPARE(pages.size(), 3);
        const QByteArray run = joinLogPages(pages).run;
        QCOMPARE(run.size(), 84 * 6);
        QCOMPARE(run.left(6), testlog::numberedRecord(84));
        QCOMPARE(run.right(6), testlog::numberedRecord(1));
        QCOMPARE(run.mid(41 * 6, 6), testlog::numberedRecord(43));
        QCOMPARE(run.mid(42 * 6, 6), testlog::numberedRecord(42));
    }

    void clockPageDate()
    {
        // The namespace is spelled out because this slot has the same name and would hide the
        // function.
        QCOMPARE(eventlog::clockPageDate(testlog::clockPage(0x06, 0x15, 0x24)),
                 QStringLiteral("06/15/24"));
        // The first byte is not part of the date. Missing bytes leave their part empty, but both
        // slashes stay.
        QCOMPARE(eventlog::clockPageDate(QByteArray("\x00\x12", 2)), QStringLiteral("12//"));
        QCOMPARE(eventlog::clockPageDate(QByteArray()), QStringLiteral("//"));
    }
};

QTEST_GUILESS_MAIN(TestLogImage)
#include "tst_logimage.moc"
