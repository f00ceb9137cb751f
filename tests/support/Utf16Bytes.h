#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// The UTF-16 code units of text as bytes in the given order, with no byte-order mark. A lone
// surrogate is written as it stands (an encoder would replace it), so tests can build broken text.
inline QByteArray utf16(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return bytes;
}

} // namespace testsupport
