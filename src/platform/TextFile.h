#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Fixed-column report lines: pads line with blanks so that the next item starts at column
// (counted from 1, in characters). A line already past the column is left as it is.
void tabTo(QString& line, int column);
// Places text at column (from 1) of line: blanks up to the column; when the line already reaches
// the column, the line is finished (appended to lines) and a new one starts with column-1 blanks.
void placeAt(QStringList& lines, QString& line, int column, const QString& text);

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
