/*
 * Judges whether an 8192-byte slot image holds collected data and cuts it into the pieces the lock
 * decoders take. A receive first asks for the collection state and the door number, and only then
 * takes the program or log slices. Nothing is shared between calls: each function works on the
 * image it is given. The position helpers count from 1 while QByteArray::mid counts from 0, so
 * position 8175 and mid(8174, ...) name the same byte.
 */
#include "device/gen1/CarrelReceiveImage.h"

#include <algorithm>

namespace device {

namespace {

constexpr char FF = static_cast<char>(0xFF);
constexpr int FormatMarkAt = 8182; // positions from 1
constexpr uint8_t ErasedByte = 0xFF;
constexpr int FirmwareAt = 8183;
constexpr int DateRecordEvent = 0x46;
constexpr int FirstAreaRecords = 800;

// Does no size check of its own, so callers test rightSize first. The cast keeps bytes above 0x7F
// from turning negative where char is signed.
uint8_t at(const QByteArray& image, int position)
{
    return static_cast<uint8_t>(image.at(position - 1));
}

void put(QByteArray& image, int position, uint8_t value)
{
    image[position - 1] = static_cast<char>(value);
}

bool rightSize(const QByteArray& image)
{
    return image.size() == CarrelReceiveSize;
}

} // namespace

bool isCarrelImage(const QByteArray& image)
{
    if (!rightSize(image))
        return false;
    const uint8_t mark = at(image, FormatMarkAt);
    return mark == 0x76 || mark == 0x56;
}

bool blankBytes(const QByteArray& bytes)
{
    // A mix of 00 and FF also counts as blank, and so does an empty array.
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) {
        const auto b = static_cast<uint8_t>(c);
        return b == 0x00 || b == 0xFF;
    });
}

bool noDoorNumber(std::optional<int> door)
{
    // A missing door (wrong image size) gives false here, so it is not taken for a slot the device
    // has not visited.
    return door && (*door == 0x00 || *door == 0xFF);
}

SlotCollection carrelProgramCollection(const QByteArray& image)
{
    if (isCarrelImage(image))
        return SlotCollection::Collected;
    // The size test has to stand before the mark is read; an image of the wrong size ends as
    // BadMark.
    if (rightSize(image) && at(image, FormatMarkAt) == ErasedByte)
        return SlotCollection::NotCollected;
    return SlotCollection::BadMark;
}

SlotCollection carrelLogCollection(const QByteArray& image, datastore::LockFamily family)
{
    const SlotCollection marked = carrelProgramCollection(image);
    if (marked != SlotCollection::Collected)
        return marked;
    const QByteArray stamp = family == datastore::LockFamily::One
                                 ? image.mid(8174, 2) + image.mid(8189, 3)
                                 : image.mid(7922, 6);
    return blankBytes(stamp) ? SlotCollection::NotCollected : SlotCollection::Collected;
}

int carrelFirmwareVersion(const QByteArray& image)
{
    if (!rightSize(image))
        return 27;
    const uint8_t b = at(image, FirmwareAt);
    // 0x25 gives 2 * 10 + 5 = 25. 0x2A stops after the 2, which is out of range, so the result is
    // 27.
    const int high = b >> 4, low = b & 0x0F;
    int version = 0;
    if (high <= 9) {
        version = high;
        if (low <= 9)
            version = version * 10 + low;
    }
    return version >= 23 && version <= 27 ? version : 27;
}

std::optional<int> carrelProgramDoor(const QByteArray& image, datastore::LockFamily family)
{
    if (!rightSize(image))
        return std::nullopt;
    // The block starts at offset 1408, so its position 109 is image position 1517; the feature
    // page's position 5 is 7877.
    return family == datastore::LockFamily::One ? at(image, 1408 + 109) : at(image, 7872 + 5);
}

QByteArray widenCarrelLogRecord(const QByteArray& record5, char yearByte)
{
    QByteArray wide = record5.left(2);
    // The event is the third byte, so 01 02 46 04 05 with year byte 24 becomes 01 02 24 46 04 05.
    wide.append(static_cast<uint8_t>(record5.at(2)) == DateRecordEvent ? yearByte : '\x30');
    wide.append(record5.mid(2, 3));
    return wide;
}

char carrelLogYear(const QByteArray& image)
{
    return rightSize(image) ? image.at(CarrelReceiveSize - 1) : '\0';
}

std::optional<QByteArray> family1LogImage(const QByteArray& image)
{
    if (!rightSize(image))
        return std::nullopt;
    // 7936 + 104 bytes make 8040, exactly 1608 records of 5. The join falls inside a record (7936
    // is 1587 * 5 + 1), so the two parts must be joined before they are cut.
    const QByteArray stream = image.left(7936) + image.mid(8069, 104);
    const char year = carrelLogYear(image);
    QByteArray widened;
    widened.reserve(CarrelLogRecords * 6);
    for (int r = 0; r < CarrelLogRecords; ++r)
        widened.append(widenCarrelLogRecord(stream.mid(r * 5, 5), year));
    QByteArray lock(Family1LockImageSize, '\0');
    lock.replace(1536, FirstAreaRecords * 6, widened.left(FirstAreaRecords * 6));
    lock.replace(8192, (CarrelLogRecords - FirstAreaRecords) * 6,
                 widened.mid(FirstAreaRecords * 6));
    // The pointer's high byte carries the area: above 24 it points into the first area.
    int q = at(image, 8175);
    // 70 becomes 6 with area flag 0x00, while 10 stays 10 with flag 0x20. Values from 25 to 63 go
    // negative here, and their magnitude is stored below.
    if (q > 24) {
        q -= 64;
        put(lock, 1514, 0x00);
    } else {
        put(lock, 1514, 0x20);
    }
    put(lock, 1509, static_cast<uint8_t>(q < 0 ? -q : q));
    put(lock, 1510, at(image, 8176));
    // The first two date bytes change places on the way; the last one is the year byte that
    // carrelLogYear returns.
    put(lock, 1522, at(image, 8190));
    put(lock, 1521, at(image, 8191));
    put(lock, 1523, at(image, 8192));
    return lock;
}

QByteArray family1RegisterBlock(const QByteArray& image)
{
    return rightSize(image) ? image.mid(1408, 128) : QByteArray();
}

QVector<QByteArray> family2UserPages(const QByteArray& image)
{
    QVector<QByteArray> pages;
    if (!rightSize(image))
        return pages;
    for (int p = 0; p < 6; ++p)
        pages.append(image.mid(256 * p, 256) + QByteArray(6, FF));
    return pages;
}

QVector<QByteArray> family3UserGroups(const QByteArray& image)
{
    QVector<QByteArray> groups;
    if (!rightSize(image))
        return groups;
    // Group 0 joins offsets 1, 513 and 1025, group 1 offsets 257, 769 and 1281; the byte before
    // each plane is left out.
    for (int i = 0; i < 2; ++i)
        groups.append(image.mid(256 * i + 1, 250) + image.mid(256 * i + 513, 250) +
                      image.mid(256 * i + 1025, 250));
    return groups;
}

QByteArray pageFamilyFeaturePage(const QByteArray& image)
{
    return rightSize(image) ? image.mid(7872, 263) : QByteArray();
}

QByteArray pageFamilyScheduleRecords(const QByteArray& image)
{
    if (!rightSize(image))
        return {};
    QByteArray joined;
    // Six blocks of 250 bytes, 256 apart, make 1500; dropping the first 60 leaves 1440.
    for (int j = 0; j < 6; ++j)
        joined.append(image.mid(6337 + 256 * j, 250));
    return joined.mid(60);
}

std::optional<PageFamilyLog> pageFamilyLog(const QByteArray& image)
{
    if (!rightSize(image))
        return std::nullopt;
    PageFamilyLog log;
    log.pages.append(QByteArray());
    QByteArray first = image.mid(1, 255);
    const qsizetype ff = first.indexOf(FF);
    if (ff >= 0)
        first.truncate(ff + 1);
    else
        first.append(FF); // a full newest page: the decoder takes the records before an end byte
    log.pages.append(first);
    // Each page starts one byte past a 256-byte boundary: page 2 covers offsets 257 to 512, page
    // 30 offsets 7425 to 7680.
    for (int k = 2; k <= 30; ++k)
        log.pages.append(image.mid(256 * (k - 1) + 1, 256));
    // 1 + 3 + 1 + 3 + 256 bytes make 264. The two slices are the same six bytes that
    // carrelLogCollection tests as the stamp.
    log.header.append(FF);
    log.header.append(image.mid(7922, 3));
    log.header.append('\0');
    log.header.append(image.mid(7925, 3));
    log.header.append(QByteArray(256, FF));
    return log;
}

} // namespace device
