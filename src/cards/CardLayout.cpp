/*
 * Turns a card's number, facility and issue code into raw hex card data according to a
 * user-defined layout, and keeps such layouts in a profile file. Box texts come from loadLayout,
 * become a CardLayout in layoutFromTexts and go with the three values to buildGenCard. That runs
 * checkLayout first, because Cypher places the fields without reporting gaps, overlaps or bits
 * that fall outside. The body string leaves out the left parity bit, so card position p is body
 * index p - 2 throughout.
 */
#include "cards/CardLayout.h"

#include "cards/FixedTexts.h"
#include "common/HexConvert.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"

namespace cards {

QString H2B(const QString& hex)
{
    return hexconvert::hexToBits(hex);
}

QString B2H(const QString& bits)
{
    return hexconvert::bitsToHex(bits);
}

namespace {

enum class ParityKind { Even, Odd, None };

ParityKind parityKind(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("Even"), Qt::CaseInsensitive) == 0)
        return ParityKind::Even;
    if (t.compare(QLatin1String("Odd"), Qt::CaseInsensitive) == 0)
        return ParityKind::Odd;
    return ParityKind::None;
}

// The body's characters from card position first, count of them (fewer where the body ends).
QString coveredBits(const QString& body, int first, int count)
{
    // Card position 2 is body index 0 and position 14 is index 12. Positions 0 and 1 are clamped
    // to the start of the body.
    const qsizetype from = std::max(0, first - 2);
    // The count is tested here because mid() takes -1 to mean everything up to the end.
    if (count <= 0 || from >= body.size())
        return {};
    return body.mid(from, count);
}

// The bit brings the number of ones, itself included, to the wanted parity: for covered bits
// "1011", with three ones, Even gives "1" and Odd gives "0".
QString parityBit(const QString& covered, const QString& kind)
{
    const qsizetype ones = covered.count(QLatin1Char('1'));
    switch (parityKind(kind)) {
    case ParityKind::Even:
        return ones % 2 ? QStringLiteral("1") : QStringLiteral("0");
    case ParityKind::Odd:
        return ones % 2 ? QStringLiteral("0") : QStringLiteral("1");
    case ParityKind::None:
        break;
    }
    return covered;
}

// The bit text fitted to length bits: padded on the left, or its rightmost bits.
QString fitted(const QString& bits, int length)
{
    if (length <= 0)
        return {};
    // Bit texts made from hex come in groups of four, so surplus leading zeros are normal: 31
    // arrives as "00011111" and becomes "11111" in a five-bit field.
    if (bits.size() >= length)
        return bits.right(length);
    return QString(length - bits.size(), QLatin1Char('0')) + bits;
}

void place(QString& body, const QString& bits, int first)
{
    const qsizetype at = first - 2;
    for (qsizetype i = 0; i < bits.size(); ++i) {
        // Bits that would land outside the body are dropped, so the body never changes its length.
        const qsizetype p = at + i;
        if (p >= 0 && p < body.size())
            body[p] = bits[i];
    }
}

// A field of length 0 passes whatever its position, so an unused issue field needs no valid
// offset. With 34 bits, a field at 2 may be at most 32 long, since 2 + 32 - 1 = 33 is the last
// body position.
bool fieldInBody(int first, int length, int bitLength)
{
    return length == 0 || (length > 0 && first >= 2 && first + length - 1 <= bitLength - 1);
}

} // namespace

// Both parity bits are worked out from the bare body, so neither one counts the other.
QString cParity(const QString& body, const CardLayout& layout)
{
    const QString left = parityBit(coveredBits(body, layout.LParOf, layout.LParLn), layout.LPar);
    const QString right = parityBit(coveredBits(body, layout.RParOf, layout.RParLn), layout.RPar);
    return left + body + right;
}

QString Cypher(const QString& cardNo, const QString& facility, const QString& issue,
               const CardLayout& layout)
{
    const QString fac = fitted(facility, layout.CFacLn);
    const QString num = fitted(cardNo, layout.CNoLn);
    const QString isu = fitted(issue, layout.CIsLn);
    QString bits;
    // With 8 facility and 16 number bits, facility 1 and card 1 give "00000001" and
    // "0000000000000001", which is hex "010001" and, after padding, "000000010001". Offsets and
    // the issue code play no part.
    if (layout.BitLength == 26) {
        bits = fac + num;
    } else {
        QString body(std::max(0, layout.BitLength - 2), QLatin1Char(' '));
        place(body, fac, layout.CFacOf);
        place(body, num, layout.CNoOf);
        place(body, isu, layout.CIsOf);
        // After checkLayout has passed, every body position is filled and trimming changes
        // nothing. In an unchecked layout, blanks at either end are removed and the result gets
        // shorter.
        bits = cParity(body.trimmed(), layout);
    }
    QString hex = B2H(bits);
    if (hex.size() < 12)
        hex.prepend(QString(12 - hex.size(), QLatin1Char('0')));
    return hex;
}

LayoutProblem checkLayout(const CardLayout& l)
{
    // Ruling out negative lengths also guarantees a BitLength of at least 2, so the body size
    // below cannot be negative.
    if (l.CFacLn < 0 || l.CNoLn < 0 || l.CIsLn < 0 ||
        l.BitLength != l.CFacLn + l.CNoLn + l.CIsLn + 2)
        return LayoutProblem::LengthsDiffer;
    if (l.BitLength == 26) // facility then card number, offsets and parity unused
        return LayoutProblem::None;
    if (!fieldInBody(l.CFacOf, l.CFacLn, l.BitLength) ||
        !fieldInBody(l.CNoOf, l.CNoLn, l.BitLength) ||
        !fieldInBody(l.CIsOf, l.CIsLn, l.BitLength) ||
        !fieldInBody(l.LParOf, l.LParLn, l.BitLength) ||
        !fieldInBody(l.RParOf, l.RParLn, l.BitLength))
        return LayoutProblem::OutsideBody;
    // With the lengths adding up to the body, fields that share a bit leave another one unset.
    QString body(l.BitLength - 2, QLatin1Char(' '));
    // Indexing is within bounds because fieldInBody has passed for all three fields. With
    // BitLength 10, a facility at 2 and a number at 5, each 4 long, meet at position 5 and leave
    // position 9 blank.
    for (const auto& [first, length] : {std::pair{l.CFacOf, l.CFacLn}, std::pair{l.CNoOf, l.CNoLn},
                                        std::pair{l.CIsOf, l.CIsLn}}) {
        for (int i = 0; i < length; ++i) {
            QChar& c = body[first - 2 + i];
            if (c != QLatin1Char(' '))
                return LayoutProblem::FieldsOverlap;
            c = QLatin1Char('x');
        }
    }
    if (parityKind(l.LPar) == ParityKind::None || parityKind(l.RPar) == ParityKind::None)
        return LayoutProblem::ParityNotChosen;
    return LayoutProblem::None;
}

QString layoutProblemText(LayoutProblem problem)
{
    switch (problem) {
    case LayoutProblem::None:
        return {};
    case LayoutProblem::LengthsDiffer:
        return fixed::LayoutLengthsDiffer;
    case LayoutProblem::OutsideBody:
        return QStringLiteral("A field or parity range lies outside the card's data bits.");
    case LayoutProblem::FieldsOverlap:
        return QStringLiteral("The card number, facility and issue fields overlap.");
    case LayoutProblem::ParityNotChosen:
        return QStringLiteral("Choose Even or Odd for both parity bits.");
    }
    return {};
}

qint64 leadingNumber(const QString& text)
{
    const QString t = text.trimmed();
    qint64 n = 0;
    for (QChar c : t) {
        // isDigit() also accepts digits of other scripts, which the second test turns away.
        // "42abc" gives 42, while "-5" and "abc" give 0.
        if (!c.isDigit() || c.unicode() > '9')
            break;
        n = n * 10 + (c.unicode() - '0');
        // The loop stops well before qint64 could overflow, and the value is still above
        // MaxCardValue, so buildGenCard refuses it.
        if (n > MaxCardValue * 10) // far past any accepted value; stop growing
            break;
    }
    return n;
}

QString numberBits(qint64 value)
{
    if (value == 0)
        return QStringLiteral("0");
    return H2B(QString::number(value, 16).toUpper());
}

BuildResult buildGenCard(const CardLayout& layout, qint64 cardNo, qint64 facility, qint64 issue)
{
    BuildResult result;
    result.problem = checkLayout(layout);
    if (result.problem != LayoutProblem::None)
        return result;
    // A refused value leaves rawCardData empty while problem stays None, so callers must look at
    // valueTooLarge too.
    if (cardNo < 0 || facility < 0 || issue < 0 || cardNo > MaxCardValue ||
        facility > MaxCardValue || issue > MaxCardValue) {
        result.valueTooLarge = true;
        return result;
    }
    result.rawCardData =
        Cypher(numberBits(cardNo), numberBits(facility), numberBits(issue), layout);
    return result;
}

const std::array<const char*, LayoutKeyCount>& layoutKeys()
{
    // The order is fixed by the index numbers used elsewhere: 0 is the bit length, 7 and 10 are
    // the parity kinds, and layoutFromTexts reads all thirteen by position.
    static const std::array<const char*, LayoutKeyCount> keys = {
        "BitLength", "CNoOf",  "CNoLn",  "CFacOf", "CFacLn", "CIsOf", "CIsLn",
        "LPar",      "LParOf", "LParLn", "RPar",   "RParOf", "RParLn"};
    return keys;
}

namespace {
bool isParityKey(int i)
{
    return i == 7 || i == 10;
}
} // namespace

LayoutTexts loadLayout(const QString& iniPath, const QString& name)
{
    LayoutTexts texts;
    for (int i = 0; i < LayoutKeyCount; ++i)
        texts.values[i] = platform::ProfileFile::read(iniPath, name.trimmed(),
                                                      QString::fromLatin1(layoutKeys()[i]),
                                                      QStringLiteral("0"), isParityKey(i) ? 4 : 2);
    return texts;
}

bool saveLayout(const QString& iniPath, const QString& name, const LayoutTexts& texts)
{
    if (!validLayoutName(name))
        return false;
    for (int i = 0; i < LayoutKeyCount; ++i) {
        QString value;
        if (i == 0)
            value = texts.values[i].trimmed();
        else if (isParityKey(i))
            value = texts.values[i].trimmed().leftJustified(4, QLatin1Char(' '));
        else
            value = QString::number(leadingNumber(texts.values[i]));
        // The first failed write ends the loop; keys written before it keep their new values.
        if (!platform::ProfileFile::write(iniPath, name.trimmed(),
                                          QString::fromLatin1(layoutKeys()[i]), value))
            return false;
    }
    return true;
}

CardLayout layoutFromTexts(const LayoutTexts& t)
{
    auto n = [&](int i) {
        // The cap keeps the cast within int, and also the sums of lengths and offsets that
        // checkLayout forms.
        return static_cast<int>(std::min<qint64>(leadingNumber(t.values[i]), 99999));
    };
    CardLayout l;
    l.BitLength = n(0);
    l.CNoOf = n(1);
    l.CNoLn = n(2);
    l.CFacOf = n(3);
    l.CFacLn = n(4);
    l.CIsOf = n(5);
    l.CIsLn = n(6);
    l.LPar = t.values[7].trimmed();
    l.LParOf = n(8);
    l.LParLn = n(9);
    l.RPar = t.values[10].trimmed();
    l.RParOf = n(11);
    l.RParLn = n(12);
    return l;
}

bool validLayoutName(const QString& name)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return false;
    // Brackets delimit a section header in the profile file, and a line break would split it.
    for (QChar c : t)
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

QString driverFolder()
{
    return platform::withTrailingSlash(platform::programFolder()) + QStringLiteral("Card DLL's/");
}

QString genericIniPath()
{
    return driverFolder() + QStringLiteral("Generic.ini");
}

// Unlike Generic.ini, this file lies directly in the program folder, not in the driver folder.
QString proxIniPath()
{
    return platform::withTrailingSlash(platform::programFolder()) + QStringLiteral("ProxIni.ini");
}

} // namespace cards
