#include "maintenance/AccountExport.h"

#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/ExportRecord.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/SiteFiles.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace maintenance {

using platform::Database;
using platform::DbError;
using texts::LangText;

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString canonicalFolder(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

// The folders whose files an export must never replace or delete.
bool refusedFolder(const QString& folder)
{
    const datastore::State& s = datastore::current();
    const QString target = canonicalFolder(folder);
    for (const QString& own :
         {s.DataDir, s.ProgramDir, backupFolder(), exportFolder(), importFolder()})
        if (!own.isEmpty() && canonicalFolder(own) == target)
            return true;
    return false;
}

// The files of an earlier export in folder that a new one replaces: its index first, so that the
// folder never shows an index whose files are gone, then the account files its rows named.
QStringList earlierExportFiles(const QString& folder, const QString& indexPath)
{
    QStringList files{QFileInfo(indexPath).fileName()};
    for (const ListRow& row : indexRows(indexPath)) {
        if (datastore::accountNumberOfIndexFile(row.file) == 0)
            continue;
        const QString file = fileInFolder(folder, row.file);
        if (QFileInfo::exists(file))
            files.append(QFileInfo(file).fileName());
    }
    return files;
}

// Writes the export; the files of an earlier export there (earlier) go when it is put in place.
bool writeExport(const QString& folder, const Rows& ticked, Host& host, const QStringList& earlier);

// The working name of an export's index or account file: ".Brevik.mdb.part-<12 hex>" or
// ".Acct<n>.mdb.part-<12 hex>", perhaps with the engine's journal beside it (an export's copies
// are never in write-ahead-log mode, so no other side file is its own).
bool isExportWorkingName(const QString& name)
{
    const QString journal = QStringLiteral("-journal");
    const QString copy = name.endsWith(journal) ? name.chopped(journal.size()) : name;
    return platform::sitefiles::isWorkingCopyName(copy, platform::sitefiles::CopyKind::Part) &&
           platform::sitefiles::isSiteFileName(platform::sitefiles::workingCopyBase(copy),
                                               platform::sitefiles::Place::Data);
}

} // namespace

QStringList removeUnfinishedExport(const QString& folder)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isExportWorkingName(info.fileName()) || info.isSymLink() || !info.isFile())
            continue;
        if (QFile::remove(info.absoluteFilePath()))
            removed.append(info.fileName());
    }
    return removed;
}

void clearUnfinishedExport(const QString& folder)
{
    if (!removeUnfinishedExport(folder).isEmpty())
        platform::tell(LangText(3102) + CrLf + QDir::toNativeSeparators(folder),
                       platform::MsgIcon::Exclamation);
}

void ExportAccounts(const Rows& ticked, Host& host)
{
    platform::BusyPointer busy;
    datastore::State& s = datastore::current();
    try {
        if (indexRows(datastore::indexDbPath()).isEmpty()) {
            platform::tell(LangText(1623));
            return;
        }
    } catch (const DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("SelExport"));
        return;
    }
    host.status(LangText(1257));
    if (ticked.isEmpty()) {
        platform::tell(LangText(1258));
        return;
    }
    s.CurAcctDesc = ticked.first().description;

    QString programPath = QDir::toNativeSeparators(QDir::cleanPath(s.ProgramDir));
    const QString question = LangText(1261) + CrLf + CrLf + LangText(1264) + QLatin1Char(' ') +
                             programPath + LangText(1263);
    QString folder;
    bool replacing = false;
    QStringList earlierFiles;
    for (;;) {
        const std::optional<QString> answer =
            platform::prompt().input(question, LangText(1262), programPath + LangText(1263));
        if (!answer || answer->trimmed().isEmpty()) {
            host.status(LangText(1259));
            return;
        }
        folder = QDir::fromNativeSeparators(answer->trimmed());
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        if (refusedFolder(folder)) {
            platform::tell(LangText(2941), platform::MsgIcon::Exclamation);
            continue;
        }
        clearUnfinishedExport(folder);
        const QString earlier = fileInFolder(folder, QStringLiteral("Brevik.mdb"));
        if (!QFileInfo::exists(earlier))
            break;
        const platform::MsgAnswer choice = platform::prompt().message(
            LangText(1271) + CrLf + LangText(1272), platform::MsgButtons::YesNoCancel,
            platform::MsgIcon::Question, texts::ProgramTitle);
        if (choice == platform::MsgAnswer::No)
            continue;
        if (choice != platform::MsgAnswer::Yes) {
            host.status(LangText(1259));
            return;
        }
        replacing = true;
        try {
            earlierFiles = earlierExportFiles(folder, earlier);
        } catch (const DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("SelExport"));
            host.status(LangText(1259));
            return;
        }
        break;
    }

    platform::prompt().processEvents();
    host.status(LangText(1265));
    const bool done = writeExport(folder, ticked, host, earlierFiles);
    const QString result = done ? LangText(1267) : LangText(1268);
    const QString shown = QDir::toNativeSeparators(folder);
    if (replacing)
        platform::tell(LangText(1270) + QLatin1Char(' ') + shown + QStringLiteral(" : ") +
                           QLatin1Char(' ') + result,
                       platform::MsgIcon::None, LangText(1269));
    else
        platform::tell(LangText(1270) + QLatin1Char(' ') + shown + QStringLiteral(" : ") + result,
                       platform::MsgIcon::None, texts::ProgramTitle);
    host.status(LangText(1266));
}

bool ExportAcct(const QString& folder, const Rows& ticked, Host& host)
{
    return writeExport(folder, ticked, host, {});
}

namespace {

bool writeExport(const QString& folder, const Rows& ticked, Host& host, const QStringList& earlier)
{
    platform::BusyPointer busy;
    datastore::State& s = datastore::current();
    if (!QFileInfo::exists(datastore::indexDbPath())) {
        platform::tell(LangText(1619));
        return false;
    }
    for (const ListRow& row : ticked)
        if (datastore::accountNumberOfIndexFile(row.file) == 0) {
            texts::ShowErrorBox(DbError(platform::DbErrorNo::ItemNotFound,
                                        QStringLiteral("Item not found in this collection.")),
                                QStringLiteral("UpDateDatabase"));
            return false;
        }
    // Everything is written under hidden working names first, named in the export's record
    // (platform::ExportRecord) before the first of them is made; once all are written the record
    // is committed, and only then does an earlier export there go, the accounts take their names
    // and the index last. An export cut short is undone (before its commit) or put in place
    // (after it) by the next start, so the folder never keeps a working copy, nor an index whose
    // files are not all there and whole, nor account files of an export that was not finished.
    const QString exportIndex = folder + QStringLiteral("Brevik.mdb");
    const QString workIndex = platform::tempNameBeside(exportIndex);
    platform::ExportFiles files;
    for (const ListRow& row : ticked)
        files.append({QFileInfo(platform::tempNameBeside(folder + row.file)).fileName(), row.file});
    files.append({QFileInfo(workIndex).fileName(), QFileInfo(exportIndex).fileName()});
    std::optional<platform::ExportRecord> record;
    try {
        record.emplace(s.ProgramDir.isEmpty() ? platform::programFolder() : s.ProgramDir, folder,
                       files);
    } catch (const DbError& e) {
        platform::tell(LangText(3733) + CrLf + e.description(), platform::MsgIcon::Exclamation);
        return false;
    }
    const QString kept = s.CurPassword;
    const bool created = datastore::CreateIndexDbAt(workIndex);
    s.CurPassword = kept;
    if (!created) {
        platform::tell(LangText(1620));
        return false;
    }
    // It carries the password digests: readable by its owner only.
    QFile::setPermissions(workIndex, QFile::ReadOwner | QFile::WriteOwner);
    host.status(LangText(1265));
    platform::prompt().processEvents();
    try {
        {
            Database live = Database::open(datastore::indexDbPath(), QString(), {false, true});
            Database out = Database::open(workIndex);
            for (qsizetype i = 0; i < ticked.size(); ++i) {
                const ListRow& row = ticked[i];
                const QString source = s.DataDir + row.file;
                if (!QFileInfo::exists(source)) {
                    out.close();
                    record->discard();
                    platform::tell(LangText(1621));
                    return false;
                }
                const QVariant version = live.scalar(
                    QStringLiteral("SELECT Version FROM [Index] WHERE File = ?"), {row.file});
                out.execute(
                    QStringLiteral(
                        "INSERT INTO [Index] (Description, File, Version) VALUES (?, ?, ?)"),
                    {row.description, row.file, version});
                platform::copyDatabaseFile(source, folder + files[i].first, {s.CurPassword});
            }
        }
        const PasswordRowValues row = readPasswordRow(datastore::indexDbPath());
        if (row.present)
            writePasswordRow(workIndex, row);
        platform::fileOps().flush(workIndex);
        record->commit(earlier);
    } catch (const DbError& e) {
        if (!record->committed())
            record->discard();
        texts::ShowErrorBox(e, QStringLiteral("UpDateDatabase"));
        return false;
    }
    try {
        record->apply();
    } catch (const DbError& e) {
        // Committed: the next start finishes it.
        texts::ShowErrorBox(e, QStringLiteral("UpDateDatabase"));
        return false;
    }
    return true;
}

} // namespace

} // namespace maintenance
