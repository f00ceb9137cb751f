/*
 * Checks a run of consecutive card numbers and its facility code against the limits known for a
 * card type. fieldRangeProblem returns the message for the first limit broken, or an empty text. A
 * type without known ranges also gives an empty text, so that result does not prove that the
 * values fit.
 */
#include "cards/CardRanges.h"

#include "texts/TextTable.h"

namespace cards {

std::optional<FieldRanges> knownFieldRanges(const QString& typeName)
{
    if (typeName == QLatin1String("HID26bit"))
        return FieldRanges{255, 65535};
    return std::nullopt;
}

QString fieldRangeProblem(const QString& typeName, qint64 facility, qint64 firstCard, int count)
{
    const std::optional<FieldRanges> r = knownFieldRanges(typeName);
    if (!r)
        return {};
    const QString facilityMax = QString::number(r->facilityMax);
    const QString cardMax = QString::number(r->cardNumberMax);
    if (facility < 0 || facility > r->facilityMax)
        return texts::MessageText(3910).arg(QString::number(facility), typeName, facilityMax,
                                            cardMax);
    if (firstCard < 0 || firstCard > r->cardNumberMax)
        return texts::MessageText(3911).arg(QString::number(firstCard), typeName, cardMax,
                                            facilityMax);
    // A count of 0 or less is treated as one card. Starting at 65530, 6 cards end at 65535 and
    // pass, while 7 end at 65536 and are refused.
    const qint64 last = firstCard + qMax(1, count) - 1;
    if (last > r->cardNumberMax)
        return texts::MessageText(3912).arg(QString::number(count), QString::number(firstCard),
                                            QString::number(last), typeName, cardMax);
    return {};
}

} // namespace cards
