#include "platform/SiteFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>

namespace platform::sitefiles {

namespace {

// The 12 lower-case hex digits that make each working name new.
QString newTag()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

const QRegularExpression& workingCopyPattern()
{
    // ".<name>.<kind>-<12 hex>" with the engine's side files; <name> is checked apart.
    static const QRegularExpression re(
        QStringLiteral("^\\.(.+)\\.(part|staging)-[0-9a-f]{12}(-journal|-wal|-shm)?$"));
    return re;
}

QString kindText(CopyKind kind)
{
    return kind == CopyKind::Part ? QStringLiteral("part") : QStringLiteral("staging");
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
    static const QRegularExpression re(
        QStringLiteral("^(?:brevik|tempfile|acct([1-9][0-9]{0,2}))\\.bak$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name);
    return m.hasMatch() && (m.captured(1).isEmpty() || m.captured(1).toInt() <= 300);
}

bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when every entry of the folder is a regular file named as isOwnName accepts or, with
// workingCopiesToo, a working copy of such a file.
bool holdsOnly(const QString& folderPath, bool (*isOwnName)(const QString&), bool workingCopiesToo)
{
    const QDir dir(folderPath);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!isRegularFile(dir.filePath(name)))
            return false;
        if (isOwnName(name))
            continue;
        if (!workingCopiesToo || !isOwnName(workingCopyBase(name)))
            return false;
    }
    return true;
}

bool isRealFolder(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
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

QString workingCopyName(const QString& fileName, CopyKind kind)
{
    return QLatin1Char('.') + fileName + QLatin1Char('.') + kindText(kind) + QLatin1Char('-') +
           newTag();
}

bool isWorkingCopyName(const QString& name, CopyKind kind)
{
    const QRegularExpressionMatch m = workingCopyPattern().match(name);
    return m.hasMatch() && m.captured(2) == kindText(kind);
}

QString workingCopyBase(const QString& name)
{
    const QRegularExpressionMatch m = workingCopyPattern().match(name);
    if (!m.hasMatch() || !m.captured(3).isEmpty())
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

QString keptSetPrefix(KeptSet kind)
{
    return kind == KeptSet::Replaced ? QStringLiteral("Replaced ")
                                     : QStringLiteral("Before restore ");
}

KeptSetStamp keptSetStamp(const QString& name)
{
    static const QRegularExpression re(
        QStringLiteral("^(?:Replaced|Before restore) "
                       "([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}\\.[0-9]{2}\\.[0-9]{2})(?: "
                       "\\(([1-9][0-9]{0,5})\\))?$"));
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch())
        return {};
    const QDateTime when =
        QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd hh.mm.ss"));
    if (!when.isValid())
        return {};
    return {when, m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()};
}

bool isKeptSetName(const QString& name, KeptSet kind)
{
    return name.startsWith(keptSetPrefix(kind)) && keptSetStamp(name).when.isValid();
}

bool isOwnKeptSet(const QString& folderPath, KeptSet kind)
{
    const QString path = QDir::cleanPath(folderPath);
    if (!isKeptSetName(QFileInfo(path).fileName(), kind) || !isRealFolder(path))
        return false;
    return kind == KeptSet::Replaced ? holdsOnly(path, isBackupSetName, false)
                                     : holdsOnly(path, isDataFileName, false);
}

bool isOwnStagingFolder(const QString& folderPath)
{
    const QString path = QDir::cleanPath(folderPath);
    if (!isStagingFolderName(QFileInfo(path).fileName()) || !isRealFolder(path))
        return false;
    return holdsOnly(path, isBackupSetName, false) || holdsOnly(path, isDataFileName, true);
}

QString stagingFolderName()
{
    return QStringLiteral(".staging-") + newTag();
}

bool isStagingFolderName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^\\.staging-[0-9a-f]{12}$"));
    return re.match(name).hasMatch();
}

QString workingCopyBeside(const QString& path)
{
    const QFileInfo info(path);
    QString base = workingCopyBase(info.fileName());
    if (base.isEmpty())
        base = info.fileName();
    return info.absolutePath() + QLatin1Char('/') + workingCopyName(base);
}

} // namespace platform::sitefiles
