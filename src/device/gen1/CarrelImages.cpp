/*
 * Lays out slot images as plain byte arrays and names the blocks to be written from them. Each
 * slot function appends its parts in address order, so the length of one part fixes the offset of
 * everything after it. The framed range can be wider than the written one: the family-1 user slot
 * frames blocks 1 to 13 and writes 1 to 12. For families 2 and 3 the user data is first cut into
 * six pieces, which pageProgramSlot checks before placing them.
 */
#include "device/gen1/CarrelImages.h"

#include "users/KeypadCode.h"

#include <stdexcept>

namespace device {

namespace {

constexpr char FF = static_cast<char>(0xFF);
constexpr int UnitSize = 256;
constexpr int UserPieceSize = 250;
[[maybe_unused]] constexpr int UserAreaSize = 6 * UnitSize; // slot bytes 0 to 1535
constexpr int PageFamilyFill = 4801;                        // FF, slot bytes 1536 to 6336
constexpr int Family1ScheduleOffset = 6352; // slot byte of the schedule's first byte
constexpr int Family1ScheduleTail = 340;
constexpr int ScheduleRecordSize = 10;

// 00, the piece, FF up to a whole unit.
QByteArray unit(const QByteArray& piece)
{
    QByteArray u(1, '\0');
    u.append(piece);
    // A 250-byte piece becomes 1 + 250 + 5 = 256 bytes. A piece must not exceed 255 bytes, or the
    // fill length turns negative.
    u.append(QByteArray(UnitSize - 1 - static_cast<int>(piece.size()), FF));
    return u;
}

} // namespace

QByteArray MasterCodeImage(const QVariant& code)
{
    QByteArray image;
    try {
        // Only the first six characters are the master code's digits: a longer code is cut.
        image = users::PackCode(code.isNull() ? QString() : code.toString().left(6));
    } catch (const std::exception&) {
        return {};
    }
    image.append(static_cast<char>(0xF0));
    image.append('\x01');
    // The 5 covers three packed code bytes plus F0 and 01, which brings the image to 1500 bytes.
    image.append(QByteArray(MasterCodeImageSize - 5, '\0'));
    return image;
}

SlotPlan masterCodeSlot(const QByteArray& masterCodeImage, datastore::LockFamily family)
{
    SlotPlan plan;
    if (family == datastore::LockFamily::One) {
        plan.image = masterCodeImage;
        plan.image.append(FF);
        plan.image.append(QByteArray(3 + 36 + 6656, '\0'));
    } else {
        plan.image = masterCodeImage.left(Family2PageSize);
        plan.image.append(QByteArray(PageFamilyFill, FF));
    }
    plan.framedFirst = 1;
    plan.framedLast = 2;
    plan.writes = {{1, 1, false}};
    return plan;
}

SlotPlan family1UserSlot(const QByteArray& userImage)
{
    SlotPlan plan;
    plan.image = userImage;
    plan.image.append(FF);
    plan.image.append(QByteArray(3 + 36 + 6656, '\0'));
    plan.framedFirst = 1;
    plan.framedLast = 13;
    plan.writes = {{1, 12, false}};
    return plan;
}

SlotPlan family1ScheduleSlot(const QByteArray& schedule)
{
    SlotPlan plan;
    plan.image = QByteArray(Family1ScheduleOffset, '\0');
    plan.image.append(schedule);
    plan.image.append(QByteArray(Family1ScheduleTail, '\0'));
    plan.framedFirst = 1;
    plan.framedLast = 62;
    // Block 50 starts at byte 6272, so 80 zero bytes go ahead of the schedule at 6352. Block 62
    // ends at 7935, which leaves room for 1584 schedule bytes.
    plan.writes = {{50, 62, true}};
    return plan;
}

QVector<QByteArray> family2UserData(const QVector<QByteArray>& pages)
{
    QVector<QByteArray> data;
    for (const QByteArray& page : pages)
        data.append(page.left(UserPieceSize));
    return data;
}

QVector<QByteArray> family3UserData(const QByteArray& group0, const QByteArray& group1)
{
    QVector<QByteArray> data;
    for (int piece = 0; piece < 3; ++piece) {
        // The groups alternate: piece 1 takes bytes 250 to 499 of group0, then the same bytes of
        // group1. A group that is too short gives a short piece, which pageProgramSlot rejects.
        data.append(group0.mid(piece * UserPieceSize, UserPieceSize));
        data.append(group1.mid(piece * UserPieceSize, UserPieceSize));
    }
    return data;
}

QByteArray featureSeedPage()
{
    QByteArray seed(Family2PageSize, '\0');
    seed[8] = static_cast<char>(0xF0);
    return seed;
}

SlotPlan pageProgramSlot(const QVector<QByteArray>& userData, const QByteArray& schedule,
                         const QByteArray& featureUnit)
{
    if (userData.size() != 6)
        throw std::invalid_argument("six user pieces expected");
    SlotPlan plan;
    for (const QByteArray& piece : userData) {
        if (piece.size() != UserPieceSize)
            throw std::invalid_argument("user piece of the wrong length");
        plan.image.append(unit(piece));
    }
    // The user units fill bytes 0 to 1535 and this fill ends at 6336, so the schedule begins at
    // 6337 and the feature unit at 6337 + 6 * 256 = 7873.
    plan.image.append(QByteArray(PageFamilyFill, FF));
    const QByteArray carried =
        schedule.left(CarrelScheduleSize).leftJustified(CarrelScheduleSize, FF);
    for (int k = 0; k < 6; ++k) {
        plan.image.append(carried.mid(k * UserPieceSize, UserPieceSize));
        plan.image.append(QByteArray(6, FF));
    }
    plan.image.append(featureUnit.left(FeatureUnitSize).leftJustified(FeatureUnitSize, FF));
    plan.framedFirst = 1;
    plan.framedLast = 63;
    plan.writes = {{1, 63, false}};
    return plan;
}

int scheduleRecordsLost(const QByteArray& schedule)
{
    int lost = 0;
    for (qsizetype at = CarrelScheduleSize; at + ScheduleRecordSize <= schedule.size();
         at += ScheduleRecordSize) {
        const QByteArray record = schedule.mid(at, ScheduleRecordSize);
        // All-zero records count as empty. With 1530 bytes, three records are looked at; if just
        // the first is all zeros, the result is 2.
        if (record.count('\0') != ScheduleRecordSize)
            ++lost;
    }
    return lost;
}

} // namespace device
