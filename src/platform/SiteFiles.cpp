/*
 * Judges by name, and for folders also by content, whether a file or folder is the program's own.
 * Names are matched against one table of file kinds; a hidden working copy is first taken apart by
 * a pattern, and the base name found then goes through the same table. The functions that make
 * names and those that test them share these forms, so they must change together. Folder tests
 * look at the folder's name, then that it is no link, then at its entries.
 */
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

// Group 1 is the base name, 2 the kind and 3 the side-file suffix. Group 1 is greedy, so of two
// endings in a name the last counts. The kind words must stay those of kindText.
const QRegularExpression& workingCopyPattern()
{
    // ".<name>.<kind>-<12 hex>" with the engine's side files; <name> is checked apart.
    static const QRegularExpression re(
        QStringLiteral("^\\.(.+)\\.(part|staging|new)-[0-9a-f]{12}(-journal|-wal|-shm)?$"));
    return re;
}

QString kindText(CopyKind kind)
{
    switch (kind) {
    case CopyKind::Part:
        return QStringLiteral("part");
    case CopyKind::Staging:
        return QStringLiteral("staging");
    case CopyKind::NewAccount:
        return QStringLiteral("new");
    }
    return QStringLiteral("part");
}

// Each FileKind needs a row, since fileKindRow has no answer without one. The scratch row differs:
// "TempFile.bak" passes as a backup-set file, but "TempFile.mdb" is no site file of the data
// folder.
constexpr std::array<FileKindRow, 3> kFileKinds{{
    {FileKind::Index, "Brevik.mdb", "Brevik.bak", true, true, FileCheck::Index, true},
    {FileKind::Account, "Acct#.mdb", "Acct#.bak", true, true, FileCheck::Account, true},
    {FileKind::Scratch, "TempFile.mdb", "TempFile.bak", true, false, FileCheck::None, false},
}};

// Whether name has the form of pattern, letter case aside; '#' in pattern stands for a number
// from 1 to 300 without leading zeros.
bool matchesName(const QString& name, const char* pattern)
{
    const QString form = QString::fromLatin1(pattern);
    const qsizetype hash = form.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return name.compare(form, Qt::CaseInsensitive) == 0;
    const QString head = form.left(hash);
    const QString tail = form.mid(hash + 1);
    // The strict length test leaves at least one character between head and tail, so
    // digits.front() has something to read: "acct12.MDB" leaves "12".
    if (name.size() <= head.size() + tail.size() || !name.startsWith(head, Qt::CaseInsensitive) ||
        !name.endsWith(tail, Qt::CaseInsensitive))
        return false;
    const QString digits = name.mid(head.size(), name.size() - head.size() - tail.size());
    // Refusing a leading zero also rules out 0 itself, and three digits keep toInt small: 300
    // passes the last test, 301 does not.
    if (digits.size() > 3 || digits.front() == QLatin1Char('0'))
        return false;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return digits.toInt() <= 300;
}

bool isBackupSetName(const QString& name)
{
    return isSiteFileName(name, Place::Backup);
}

// The data names a full restore puts in place or keeps aside.
bool isRestoredDataName(const QString& name)
{
    const std::optional<FileKind> kind = fileKindOf(name, Place::Data);
    return kind && fileKindRow(*kind).broughtBackByFullRestore;
}

bool isRegularFile(const QString& path)
{
    // lstat looks at the entry itself, so a link to a regular file fails here, as does a path that
    // cannot be looked up.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// True when every entry of the folder is a regular file named as isOwnName accepts or, with
// workingCopiesToo, a working copy of such a file.
bool holdsOnly(const QString& folderPath, bool (*isOwnName)(const QString&), bool workingCopiesToo)
{
    // Hidden and System are needed to list dot files and special entries; without them a foreign
    // entry would go unseen. An empty list passes.
    const QDir dir(folderPath);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!isRegularFile(dir.filePath(name)))
            return false;
        if (isOwnName(name))
            continue;
        // Side files such as "-wal" give an empty base, which neither name test accepts, so one of
        // them fails the whole folder.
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

const std::array<FileKindRow, 3>& fileKinds()
{
    return kFileKinds;
}

const FileKindRow& fileKindRow(FileKind kind)
{
    for (const FileKindRow& row : kFileKinds)
        if (row.kind == kind)
            return row;
    Q_UNREACHABLE();
}

std::optional<FileKind> fileKindOf(const QString& name, Place place)
{
    for (const FileKindRow& row : kFileKinds)
        if (matchesName(name, place == Place::Data ? row.dataName : row.backupName))
            return row.kind;
    return std::nullopt;
}

bool isSiteFileName(const QString& name, Place place)
{
    const std::optional<FileKind> kind = fileKindOf(name, place);
    if (!kind)
        return false;
    const FileKindRow& row = fileKindRow(*kind);
    return place == Place::Data ? row.recoveryMayReplace : row.takenByFullBackup;
}

bool isIndexName(const QString& name)
{
    return fileKindOf(name, Place::Data) == FileKind::Index;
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
    // Read from the match itself, since workingCopyBase gives nothing for side files, which must
    // count here.
    const QString base = m.captured(1);
    if (isSiteFileName(base, place))
        return true;
    // The record's name has a dot of its own: in "..site-change.part-<12 hex>" the pattern takes
    // the first dot and leaves ".site-change" as the base.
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
    // At most six digits keep toInt in range. The two prefixes repeat those of keptSetPrefix and
    // must change with them.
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
    // A trailing slash must go first: with it fileName() would be empty, and lstat would follow a
    // link to the folder it points to.
    const QString path = QDir::cleanPath(folderPath);
    if (!isKeptSetName(QFileInfo(path).fileName(), kind) || !isRealFolder(path))
        return false;
    return kind == KeptSet::Replaced ? holdsOnly(path, isBackupSetName, false)
                                     : holdsOnly(path, isRestoredDataName, false);
}

bool isOwnStagingFolder(const QString& folderPath)
{
    const QString path = QDir::cleanPath(folderPath);
    if (!isStagingFolderName(QFileInfo(path).fileName()) || !isRealFolder(path))
        return false;
    // Each call judges the whole folder, so a mix fails: "Acct1.bak" beside "Acct1.mdb" fits
    // neither set.
    return holdsOnly(path, isBackupSetName, false) || holdsOnly(path, isRestoredDataName, true);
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
    // For ".Acct1.mdb.staging-<12 hex>" the base is "Acct1.mdb". Keeping the full name instead
    // would nest one working name in another, and isOwnWorkingCopyName would not know the result.
    QString base = workingCopyBase(info.fileName());
    if (base.isEmpty())
        base = info.fileName();
    return info.absolutePath() + QLatin1Char('/') + workingCopyName(base);
}

} // namespace platform::sitefiles
