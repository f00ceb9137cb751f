#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Text files written by earlier releases on Windows are in the Windows-1252 code page; files we
// write are UTF-8. decodeTextFile takes a file with a UTF-16 byte-order mark (either order) as
// UTF-16, one with the UTF-8 mark or whose bytes are valid UTF-8 as UTF-8, anything else as
// Windows-1252; the mark itself is never part of the text.
bool isValidUtf8(const QByteArray& bytes);
QString decodeWindows1252(const QByteArray& bytes);
// Characters outside Windows-1252 become '?', as the ANSI conversion of the platform would.
QByteArray encodeWindows1252(const QString& text);
QString decodeTextFile(const QByteArray& bytes);

// For a file the program reads and then rewrites whole (a profile file): as decodeTextFile, and
// UTF-16 saved without a byte-order mark (the NUL byte of every other position gives it away) is
// recognised too. Nothing when the bytes are not text in any form we read: UTF-16 (marked, or
// with the NUL pattern) that does not decode, so that the caller can leave such a file alone
// instead of rewriting it mangled.
std::optional<QString> decodeTextFileStrictly(const QByteArray& bytes);

// For a file taken in as lines of text (a user list): as decodeTextFileStrictly, and nothing
// either when the text holds a NUL or one of the five bytes Windows-1252 leaves unassigned. So a
// file of random bytes, of NULs, or UTF-16 that does not decode is no text; UTF-16 without a
// byte-order mark is read as UTF-16 when its NULs give it away, else refused.
std::optional<QString> decodePlainTextFile(const QByteArray& bytes);

} // namespace platform
