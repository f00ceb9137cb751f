#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace platform {

// Text files written by earlier releases on Windows are in the Windows-1252 code page; files we
// write are UTF-8. decodeTextFile takes a file with a UTF-16 byte-order mark (either order) as
// UTF-16, one with the UTF-8 mark or whose bytes are valid UTF-8 as UTF-8, anything else as
// Windows-1252; the mark itself is never part of the text.
bool isValidUtf8(QByteArrayView bytes);
QString decodeWindows1252(QByteArrayView bytes);
// Characters outside Windows-1252 become '?', as the ANSI conversion of the platform would.
QByteArray encodeWindows1252(const QString& text);
QString decodeTextFile(const QByteArray& bytes);

// For a file the program reads and then rewrites whole (a profile file): as decodeTextFile, and
// UTF-16 saved without a byte-order mark (the NUL byte of every other position gives it away) is
// recognised too. Nothing when the bytes are not text in any form we read: UTF-16 (marked, or
// with the NUL pattern) that does not decode, so that the caller can leave such a file alone
// instead of rewriting it mangled.
std::optional<QString> decodeTextFileStrictly(const QByteArray& bytes);

// How a file read line by line (a user list) holds its text, judged from its first block.
enum class TextForm {
    EightBit, // UTF-8 or Windows-1252, decided line by line (decodeEightBit)
    Utf16LE,
    Utf16BE,
    NotText, // NUL bytes in no pattern of UTF-16, or UTF-16 that does not decode
};
struct TextStart {
    TextForm form = TextForm::EightBit;
    int markLength = 0; // the byte-order mark's bytes, which are not part of the text
};

// The form of a file from its first bytes (wholeFile: they are all of it). A byte-order mark says
// UTF-16 (either order) or UTF-8. Without one, NUL bytes give UTF-16 away whatever the script:
// the line end CR LF as UTF-16 (0D 00 0A 00 or 00 0D 00 0A at an even place), or NULs in one
// parity of places (the high bytes of characters below U+0100, at least four times as many as in
// the other parity) with two line ends or in a quarter of the places. The start must then decode
// as UTF-16 without a NUL character or half a character. A start without NUL bytes is 8-bit text;
// one with NULs in no such pattern is no text.
TextStart textStartOf(QByteArrayView start, bool wholeFile);

// 8-bit text as decodeTextFile reads it: UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString decodeEightBit(QByteArrayView bytes);

// UTF-16 in the given order, or nothing when the bytes are not whole, valid UTF-16 (an odd byte
// count, half a character) or hold a NUL character.
std::optional<QString> decodeUtf16Exactly(QByteArrayView bytes, bool littleEndian);

// Whether a line of text holds a character no text file has: a NUL, or one of the five bytes
// Windows-1252 leaves unassigned (which decode to themselves).
bool holdsNonText(const QString& line);

} // namespace platform
