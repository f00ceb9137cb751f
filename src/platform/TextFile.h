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

// Who may read a file the program writes.
// - Shared: a new file gets the usual mode (0666 less the umask); an existing one keeps its own.
// - OwnerOnly: a new file is readable and writable by its owner alone; an existing one keeps its
//   own mode (a settings file an installer shared stays shared).
// - SiteData: the file holds the site's names, codes or logs (reports, saved logs, exports, memory
//   pages): new or replaced, it is its owner's alone before any of the content is in it. An
//   existing regular file loses every permission of group and others; when that cannot be done,
//   nothing is written.
enum class FileAccess { Shared, OwnerOnly, SiteData };

// Writes lines as UTF-8, each ended by CR LF, replacing the file, with the access asked for. Empty
// on success, else the reason.
QString writeTextLines(const QString& path, const QStringList& lines,
                       FileAccess access = FileAccess::Shared);

// Replaces a file's content whole or not at all (written beside it, then renamed into place), with
// the access asked for. Empty on success, else the reason.
QString saveFileAtomically(const QString& path, const QByteArray& bytes,
                           FileAccess access = FileAccess::Shared);

// Makes path an empty file that is its owner's alone (FileAccess::SiteData), for a writer that
// opens the file itself afterwards and keeps the mode it finds there, as the PDF printer does.
// Empty on success, else the reason.
QString prepareSiteDataFile(const QString& path);

} // namespace platform
