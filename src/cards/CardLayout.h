#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// User-defined card layouts: where a card's facility, number and issue fields lie among its bits,
// and the kind and coverage of its two parity bits. Positions count from 1 at the card's first
// (most significant) bit, which is the left parity bit; the last bit is the right parity bit and
// the bits between them are the body.
namespace cards {

// H2B: each hex digit becomes its four bits; any other character stays.
QString H2B(const QString& hex);
// B2H: padded on the left to a multiple of four, each four bits become their hex digit; a group
// that is not four bits stays.
QString B2H(const QString& bits);

struct CardLayout {
    int BitLength = 0;
    int CNoOf = 0, CNoLn = 0;
    int CFacOf = 0, CFacLn = 0;
    int CIsOf = 0, CIsLn = 0;
    QString LPar;
    int LParOf = 0, LParLn = 0;
    QString RPar;
    int RParOf = 0, RParLn = 0;
};

// The body with its two parity bits added. A parity kind other than "Even" or "Odd" (compared
// without case and surrounding blanks) puts the covered bits themselves in the parity place.
QString cParity(const QString& body, const CardLayout& layout);

// The raw card data (hex, at least 12 digits) of one card; cardNo, facility and issue are bit
// texts. A 26-bit layout gives the facility bits followed by the card-number bits.
QString Cypher(const QString& cardNo, const QString& facility, const QString& issue,
               const CardLayout& layout);

enum class LayoutProblem {
    None,
    LengthsDiffer,   // BitLength is not the three field lengths plus the two parity bits
    OutsideBody,     // a field or parity coverage reaches past the body
    FieldsOverlap,   // two fields share a body bit, leaving another one unset
    ParityNotChosen, // a parity kind is neither "Even" nor "Odd" (26-bit layouts excepted)
};

// What keeps a layout from building sound raw card data.
LayoutProblem checkLayout(const CardLayout& layout);
QString layoutProblemText(LayoutProblem problem);

// The largest card number, facility or issue code a build converts.
constexpr qint64 MaxCardValue = 2147483647;

// The leading whole number of a box's trimmed text; 0 when it has none.
qint64 leadingNumber(const QString& text);

// A card's bit text for BuildGenCard: the number's hex form through H2B; an issue code of 0 is
// the single digit "0".
QString numberBits(qint64 value);

// BuildGenCard without the window: the raw card data of one card, or nothing when the layout has
// a problem or a value is above MaxCardValue (problem tells which; valueTooLarge for the values).
struct BuildResult {
    std::optional<QString> rawCardData;
    LayoutProblem problem = LayoutProblem::None;
    bool valueTooLarge = false;
};
BuildResult buildGenCard(const CardLayout& layout, qint64 cardNo, qint64 facility, qint64 issue);

// Generic.ini: one section per layout. The box texts are kept as text, in key order.
constexpr int LayoutKeyCount = 13;
const std::array<const char*, LayoutKeyCount>& layoutKeys();

struct LayoutTexts {
    std::array<QString, LayoutKeyCount> values; // in layoutKeys() order
};

// The layout as the boxes show it read from the file: each value cut to its width (two
// characters, four for the parity kinds), "0" for a missing key.
LayoutTexts loadLayout(const QString& iniPath, const QString& name);
// Writes every key of the layout: numbers in plain decimal (empty gives "0"), the bit length
// trimmed, the parity kinds trimmed and padded with blanks to four characters.
bool saveLayout(const QString& iniPath, const QString& name, const LayoutTexts& texts);
// The layout built from box texts (each number its leading whole number).
CardLayout layoutFromTexts(const LayoutTexts& texts);

// A name fit to be a Generic.ini section: not empty after trimming, no "[", "]" or control
// character.
bool validLayoutName(const QString& name);

// The card driver folder and the two profile files.
QString driverFolder();
QString genericIniPath();
QString proxIniPath();

} // namespace cards
