#include "platform/TextFile.h"

#include <QFile>

namespace platform {

void tabTo(QString& line, int column)
{
    if (line.size() < column - 1)
        line += QString(column - 1 - line.size(), QLatin1Char(' '));
}

QString writeTextLines(const QString& path, const QStringList& lines, FileAccess access)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    QFile file(path);
    const bool existed = file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    if (!existed && access == FileAccess::OwnerOnly)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    return {};
}

} // namespace platform
