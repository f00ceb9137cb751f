#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Fixed-column report lines: pads line with blanks so that the next item starts at column
// (counted from 1, in characters). A line already past the column is left as it is.
void tabTo(QString& line, int column);

enum class FileAccess { Shared, OwnerOnly };

// Writes lines as UTF-8, each ended by CR LF, replacing the file. A new file made with OwnerOnly is
// readable and writable by its owner alone (for files that hold codes or digests); an existing
// file keeps its mode. Empty on success, else the reason.
QString writeTextLines(const QString& path, const QStringList& lines,
                       FileAccess access = FileAccess::Shared);

// Replaces a file's content whole or not at all (written beside it, then renamed into place). A new
// file made with OwnerOnly is readable and writable by its owner alone; an existing file keeps its
// mode. Empty on success, else the reason.
QString saveFileAtomically(const QString& path, const QByteArray& bytes,
                           FileAccess access = FileAccess::Shared);

} // namespace platform
