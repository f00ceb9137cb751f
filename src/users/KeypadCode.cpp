/*
 * Packs keypad codes into three bytes and reads them back as text. The digit 0 becomes hex B
 * because a zero nibble has to stay free to mark the end of a code shorter than six digits.
 */
#include "users/KeypadCode.h"

#include "users/UserRow.h"

namespace users {

QByteArray PackCode(const QString& code)
{
    if (code.size() > 6)
        throw ImageError(5, QStringLiteral("Invalid procedure call or argument"));
    int nibbles[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('0'))
            nibbles[i] = 0xB;
        else if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            nibbles[i] = c.unicode() - '0';
    }
    QByteArray out(3, '\0');
    // For example, "105" gives the nibbles 1, B, 5, 0, 0, 0 and so the bytes 1B 50 00.
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<char>(nibbles[2 * k] * 16 + nibbles[2 * k + 1]);
    return out;
}

QString UnpackCode(const QByteArray& codeBytes, NibbleF f)
{
    QString code;
    for (int i = 0; i < 6; ++i) {
        const int byte = i / 2 < codeBytes.size() ? static_cast<uchar>(codeBytes.at(i / 2)) : 0;
        const int nibble = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (nibble == 0)
            break;
        if (nibble == 0xB)
            code += QLatin1Char('0');
        else if (nibble == 0xF && f == NibbleF::Skipped)
            continue;
        else
            code += QString::number(nibble);
    }
    // A and C to F each add two characters, so the text can exceed six.
    return code.left(6);
}

} // namespace users
