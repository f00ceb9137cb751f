#pragma once

#include <QString>

// Cards of the previous release were kept as a layout code, a facility code and a card number;
// the current release keeps the card's data bits as raw card data (12 upper-case hex digits).
// These are pure text functions over the card record "type|facility|number|".
namespace upgrade {

// Card type names of the built-in layouts, exactly as the card assignment compares them.
inline const QString kHid26Name = QStringLiteral("HID26bit");
inline const QString kDsx33Name = QStringLiteral("DSX33bit");
inline const QString kHid37Name = QStringLiteral("HID37bit");

// Bit text ("0"/"1", most significant first) to hex: left-padded to whole nibbles; a group of four
// with any other character is copied unchanged.
QString BinStrToHex(const QString& bits);
// Hex text (either case) to bit text; any other character is copied unchanged.
QString HexStrToBin(const QString& hex);

// Even parity over d1..d18 in front, odd parity over d18..d35 after (35 digits in, 37 out).
QString AddParity37(const QString& bits);
// Even parity over d1..d15 in front, odd parity over d16..d31 after (31 digits in, 33 out).
QString AddParity33(const QString& bits);

// The raw card data of a card record. Throw platform::DbError (13, type mismatch) when the
// record has fewer than three "|" or the facility or card number is not a whole 32-bit number.
QString MakeRawHID26(const QString& cardRecord);
QString MakeRawDSX33(const QString& cardRecord);
QString MakeRawHID37(const QString& cardRecord);

// What a previous-release layout code (ProxFormat 1 to 3) becomes.
struct CardLayout {
    QString typeName;
    int bitLength = 0;
    QString (*convert)(const QString&) = nullptr;
};
// The layout of a code, or nullptr for a code without a built-in layout.
const CardLayout* layoutOfProxFormat(int proxFormat);

} // namespace upgrade
