/*
 * Converts a duress prefix of one or two digits to a single byte and back, one nibble for each
 * digit.
 */
#include "features/DuressPrefix.h"

namespace features {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// A nibble as the character the user sees: B is the lock's digit 0.
QChar digitOf(int nibble)
{
    if (nibble == 0xB)
        return QLatin1Char('0');
    return QLatin1Char("0123456789ABCDEF"[nibble]);
}

} // namespace

uint8_t encodeDuressPrefix(const std::optional<QString>& ambush)
{
    if (!ambush || ambush->isEmpty())
        return 0;
    const QString digits = ambush->left(2);
    int value = 0;
    for (QChar c : digits) {
        int d = hexDigit(c);
        if (d < 0)
            return 0;
        // "05" becomes 0xB5 and "7" becomes 0x07. A typed B gives the same nibble as 0 and so
        // reads back as 0.
        if (d == 0)
            d = 0xB;
        value = value * 16 + d;
    }
    return static_cast<uint8_t>(value);
}

QString decodeDuressPrefix(uint8_t byte)
{
    if (byte == 0)
        return {};
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    QString out;
    // A zero high nibble marks a one-digit prefix: 0x07 gives "7", while 0xB5 gives "05".
    if (high != 0)
        out += digitOf(high);
    out += digitOf(low);
    return out;
}

} // namespace features
