/*
 * Drives an upgrade of a data folder from start-up to the closing message boxes. Start-up chooses
 * the folder, claims it and settles the database password; an upgrade or an import then checks the
 * index and account files, takes the folder for itself, has a backup made and does its writing on
 * staged copies that are committed together. The shared context carries the folder, the index file
 * name, the password and the map of staged copies, so the order matters: the password must be
 * settled before account files are opened, and the staged map is filled just for the length of one
 * step. Failures are told in a box where they arise, and a bool tells the caller to stop.
 */
#include "upgrade/UpgradeRun.h"

#include "datastore/AccountDb.h"
#include "datastore/Descriptions.h"
#include "datastore/ProgramFolders.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "platform/SiteChange.h"
#include "shell/Passwords.h"
#include "upgrade/Backup.h"
#include "upgrade/DoorRepair.h"
#include "upgrade/SchemaUpgrade.h"
#include "upgrade/UserImport.h"

#include <QDir>
#include <QFileInfo>

namespace upgrade {

using platform::Database;
using platform::DbError;
using platform::MsgIcon;

// Takes the first row of the Password table by rowid and opens the index without a password, since
// this runs before one is known. A missing table or an empty one gives a default StoredPassword,
// which settlePassword treats as a site without a password. A DbError passes through to the
// caller.
StoredPassword readStoredPassword(const QString& indexPath)
{
    Database db = Database::open(indexPath, {}, platform::OpenOptions{false, true});
    StoredPassword stored;
    if (!db.tableExists(QStringLiteral("Password")))
        return stored;
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT * FROM \"Password\" ORDER BY rowid LIMIT 1"));
    if (rs.isEOF())
        return stored;
    stored.password = rs.text(QStringLiteral("Password"));
    // The PassSecure column may be absent from an index that has not been upgraded; then the
    // default of StoredPassword stays, and the field is not read at all.
    if (rs.hasField(QStringLiteral("PassSecure")))
        stored.passSecure = rs.flag(QStringLiteral("PassSecure"));
    return stored;
}

UpgradeRun::UpgradeRun(UpgradeContext& ctx, PasswordSource askPassword)
    : m_ctx(ctx), m_askPassword(std::move(askPassword))
{
}

// Returns false only when the folder could not be claimed. A password that was cancelled or could
// not be read still gives true: m_passwordSettled stays false then, and readyToRun asks again
// before any work.
bool UpgradeRun::startUp()
{
    m_ctx.backupDone = false;
    const QString programDir = platform::programFolder();
    const QString configured = platform::ProfileFile::read(
        programDir + QStringLiteral("Brevik.ini"), QStringLiteral("StartUp"),
        QStringLiteral("Directory"), programDir, 255);
    // The settings file may hold a folder written on Windows; it is used only when it names a
    // folder with the index database.
    const QString folder = platform::withTrailingSlash(QDir::fromNativeSeparators(configured));
    const QString configuredIndex = indexFileIn(folder);
    // The configured folder counts only if its index is really there; otherwise both the folder
    // and the index name come from the program's folder. The two must be switched together,
    // because the index name was looked up in that particular folder.
    const bool useConfigured = QFileInfo(folder + configuredIndex).isFile();
    m_ctx.dataDir = useConfigured ? folder : programDir;
    m_ctx.indexFileName = useConfigured ? configuredIndex : indexFileIn(programDir);
    m_ctx.dbPassword.clear();
    // The claim comes before the password is read: recoverSite may finish an interrupted change
    // first, and the password has to come from the index as it stands after that.
    if (!claimSite())
        return false;
    // With no index there is no stored password to compare with, so the password counts as
    // settled. readyToRun still refuses to run while the index is missing.
    if (QFileInfo(m_ctx.indexPath()).isFile())
        settlePassword();
    else
        m_passwordSettled = true;
    return true;
}

// Claims m_ctx.dataDir, so the caller must set that folder first. Only Clean and Finished give
// true. Each refusal shows its own box, except Cancelled, where the user has already answered the
// waiting notice.
bool UpgradeRun::claimSite()
{
    const QString folder = QDir::toNativeSeparators(m_ctx.dataDir);
    // While another program has the folder to itself (a main program's change of the whole site,
    // its start-up), this start waits for it and says so.
    const platform::FolderWait wait{
        QStringLiteral("Waiting for the data folder"), [folder](const platform::FolderHolder& h) {
            // Gives, for example, "main, process 4120 on PC2, for: its start-up" when the holder
            // names no activity. The values go into one arg call, which replaces the markers in a
            // single pass, so a "%1" inside a host or program name is not expanded.
            const QString who =
                h.known()
                    ? QStringLiteral("%1, process %2 on %3, for: %4")
                          .arg(h.program, QString::number(h.pid), h.host,
                               h.activity.isEmpty() ? QStringLiteral("its start-up") : h.activity)
                    : QStringLiteral("a program that does not say which it is");
            return QStringLiteral("The upgrade program waits for the data folder %1, which "
                                  "another program has to itself (%2).\r\n\r\nIt goes on by "
                                  "itself as soon as that program is done with the folder. Cancel "
                                  "ends the upgrade program; nothing is changed.")
                .arg(datastore::withHiddenCharactersShown(folder),
                     datastore::withHiddenCharactersShown(who));
        }};
    const platform::SiteRecovery r =
        platform::recoverSite(m_ctx.dataDir, {datastore::backupFolder()}, wait);
    switch (r.outcome) {
    case platform::SiteRecovery::Cancelled:
        return false;
    case platform::SiteRecovery::Clean:
    case platform::SiteRecovery::Finished:
        return true;
    case platform::SiteRecovery::Busy:
    case platform::SiteRecovery::Waiting:
        say(QStringLiteral("Another program is using the data folder %1 (the main program, perhaps "
                           "started from another folder). The upgrade rewrites every database of "
                           "the folder, so it does not start while another program uses it. Close "
                           "the other program, then start the upgrade again.")
                .arg(datastore::withHiddenCharactersShown(folder)),
            MsgIcon::Exclamation);
        return false;
    case platform::SiteRecovery::Unclaimed:
        // Without the folder to itself the upgrade cannot know that no program reads the
        // databases it rewrites.
        say(QStringLiteral("The upgrade cannot have the data folder %1 to itself: %2\r\nIt does "
                           "not start. Mend the lock file (remove it while no program uses the "
                           "folder, or have it made writable for this user), then start the "
                           "upgrade again.")
                .arg(datastore::withHiddenCharactersShown(folder),
                     datastore::withHiddenCharactersShown(r.problem)),
            MsgIcon::Exclamation);
        return false;
    // Leaves the switch for the message below it, which ends in a refusal. An outcome added to the
    // enum without a case here would take the same way and refuse the start.
    case platform::SiteRecovery::Pending:
        break;
    }
    say(QStringLiteral(
            "A change to the whole site (a program password change, a restore, a backup or "
            "an import) was cut short in the data folder %1, and it could not be finished "
            "here:\r\n%2"
            "\r\nThe upgrade does not start on a site that may be partly changed. Start "
            "the main program: it finishes the change, or tells what to do with a record "
            "it cannot use. Then start the upgrade again.")
            .arg(datastore::withHiddenCharactersShown(folder),
                 datastore::withHiddenCharactersShown(r.problem)),
        MsgIcon::Exclamation);
    return false;
}

// The hold lives in the caller's optional, so it outlasts this method and ends with the caller's
// scope. On true the optional contains a hold with outcome Held; on each false it has been reset
// to empty.
bool UpgradeRun::siteToItself(std::optional<platform::FolderToItself>& hold,
                              const QString& activity)
{
    const QString folder =
        datastore::withHiddenCharactersShown(QDir::toNativeSeparators(m_ctx.dataDir));
    hold.emplace(m_ctx.dataDir, activity);
    switch (hold->outcome()) {
    case platform::FolderToItself::Outcome::Held:
        break;
    case platform::FolderToItself::Outcome::InUse:
        hold.reset();
        say(QStringLiteral(
                "Another program is using the data folder %1. The upgrade rewrites every "
                "database of the folder, so it does not start while another program uses it. "
                "Nothing was changed. Close the other program, then choose the command "
                "again.")
                .arg(folder),
            MsgIcon::Exclamation);
        return false;
    case platform::FolderToItself::Outcome::Failed:
        // The message reads the problem text out of the hold, so here the reset has to come after
        // the box, unlike in the other refusals.
        say(QStringLiteral("The upgrade cannot have the data folder %1 to itself:\r\n%2\r\n"
                           "Nothing was changed.")
                .arg(folder, datastore::withHiddenCharactersShown(hold->problem())),
            MsgIcon::Exclamation);
        hold.reset();
        return false;
    }
    // Asked only once the folder is held. Asked earlier, another program could still leave an
    // unfinished change between the answer and the hold. The hold is dropped before the box, so
    // the folder is not kept while the message is open.
    if (platform::siteChangeWaiting(m_ctx.dataDir)) {
        hold.reset();
        say(QStringLiteral("A change to the whole site made by another program is waiting in the "
                           "data folder to be finished. Nothing was changed. Close every program "
                           "that uses the folder, then start the upgrade again."),
            MsgIcon::Exclamation);
        return false;
    }
    return true;
}

// Stages copies of the index and its account files, runs the step on them, then commits the copies
// as one change or discards them. The caller must already hold the folder, or a live file could
// change between its copying and the commit. Returns true only if the step succeeded and the
// commit finished without an error.
bool UpgradeRun::inOneChange(const std::function<bool()>& step)
{
    platform::SiteChange change(m_ctx.dataDir);
    QStringList files{m_ctx.indexFileName};
    // Follows the file being worked on, so that the error box names the one that failed: the index
    // while the list is read, then each file as it is copied.
    QString source = m_ctx.indexFileName;
    try {
        Database index = Database::open(m_ctx.indexPath(), {}, platform::OpenOptions{false, true});
        platform::Recordset rs = index.query(QStringLiteral("SELECT File FROM \"Index\""));
        for (; !rs.isEOF(); rs.moveNext()) {
            const QString file = rs.text(QStringLiteral("File"));
            // Leaves out rows whose name gives no account number, files that are not on disk, and
            // repeats. The comparison ignores letter case because stagedCopies is keyed in lower
            // case: "A1.mdb" and "a1.MDB" would otherwise be staged twice under one key, the
            // second replacing the first.
            if (datastore::accountNumberOfIndexFile(file) != 0 &&
                QFileInfo(m_ctx.dataDir + file).isFile() &&
                !files.contains(file, Qt::CaseInsensitive))
                files.append(file);
        }
        index.close();
        // Copies of the files as they are, each taken whole; the step writes only to these.
        for (const QString& file : files) {
            source = file;
            const QString live = m_ctx.dataDir + file;
            const QString staged = change.stage(live);
            // The account password goes with the copy because the account files are opened with it
            // elsewhere; it must therefore be settled before a change begins.
            platform::copyDatabaseFile(live, staged, {QString(), m_ctx.dbPassword});
            m_ctx.stagedCopies.insert(file.toLower(), staged);
        }
    } catch (const DbError& e) {
        m_ctx.stagedCopies.clear();
        showErrorBox(QStringLiteral("UpDateDatabase"), e, source);
        return false;
    }
    const bool done = step();
    // Emptied whatever the step returned, and before the commit or discard. An entry left behind
    // would lead later work to a copy belonging to a change that is already over.
    m_ctx.stagedCopies.clear();
    if (!done) {
        change.discard();
        return false;
    }
    try {
        change.commit();
    } catch (const DbError& e) {
        // A failed commit has two meanings. Before the change is recorded, the live files are as
        // they were and the user may try again. Once committed() is true, the change stands and
        // has to be completed, so "Nothing was changed" would be untrue.
        if (!change.committed()) {
            say(QStringLiteral("%1 %2\r\nNothing was changed.")
                    .arg(QString::number(e.number()), e.description()),
                MsgIcon::Exclamation);
            return false;
        }
        // In force, but part of it is not in place: the site is a mix until the next start
        // finishes it, so this program stops here.
        say(QStringLiteral("The update is recorded, but not every file of it could be put in place "
                           "yet:\r\n%1\r\nIt is finished the next time this program or the main "
                           "program starts. This program closes now; start it again.")
                .arg(e.description()),
            MsgIcon::Exclamation);
        // Read by update and importUsers, which then leave out their "try again" box: the message
        // above has just asked for a restart.
        m_mustEnd = true;
        return false;
    }
    return true;
}

// An empty name keeps the present folder and index and only goes through the password again. A
// chosen file must bear the index's name, in any letter case, and its folder must be claimed
// before it replaces the present one.
void UpgradeRun::open(const QString& chosenFile)
{
    if (!chosenFile.isEmpty()) {
        const QFileInfo chosen(chosenFile);
        if (chosen.fileName().compare(kIndexFileName, Qt::CaseInsensitive) != 0) {
            say(QStringLiteral("Brevik.MDB File not Found!\r\nPlease locate this file first."),
                MsgIcon::Exclamation);
            return;
        }
        const QString oldDir = m_ctx.dataDir;
        // Set before the claim because claimSite works on m_ctx.dataDir; the old folder is kept
        // aside so that a refusal can put it back.
        m_ctx.dataDir = platform::withTrailingSlash(chosen.absolutePath());
        if (!claimSite()) {
            // The folder already open stays, and so does the claim on it.
            m_ctx.dataDir = oldDir;
            if (platform::claimSiteFolder(oldDir) == platform::FolderClaim::Alone)
                platform::shareSiteClaim();
            return;
        }
        // Keeps the name in the letter case it has on disk, which matters where file names are
        // case sensitive. It is set only after the claim succeeded, so a refusal leaves the old
        // index name untouched.
        m_ctx.indexFileName = chosen.fileName();
    }
    m_ctx.dbPassword.clear();
    m_ctx.storePasswordHash = false;
    settlePassword();
}

// Starts from an unsettled state and sets m_passwordSettled only for a site without a password or
// after an accepted one. An index that cannot be read, or a cancelled question, leaves it false
// with an empty dbPassword.
void UpgradeRun::settlePassword()
{
    m_passwordSettled = false;
    m_ctx.dbPassword.clear();
    m_ctx.storePasswordHash = false;
    StoredPassword stored;
    try {
        stored = readStoredPassword(m_ctx.indexPath());
    } catch (const DbError& e) {
        say(QStringLiteral("%1 : %2").arg(QString::number(e.number()), e.description()));
        return;
    }
    // A stored password of nothing but spaces counts as none, so the user is not asked. It is
    // still passed on exactly as stored, spaces included.
    if (stored.password.trimmed().isEmpty()) {
        m_ctx.dbPassword = stored.password;
        m_passwordSettled = true;
        return;
    }
    for (;;) {
        // A missing password source counts as a cancel; without that the loop would have no way
        // out. Wrong answers are not limited in number.
        const std::optional<QString> typed = m_askPassword ? m_askPassword() : std::nullopt;
        if (!typed)
            return;
        // Spaces around the typed text are dropped before the comparison, and the trimmed form is
        // what later opens the account files: " abc " is checked and kept as "abc".
        const QString password = typed->trimmed();
        const shell::PasswordMatch match =
            shell::CheckPassword(password, stored.password, stored.passSecure);
        if (match.accepted) {
            m_ctx.dbPassword = password;
            m_ctx.storePasswordHash = match.upgrade;
            m_passwordSettled = true;
            return;
        }
        say(QStringLiteral("The password is not correct. Please try again."), MsgIcon::Exclamation);
    }
}

// Collects descriptions for a later notice and blocks nothing. Index rows are measured against the
// index limit and account rows against the limit for locks. The account files are opened with
// m_ctx.dbPassword, so the password must be settled first.
QStringList UpgradeRun::refusedDescriptions() const
{
    QStringList refused;
    // The trimmed text is tested, but the stored text is listed, as shownName renders it. Empty
    // descriptions are not reported.
    const auto check = [&refused](const QString& file, const QString& description, int maxLength) {
        if (const auto fault = datastore::descriptionFault(description.trimmed(), maxLength);
            fault != datastore::DescriptionFault::None &&
            fault != datastore::DescriptionFault::Empty)
            refused.append(QStringLiteral("%1: \"%2\"").arg(file, shownName(description)));
    };
    // A file that cannot be read here is reported by the backup's own check.
    QStringList accounts;
    try {
        Database index = Database::open(m_ctx.indexPath(), {}, platform::OpenOptions{false, true});
        platform::Recordset rs =
            index.query(QStringLiteral("SELECT File, Description FROM \"Index\" ORDER BY rowid"));
        for (; !rs.isEOF(); rs.moveNext()) {
            const QString file = rs.text(QStringLiteral("File"));
            // Checked before the file is looked at, so a row whose account file is missing still
            // has its description tested.
            check(m_ctx.indexFileName, rs.text(QStringLiteral("Description")),
                  datastore::IndexDescriptionMaxLength);
            if (datastore::accountNumberOfIndexFile(file) != 0 &&
                QFileInfo(m_ctx.pathOf(file)).isFile())
                accounts.append(file);
        }
    } catch (const DbError&) {
    }
    for (const QString& file : accounts) {
        // One try for each file: an account that cannot be opened or read costs only the rest of
        // its own rows, and the remaining accounts are still checked.
        try {
            Database db = Database::open(m_ctx.pathOf(file), m_ctx.dbPassword);
            if (!db.tableExists(QStringLiteral("Accounts")))
                continue;
            platform::Recordset rs =
                db.query(QStringLiteral("SELECT Description FROM Accounts ORDER BY rowid"));
            for (; !rs.isEOF(); rs.moveNext())
                check(file, rs.text(QStringLiteral("Description")),
                      datastore::DescriptionMaxLength);
        } catch (const DbError&) {
        }
    }
    return refused;
}

// The checks run from cheapest to most intrusive: index present, file formats, password, stored
// names. A database of another format is thus refused before the user is asked for anything.
// Without an index, update returns silently, while importUsers asks for the box.
bool UpgradeRun::readyToRun(bool warnMissingIndex)
{
    if (!QFileInfo(m_ctx.indexPath()).isFile()) {
        if (warnMissingIndex)
            say(QStringLiteral("Brevik.MDB File not Found!\r\nPlease locate this file first."),
                MsgIcon::Exclamation);
        return false;
    }
    // The index is in the list from the start, so its own format is tested even when the query
    // below fails and no account names are found.
    QStringList files{m_ctx.indexFileName};
    try {
        Database index = Database::open(m_ctx.indexPath(), {}, platform::OpenOptions{false, true});
        platform::Recordset rs = index.query(QStringLiteral("SELECT File FROM \"Index\""));
        for (; !rs.isEOF(); rs.moveNext()) {
            const QString file = rs.text(QStringLiteral("File"));
            if (datastore::accountNumberOfIndexFile(file) != 0)
                files.append(file);
        }
    } catch (const DbError&) {
        // The backup's own check of the index reports it.
    }
    for (const QString& file : files) {
        if (isForeignDatabaseFormat(m_ctx.pathOf(file))) {
            say(QStringLiteral("%1 is a database of another format, which this program cannot "
                               "upgrade. Nothing was changed.")
                    .arg(QDir::toNativeSeparators(m_ctx.pathOf(file))),
                MsgIcon::Exclamation);
            return false;
        }
    }
    // Usually settled at start-up or by open; the question comes again here only if it was
    // cancelled or the index could not be read then.
    if (!m_passwordSettled) {
        settlePassword();
        if (!m_passwordSettled) {
            m_ctx.status(QStringLiteral("Operation Canceled"));
            return false;
        }
    }
    // What a site stores is converted whatever it holds: the earlier release took names that the
    // main program's rule now refuses. They are listed, made visible, once the update is in.
    m_storedNames = refusedDescriptions();
    return true;
}

// Shows what readyToRun collected before the conversion. The names go into the details part of the
// box, since their number has no limit here.
void UpgradeRun::tellStoredNames() const
{
    if (m_storedNames.isEmpty())
        return;
    platform::prompt().messageWithDetails(
        QStringLiteral(
            "These descriptions were converted as they are, but the main program would not take "
            "them as typed: they hold characters that hide or fake what they show (shown here as "
            "<U+...> or as control pictures), show nothing, or are longer than its dialogs allow "
            "(%1 characters for a lock, %2 for an account). Rename them in the main program.")
            .arg(QString::number(datastore::DescriptionMaxLength),
                 QString::number(datastore::IndexDescriptionMaxLength)),
        m_storedNames.join(QStringLiteral("\r\n")), platform::MsgButtons::Ok, MsgIcon::Exclamation,
        kProductName);
}

// Returns true only once the upgrade is committed. Whether afterUpgrade is given also chooses the
// activity under which the folder is held: "Import" with it, "Update" without.
bool UpgradeRun::backupAndUpgrade(const std::function<void()>& afterUpgrade)
{
    // The backup is taken from a whole site, and nothing else may write to it until the update
    // is in place; a program started meanwhile waits, and is told for what.
    std::optional<platform::FolderToItself> hold;
    if (!siteToItself(hold, afterUpgrade ? QStringLiteral("Import") : QStringLiteral("Update"))) {
        m_ctx.status(QStringLiteral("Operation Canceled"));
        return false;
    }
    // The backup is made before inOneChange stages anything, so declining it or failing it ends
    // the run with no staged copies to discard.
    switch (BackupDatabases(m_ctx)) {
    case BackupOutcome::Declined:
        say(QStringLiteral("You aborted the update!"), MsgIcon::Question);
        m_ctx.status(QStringLiteral("Operation Canceled"));
        return false;
    case BackupOutcome::Failed:
        return false;
    case BackupOutcome::Done:
        break;
    }
    m_ctx.status(QStringLiteral("Updating Databse Fields, Please wait"));
    return inOneChange([&] {
        // UpDateDatabase commits account by account, but on the staged copies. If the second of
        // three accounts fails, the first is upgraded only in its copy, and returning false
        // discards that too; the live site stays as it was.
        if (!UpDateDatabase(m_ctx))
            return false;
        // Runs on the same staged copies, so its changes go live together with the upgrade or not
        // at all. It returns nothing, and so cannot make the change fail by a result.
        if (afterUpgrade)
            afterUpgrade();
        return true;
    });
}

void UpgradeRun::update()
{
    if (!readyToRun(false))
        return;
    if (backupAndUpgrade()) {
        m_ctx.status(QStringLiteral("Update Successful"));
        say(QStringLiteral("Update was Successful "), MsgIcon::Information);
        tellStoredNames();
    } else if (m_ctx.backupDone && !m_mustEnd) {
        // Reached only with backupDone set and m_mustEnd clear. A run that stopped without a
        // backup gets no second message here, and one that must end has already been told to
        // restart.
        m_ctx.status(QStringLiteral("Update UnSuccessful, Please try again"));
        say(QStringLiteral("The Update was Unsuccessful, Please try again."));
    }
}

// Makes two changes in a row: the upgrade with the door numbers, then the import of users. If the
// import fails, its own copies are dropped and the upgrade committed before it stays.
void UpgradeRun::importUsers()
{
    m_ctx.status(QStringLiteral("Modifying Databse Fields"));
    if (!readyToRun(true))
        return;
    m_doorProblems.clear();
    // The update and its import are one hold of the folder: no program that waits to start takes
    // it, nor does another one change the site, between them (while the boxes that tell of the
    // update are open) or during the import.
    std::optional<platform::FolderToItself> hold;
    // backupAndUpgrade takes a hold of its own inside this one and gives it up on returning. This
    // outer hold lasts to the end of the method and so covers the gap before the import.
    if (!siteToItself(hold, QStringLiteral("Import"))) {
        m_ctx.status(QStringLiteral("Operation Canceled"));
        return;
    }
    // The door numbers are fixed in the same change as the upgrade.
    const bool upgraded = backupAndUpgrade([this] {
        m_ctx.status(QStringLiteral("Fixing Door Numbers"));
        FixDoorNum(m_ctx, &m_doorProblems);
    });
    if (!upgraded) {
        if (!m_ctx.backupDone || m_mustEnd)
            return;
        m_ctx.status(QStringLiteral("Update UnSuccessful"));
        say(QStringLiteral("The Update was Unsuccessful, Please try again."));
        return;
    }
    if (!m_doorProblems.isEmpty()) {
        // A short box: the first doors, and how many more there are.
        constexpr int kShown = 15;
        // With 18 problems the box lists 15 and adds "... and 3 more"; with exactly 15 the extra
        // line is left out.
        QStringList lines = m_doorProblems.mid(0, kShown);
        if (m_doorProblems.size() > kShown)
            lines << QStringLiteral("... and %1 more").arg(m_doorProblems.size() - kShown);
        say(QStringLiteral("Some door numbers need a look:\r\n") +
                lines.join(QStringLiteral("\r\n")),
            MsgIcon::Exclamation);
    }
    m_ctx.status(QStringLiteral("Update Successful"));
    say(QStringLiteral("Update was Successful, Now the import will Proceed "),
        MsgIcon::Information);
    tellStoredNames();
    // The import is a change of its own: all of it or none of it.
    m_skippedUserNames.clear();
    QStringList skipped;
    // Stages fresh copies, this time of the files already upgraded. The names gather in a local
    // list and reach m_skippedUserNames only after the commit, so an import that failed leaves the
    // member empty.
    if (!inOneChange([this, &skipped] { return ImportUser(m_ctx, &skipped); }))
        return;
    m_skippedUserNames = skipped;
    if (!m_skippedUserNames.isEmpty())
        platform::prompt().messageWithDetails(
            QStringLiteral("These lock users' names were not copied into Global Users, because "
                           "the main program would not take them as typed. Each of these users "
                           "became a global user named \"No Name\"; the locks keep the names as "
                           "they were."),
            m_skippedUserNames.join(QStringLiteral("\r\n")), platform::MsgButtons::Ok,
            MsgIcon::Exclamation, kProductName);
}

} // namespace upgrade
