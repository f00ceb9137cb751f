#include "features/FeaturePage.h"

#include "datastore/Binary.h"
#include "features/ByteFields.h"
#include "features/DuressPrefix.h"

#include <cmath>

namespace features {

namespace {

using namespace bytefields;

namespace P = FeaturePage;

// PRVDur and DoorAjarDur are decimal text. The first byte of the number's shortest byte string
// goes in; 0 or less, and text that is not a number, leave the lock's byte.
void putDuration(QByteArray& page, int position, const FeatureRow::Text& text, uint8_t nullValue)
{
    if (!text) {
        put(page, position, nullValue);
        return;
    }
    bool ok = false;
    const double number = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return;
    const QByteArray bytes = datastore::NumToBytes(number);
    if (!bytes.isEmpty())
        put(page, position, static_cast<uint8_t>(bytes[0]));
}

uint8_t passTimeCode(const FeatureRow::Number& feature16)
{
    if (!feature16)
        return 5;
    switch (*feature16) {
    case 10:
        return 5;
    case 15:
        return 6;
    default: // 3, 5 and anything else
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
    default:
        return 3;
    }
}

bool fitsByte(const FeatureRow::Number& n)
{
    return n && *n >= 0 && *n <= 255;
}

// A two-bit pair: 10 for True, 01 for False.
uint8_t withPair(uint8_t byte, int lowBit, bool value)
{
    byte = withBit(byte, lowBit, !value);
    return withBit(byte, lowBit + 1, value);
}

bool pairIsTrue(uint8_t byte, int lowBit)
{
    return bitOf(byte, lowBit + 1) && !bitOf(byte, lowBit);
}

} // namespace

std::optional<FeaturePageWrite> writeFeaturePage(QByteArray page, const FeatureRow& row,
                                                 const FeaturePageWriteOptions& options)
{
    if (page.size() < P::MinLength)
        return std::nullopt;
    if (options.Carrel2Mode) {
        put(page, P::AjarDuration, 0);
        put(page, P::Options, 0);
        put(page, P::EntryRemote, 0);
    }
    if (page.size() > P::Length)
        page.truncate(P::Length);

    FeaturePageWrite result;

    // Relay functions.
    {
        const FeatureRow::Flag* relays[] = {&row.Feature6,  &row.Feature7,  &row.Feature8,
                                            &row.Feature9,  &row.Feature10, &row.Feature11,
                                            &row.Feature12, &row.Feature13};
        uint8_t b = 0;
        for (int bit = 0; bit < 8; ++bit)
            b = withBit(b, bit, isSet(*relays[bit]));
        put(page, P::Relays1, b);
    }
    {
        uint8_t b = at(page, P::Relays2);
        b = withBit(b, 0, isSet(row.Feature14));
        b = withBit(b, 1, isSet(row.Feature15));
        b = withBit(b, 2, isSet(row.Feature17));
        b = withBit(b, 3, isSet(row.RelayOnAjar));
        put(page, P::Relays2, b);
    }

    // Group passage: a blank byte counts as 0x01 so that its other bits come out 0.
    {
        uint8_t b = at(page, P::GroupPassage);
        if (b == 0xFF)
            b = 0x01;
        b &= 0xFC;
        b |= isSet(row.G2Pass) ? 2 : isSet(row.G23Pass) ? 3 : 1;
        put(page, P::GroupPassage, b);
    }

    // Options. A VRX model has no remote release.
    {
        result.clearFeature1 = options.ModelIsVRX;
        uint8_t b = at(page, P::Options);
        b = withBit(b, 0, isSet(row.Feature1) && !options.ModelIsVRX);
        b = withBit(b, 2, isSet(row.Feature3));
        // Daylight saving is in use unless the choice is 0; Feature2 (family 1's setting) plays no
        // part here.
        b = withBit(b, 3, !(row.DayLight && *row.DayLight == 0));
        if (options.ModelFamily == datastore::LockFamily::Three) {
            b = withBit(b, 4, isSet(row.Doorbell));
            b = withBit(b, 5, isSet(row.EntrySound));
            b = withBit(b, 6, isSet(row.AjarSound));
        }
        if (datastore::pagedFamily(options.ModelFamily))
            b = withBit(b, 7, isSet(row.SounderOff));
        put(page, P::Options, b);
    }

    // Entry delay and remote input. A Null delay has no code: the lock's bits stay.
    {
        uint8_t b = at(page, P::EntryRemote);
        if (row.EntryDelay) {
            const uint8_t code = *row.EntryDelay == 5    ? 0b001
                                 : *row.EntryDelay == 15 ? 0b010
                                 : *row.EntryDelay == 45 ? 0b100
                                                         : 0b000;
            b = static_cast<uint8_t>((b & ~0x07) | code);
        }
        b = withBit(b, 3, isSet(row.PassToggle));
        b = withBit(b, 4, isSet(row.ForceUnlock));
        b = withBit(b, 5, isSet(row.StatusRelay));
        b = withBit(b, 6, isSet(row.DisableUnit));
        b = withBit(b, 7, isSet(row.CommMode));
        put(page, P::EntryRemote, b);
    }

    // Remote input and residency, with the two durations.
    {
        uint8_t b = at(page, P::RemoteResidency);
        b = withBit(b, 0, isSet(row.ForceLock));
        b = withBit(b, 1, isSet(row.PrvEnbl));
        putDuration(page, P::PrivacyDuration, row.PRVDur, 10);
        putDuration(page, P::AjarDuration, row.DoorAjarDur, 20);
        b = withBit(b, 2, isSet(row.ExtPass));
        b = withBit(b, 3, isSet(row.EntPass));
        put(page, P::RemoteResidency, b);
    }

    {
        uint8_t b = at(page, P::BitPairs);
        b = withPair(b, 0, isSet(row.Grp3Once));
        b = withPair(b, 2, isSet(row.AjarSound));
        put(page, P::BitPairs, b);
    }

    putNumber(page, P::DoorNo, row.DoorNo.value_or(1));
    put(page, P::Ambush, encodeDuressPrefix(row.Ambush));
    putNumber(page, P::LockoutAttempts, row.Feature4.value_or(6));
    putNumber(page, P::LockoutTime, row.Feature5.value_or(20));

    if (options.UpdateGroupStatus && datastore::pagedFamily(options.ModelFamily)) {
        // A Null group counts as enabled, as a new lock's groups are.
        uint8_t b = 0;
        b |= row.GroupMaster1.value_or(true) ? 0x10 : 0;
        b |= row.GroupMaster2.value_or(true) ? 0x20 : 0;
        b |= row.GroupMaster3.value_or(true) ? 0x40 : 0;
        b |= row.GroupMaster4.value_or(true) ? 0x80 : 0;
        put(page, P::GroupEnable, b);
    }

    put(page, P::PassTime, passTimeCode(row.Feature16));

    if (!row.DayLight)
        put(page, P::DayLight, 12);
    else if (fitsByte(row.DayLight))
        put(page, P::DayLight, static_cast<uint8_t>(*row.DayLight));

    result.page = page.mid(1);
    result.toSend = result.page;
    result.toSend.append('\xFF');
    return result;
}

std::optional<FeatureRow> readFeaturePage(const QByteArray& page, const FeatureRow& before,
                                          const FeaturePageReadOptions& options)
{
    if (page.size() < P::MinLength)
        return std::nullopt;
    FeatureRow row = before;

    const uint8_t relays2 = at(page, P::Relays2);
    readRelayBytes(row, at(page, P::Relays1), relays2);
    row.RelayOnAjar = bitOf(relays2, 3);

    const int passage = at(page, P::GroupPassage) & 0x03;
    row.G2Pass = passage == 2;
    row.G23Pass = passage == 3;

    const uint8_t opts = at(page, P::Options);
    row.Feature1 = bitOf(opts, 0);
    row.PassOn = bitOf(opts, 1);
    row.Feature3 = bitOf(opts, 2);
    // Bit 3 (daylight saving in use) belongs to DayLight, read below: the writer sets it from
    // DayLight alone, and Feature2 is the family-1 register setting, which this page never carries.
    if (options.ModelFamily == datastore::LockFamily::Three) {
        row.Doorbell = bitOf(opts, 4);
        row.EntrySound = bitOf(opts, 5);
        row.AjarSound = bitOf(opts, 6);
    }
    row.SounderOff = bitOf(opts, 7);

    const uint8_t entry = at(page, P::EntryRemote);
    switch (entry & 0x07) {
    case 0b001:
        row.EntryDelay = 5;
        break;
    case 0b010:
        row.EntryDelay = 15;
        break;
    case 0b100:
        row.EntryDelay = 45;
        break;
    default:
        row.EntryDelay = 0;
        break;
    }
    row.PassToggle = bitOf(entry, 3);
    row.ForceUnlock = bitOf(entry, 4);
    row.StatusRelay = bitOf(entry, 5);
    row.DisableUnit = bitOf(entry, 6);
    row.CommMode = bitOf(entry, 7);

    const uint8_t residency = at(page, P::RemoteResidency);
    row.ForceLock = bitOf(residency, 0);
    row.PrvEnbl = bitOf(residency, 1);
    row.PRVDur = QString::number(at(page, P::PrivacyDuration));
    row.ExtPass = bitOf(residency, 2);
    row.EntPass = bitOf(residency, 3);

    // On a family-3 lock the pair decides AjarSound over the option bit.
    const uint8_t pairs = at(page, P::BitPairs);
    row.Grp3Once = pairIsTrue(pairs, 0);
    row.AjarSound = pairIsTrue(pairs, 2);
    row.DoorAjarDur = QString::number(at(page, P::AjarDuration));

    const uint8_t ambush = at(page, P::Ambush);
    row.Ambush = ambush == 0xFF ? QString() : decodeDuressPrefix(ambush);

    if (options.SaveAsNewLock) {
        // The new lock keeps the door number it was given; should that text not name a door, the
        // row keeps the one it has.
        bool ok = false;
        const int door = options.DoorNoText.trimmed().toInt(&ok);
        if (ok && door >= 1 && door <= 96)
            row.DoorNo = door;
    } else {
        const int door = at(page, P::DoorNo);
        row.DoorNo = (door == 0 || door > 96) ? 1 : door;
    }

    const int attempts = at(page, P::LockoutAttempts);
    row.Feature4 = attempts > 9 ? 6 : attempts;
    const int lockoutTime = at(page, P::LockoutTime);
    row.Feature5 = lockoutTime > 60 ? 20 : lockoutTime;

    if (options.UpdateGroupStatus && datastore::pagedFamily(options.ModelFamily)) {
        const uint8_t groups = at(page, P::GroupEnable);
        row.GroupMaster1 = bitOf(groups, 4);
        row.GroupMaster2 = bitOf(groups, 5);
        row.GroupMaster3 = bitOf(groups, 6);
        row.GroupMaster4 = bitOf(groups, 7);
    }

    row.Feature16 = passTimeOf(at(page, P::PassTime));

    // A lock without daylight saving (bit 3 of the options clear) reads as DayLight 0, the one
    // value the writer sends with that bit clear, so the next send leaves it off. Otherwise the
    // choices are 1 to 24; anything else (0 and 0xFF from a blank page included) would leave the
    // features window without a choice to show.
    const int daylight = at(page, P::DayLight);
    if (!bitOf(opts, 3))
        row.DayLight = 0;
    else
        row.DayLight = (daylight >= 1 && daylight <= 24) ? daylight : 9;

    return row;
}

QStringList featurePageReadColumns(const FeaturePageReadOptions& options)
{
    QStringList columns = {
        QStringLiteral("Feature6"),    QStringLiteral("Feature7"),    QStringLiteral("Feature8"),
        QStringLiteral("Feature9"),    QStringLiteral("Feature10"),   QStringLiteral("Feature11"),
        QStringLiteral("Feature12"),   QStringLiteral("Feature13"),   QStringLiteral("Feature14"),
        QStringLiteral("Feature15"),   QStringLiteral("Feature17"),   QStringLiteral("RelayOnAjar"),
        QStringLiteral("G2Pass"),      QStringLiteral("G23Pass"),     QStringLiteral("Feature1"),
        QStringLiteral("PassOn"),      QStringLiteral("Feature3"),    QStringLiteral("SounderOff"),
        QStringLiteral("EntryDelay"),  QStringLiteral("PassToggle"),  QStringLiteral("ForceUnlock"),
        QStringLiteral("StatusRelay"), QStringLiteral("DisableUnit"), QStringLiteral("CommMode"),
        QStringLiteral("ForceLock"),   QStringLiteral("PrvEnbl"),     QStringLiteral("PRVDur"),
        QStringLiteral("ExtPass"),     QStringLiteral("EntPass"),     QStringLiteral("Grp3Once"),
        QStringLiteral("AjarSound"),   QStringLiteral("DoorAjarDur"), QStringLiteral("Ambush"),
        QStringLiteral("DoorNo"),      QStringLiteral("Feature4"),    QStringLiteral("Feature5"),
        QStringLiteral("Feature16"),   QStringLiteral("DayLight"),
    };
    if (options.ModelFamily == datastore::LockFamily::Three)
        columns << QStringLiteral("Doorbell") << QStringLiteral("EntrySound");
    if (options.UpdateGroupStatus && datastore::pagedFamily(options.ModelFamily))
        columns << QStringLiteral("GroupMaster1") << QStringLiteral("GroupMaster2")
                << QStringLiteral("GroupMaster3") << QStringLiteral("GroupMaster4");
    return columns;
}

QStringList featurePageWriteColumns()
{
    FeaturePageReadOptions all;
    all.ModelFamily = datastore::LockFamily::Three;
    all.UpdateGroupStatus = true;
    QStringList columns = featurePageReadColumns(all);
    // The lock's own passage bit goes back as it came.
    columns.removeAll(QStringLiteral("PassOn"));
    return columns;
}

} // namespace features
