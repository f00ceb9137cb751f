#pragma once

// The program of one Send Program slot as the second-generation device keeps it for a door, per
// lock family, with the writes that carry it there. Pure builders: the callers fetch the user
// pages, the compiled schedule and the feature page, and cut and upload what these return.

#include <QByteArray>
#include <QVector>

#include <optional>

namespace device::carrel2 {

// A header block of a slot's write: payload [2, firstPage, lastPage] with subCode, built in entry 0
// and kept in `slot` (copied there when it is not 0).
struct CarrelHeaderPlan {
    int subCode = 0;
    int firstPage = 0;
    int lastPage = 0;
    int slot = 0;

    QByteArray payload() const;
    bool operator==(const CarrelHeaderPlan&) const = default;
};

// Packet table entries first to last: a cut of the image, or an upload.
struct CarrelEntryRange {
    int first = 0;
    int last = 0;
    bool operator==(const CarrelEntryRange&) const = default;
};

// An image (already padded to whole 128-byte pages) and how it goes out: the cuts, the headers in
// the order they are built (a header kept outside entry 0 first), and the uploads in their order.
struct CarrelProgramImage {
    QByteArray image;
    QVector<CarrelEntryRange> cuts;
    QVector<CarrelHeaderPlan> headers;
    QVector<CarrelEntryRange> uploads;
};

inline constexpr int Family1ScheduleSize = 1500;
inline constexpr int Family2UserPages = 6;
inline constexpr int Family3UserPages = 40;
inline constexpr int UserChunkData = 250;       // user or schedule bytes per 256-byte chunk
inline constexpr int Family2UserPageSize = 263; // a family-2 user page: its first 250 bytes go
inline constexpr int Family3UserPageSize = 750;
inline constexpr int FeaturePageBytes = 256; // the feature page's bytes the slot carries
inline constexpr int Family2ScheduleBytes = 1500;
inline constexpr int Family3ScheduleBytes = 5000;
inline constexpr int Family2ImageSize = 8192;
inline constexpr int Family3ImageSize = 36224;
inline constexpr int Family3SentBytes = 36096; // image pages 1 to 282, over areas 0 and 1

// Family 1, pages 1 to 12: the 1500-byte user image, FF, 35 zero bytes. The register block in
// entry 12 is written after the cut. Nothing for a user image of any other length.
std::optional<CarrelProgramImage> family1UserImage(const QByteArray& userImage);

// Family 1, pages 50 to 62: 6352 zero bytes, the 1500-byte schedule, zeros to page 64. The header
// goes in an upload of its own before the pages. Nothing for a schedule of any other length.
std::optional<CarrelProgramImage> family1ScheduleImage(const QByteArray& schedule);

// The schedule as the slot carries it: padded with FF to at least `bytes` and then to a multiple
// of 250, and its first `bytes` bytes taken.
QByteArray slotSchedule(const QByteArray& schedule, int bytes);

// Family 2, pages 1 to 63 of area 0: six user chunks, FF filler, six schedule chunks, the feature
// page. Nothing when a user page is not 263 bytes, the page count is not 6, the schedule
// is empty or the feature page is shorter than 256 bytes.
std::optional<CarrelProgramImage> family2ProgramImage(const QVector<QByteArray>& userPages,
                                                      const QByteArray& schedule,
                                                      const QByteArray& featurePage);

// Family 3: three user sections of 40 chunks, 20 schedule chunks, FF, the feature page; image pages
// 1 to 255 go to area 0, pages 256 to 282 to area 1 (its header kept in entry 256). Nothing when a
// user page is not 750 bytes, the page count is not 40, the schedule is empty or the feature page
// is shorter than 256 bytes.
std::optional<CarrelProgramImage> family3ProgramImage(const QVector<QByteArray>& userPagesVK,
                                                      const QByteArray& schedule,
                                                      const QByteArray& featurePage);

} // namespace device::carrel2
