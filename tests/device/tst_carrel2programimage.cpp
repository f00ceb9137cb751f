/*
 * Checks how a lock's users, schedule and feature page are laid out as one byte image for each of
 * three lock families, and how that image is planned as cuts, headers and uploads. The input is
 * counted byte patterns, so a slice from the wrong place tends to show. Tests that expect an image
 * verify the optional before reading it; the refusal tests expect none. Only the family 3 test
 * goes on to cut packets, which land in the shared link state.
 */
#include "device/gen2/Carrel2Framing.h"
#include "device/gen2/Carrel2ProgramImage.h"
#include "link/Framing.h"
#include "link/LinkState.h"

#include <QTest>

using namespace device::carrel2;

namespace {

// Bytes that tell apart where they came from: salt, then a running count.
QByteArray pattern(int length, int salt)
{
    // The step of 7 is odd, so 256 bytes in a row all differ and then the sequence repeats. A
    // slice shifted by exactly 256 bytes looks the same.
    QByteArray b(length, '\0');
    for (int i = 0; i < length; ++i)
        b[i] = static_cast<char>((salt * 37 + i * 7 + 1) & 0xFF);
    return b;
}

QVector<QByteArray> pages(int count, int length)
{
    // Page p gets salt p + 10, clear of the salts 1 to 7 that the tests give to single blocks.
    QVector<QByteArray> out;
    for (int p = 0; p < count; ++p)
        out.append(pattern(length, p + 10));
    return out;
}

const QByteArray ff(int n)
{
    return QByteArray(n, '\xFF');
}

} // namespace

class TestCarrel2ProgramImage : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so packets cut by one case do
    // not reach the next.
    void init() { locklink::reset(); }

    void family1Users()
    {
        const QByteArray users = pattern(1500, 1);
        const auto built = family1UserImage(users);
        // QVERIFY leaves the function on failure, so an empty optional is not dereferenced below.
        QVERIFY(built);
        QCOMPARE(built->image.size(), 1536);
        QCOMPARE(built->image.left(1500), users);
        // One FF and 35 zeros fill the 1500 bytes up to 12 whole pages: 12 * 128 = 1536.
        QCOMPARE(built->image.mid(1500), ff(1) + QByteArray(35, '\0'));
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(built->cuts, (QVector<CarrelEntryRange>{{1, 12}}));
        QCOMPARE(built->headers, (QVector<CarrelHeaderPlan>{{0, 1, 12, 0}}));
        // The last two bytes are the first and last page, 1 and 12 (0C).
        QCOMPARE(built->headers[0].payload(), QByteArray::fromHex("02010C"));
        QCOMPARE(built->uploads, (QVector<CarrelEntryRange>{{0, 12}}));
    }

    void family1Schedule()
    {
        const QByteArray schedule = pattern(1500, 2);
        const auto built = family1ScheduleImage(schedule);
        QVERIFY(built);
        QCOMPARE(built->image.size(), 8192);
        // Pages 50 to 62 (bytes 6273 to 7936): 80 zero bytes, the schedule, 84 zero bytes.
        const QByteArray sent = built->image.mid(6272, 13 * 128);
        // Page 50 starts at 49 * 128 = 6272, and 80 + 1500 + 84 = 1664 fills exactly 13 pages.
        QCOMPARE(sent, QByteArray(80, '\0') + schedule + QByteArray(84, '\0'));
        QCOMPARE(built->image.left(6272), QByteArray(6272, '\0'));
        QCOMPARE(built->cuts, (QVector<CarrelEntryRange>{{50, 62}}));
        QCOMPARE(built->headers, (QVector<CarrelHeaderPlan>{{0, 50, 62, 0}}));
        // Entry 0 goes up by itself, because the entries between it and 50 are not cut.
        QCOMPARE(built->uploads, (QVector<CarrelEntryRange>{{0, 0}, {50, 62}}));
    }

    // Anything but the exact lengths would send a wrong program: nothing is built.
    void family1Refusals_data()
    {
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("schedule");
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("one short") << 1499 << 1499;
        QTest::newRow("one long") << 1501 << 1501;
    }
    void family1Refusals()
    {
        QFETCH(int, users);
        QFETCH(int, schedule);
        QVERIFY(!family1UserImage(pattern(users, 1)));
        QVERIFY(!family1ScheduleImage(pattern(schedule, 2)));
    }

    void slotSchedules_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("bytes");
        QTest::newRow("family 2 from a 5000-byte compile") << 5000 << 1500;
        QTest::newRow("family 2 from a short compile") << 700 << 1500;
        QTest::newRow("family 3 exact") << 5000 << 5000;
        QTest::newRow("family 3 longer") << 5123 << 5000;
        QTest::newRow("family 3 short") << 4990 << 5000;
    }
    void slotSchedules()
    {
        QFETCH(int, length);
        QFETCH(int, bytes);
        const QByteArray schedule = pattern(length, 3);
        const QByteArray s = slotSchedule(schedule, bytes);
        QCOMPARE(s.size(), bytes);
        // A long schedule is cut and a short one filled up with FF: 700 bytes for 1500 leave 800
        // of FF, while 5123 for 5000 lose their last 123.
        const int kept = std::min(length, bytes);
        QCOMPARE(s.left(kept), schedule.left(kept));
        QCOMPARE(s.mid(kept), ff(bytes - kept));
    }

    void family2()
    {
        const QVector<QByteArray> users = pages(6, 263);
        const QByteArray schedule = pattern(5000, 4);
        const QByteArray feature = pattern(263, 5);
        const auto built = family2ProgramImage(users, schedule, feature);
        QVERIFY(built);
        const QByteArray& img = built->image;
        QCOMPARE(img.size(), Family2ImageSize);
        // Only the first 250 of a page's 263 bytes are laid out, between a zero lead byte and five
        // FF.
        for (int p = 0; p < 6; ++p)
            QCOMPARE(img.mid(256 * p, 256), QByteArray(1, '\0') + users[p].left(250) + ff(5));
        QCOMPARE(img.mid(1536, 4801), ff(4801));
        // 6 * 250 uses 1500 of the 5000 schedule bytes. These pages have no lead byte and end in
        // six FF.
        for (int k = 0; k < 6; ++k)
            QCOMPARE(img.mid(6337 + 256 * k, 256), schedule.mid(250 * k, 250) + ff(6));
        QCOMPARE(img.mid(7873, 256), feature.left(256));
        QCOMPARE(img.mid(8129), ff(63));
        QCOMPARE(built->cuts, (QVector<CarrelEntryRange>{{1, 63}}));
        QCOMPARE(built->headers, (QVector<CarrelHeaderPlan>{{0, 1, 63, 0}}));
        QCOMPARE(built->uploads, (QVector<CarrelEntryRange>{{0, 63}}));
    }

    void family3()
    {
        const QVector<QByteArray> users = pages(40, 750);
        const QByteArray schedule = pattern(5000, 6);
        const QByteArray feature = pattern(263, 7);
        const auto built = family3ProgramImage(users, schedule, feature);
        QVERIFY(built);
        const QByteArray& img = built->image;
        QCOMPARE(img.size(), Family3ImageSize);
        // A 750-byte group is spread over three blocks of 40 pages, 10240 bytes each. The middle
        // part of group 2 lies at 10240 + 2 * 256 = 10752.
        for (int part = 0; part < 3; ++part) {
            for (int p = 0; p < 40; ++p) {
                QCOMPARE(img.mid(10240 * part + 256 * p, 256),
                         QByteArray(1, '\0') + users[p].mid(250 * part, 250) + ff(5));
            }
        }
        // Schedule pages lead with FF where user pages lead with zero.
        for (int k = 0; k < 20; ++k)
            QCOMPARE(img.mid(30720 + 256 * k, 256), ff(1) + schedule.mid(250 * k, 250) + ff(5));
        QCOMPARE(img.at(35840), '\xFF');
        QCOMPARE(img.mid(35841, 256), feature.left(256));
        // The door number, feature byte 3 (position 5 of the page with its lead byte), lies at
        // image byte 35845.
        QCOMPARE(img.at(35844), feature.at(3));
        QCOMPARE(img.mid(36097), ff(127));
        // Entry 256 is missing from the cuts because the header for area 1 takes it. Area 1 counts
        // from 1 again, so entries 257 to 283 are its pages 1 to 27.
        QCOMPARE(built->cuts, (QVector<CarrelEntryRange>{{1, 255}, {257, 283}}));
        QCOMPARE(built->headers, (QVector<CarrelHeaderPlan>{{1, 1, 27, 256}, {0, 1, 255, 0}}));
        QCOMPARE(built->uploads, (QVector<CarrelEntryRange>{{0, 255}, {256, 283}}));

        // Cut as planned: area 0 carries image bytes 1 to 32640, area 1 bytes 32641 to 36096.
        QByteArray image = img;
        for (const CarrelEntryRange& c : built->cuts)
            Makepacket3(image, c.first, c.last);
        QByteArray sent;
        for (int s = 1; s <= 283; ++s) {
            if (s == 256)
                continue;
            sent.append(locklink::current().PacketTable[s].mid(3, 128));
        }
        // 282 packets of 128 bytes give 36096, so the last of the 256 feature bytes, at offset
        // 36096, is not sent.
        QCOMPARE(sent.size(), Family3SentBytes);
        QCOMPARE(sent, img.left(Family3SentBytes));
        QCOMPARE(int(uint8_t(locklink::current().PacketTable[283][1])), 27);
    }

    // Short or missing parts would send a wrong program: nothing is built.
    void pageFamilyRefusals_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<int>("shortPage"); // index of a page cut short, -1 for none
        QTest::addColumn<int>("scheduleLength");
        QTest::addColumn<int>("featureLength");
        QTest::newRow("family 2, five pages") << 2 << 5 << -1 << 5000 << 263;
        QTest::newRow("family 2, an empty page") << 2 << 6 << 5 << 5000 << 263;
        // 262 bytes would still cover the 250 that are laid out, yet the full length is required.
        QTest::newRow("family 2, a page one byte short") << 2 << 6 << 0 << 5000 << 263;
        QTest::newRow("family 2, empty schedule") << 2 << 6 << -1 << 0 << 263;
        QTest::newRow("family 2, short feature page") << 2 << 6 << -1 << 5000 << 255;
        QTest::newRow("family 3, 39 pages") << 3 << 39 << -1 << 5000 << 263;
        QTest::newRow("family 3, page 39 empty") << 3 << 40 << 39 << 5000 << 263;
        QTest::newRow("family 3, empty schedule") << 3 << 40 << -1 << 0 << 263;
        QTest::newRow("family 3, empty feature page") << 3 << 40 << -1 << 5000 << 0;
    }
    void pageFamilyRefusals()
    {
        QFETCH(int, family);
        QFETCH(int, pageCount);
        QFETCH(int, shortPage);
        QFETCH(int, scheduleLength);
        QFETCH(int, featureLength);
        QVector<QByteArray> users = pages(pageCount, family == 2 ? 263 : 750);
        // Index 0 loses one byte and any other index its whole page: rows with 0, 5 and 39 give
        // 262, 0 and 0 bytes.
        if (shortPage >= 0)
            users[shortPage].chop(shortPage == 0 ? 1 : users[shortPage].size());
        const QByteArray schedule = pattern(scheduleLength, 1);
        const QByteArray feature = pattern(featureLength, 2);
        if (family == 2)
            QVERIFY(!family2ProgramImage(users, schedule, feature));
        else
            QVERIFY(!family3ProgramImage(users, schedule, feature));
    }
};

// Nothing here needs a display, so a core application is enough.
QTEST_GUILESS_MAIN(TestCarrel2ProgramImage)
#include "tst_carrel2programimage.moc"
