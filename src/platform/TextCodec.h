#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace platform
