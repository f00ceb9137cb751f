/*
 * Works on folder names as text and keeps one process-wide override that wins over the
 * executable's folder.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {
QString g_override;
}

QString withTrailingSlash(const QString& folder)
{
    QString f = folder;
    // The size test spares the root: "//" shrinks to "/", and an empty path also comes out as "/".
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

QString cleanAbsolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString programFolder()
{
    if (!g_override.isEmpty())
        return g_override;
    // Qt knows the executable's folder only once an application object exists; until then the
    // current folder stands in.
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return withTrailingSlash(dir);
}

void setProgramFolder(const QString& folder)
{
    g_override = folder.isEmpty() ? QString() : withTrailingSlash(folder);
}

} // namespace platform
