// libFuzzer entry point over the pure part of the event log decoders: the family-1 memory image
// with its ring, the family-2/3 log pages, and the decoding of every record they give.
// In the normal build the seed corpus is replayed by tst_fuzzreplay.

#include "FuzzInputs.h"

#include "eventlog/EventLogRecord.h"
#include "eventlog/LogImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace eventlog;

namespace {

// Aborts so that libFuzzer records the input as a crash; unlike assert it also works in builds
// with NDEBUG.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

const RecordTexts& texts()
{
    // Built on the first call and kept, since the entry point runs once per input and the table
    // stays the same.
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
        // Gives the decoder three cases: 3 has an overlong name, 6 is present without a name, 4 is
        // absent.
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
    // A text exactly as long as its field passes; one character more aborts.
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
    // The setup reuses bytes that also shape the image and pages, so one changed byte can move
    // both.
    s.model = size > 1 && (data[1] & 1) ? QStringLiteral("VR7") : QStringLiteral("VR6");
    s.startDate = QStringLiteral("06/15/24");
    // Only an odd byte sets the device year; otherwise it stays at its default.
    if (size > 2 && (data[2] & 1))
        s.deviceYear = hexDigits(data[2]);
    // Runs from 1990 to 2245.
    s.currentYear = 1990 + (size > 3 ? data[3] : 0);
    return s;
}

void fuzzFamily1(const uint8_t* data, size_t size)
{
    const QByteArray image = fuzzlog::family1Image(data, size);
    const Family1Log log = unrollFamily1(image);
    if (log.fault != ImageFault::None) {
        // A refused image must not leave a partial run behind, and there is nothing to decode.
        require(log.run.isEmpty());
        return;
    }
    // An accepted image gives the full ring whatever its pointer, so the count doesn't depend on
    // how many slots were written.
    require(log.run.size() == Family1Image::Records * RecordSize);
    RecordDecoder decoder(setupFrom(data, size, RecordFamily::One), texts(), users());
    checkRows(decodeOldestFirst(log.run, decoder, Family1Image::Records), Family1Image::Records);
}

void fuzzPages(const uint8_t* data, size_t size)
{
    const QVector<QByteArray> pages = fuzzlog::logPages(data, size);
    const PageRun joined = joinLogPages(pages);
    // Checked before the fault: a run cut inside a record would shift the fields of those after
    // it.
    require(joined.run.size() % RecordSize == 0);
    if (joined.fault != PagesFault::None) {
        require(joined.run.isEmpty());
        return;
    }
    DecoderSetup setup = setupFrom(data, size, RecordFamily::TwoThree);
    // Replaces the fixed date from setupFrom; with fewer than four input bytes the clock page is
    // empty.
    setup.startDate = clockPageDate(fuzzlog::clockPage(data, size));
    RecordDecoder decoder(setup, texts(), users());
    const int maxRows = 40000;
    checkRows(decodeNewestFirst(joined.run, decoder, maxRows), maxRows);
}

} // namespace

// Both decoders get the same bytes, so one corpus serves both.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzFamily1(data, size);
    fuzzPages(data, size);
    return 0;
}
