/*
 * Builds the working folders' paths from the current ProgramDir on each call, without creating
 * them.
 */
#include "datastore/ProgramFolders.h"

#include "datastore/State.h"

namespace datastore {

namespace {

// Adds the separator only where ProgramDir lacks one: /app and /app/ both give /app/Backup/.
QString programSub(const QString& name)
{
    QString dir = current().ProgramDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + name + QLatin1Char('/');
}

} // namespace

QString backupFolder()
{
    return programSub(QStringLiteral("Backup"));
}

QString exportFolder()
{
    return programSub(QStringLiteral("Export"));
}

QString importFolder()
{
    return programSub(QStringLiteral("Import"));
}

} // namespace datastore
