#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace platform {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

void tabTo(QString& line, int column)
{
    if (line.size() < column - 1)
        line += QString(column - 1 - line.size(), QLatin1Char(' '));
}

void placeAt(QStringList& lines, QString& line, int column, const QString& text)
{
    if (line.size() >= column) {
        lines.append(line);
        line = QString(column - 1, QLatin1Char(' '));
    }
    tabTo(line, column);
    line += text;
}

QString writeTextLines(const QString& path, const QStringList& lines, FileAccess access)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    QFile file(path);
    // A new file gets its mode as it is made, so it is never readable by others in between; an
    // existing one keeps its own.
    const bool opened = access == FileAccess::OwnerOnly
                            ? file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly)
                            : file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!opened)
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    return {};
}

QString saveFileAtomically(const QString& path, const QByteArray& bytes, FileAccess access)
{
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The new content is written to a file beside the target and renamed over it; that file takes
    // the target's mode when there is one, else the mode given here.
    if (!existed && access == FileAccess::OwnerOnly && !file.setPermissions(kOwnerOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace platform
