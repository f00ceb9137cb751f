#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Reader and writer of Windows profile files ("[Section]" lines followed by "Key=Value" lines).
// Section and key names match without regard to letter case; blanks around names and values are
// ignored when reading (a value written with blanks at its ends is stored with them and reads back
// without them, as the Windows profile functions read it); a write replaces a value in place, keeps
// the order of everything else, and creates a missing file, section or key. Every call reads the
// file afresh, so two programs sharing one file see each other's writes. Files are written as UTF-8
// with CR LF line ends and read as UTF-8 or, when not valid UTF-8, as Windows-1252; UTF-16 is
// recognised with or without its byte-order mark. A file that holds no text in these forms reads
// as empty and is never rewritten; so does anything under the name that is not a regular file (a
// FIFO, a device), which is not even opened.
namespace ProfileFile {

// The value of key in section, or defaultValue when the file, section or key is missing.
// maxChars > 0 cuts the result to that many characters, as a fixed-size buffer would.
QString read(const QString& path, const QString& section, const QString& key,
             const QString& defaultValue, int maxChars = 0);

// Writes one key. Returns false when the file cannot be written, does not decode as text, a name
// or the value holds a line break, or the file written would not read back as the lines meant (a
// NUL in the text can make UTF-8 look like UTF-16); the file is then unchanged.
bool write(const QString& path, const QString& section, const QString& key, const QString& value);

// Removes one key; true when the file is as asked afterwards.
bool removeKey(const QString& path, const QString& section, const QString& key);

// False when the file is there but holds no text this reader can decode (see above).
bool isReadable(const QString& path);

// Section names in file order; empty when the file is missing.
QStringList sectionNames(const QString& path);

// Keys of one section in file order.
QStringList keyNames(const QString& path, const QString& section);

} // namespace ProfileFile
} // namespace platform
