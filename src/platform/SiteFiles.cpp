#include "platform/SiteFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>

namespace platform::sitefiles {

namespace {

const QRegularExpression& workingCopyPattern()
{
    // ".<name>.<kind>-<12 hex>" with the engine's side files; <name> is checked apart.
    static const QRegularExpression re(
        QStringLiteral("^\\.(.+)\\.(?:part|staging)-[0-9a-f]{12}(?:-journal|-wal|-shm)?$"));
    return re;
}

bool isDataFileName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^(?:brevik|acct[1-9][0-9]{0,2})\\.mdb$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch())
        return false;
    // Account numbers run from 1 to 300.
    if (name.startsWith(QLatin1String("acct"), Qt::CaseInsensitive))
        return name.mid(4, name.size() - 8).toInt() <= 300;
    return true;
}

bool isBackupSetName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[^./\\\\][^/\\\\]*\\.bak$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool isSiteFileName(const QString& name, Place place)
{
    return place == Place::Data ? isDataFileName(name) : isBackupSetName(name);
}

bool isIndexName(const QString& name)
{
    return name.compare(QLatin1String("Brevik.mdb"), Qt::CaseInsensitive) == 0;
}

QString settingsFileName()
{
    return QStringLiteral("Brevik.ini");
}

QString workingCopyBase(const QString& name)
{
    const QRegularExpressionMatch m = workingCopyPattern().match(name);
    if (!m.hasMatch() || name.endsWith(QLatin1String("-journal")) ||
        name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm")))
        return {};
    return m.captured(1);
}

bool isOwnWorkingCopyName(const QString& name, Place place)
{
    const QRegularExpressionMatch m = workingCopyPattern().match(name);
    if (!m.hasMatch())
        return false;
    const QString base = m.captured(1);
    if (isSiteFileName(base, place))
        return true;
    return place == Place::Data && (base.compare(settingsFileName(), Qt::CaseInsensitive) == 0 ||
                                    base == QLatin1String(".site-change"));
}

bool isOwnStagingFolder(const QString& folderPath)
{
    static const QRegularExpression re(QStringLiteral("^\\.staging-[0-9a-f]{12}$"));
    const QString path = QDir::cleanPath(folderPath);
    if (!re.match(QFileInfo(path).fileName()).hasMatch())
        return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const QDir dir(path);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (!isBackupSetName(name) || !isRegularFile(dir.filePath(name)))
            return false;
    return true;
}

QString workingCopyBeside(const QString& path)
{
    const QFileInfo info(path);
    QString base = workingCopyBase(info.fileName());
    if (base.isEmpty())
        base = info.fileName();
    return info.absolutePath() + QStringLiteral("/.") + base + QStringLiteral(".part-") +
           QUuid::createUuid().toString(QUuid::Id128).left(12);
}

} // namespace platform::sitefiles
