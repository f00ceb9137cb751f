#include "platform/SiteChange.h"

#include "platform/FileOps.h"
#include "platform/SiteClaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <sys/stat.h>

namespace platform {

namespace {

const QByteArray kRecordHeader = QByteArrayLiteral("Quillon site change 1");
const QByteArray kRecordEnd = QByteArrayLiteral("end");

QString folderOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString stagedNameFor(const QString& target, const QString& id)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() +
           QStringLiteral(".staging-") + id;
}

bool isStagedNameOf(const QString& staged, const QString& target)
{
    if (folderOf(staged) != folderOf(target))
        return false;
    static const QRegularExpression tail(QStringLiteral("\\.staging-[0-9a-f]{12}$"));
    const QString name = QFileInfo(staged).fileName();
    const QRegularExpressionMatch m = tail.match(name);
    return m.hasMatch() &&
           name.left(m.capturedStart()) == QLatin1Char('.') + QFileInfo(target).fileName();
}

// The working copies the program makes beside a file: compaction, copy and restore copies
// (".<name>.part-<12 hex>"), re-keyed copies ("<name>.tmp-<8 hex>", hidden since this release) and
// staged copies (".<name>.staging-<12 hex>"), each perhaps with the engine's journal beside it.
bool isWorkingCopyName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral(
        "^(\\..+\\.part-[0-9a-f]{12}|\\.?.+\\.tmp-[0-9a-f]{8}|\\..+\\.staging-[0-9a-f]{12})"
        "(-journal|-wal|-shm)?$"));
    return re.match(name).hasMatch();
}

// A full backup's staging folder ("Backup/.staging-<12 hex>").
bool isStagingFolderName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^\\.staging-[0-9a-f]{12}$"));
    return re.match(name).hasMatch();
}

struct Record {
    QVector<QPair<QString, QString>> swaps; // staged, target
    QStringList removals;
};

QByteArray encodeRecord(const Record& r)
{
    QByteArray out = kRecordHeader + '\n';
    for (const auto& [staged, target] : r.swaps)
        out += "swap\t" + staged.toUtf8() + '\t' + target.toUtf8() + '\n';
    for (const QString& path : r.removals)
        out += "remove\t" + path.toUtf8() + '\n';
    out += kRecordEnd + '\n';
    return out;
}

// False when the bytes are no whole record or name a file outside the allowed folders.
bool decodeRecord(const QByteArray& bytes, const QStringList& allowed, Record& r, QString& problem)
{
    const QList<QByteArray> lines = bytes.split('\n');
    // A whole record ends with the end line and a newline: the last piece is empty.
    if (lines.size() < 3 || lines.first() != kRecordHeader || !lines.last().isEmpty() ||
        lines[lines.size() - 2] != kRecordEnd) {
        problem = QStringLiteral("The record is incomplete.");
        return false;
    }
    auto inAllowed = [&](const QString& path) {
        return QFileInfo(path).isAbsolute() && !path.contains(QChar(0)) &&
               allowed.contains(folderOf(path)) && !QFileInfo(path).fileName().isEmpty();
    };
    for (qsizetype i = 1; i < lines.size() - 2; ++i) {
        const QList<QByteArray> parts = lines[i].split('\t');
        if (parts.size() == 3 && parts[0] == "swap") {
            const QString staged = QString::fromUtf8(parts[1]);
            const QString target = QString::fromUtf8(parts[2]);
            if (!inAllowed(target) || !isStagedNameOf(staged, target)) {
                problem =
                    QStringLiteral("The record names a file it may not replace: %1").arg(target);
                return false;
            }
            r.swaps.append({staged, target});
        } else if (parts.size() == 2 && parts[0] == "remove") {
            const QString path = QString::fromUtf8(parts[1]);
            if (!inAllowed(path)) {
                problem = QStringLiteral("The record names a file it may not remove: %1").arg(path);
                return false;
            }
            r.removals.append(path);
        } else {
            problem = QStringLiteral("The record has a line it does not know.");
            return false;
        }
    }
    return true;
}

// Puts a committed change in force. Every step may be done again: a staged copy that is gone has
// been swapped in already, a file to remove that is gone has been removed.
void apply(const Record& r, const QString& recordPath)
{
    for (const auto& [staged, target] : r.swaps) {
        if (!QFileInfo::exists(staged))
            continue;
        keepModeOf(target, staged);
        fileOps().rename(staged, target);
    }
    for (const QString& path : r.removals)
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            fileOps().remove(path);
    fileOps().remove(recordPath);
}

QStringList removeWorkingCopies(const QString& folder)
{
    QStringList removed;
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isWorkingCopyName(info.fileName()))
            continue;
        if (QFile::remove(info.absoluteFilePath()))
            removed.append(info.absoluteFilePath());
    }
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!isStagingFolderName(info.fileName()) || info.isSymLink())
            continue;
        if (QDir(info.absoluteFilePath()).removeRecursively())
            removed.append(info.absoluteFilePath());
    }
    return removed;
}

} // namespace

SiteChange::SiteChange(const QString& dataFolder) : m_folder(dataFolder) {}

SiteChange::~SiteChange()
{
    if (!m_committed)
        discard();
}

QString SiteChange::stage(const QString& target)
{
    const QString staged = stagedNameFor(target, newId());
    m_swaps.append({staged, QFileInfo(target).absoluteFilePath()});
    return staged;
}

void SiteChange::unstage(const QString& staged)
{
    for (qsizetype i = 0; i < m_swaps.size(); ++i)
        if (m_swaps[i].staged == staged) {
            QFile::remove(staged);
            QFile::remove(staged + QStringLiteral("-journal"));
            m_swaps.removeAt(i);
            return;
        }
}

void SiteChange::removeOnApply(const QString& target)
{
    m_removals.append(QFileInfo(target).absoluteFilePath());
}

void SiteChange::discard()
{
    for (const Swap& s : m_swaps) {
        QFile::remove(s.staged);
        QFile::remove(s.staged + QStringLiteral("-journal"));
    }
    m_swaps.clear();
    m_removals.clear();
}

void SiteChange::commit()
{
    const QString recordPath = siteChangeRecordPath(m_folder);
    Record r;
    for (const Swap& s : m_swaps)
        r.swaps.append({s.staged, s.target});
    r.removals = m_removals;
    const QString temp = tempNameBeside(recordPath);
    try {
        for (const Swap& s : m_swaps)
            fileOps().flush(s.staged);
        if (QFileInfo::exists(recordPath))
            throw DbError(FileErrorNo::FileExists,
                          QStringLiteral("An earlier change of the site is not finished: '%1'.")
                              .arg(recordPath));
        fileOps().writeFile(temp, encodeRecord(r));
        // The rename is the commit; it flushes the folder entry.
        fileOps().rename(temp, recordPath);
    } catch (...) {
        QFile::remove(temp);
        discard();
        throw;
    }
    m_committed = true;
    apply(r, recordPath);
}

QString siteChangeRecordPath(const QString& dataFolder)
{
    return QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath()) +
           QStringLiteral("/.site-change");
}

bool siteChangeWaiting(const QString& dataFolder)
{
    // Whatever stands under the record's name (also a link or a FIFO) counts; nothing is opened.
    struct stat st {};
    return ::lstat(QFile::encodeName(siteChangeRecordPath(dataFolder)).constData(), &st) == 0;
}

SiteRecovery recoverSite(const QString& dataFolder, const QStringList& otherFolders)
{
    SiteRecovery result;
    const QString folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    switch (claimSiteFolder(folder)) {
    case FolderClaim::Failed:
        result.outcome = SiteRecovery::Busy;
        result.problem = QStringLiteral("Cannot open the folder '%1'.").arg(folder);
        return result;
    case FolderClaim::Shared:
        result.outcome = siteChangeWaiting(folder) ? SiteRecovery::Waiting : SiteRecovery::Busy;
        return result;
    case FolderClaim::Alone:
        break;
    }
    auto keepClaim = []() { shareSiteClaim(); };

    QStringList allowed{folder};
    for (const QString& other : otherFolders)
        allowed.append(QDir::cleanPath(QFileInfo(other).absoluteFilePath()));
    const QString recordPath = siteChangeRecordPath(folder);
    if (QFileInfo::exists(recordPath)) {
        QFile f(recordPath);
        Record r;
        if (!f.open(QIODevice::ReadOnly) ||
            !decodeRecord(f.read(1 << 20), allowed, r, result.problem)) {
            if (result.problem.isEmpty())
                result.problem = QStringLiteral("Cannot read '%1'.").arg(recordPath);
            result.outcome = SiteRecovery::Pending;
            result.recordUnusable = true;
            keepClaim();
            return result;
        }
        try {
            apply(r, recordPath);
            result.outcome = SiteRecovery::Finished;
        } catch (const DbError& e) {
            // The staged copies stay for the next start to finish with.
            result.outcome = SiteRecovery::Pending;
            result.problem = e.description();
            keepClaim();
            return result;
        }
    }
    for (const QString& f : allowed)
        result.removed += removeWorkingCopies(f);
    keepClaim();
    return result;
}

} // namespace platform
