// libFuzzer entry point over the event log decoders' handling of bytes from a lock: the family-1
// memory image with its ring, the family-2/3 log pages, and the decoding of every record they give.
// In the normal build the seed corpus is replayed by tst_fuzzreplay.

#include "eventlog/EventLogRecord.h"
#include "eventlog/LogImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace eventlog;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

const RecordTexts& texts()
{
    static const RecordTexts t = [] {
        RecordTexts r;
        r.eventText =
            QVector<QString>(154, QStringLiteral("An event text of some length for cutting"));
        r.featureText = QVector<QString>(101, QStringLiteral("Feature"));
        r.oneGroup = QStringLiteral("Group");
        r.allGroups = QStringLiteral("All");
        r.groups = QStringLiteral("Groups");
        r.noUser = QStringLiteral("No user");
        r.dateRecordTime = QStringLiteral("Date");
        r.userNotFound = QStringLiteral("Not found");
        r.eventWithoutUser = QStringLiteral("Without user");
        r.codeWithoutText = QStringLiteral("Unknown");
        r.event34Vr7 = QStringLiteral("Event 34 a");
        r.event34Vr6 = QStringLiteral("Event 34 b");
        r.userAbove2000 =
            QStringLiteral("A user number above 2000 has no slot in this lock at all");
        return r;
    }();
    return t;
}

const UserNames& users()
{
    static const UserNames u = [] {
        UserNames n;
        for (int i = 0; i < 4096; i += 3)
            n.insert(i, i % 2 ? std::optional<QString>(
                                    QStringLiteral("A user name that is longer than thirty"))
                              : std::nullopt);
        return n;
    }();
    return u;
}

void checkRows(const QVector<LogRow>& rows, int maxRows)
{
    require(rows.size() <= maxRows);
    for (const LogRow& row : rows) {
        require(row.Date.size() <= LogFieldWidth::Date);
        require(row.Time.size() <= LogFieldWidth::Time);
        require(row.UserID.size() <= LogFieldWidth::UserID);
        require(row.User.size() <= LogFieldWidth::User);
        require(row.Event.size() <= LogFieldWidth::Event);
    }
}

DecoderSetup setupFrom(const uint8_t* data, size_t size, RecordFamily family)
{
    DecoderSetup s;
    s.family = family;
    s.model = size > 1 && (data[1] & 1) ? QStringLiteral("VR7") : QStringLiteral("VR6");
    s.startDate = QStringLiteral("06/15/24");
    if (size > 2 && (data[2] & 1))
        s.deviceYear = hexDigits(data[2]);
    s.currentYear = 1990 + (size > 3 ? data[3] : 0);
    return s;
}

void fuzzFamily1(const uint8_t* data, size_t size)
{
    QByteArray image;
    if (size > 0 && (data[0] & 0x80)) {
        // The bytes as the whole image: sizes, pointers and flags as they come.
        image =
            QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    } else {
        // A lock image whose pointer, flag, clock and ring contents come from the bytes.
        image = QByteArray(13185, '\0');
        using namespace Family1Image;
        const int fixed[] = {PointerHigh, PointerLow, AreaFlag, ClockDay, ClockMonth, ClockYear};
        size_t at = 1;
        for (int position : fixed) {
            if (at < size)
                image[position - 1] = static_cast<char>(data[at++]);
        }
        if (at < size) {
            const size_t rest = size - at;
            for (int p = FirstAreaStart; p <= SecondAreaEnd; ++p) {
                if (p == FirstAreaEnd + 1)
                    p = SecondAreaStart;
                image[p - 1] = static_cast<char>(data[at + static_cast<size_t>(p) % rest]);
            }
        }
    }
    const Family1Log log = unrollFamily1(image);
    if (log.fault != ImageFault::None) {
        require(log.run.isEmpty());
        return;
    }
    require(log.run.size() == Family1Image::Records * RecordSize);
    RecordDecoder decoder(setupFrom(data, size, RecordFamily::One), texts(), users());
    checkRows(decodeOldestFirst(log.run, decoder, Family1Image::Records), Family1Image::Records);
}

void fuzzPages(const uint8_t* data, size_t size)
{
    // Pages cut from the bytes: each page's length is the byte before it.
    QVector<QByteArray> pages;
    size_t at = 0;
    while (at < size) {
        const size_t length = data[at++];
        const size_t take = length < size - at ? length : size - at;
        pages.append(
            QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(take)));
        at += take;
    }
    const PageRun joined = joinLogPages(pages);
    require(joined.run.size() % RecordSize == 0);
    if (joined.fault != PagesFault::None) {
        require(joined.run.isEmpty());
        return;
    }
    const QByteArray clock =
        size >= 4 ? QByteArray(reinterpret_cast<const char*>(data), 4) : QByteArray();
    RecordDecoder decoder(setupFrom(data, size, RecordFamily::TwoThree), texts(), users());
    const int maxRows = 40000;
    checkRows(decodeNewestFirst(joined.run, decoder, maxRows), maxRows);
    (void)clockPageDate(clock);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzFamily1(data, size);
    fuzzPages(data, size);
    return 0;
}
