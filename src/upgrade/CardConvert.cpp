/*
 * Converts a card record of the previous release into raw card data. A caller takes a layout from
 * layoutOfProxFormat and calls its convert function, which hands its field widths and parity
 * function to makeRaw. There the facility and number become bit text, are joined, get their parity
 * digits and turn into padded hex. Nothing is stored between calls, and a malformed record leaves
 * as a DbError.
 */
#include "upgrade/CardConvert.h"

#include "platform/DbError.h"

#include <QStringList>

namespace upgrade {
namespace {

constexpr int kTypeMismatch = 13;

const char* const kNibbles[16] = {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
                                  "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};

[[noreturn]] void mismatch(const QString& record)
{
    throw platform::DbError(kTypeMismatch,
                            QStringLiteral("Type mismatch: card record \"%1\"").arg(record));
}

// The record's field between the n-th and the n+1-th "|" (n = 1 for the facility).
QString fieldOf(const QString& record, int n)
{
    // Starting at -1 makes the first search begin at position 0. In "1|10|300|", n = 2 stops at
    // the bar after 10 and gives "300"; the closing bar is required.
    int from = -1;
    for (int i = 0; i < n; ++i) {
        from = record.indexOf(QLatin1Char('|'), from + 1);
        if (from < 0)
            mismatch(record);
    }
    const int to = record.indexOf(QLatin1Char('|'), from + 1);
    if (to < 0)
        mismatch(record);
    return record.mid(from + 1, to - from - 1);
}

// The field read as a signed 32-bit number, written in hex (two's complement for a negative one),
// expanded to bits and fitted to width: zeros in front, or only the lowest bits kept.
QString fieldBits(const QString& record, int n, int width)
{
    bool ok = false;
    const int value = fieldOf(record, n).trimmed().toInt(&ok);
    if (!ok)
        mismatch(record);
    // The cast to unsigned gives -1 the hex text FFFFFFFF. With width 8, 10 becomes "A", then
    // "1010", then "00001010", while 300 ("000100101100") loses its top bits and becomes
    // "00101100".
    QString bits = HexStrToBin(QString::number(static_cast<quint32>(value), 16).toUpper());
    if (bits.size() < width)
        bits = QString(width - bits.size(), QLatin1Char('0')) + bits;
    return bits.right(width);
}

bool oddOnes(QStringView bits)
{
    return bits.count(QLatin1Char('1')) % 2 != 0;
}

// The two widths must add up to the digits the parity function expects: 7 + 24 = 31 for
// AddParity33, 16 + 19 = 35 for AddParity37. Without parity, "1|10|300|" at widths 8 and 16 gives
// 0A012C, padded to 0000000A012C.
QString makeRaw(const QString& record, int facilityWidth, int numberWidth,
                QString (*parity)(const QString&))
{
    QString bits = fieldBits(record, 1, facilityWidth) + fieldBits(record, 2, numberWidth);
    if (parity)
        bits = parity(bits);
    const QString hex = BinStrToHex(bits);
    return QString(qMax(0, 12 - int(hex.size())), QLatin1Char('0')) + hex;
}

} // namespace

QString BinStrToHex(const QString& bits)
{
    QString padded = bits;
    // Zeros in front keep the value: 33 bits grow to 36 and make nine hex digits.
    if (padded.size() % 4 != 0)
        padded.prepend(QString(4 - padded.size() % 4, QLatin1Char('0')));
    QString hex;
    hex.reserve(padded.size() / 4);
    for (int i = 0; i < padded.size(); i += 4) {
        const QString group = padded.mid(i, 4);
        int value = 0;
        bool binary = true;
        for (QChar c : group) {
            if (c != QLatin1Char('0') && c != QLatin1Char('1')) {
                binary = false;
                break;
            }
            value = value * 2 + (c == QLatin1Char('1'));
        }
        hex += binary ? QString(QLatin1Char("0123456789ABCDEF"[value])) : group;
    }
    return hex;
}

QString HexStrToBin(const QString& hex)
{
    QString bits;
    bits.reserve(hex.size() * 4);
    for (QChar c : hex.toUpper()) {
        const int digit = QStringLiteral("0123456789ABCDEF").indexOf(c);
        if (digit >= 0)
            bits += QLatin1String(kNibbles[digit]);
        else
            bits += c;
    }
    return bits;
}

QString AddParity37(const QString& bits)
{
    const QStringView v(bits);
    const QChar even = oddOnes(v.left(18)) ? QLatin1Char('1') : QLatin1Char('0');
    // Offset 17 is d18, so that digit counts in both parities; in AddParity33 the two ranges do
    // not overlap. With all digits zero the front digit is 0 and the last is 1.
    const QChar odd = oddOnes(v.mid(17, 18)) ? QLatin1Char('0') : QLatin1Char('1');
    return even + bits + odd;
}

QString AddParity33(const QString& bits)
{
    const QStringView v(bits);
    const QChar even = oddOnes(v.left(15)) ? QLatin1Char('1') : QLatin1Char('0');
    const QChar odd = oddOnes(v.mid(15, 16)) ? QLatin1Char('0') : QLatin1Char('1');
    return even + bits + odd;
}

QString MakeRawHID26(const QString& cardRecord)
{
    return makeRaw(cardRecord, 8, 16, nullptr);
}

QString MakeRawDSX33(const QString& cardRecord)
{
    return makeRaw(cardRecord, 7, 24, &AddParity33);
}

QString MakeRawHID37(const QString& cardRecord)
{
    return makeRaw(cardRecord, 16, 19, &AddParity37);
}

const CardLayout* layoutOfProxFormat(int proxFormat)
{
    // Static, because callers receive a pointer into this table that must outlive the call; code 1
    // is the first entry.
    static const CardLayout layouts[] = {
        {kHid26Name, 26, &MakeRawHID26},
        {kDsx33Name, 33, &MakeRawDSX33},
        {kHid37Name, 37, &MakeRawHID37},
    };
    return proxFormat >= 1 && proxFormat <= 3 ? &layouts[proxFormat - 1] : nullptr;
}

} // namespace upgrade
