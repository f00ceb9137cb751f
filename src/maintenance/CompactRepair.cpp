#include "maintenance/CompactRepair.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "maintenance/BackupRestore.h"
#include "platform/Database.h"
#include "platform/DatabaseRepair.h"
#include "platform/FileOps.h"
#include "platform/Prompt.h"
#include "platform/Workers.h"
#include "shell/SiteHold.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QThread>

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

// One list of a repair's report: its heading and its items.
struct ReportList {
    QString heading;
    QStringList items;
};
using ReportLists = QVector<ReportList>;

// The lists that hold something, each under its heading, after text.
QString withLists(const QString& text, const ReportLists& lists)
{
    QString out = text;
    for (const ReportList& list : lists)
        out = withList(out, list.heading, list.items);
    return out;
}

// A report of what a repair found: in one box while it is short, else a summary (each heading
// with the number of its items) and the lists as the box's details.
void tellReport(const QString& head, const ReportLists& lists,
                platform::MsgIcon icon = platform::MsgIcon::None)
{
    qsizetype items = 0;
    for (const ReportList& list : lists)
        items += list.items.size();
    if (items <= 10) {
        platform::tell(withLists(head, lists), icon);
        return;
    }
    QString summary = head;
    for (const ReportList& list : lists)
        if (!list.items.isEmpty())
            summary += CrLf + list.heading + QStringLiteral(" (%1)").arg(list.items.size());
    platform::tellWithDetails(summary + CrLf + CrLf + LangText(3679),
                              withLists({}, lists).trimmed(), icon);
}

// The row numbers (rowids) that could not be read, as "721-760, 1200 or higher"; empty when a
// gap has no end on either side (the table could not be read at all).
QString gapNumbers(const QVector<platform::RowGap>& gaps)
{
    QStringList runs;
    for (const platform::RowGap& gap : gaps) {
        if (!gap.first && !gap.last)
            return {};
        if (!gap.first)
            runs.append(LangText(3683).arg(*gap.last));
        else if (!gap.last)
            runs.append(LangText(3684).arg(*gap.first));
        else if (*gap.first == *gap.last)
            runs.append(QString::number(*gap.first));
        else
            runs.append(QStringLiteral("%1-%2").arg(*gap.first).arg(*gap.last));
    }
    return runs.join(QStringLiteral(", "));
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
    // Files the password in force did not open (a damaged first page looks the same): their
    // labels, and the engine's words.
    QStringList refused;
    QStringList refusedWords;
    int opened = 0; // files the password in force opened
    // The folders of the files repaired, flushed once when the repairs end (flushFolders).
    QSet<QString> folders;

    // After the repairs: the renames that put the rewritten files in place reach the disk. A
    // folder that cannot be flushed is told as a failure of the repair.
    void flushFolders()
    {
        for (const QString& folder : std::as_const(folders)) {
            try {
                platform::fileOps().flushFolder(folder);
            } catch (const DbError& e) {
                failed.append(QDir::toNativeSeparators(folder) + QStringLiteral(": ") +
                              e.description());
            }
        }
        folders.clear();
    }

    void repair(const QString& label, const QString& path, const QString& password)
    {
        try {
            const platform::RepairReport report =
                platform::repairDatabase(path, password, platform::FolderFlush::Later);
            folders.insert(QFileInfo(path).absolutePath());
            ++opened;
            const QString prefix = label + QStringLiteral(" - ");
            for (const platform::TableLoss& t : report.tables) {
                // One arg call each: a table's name is the file's and may hold a "%2".
                QString line = t.lossKnown()
                                   ? LangText(3672).arg(t.table, QString::number(t.lost()),
                                                        QString::number(t.expected))
                                   : LangText(3673).arg(t.table, QString::number(t.copied));
                if (const QString numbers = gapNumbers(t.gaps); !numbers.isEmpty())
                    line += LangText(3682).arg(numbers);
                losses.append(prefix + line);
            }
            for (const platform::SchemaLoss& item : report.notRebuilt)
                losses.append(prefix + LangText(3674).arg(item.type, item.name, item.error));
            if (!report.damagedCopy.isEmpty())
                damagedCopies.append(QDir::toNativeSeparators(report.damagedCopy));
        } catch (const DbError& e) {
            if (e.number() == platform::DbErrorNo::InvalidPassword) {
                refused.append(label);
                refusedWords.append(e.description());
            } else {
                ++opened;
                failed.append(label + QStringLiteral(": ") + e.description());
            }
        }
    }

    // The lists, each under its heading. A file the password did not open, while it opened every
    // other, is no wrong password: the others were all made with it, and a damaged first page reads
    // as a wrong key.
    ReportLists lists() const
    {
        QStringList notRepaired = failed;
        const bool damagedKey = opened > 0 && refused.size() == 1;
        for (qsizetype i = 0; i < refused.size(); ++i)
            notRepaired.append(damagedKey ? LangText(3678).arg(refused[i])
                                          : refused[i] + QStringLiteral(": ") + refusedWords[i]);
        return {{LangText(2939), losses},
                {LangText(2940), damagedCopies},
                {LangText(2947), notRepaired}};
    }
    bool anything() const
    {
        return !losses.isEmpty() || !damagedCopies.isEmpty() || !failed.isEmpty() ||
               !refused.isEmpty();
    }
};

// Repair All cannot go through the accounts when the index's list of them cannot be read: says
// so and names the way back, the index of the last full backup, as the start does for a
// missing index.
void tellIndexUnreadable(const DbError& e)
{
    QString text = LangText(3675).arg(QDir::toNativeSeparators(datastore::indexDbPath()));
    const QString backup = backupIndexPath();
    if (QFileInfo(backup).isFile())
        text += CrLf + CrLf +
                LangText(3342).arg(QDir::toNativeSeparators(backup),
                                   QLocale::system().toString(QFileInfo(backup).lastModified(),
                                                              QLocale::ShortFormat));
    else
        text += CrLf + CrLf + LangText(3677).arg(QDir::toNativeSeparators(backupFolder()));
    // The details: the engine's words, which say what it found, and the account files, which
    // may be many.
    QString details = e.description();
    QStringList accounts;
    for (const QString& name :
         QDir(datastore::current().DataDir).entryList(QDir::Files, QDir::Name))
        if (datastore::accountNumberOfIndexFile(name) > 0)
            accounts.append(name);
    if (!accounts.isEmpty())
        details += CrLf + CrLf + LangText(3676).arg(accounts.join(QStringLiteral(", ")));
    platform::tellWithDetails(text, details, platform::MsgIcon::Exclamation);
}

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
        QStringList passedOver;
        try {
            for (const ListRow& row : indexRows(datastore::indexDbPath())) {
                if (datastore::accountNumberOfIndexFile(row.file) == 0)
                    continue;
                if (QFileInfo::exists(s.DataDir + row.file))
                    rows.append(row);
                else
                    passedOver.append(row.description + QStringLiteral(" (") + row.file +
                                      QLatin1Char(')'));
            }
        } catch (const DbError& e) {
            tellIndexUnreadable(e);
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
        tally.flushFolders();
        tellReport(LangText(1292), ReportLists{{LangText(1293), passedOver}} + tally.lists());
        if (QFileInfo::exists(datastore::indexDbPath())) {
            host.status(LangText(1294));
            RepairTally indexTally;
            indexTally.repair(QStringLiteral("Brevik.mdb"), datastore::indexDbPath(), QString());
            indexTally.flushFolders();
            // Also a rebuild that lost nothing is told: its damaged copy was kept.
            if (indexTally.anything())
                tellReport(LangText(indexTally.damagedCopies.isEmpty() ? 3681 : 3680),
                           indexTally.lists(), platform::MsgIcon::Exclamation);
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
        tally.flushFolders();
    }
    QString question = LangText(1644) + CrLf + LangText(1645);
    if (tally.anything())
        question = withLists(LangText(1644), tally.lists()) + CrLf + CrLf + LangText(1645);
    if (platform::prompt().message(question, platform::MsgButtons::OkCancel,
                                   platform::MsgIcon::Question,
                                   texts::ProgramTitle) != platform::MsgAnswer::Ok)
        return;
    CompactFiles(host);
}

} // namespace maintenance
