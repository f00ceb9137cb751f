/*
 * Lays out a lock's program as one page-aligned image and says how to send it. Each builder first
 * checks its input lengths and returns nothing on a mismatch, then assembles the bytes and fills
 * in the cuts, headers and uploads. Those three must agree: a header's page range has to match the
 * pages its upload carries. No port or packet table is touched here, so the caller carries out the
 * plan.
 */
#include "device/gen2/Carrel2ProgramImage.h"

#include "device/gen1/CarrelImages.h"
#include "device/gen1/CarrelLink.h"
#include "device/gen2/Carrel2Framing.h"

namespace device::carrel2 {

namespace {

const char FF = static_cast<char>(0xFF);

// A 256-byte chunk: lead byte, 250 data bytes, filler up to 256.
QByteArray chunk(char lead, const QByteArray& data250, char fill)
{
    // A full chunk is 1 lead byte, 250 data bytes and 5 of filler. Shorter data takes more filler,
    // so the next chunk still starts on a 256-byte boundary.
    QByteArray c(1, lead);
    c.append(data250.left(UserChunkData));
    c.append(QByteArray(256 - c.size(), fill));
    return c;
}

// Family 3's schedule chunks: FF, 250 schedule bytes, five FF.
QByteArray family3ScheduleChunks(const QByteArray& padded)
{
    QByteArray out;
    // 5000 / 250 gives 20 chunks, 5120 bytes in all.
    for (int k = 0; k < Family3ScheduleBytes / UserChunkData; ++k)
        out.append(
            chunk(FF, padded.mid(static_cast<qsizetype>(k) * UserChunkData, UserChunkData), FF));
    return out;
}

} // namespace

QByteArray CarrelHeaderPlan::payload() const
{
    return CarrelWritePayload(firstPage, lastPage);
}

// The family-1 layouts and the family-2 one are those of the first-generation device; only the
// cuts, headers and uploads differ.
std::optional<CarrelProgramImage> family1UserImage(const QByteArray& userImage)
{
    if (userImage.size() != Family1UserImageSize)
        return std::nullopt;
    CarrelProgramImage out;
    // 1500 user bytes, FF and 35 zeros make 1536 bytes, exactly 12 pages, so no padding is needed.
    out.image = family1UserSlot(userImage).image.left(12 * BlockData);
    out.cuts = {{1, 12}};
    out.headers = {{0, 1, 12, 0}};
    out.uploads = {{0, 12}};
    return out;
}

std::optional<CarrelProgramImage> family1ScheduleImage(const QByteArray& schedule)
{
    if (schedule.size() != Family1ScheduleSize)
        return std::nullopt;
    CarrelProgramImage out;
    out.image = family1ScheduleSlot(schedule).image;
    padToPages(out.image);
    // The schedule starts at offset 6352, which is byte 80 of page 50 (49 x 128 = 6272), and ends
    // at 7852, inside page 62. Only the pages that hold part of it are sent.
    out.cuts = {{50, 62}};
    out.headers = {{0, 50, 62, 0}};
    // The header goes alone first, then the pages.
    out.uploads = {{0, 0}, {50, 62}};
    return out;
}

QByteArray slotSchedule(const QByteArray& schedule, int bytes)
{
    QByteArray s = schedule;
    if (s.size() < bytes)
        s.append(QByteArray(bytes - s.size(), FF));
    // For 1500 wanted bytes, a 1200-byte schedule gains 300 bytes of FF, while a 1600-byte one is
    // padded to 1750 and then cut back to 1500.
    if (s.size() % UserChunkData != 0)
        s.append(QByteArray(UserChunkData - s.size() % UserChunkData, FF));
    return s.left(bytes);
}

std::optional<CarrelProgramImage> family2ProgramImage(const QVector<QByteArray>& userPages,
                                                      const QByteArray& schedule,
                                                      const QByteArray& featurePage)
{
    if (userPages.size() != Family2UserPages || schedule.isEmpty() ||
        featurePage.size() < FeaturePageBytes)
        return std::nullopt;
    for (const QByteArray& page : userPages) {
        if (page.size() != Family2UserPageSize)
            return std::nullopt;
    }
    QByteArray image =
        pageProgramSlot(family2UserData(userPages), slotSchedule(schedule, Family2ScheduleBytes),
                        featurePage.left(FeaturePageBytes))
            .image;
    padToPages(image);
    CarrelProgramImage out;
    out.image = image;
    out.cuts = {{1, 63}};
    out.headers = {{0, 1, 63, 0}};
    out.uploads = {{0, 63}};
    return out;
}

std::optional<CarrelProgramImage> family3ProgramImage(const QVector<QByteArray>& userPagesVK,
                                                      const QByteArray& schedule,
                                                      const QByteArray& featurePage)
{
    if (userPagesVK.size() != Family3UserPages || schedule.isEmpty() ||
        featurePage.size() < FeaturePageBytes)
        return std::nullopt;
    QByteArray sections[3];
    for (const QByteArray& page : userPagesVK) {
        if (page.size() != Family3UserPageSize)
            return std::nullopt;
        // Splits each 750-byte page over the three sections, so a user's pieces lie 40 chunks
        // apart. Piece 1 of the page at index 2 starts at (40 + 2) x 256 = 10752.
        for (int part = 0; part < 3; ++part)
            sections[part].append(chunk('\0', page.mid(part * UserChunkData, UserChunkData), FF));
    }
    QByteArray image = sections[0] + sections[1] + sections[2];
    image.append(family3ScheduleChunks(slotSchedule(schedule, Family3ScheduleBytes)));
    image.append(FF);
    image.append(featurePage.left(FeaturePageBytes));
    padToPages(image);
    CarrelProgramImage out;
    out.image = image;
    // Two cuts are needed because Makepacket3 refuses a range across slot 256. Slots 257 to 283
    // take image pages 256 to 282, framed as blocks 1 to 27, which are the pages area 1's header
    // names.
    out.cuts = {{1, 255}, {SecondAreaHeaderSlot + 1, 283}};
    // Area 1's header is built first and kept in entry 256; area 0's then stays in entry 0.
    out.headers = {{1, 1, 27, SecondAreaHeaderSlot}, {0, 1, 255, 0}};
    // The second upload starts at entry 256, so area 1's header goes out just ahead of its 27
    // pages.
    out.uploads = {{0, 255}, {SecondAreaHeaderSlot, 283}};
    return out;
}

} // namespace device::carrel2
