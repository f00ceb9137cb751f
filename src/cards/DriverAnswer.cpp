/*
 * Builds the requests sent to a card driver and checks what comes back, so that a decode answer
 * reaches the caller as a DecodedCard only after its five fields have passed.
 */
#include "cards/DriverAnswer.h"

#include <QStringList>

namespace cards {

QString encodeRequest(const QString& typeName, const QString& facility, const QString& cardNumber,
                      const QString& issueCode)
{
    // All four values go in with one arg call, so a "%1" inside a type name is not taken for a
    // place to fill.
    return QStringLiteral("False|%1|%2|%3|%4|").arg(typeName, facility, cardNumber, issueCode);
}

QString decodeRequest(const QString& rawCardData)
{
    return QStringLiteral("True|") + rawCardData;
}

bool validRawCardData(const QString& raw)
{
    if (raw.size() < 12 || raw.size() > 48)
        return false;
    for (QChar c : raw)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return true;
}

namespace {

bool decimal(const QString& s, bool emptyAllowed)
{
    if (s.isEmpty())
        return emptyAllowed;
    if (s.size() > 20)
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool printableName(const QString& s)
{
    if (s.isEmpty() || s.size() > 20)
        return false;
    for (QChar c : s)
        if (!c.isPrint() || c == QLatin1Char('|'))
            return false;
    return true;
}

} // namespace

std::optional<DecodedCard> parseDecodeAnswer(const QString& answer)
{
    // Empty parts are kept: "HID26bit|12|345|0000000C0159|0|" splits into six, the last one empty.
    // Whatever follows the fifth field is ignored.
    const QStringList f = answer.split(QLatin1Char('|'));
    if (f.size() < 5)
        return std::nullopt;
    DecodedCard card{f[0], f[1], f[2], f[3], f[4]};
    if (!printableName(card.typeName) || !decimal(card.facility, false) ||
        !decimal(card.cardNumber, false) || !validRawCardData(card.rawCardData) ||
        !decimal(card.issueCode, true))
        return std::nullopt;
    return card;
}

} // namespace cards
