#include "maintenance/CompactRepair.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "maintenance/BackupRestore.h"
#include "platform/DatabaseRepair.h"
#include "platform/FileOps.h"
#include "platform/Prompt.h"
#include "platform/Workers.h"
#include "shell/SiteHold.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include "platform/Database.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace maintenance {

using platform::DbError;
using texts::LangText;

namespace {

const QString CrLf = QStringLiteral("\r\n");

void offerBackup(Host& host, bool withStatus)
{
    platform::tell(LangText(1273));
    if (platform::prompt().message(LangText(1274), platform::MsgButtons::YesNo,
                                   platform::MsgIcon::Question,
                                   LangText(1275)) != platform::MsgAnswer::Yes)
        return;
    if (withStatus)
        host.status(LangText(1256));
    FullBackup(host);
}

// One database to compact: its compacted, checked copy is written beside it as temp.
struct CompactJob {
    QString status;
    QString path;
    QString password;
    QString temp;
    std::optional<DbError> error;
};

// Writes the jobs' compacted copies, as many databases at a time as there are processors (each on
// a connection of its own thread, deriving its copy's key there), each checked and flushed to disk
// with the mode of its file, ready to take its name; a copy that fails is removed and its error
// kept.
void writeCompactedCopies(QVector<CompactJob>& jobs)
{
    platform::runOnWorkers(
        jobs.size(), std::max(QThread::idealThreadCount(), 1), [&jobs](qsizetype i) {
            CompactJob& job = jobs[i];
            job.temp = platform::tempNameBeside(job.path);
            try {
                platform::writeCompactedCopy(job.path, job.temp, job.password);
                platform::keepModeOf(job.path, job.temp);
                platform::fileOps().flush(job.temp);
            } catch (const DbError& e) {
                QFile::remove(job.temp);
                job.error = e;
            } catch (const std::exception& e) {
                QFile::remove(job.temp);
                job.error = DbError(platform::DbErrorNo::Generic, QString::fromLocal8Bit(e.what()));
            }
        });
}

// Puts compacted copies in place, each flushed before it takes its name, and flushes the folders
// that hold them once when the command ends rather than after every rename: a rename that a power
// cut loses leaves the file it would have replaced, which is whole as well.
class Replacements {
public:
    void replace(const QString& temp, const QString& path)
    {
        platform::replaceWithFolderUnflushed(temp, path);
        holds(path);
    }
    // A copy already flushed with its file's mode (writeCompactedCopies).
    void replaceFlushed(const QString& temp, const QString& path)
    {
        platform::fileOps().renameUnflushed(temp, path);
        holds(path);
    }
    void flushFolders()
    {
        while (!m_folders.isEmpty())
            platform::fileOps().flushFolder(m_folders.takeFirst());
    }
    // After a failure that is being reported: what was put in place is flushed as far as it goes.
    void flushFoldersAfterFailure()
    {
        try {
            flushFolders();
        } catch (const DbError&) {
        }
    }

private:
    void holds(const QString& path)
    {
        const QString folder = QFileInfo(path).absolutePath();
        if (!m_folders.contains(folder))
            m_folders.append(folder);
    }
    QStringList m_folders;
};

struct RepairTally {
    QStringList losses;
    QStringList damagedCopies;
    QStringList failed;

    void repair(const QString& label, const QString& path, const QString& password)
    {
        try {
            const platform::RepairReport report = platform::repairDatabase(path, password);
            for (const QString& line : report.losses)
                losses.append(label + QStringLiteral(" - ") + line);
            if (!report.damagedCopy.isEmpty())
                damagedCopies.append(QDir::toNativeSeparators(report.damagedCopy));
        } catch (const DbError& e) {
            failed.append(label + QStringLiteral(": ") + e.description());
        }
    }

    QString summary(const QString& text) const
    {
        QString out = withList(text, LangText(2939), losses);
        out = withList(out, LangText(2940), damagedCopies);
        return withList(out, LangText(2947), failed);
    }
};

} // namespace

bool CompactFiles(Host& host)
{
    platform::BusyPointer busy;
    const datastore::State& s = datastore::current();
    host.status(LangText(1452));
    QVector<CompactJob> jobs;
    try {
        for (const ListRow& row : accountRows())
            jobs.append({LangText(1452).left(11) + row.description,
                         s.DataDir + row.file,
                         s.CurPassword,
                         {},
                         {}});
    } catch (const DbError& e) {
        texts::ShowErrorBox(DbError(e.number(), e.description() + CrLf + LangText(2938)),
                            QStringLiteral("Compact Files"));
        return false;
    }
    if (QFileInfo::exists(datastore::indexDbPath()))
        jobs.append({LangText(1453), datastore::indexDbPath(), QString(), {}, {}});
    QStringList sources;
    for (const CompactJob& job : jobs)
        sources.append(job.path);
    platform::Database::deriveKeys(sources, s.CurPassword);
    writeCompactedCopies(jobs);
    // Each database in turn takes its checked copy; the first failure stops the rest, whose copies
    // go.
    Replacements replacements;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        CompactJob& job = jobs[i];
        try {
            if (job.error)
                throw *job.error;
            host.status(job.status);
            replacements.replaceFlushed(job.temp, job.path);
            if (i + 1 == jobs.size())
                replacements.flushFolders();
        } catch (const DbError& e) {
            for (qsizetype k = i; k < jobs.size(); ++k)
                QFile::remove(jobs[k].temp);
            replacements.flushFoldersAfterFailure();
            host.status(LangText(2938));
            texts::ShowErrorBox(DbError(e.number(), e.description() + CrLf + LangText(2938)),
                                QStringLiteral("Compact Files"));
            return false;
        }
    }
    host.status(LangText(1454));
    return true;
}

void CompactAll(Host& host)
{
    const shell::WholeSiteChange site(1113);
    if (site.refusedAndTold())
        return;
    if (!CompactFiles(host))
        return;
    host.status(LangText(1273));
    offerBackup(host, true);
}

void CompactSelected(const Rows& ticked, Host& host)
{
    const shell::WholeSiteChange site(1114);
    if (site.refusedAndTold())
        return;
    if (ticked.isEmpty()) {
        platform::tell(LangText(1258));
        return;
    }
    platform::BusyPointer busy;
    const datastore::State& s = datastore::current();
    host.status(LangText(1276));
    Replacements replacements;
    try {
        for (const ListRow& row : ticked) {
            const QString path = s.DataDir + row.file;
            if (datastore::accountNumberOfIndexFile(row.file) == 0 || !QFileInfo::exists(path))
                continue;
            host.status(LangText(1628) + QLatin1Char(' ') + row.description);
            const QString temp = platform::tempNameBeside(path);
            platform::writeCompactedCopy(path, temp, s.CurPassword);
            try {
                replacements.replace(temp, path);
            } catch (...) {
                QFile::remove(temp);
                throw;
            }
        }
        replacements.flushFolders();
    } catch (const DbError& e) {
        replacements.flushFoldersAfterFailure();
        host.status(LangText(2938));
        texts::ShowErrorBox(e, QStringLiteral("UpDateDatabase"));
        return;
    }
    host.status(LangText(1277));
    platform::tell(LangText(1277));
}

void RepairAll(Host& host)
{
    const shell::WholeSiteChange site(1115);
    if (site.refusedAndTold())
        return;
    const datastore::State& s = datastore::current();
    RepairTally tally;
    {
        platform::BusyPointer busy;
        Rows rows;
        try {
            rows = accountRows();
        } catch (const DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("UpDateDatabase"));
            return;
        }
        QStringList paths;
        for (const ListRow& row : rows)
            paths.append(s.DataDir + row.file);
        platform::Database::deriveKeys(paths, s.CurPassword);
        for (const ListRow& row : rows) {
            host.status(LangText(1291) + QLatin1Char(' ') + row.description);
            tally.repair(row.description, s.DataDir + row.file, s.CurPassword);
        }
        platform::tell(tally.summary(LangText(1292) + CrLf + LangText(1293)));
        if (QFileInfo::exists(datastore::indexDbPath())) {
            host.status(LangText(1294));
            RepairTally indexTally;
            indexTally.repair(QStringLiteral("Brevik.mdb"), datastore::indexDbPath(), QString());
            if (!indexTally.losses.isEmpty() || !indexTally.failed.isEmpty())
                platform::tell(indexTally.summary(LangText(1294)), platform::MsgIcon::Exclamation);
        }
    }
    if (platform::prompt().message(LangText(1295) + QLatin1Char(' ') + CrLf + LangText(1296),
                                   platform::MsgButtons::OkCancel, platform::MsgIcon::Question,
                                   texts::ProgramTitle) != platform::MsgAnswer::Ok)
        return;
    if (!CompactFiles(host))
        return;
    offerBackup(host, false);
}

void RepairSelected(const Rows& ticked, Host& host)
{
    const shell::WholeSiteChange site(1116);
    if (site.refusedAndTold())
        return;
    if (ticked.isEmpty()) {
        platform::tell(LangText(1626));
        return;
    }
    const datastore::State& s = datastore::current();
    RepairTally tally;
    {
        platform::BusyPointer busy;
        for (const ListRow& row : ticked) {
            if (datastore::accountNumberOfIndexFile(row.file) == 0 ||
                !QFileInfo::exists(s.DataDir + row.file))
                continue;
            host.status(LangText(1291) + QLatin1Char(' ') + row.description);
            tally.repair(row.description, s.DataDir + row.file, s.CurPassword);
        }
    }
    QString question = LangText(1644) + CrLf + LangText(1645);
    if (!tally.losses.isEmpty() || !tally.failed.isEmpty() || !tally.damagedCopies.isEmpty())
        question = tally.summary(LangText(1644)) + CrLf + CrLf + LangText(1645);
    if (platform::prompt().message(question, platform::MsgButtons::OkCancel,
                                   platform::MsgIcon::Question,
                                   texts::ProgramTitle) != platform::MsgAnswer::Ok)
        return;
    CompactFiles(host);
}

} // namespace maintenance
