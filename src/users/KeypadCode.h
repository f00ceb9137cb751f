#pragma once

#include <QByteArray>
#include <QString>

namespace users {

// A keypad code as the locks store it: six digits in three bytes, first digit in the high nibble of
// the first byte, the digit 0 as hex B, any other character and every position after the code as 0.
// Codes of more than six characters are refused (ImageError): the user table never holds one.
QByteArray PackCode(const QString& code);

// How a lock's code nibbles read back. Family-1 locks count a nibble F as the two digits "15";
// families 2 and 3 skip it.
enum class NibbleF { AddsFifteen, Skipped };

// The code held in three code bytes: reading stops at the first nibble 0, B reads as "0", and A and
// C to F add their value in decimal; the result is cut to six characters. Missing bytes read as 0.
QString UnpackCode(const QByteArray& codeBytes, NibbleF f);

} // namespace users
