/*
 * Translates between a feature row and the register bytes of a lock's memory block. Writing works
 * on a copy of the block and changes just the bits and bytes that belong to features; reading
 * starts from an earlier row and replaces just the fields the block holds. Both refuse a block
 * that ends before the last byte they use. Two further helpers read the firmware number and build
 * the command that makes the lock take up its registers.
 */
#include "features/RegisterBlock.h"

#include "features/ByteFields.h"
#include "features/DuressPrefix.h"

namespace features {

namespace {

using namespace bytefields;

namespace B = RegisterBlock;

// Reads the byte, changes one bit and writes it back, so bits that share the byte, such as
// LogAreaBit in byte 106, survive.
void setBitAt(QByteArray& block, int dataByte, int bit, bool value)
{
    put(block, dataByte, withBit(at(block, dataByte), bit, value));
}

// Together with passTimeOf this round-trips 5, 10 and 15 only. A stored 12 is written as code 1
// and comes back as 5.
uint8_t passTimeCode(int feature16)
{
    switch (feature16) {
    case 10:
        return 5;
    case 15:
        return 6;
    default: // 5 and anything else
        return 1;
    }
}

int passTimeOf(uint8_t code)
{
    switch (code) {
    case 5:
        return 10;
    case 6:
        return 15;
    default: // 1 and anything undefined
        return 5;
    }
}

} // namespace

// The block is taken by value, so the caller's bytes stay as they were and the patched copy is
// returned.
std::optional<QByteArray> patchRegisterBlock(QByteArray block, const FeatureRow& row,
                                             bool daylightInForce)
{
    if (block.size() < B::MinLength)
        return std::nullopt;

    const FeatureRow::Flag* relays[] = {&row.Feature6,  &row.Feature7,  &row.Feature8,
                                        &row.Feature9,  &row.Feature10, &row.Feature11,
                                        &row.Feature12, &row.Feature13};
    // isSet() turns Null into a cleared bit, so a Null relay flag that is written and read back
    // becomes False.
    for (int bit = 0; bit < 8; ++bit)
        setBitAt(block, B::Relays1, bit, isSet(*relays[bit]));

    setBitAt(block, B::Relays2, 0, isSet(row.Feature14));
    setBitAt(block, B::Relays2, 1, isSet(row.Feature15));
    setBitAt(block, B::Relays2, 2, isSet(row.Feature17));

    setBitAt(block, B::Options1, 1, isSet(row.Feature1));

    setBitAt(block, B::DayLight, B::AutoDaylightBit, isSet(row.Feature2));
    setBitAt(block, B::DayLight, B::DaylightInForceBit, daylightInForce);

    setBitAt(block, B::Options2, 0, isSet(row.Feature3));

    put(block, B::Ambush, encodeDuressPrefix(row.Ambush));
    // The defaults replace Null only; a stored 0 is passed on as 0. As the reader fills these
    // fields from the bytes, a Null Feature4 comes back as 6.
    putNumber(block, B::LockoutAttempts, row.Feature4.value_or(6));
    putNumber(block, B::LockoutTime, row.Feature5.value_or(20));
    put(block, B::PassTime, passTimeCode(row.Feature16.value_or(5)));
    return block;
}

std::optional<FeatureRow> readRegisterBlock(const QByteArray& block, const FeatureRow& before)
{
    if (block.size() < B::MinLength)
        return std::nullopt;
    // Starting from the earlier row carries over the columns that have no place in the block, such
    // as EntryDelay.
    FeatureRow row = before;

    readRelayBytes(row, at(block, B::Relays1), at(block, B::Relays2));

    row.Feature1 = bitOf(at(block, B::Options1), 1);
    // Bit 4 (daylight saving in force) is the lock's clock state, not a setting.
    row.Feature2 = bitOf(at(block, B::DayLight), B::AutoDaylightBit);
    row.Feature3 = bitOf(at(block, B::Options2), 0);

    // What the lock holds, a one-digit prefix included.
    row.Ambush = decodeDuressPrefix(at(block, B::Ambush));
    row.Feature4 = at(block, B::LockoutAttempts);
    row.Feature5 = at(block, B::LockoutTime);
    row.Feature16 = passTimeOf(at(block, B::PassTime));
    return row;
}

QStringList registerBlockColumns()
{
    QStringList columns;
    for (int n = 1; n <= 17; ++n)
        columns << QStringLiteral("Feature") + QString::number(n);
    columns << QStringLiteral("Ambush");
    return columns;
}

int firmwareVersionOf(const QByteArray& block)
{
    // A block shorter than 94 bytes has no firmware byte, and the default of 27 then selects the
    // new update code below.
    if (block.size() < B::Firmware)
        return B::DefaultFirmware;
    // Digits 0 to 9 only, up to the first hex letter; no leading zero is written for a byte below
    // 16, which changes nothing in the value.
    const uint8_t b = at(block, B::Firmware);
    // The two hex digits are taken apart and joined as decimal: 0x23 gives 2 and 3, so 23, while
    // 0x2B stops after the 2.
    const int high = b >> 4;
    const int low = b & 0x0F;
    if (high > 9)
        return 0;
    if (low > 9)
        return high;
    return high * 10 + low;
}

QByteArray registerUpdatePayload(int firmwareVersion)
{
    QByteArray payload;
    payload.append(static_cast<char>(B::UpdateCommand));
    // Firmware 23 still gets the old code and 24 is the first to get the new one. The finished
    // payload has nine bytes: command, sub-code, three guard bytes and four zeros.
    payload.append(static_cast<char>(firmwareVersion > B::NewUpdateFirmware ? B::UpdateCodeNew
                                                                            : B::UpdateCodeOld));
    for (uint8_t g : B::UpdateGuard)
        payload.append(static_cast<char>(g));
    payload.append(4, '\0');
    return payload;
}

} // namespace features
