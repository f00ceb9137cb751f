#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Text files written by earlier releases on Windows are in the Windows-1252 code page; files we
// write are UTF-8. A file is taken as UTF-8 when its bytes are valid UTF-8.
bool isValidUtf8(const QByteArray& bytes);
QString decodeWindows1252(const QByteArray& bytes);
// Characters outside Windows-1252 become '?', as the ANSI conversion of the platform would.
QByteArray encodeWindows1252(const QString& text);
QString decodeTextFile(const QByteArray& bytes);

} // namespace platform
