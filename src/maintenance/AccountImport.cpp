#include "maintenance/AccountImport.h"

#include "maintenance/AccountExport.h"

#include "datastore/AccountDb.h"
#include "datastore/Descriptions.h"
#include "datastore/State.h"
#include "maintenance/ImportedNames.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Prompt.h"
#include "platform/SiteChange.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/SiteHold.h"
#include "shell/SiteNotices.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace maintenance {

using platform::Database;
using platform::DbError;
using texts::MessageText;

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The Password digest of the index database at indexPath, which is checked as an account file is
// first. Throws when it is missing, unfit or has no digest.
QString sourceDigest(const QString& indexPath)
{
    if (const Problem problem = indexProblem(indexPath))
        throw DbError(platform::DbErrorNo::CannotOpen,
                      QFileInfo(indexPath).fileName() + QStringLiteral(": ") + *problem);
    Database db = Database::open(indexPath, QString(), {false, true});
    platform::Recordset rs = db.query(QStringLiteral("SELECT Password FROM [Password]"));
    if (rs.isEOF())
        throw DbError(platform::DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
    return rs.text(QStringLiteral("Password"));
}

// Stages an account file from outside as the site's next free account number: a checked copy
// under a working name beside its target, written re-keyed to CurPassword into its staged name,
// without the user names the name rule refuses (noted in skipped, named as way and shownFile say),
// and its row in the staged index. Nothing of it remains staged when a step fails.
void stageAccount(platform::SiteChange& change, StagedIndex& index, const QString& source,
                  const QString& sourcePassword, const QString& description, const QString& version,
                  Host& host, datastore::NameWay way, const QString& shownFile,
                  QStringList& skipped)
{
    const datastore::State& s = datastore::current();
    const int n = freeFileNumber(index.path(), s.DataDir, false);
    if (n == 0)
        throw DbError(platform::DbErrorNo::Generic, MessageText(2937));
    const QString file = QStringLiteral("Acct%1.mdb").arg(n);
    const QString target = s.DataDir + file;
    const QString copy = platform::tempNameBeside(target);
    const QString staged = change.stage(target);
    try {
        platform::copyDatabaseFile(source, copy, {sourcePassword});
        QStringList known{sourcePassword};
        if (!writeRekeyedAccount(copy, staged, known, host, MessageText(2948)))
            throw DbError(platform::DbErrorNo::InvalidPassword,
                          QStringLiteral("Not a valid password."));
        const QStringList left = leaveOutRefusedUserNames(staged, s.CurPassword, way, shownFile);
        index.addRow(description, file, version);
        skipped += left;
    } catch (...) {
        QFile::remove(copy);
        change.unstage(staged);
        throw;
    }
}

// Commits a change that brings accounts in. Throws when it was not committed. False when a swap
// failed after the commit: the import is in force, but until the next start finishes it the index
// and the account files need not match (an index the next start replaces, an account no index
// lists), so the user is told and the program ends, and nothing more is touched.
bool commitImport(platform::SiteChange& change)
{
    try {
        change.commit();
    } catch (const DbError& e) {
        if (!change.committed())
            throw;
        shell::EndAfterUnfinishedChange(3132, e.description());
        return false;
    }
    return true;
}

} // namespace

ImportState& importState()
{
    static ImportState state;
    return state;
}

bool ImportAccountFile(Host& host)
{
    const shell::WholeSiteChange site(3167);
    if (site.refusedAndTold())
        return false;
    ImportState& st = importState();
    shell::ShellState& sh = shell::state();
    const datastore::State& s = datastore::current();
    if (st.ImportFolder.isEmpty()) {
        if (!platform::askYesNo(MessageText(1625)))
            return false;
        const QString chosen = platform::prompt().openFileName(
            MessageText(1304), importFolder(),
            // The design's filter: shown as "Mdb Files (*.Mdb)", listing the account files
            // (the dialog matches without regard to case).
            QStringLiteral("Mdb Files (*.Mdb)|Acct*.mdb"));
        if (chosen.isEmpty() || !chosen.contains(QLatin1Char('/')))
            return false;
        st.ImportPath = chosen;
        st.ImportFolder = chosen.left(chosen.lastIndexOf(QLatin1Char('/')) + 1);
    }
    clearUnfinishedExport(st.ImportFolder);
    auto forget = [&] {
        st.ImportFolder.clear();
        st.ImportPath.clear();
        sh.ImportPassword.clear();
    };
    QStringList skippedNames; // user names inside the file that the name rule refuses
    try {
        if (sh.ImportPassword.isEmpty())
            sh.ImportPassword = s.CurPassword;
        if (!opensWith(st.ImportPath, sh.ImportPassword)) {
            sh.ImportHash =
                sourceDigest(fileInFolder(st.ImportFolder, QStringLiteral("Brevik.mdb")));
            sh.ImportPassword.clear();
            sh.PasswordMode = 3;
            // The file stays remembered: the next press goes straight back to the password.
            if (!host.askImportPassword())
                return false;
            if (!opensWith(st.ImportPath, sh.ImportPassword))
                throw DbError(platform::DbErrorNo::InvalidPassword,
                              QStringLiteral("Not a valid password."));
        }
        host.status(MessageText(1376));
        const std::optional<QString> answer =
            platform::prompt().input(MessageText(1314), MessageText(1315), QString());
        const QString description = answer ? datastore::cutName(*answer).trimmed() : QString();
        const datastore::DescriptionFault fault = datastore::descriptionFault(description);
        if (fault != datastore::DescriptionFault::None) {
            platform::tell(fault == datastore::DescriptionFault::Empty
                               ? MessageText(1316)
                               : datastore::nameRefusal(datastore::NameWay::ImportAccountFile,
                                                        fault, description));
            host.status(MessageText(1317));
            st.ImportFolder.clear();
            st.ImportPath.clear();
            return false;
        }
        if (descriptionTaken(datastore::indexDbPath(), description))
            throw DbError(platform::DbErrorNo::DuplicateKey,
                          MessageText(2934) + QLatin1Char(' ') + description);
        if (const Problem problem = accountProblem(st.ImportPath, sh.ImportPassword))
            throw DbError(platform::DbErrorNo::CannotOpen, *problem);
        if (const std::optional<QString> refused = refusedLockName(
                st.ImportPath, sh.ImportPassword, datastore::NameWay::ImportAccountFile,
                QFileInfo(st.ImportPath).fileName())) {
            platform::tell(*refused, platform::MsgIcon::Exclamation);
            host.status(MessageText(1317));
            forget();
            return false;
        }
        const QString version = GetAcctVersion(st.ImportPath, sh.ImportPassword);
        platform::BusyPointer busy;
        // The account file and its index row go in together through one committed change.
        platform::SiteChange change(s.DataDir);
        StagedIndex index(change, datastore::indexDbPath());
        stageAccount(change, index, st.ImportPath, sh.ImportPassword, description, version, host,
                     datastore::NameWay::ImportAccountFile, QFileInfo(st.ImportPath).fileName(),
                     skippedNames);
        if (!commitImport(change)) {
            forget();
            return true;
        }
    } catch (const DbError& e) {
        forget();
        host.status(MessageText(1317));
        texts::ShowErrorBox(e, QStringLiteral("ImpAcct"));
        return false;
    }
    forget();
    host.status(MessageText(1318));
    if (!skippedNames.isEmpty())
        platform::tellWithDetails(MessageText(1318) + QLatin1Char(' ') + MessageText(3424),
                                  skippedNames.join(CrLf), platform::MsgIcon::Exclamation);
    return true;
}

int ImportFromIndex(const Rows& ticked, Host& host)
{
    const shell::WholeSiteChange site(3168);
    if (site.refusedAndTold())
        return 0;
    shell::ShellState& sh = shell::state();
    const datastore::State& s = datastore::current();
    const QString index = importIndexPath();
    const QString folder = importFolder();
    clearUnfinishedExport(folder);
    try {
        sh.ImportHash = sourceDigest(index);
    } catch (const DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("ImpBrevik"));
        return 0;
    }
    if (!sh.ImportHash.isEmpty() && sh.ImportPassword.isEmpty()) {
        if (shell::CheckPassword(s.CurPassword, sh.ImportHash, true).accepted) {
            sh.ImportPassword = s.CurPassword;
        } else {
            sh.PasswordMode = 2;
            if (!host.askImportPassword())
                return 0;
        }
    }
    if (ticked.isEmpty()) {
        platform::tell(MessageText(1626));
        return 0;
    }
    platform::BusyPointer busy;
    int imported = 0;
    QStringList failed;
    QStringList skippedNames; // user names inside the accounts that the name rule refuses
    // Every account file and its row in the live index go in through one committed change; only
    // after it do their sources leave the Import folder, so a kill never loses an import.
    Rows brought;
    bool unfinished = false; // committed, but the swap stopped part-way: the program ends
    {
        platform::SiteChange change(s.DataDir);
        std::unique_ptr<StagedIndex> live;
        try {
            live = std::make_unique<StagedIndex>(change, datastore::indexDbPath());
        } catch (const DbError& e) {
            for (const ListRow& row : ticked)
                failed.append(datastore::withHiddenCharactersShown(row.description) +
                              QStringLiteral(": ") + e.description());
        }
        for (const ListRow& row : ticked) {
            if (!live)
                break;
            host.status(MessageText(1627));
            try {
                if (datastore::accountNumberOfIndexFile(row.file) == 0)
                    throw DbError(platform::DbErrorNo::ItemNotFound,
                                  QStringLiteral("Item not found in this collection."));
                const QString source = fileInFolder(folder, row.file);
                // The other site's description, marked as imported, obeys the rule of every
                // account description in the index.
                const QString description = row.description + QStringLiteral(" Imported");
                if (const std::optional<QString> refused = refusedIndexName(
                        datastore::NameWay::ImportFromIndex, description,
                        datastore::IndexDescriptionMaxLength, index, row.file, row.description))
                    throw DbError(platform::DbErrorNo::Generic, *refused);
                if (descriptionTaken(live->path(), description))
                    throw DbError(platform::DbErrorNo::DuplicateKey,
                                  MessageText(2934) + QLatin1Char(' ') + description);
                if (const Problem problem = accountProblem(source, sh.ImportPassword))
                    throw DbError(platform::DbErrorNo::CannotOpen, *problem);
                if (const std::optional<QString> refused = refusedLockName(
                        source, sh.ImportPassword, datastore::NameWay::ImportFromIndex, row.file))
                    throw DbError(platform::DbErrorNo::Generic, *refused);
                QStringList left;
                stageAccount(change, *live, source, sh.ImportPassword, description,
                             GetAcctVersion(source, sh.ImportPassword), host,
                             datastore::NameWay::ImportFromIndex, row.file, left);
                brought.append(row);
                skippedNames += left;
            } catch (const DbError& e) {
                failed.append(datastore::withHiddenCharactersShown(row.description) +
                              QStringLiteral(": ") + e.description());
            }
        }
        if (!brought.isEmpty()) {
            try {
                unfinished = !commitImport(change);
            } catch (const DbError& e) {
                for (const ListRow& row : brought)
                    failed.append(datastore::withHiddenCharactersShown(row.description) +
                                  QStringLiteral(": ") + e.description());
                brought.clear();
                skippedNames.clear();
            }
        }
    }
    if (unfinished) {
        // The sources stay in the Import folder until the import is wholly in place.
        sh.ImportPassword.clear();
        return static_cast<int>(brought.size());
    }
    // The accounts are in place and listed: only now do their sources go, the files and then their
    // rows (in one transaction), and the index with the last of them; the folder's entries are
    // flushed once at the end. A power cut before that flush may leave a source file whose row is
    // gone, which nothing imports again.
    Rows gone;
    for (const ListRow& row : brought) {
        ++imported;
        try {
            platform::fileOps().removeUnflushed(fileInFolder(folder, row.file));
            gone.append(row);
        } catch (const DbError& e) {
            failed.append(datastore::withHiddenCharactersShown(row.description) +
                          QStringLiteral(": ") + e.description());
        }
    }
    if (!gone.isEmpty()) {
        try {
            Database db = Database::open(index);
            platform::Transaction tx(db);
            for (const ListRow& row : gone)
                db.execute(QStringLiteral("DELETE FROM [Index] WHERE File = ? AND Description = ?"),
                           {row.file, row.description});
            tx.commit();
        } catch (const DbError& e) {
            for (const ListRow& row : gone)
                failed.append(datastore::withHiddenCharactersShown(row.description) +
                              QStringLiteral(": ") + e.description());
        }
    }
    try {
        if (indexRows(index).isEmpty()) {
            platform::fileOps().removeUnflushed(index);
            host.status(MessageText(1252));
        } else {
            host.status(MessageText(1630));
        }
    } catch (const DbError& e) {
        failed.append(QFileInfo(index).fileName() + QStringLiteral(": ") + e.description());
    }
    try {
        platform::fileOps().flushFolder(folder);
    } catch (const DbError& e) {
        failed.append(QDir::toNativeSeparators(folder) + QStringLiteral(": ") + e.description());
    }
    sh.ImportPassword.clear();
    if (!failed.isEmpty())
        platform::tell(withList(MessageText(1627), MessageText(2943), failed),
                       platform::MsgIcon::Exclamation);
    if (!skippedNames.isEmpty())
        platform::tellWithDetails(MessageText(1630) + QLatin1Char(' ') + MessageText(3424),
                                  skippedNames.join(CrLf), platform::MsgIcon::Exclamation);
    return imported;
}

} // namespace maintenance
