#include "shell/Startup.h"

#include "datastore/Descriptions.h"
#include "datastore/IndexDb.h"
#include "datastore/ProgramFolders.h"
#include "datastore/Settings.h"
#include "datastore/State.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/ExportRecord.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "platform/SiteChange.h"
#include "platform/SiteFiles.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/SiteHold.h"
#include "shell/SiteNotices.h"
#include "shell/SiteWatch.h"
#include "shell/StartupLog.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace shell {

namespace {

// The index database is never keyed.
const platform::OpenOptions kIndexOpen{false, false, true};

// Account files (Acct1.mdb ...) in the data folder, by name (see SiteFiles).
QStringList accountFilesIn(const QString& folder)
{
    QStringList accounts;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name))
        if (platform::sitefiles::fileKindOf(name, platform::sitefiles::Place::Data) ==
            platform::sitefiles::FileKind::Account)
            accounts.append(name);
    return accounts;
}

// The index of the last full backup (Backup/Brevik.bak in any letter case), when it is there.
QString backupIndexIn(const QString& backupFolder)
{
    for (const QString& name : QDir(backupFolder).entryList(QDir::Files, QDir::Name))
        if (name.compare(QLatin1String("Brevik.bak"), Qt::CaseInsensitive) == 0)
            return backupFolder + name;
    return {};
}

enum class IndexState { Ready, Failed, MissingBesideAccounts };

IndexState indexReady()
{
    datastore::State& s = datastore::current();
    if (datastore::CheckDataDir(datastore::indexDbPath()))
        return IndexState::Ready;
    // A new index would list none of the accounts and hold no program password: the accounts
    // would be lost from view and the site left open. Say what is missing instead.
    if (const QStringList accounts = accountFilesIn(s.DataDir); !accounts.isEmpty()) {
        QString text = texts::MessageText(3128).arg(
            datastore::withHiddenCharactersShown(
                QDir::toNativeSeparators(datastore::indexDbPath())),
            datastore::withHiddenCharactersShown(accounts.join(QStringLiteral(", "))));
        // Where a copy of it may be: the index as the last full backup left it.
        if (const QString backup = backupIndexIn(datastore::backupFolder()); !backup.isEmpty())
            text += QStringLiteral("\r\n\r\n") +
                    texts::MessageText(3342).arg(
                        datastore::withHiddenCharactersShown(QDir::toNativeSeparators(backup)),
                        QLocale::system().toString(QFileInfo(backup).lastModified(),
                                                   QLocale::ShortFormat));
        platform::tell(text, platform::MsgIcon::Exclamation);
        return IndexState::MissingBesideAccounts;
    }
    // A data folder setting that names no folder puts the file name right after it: say which file
    // is made, so that an empty site is not a mystery.
    if (!s.DataDir.endsWith(QLatin1Char('/')))
        platform::prompt().message(
            QStringLiteral("The data folder setting \"%1\" does not name an existing folder.\r\n"
                           "A new index database is being created as \"%2\".")
                .arg(QDir::toNativeSeparators(s.DataDir),
                     QDir::toNativeSeparators(datastore::indexDbPath())),
            platform::MsgButtons::Ok, platform::MsgIcon::Information, QStringLiteral("Quillon"));
    return datastore::CreateIndexDb(s.DataDir) ? IndexState::Ready : IndexState::Failed;
}

// Exports into folders outside the site that a program did not live to end: finished or undone,
// and told.
void recoverCutExports(const QString& programFolder)
{
    for (const platform::ExportRecovery& r : platform::recoverExports(programFolder)) {
        const QString folder =
            datastore::withHiddenCharactersShown(QDir::toNativeSeparators(r.folder));
        const QString problem = datastore::withHiddenCharactersShown(r.problem);
        switch (r.outcome) {
        case platform::ExportRecovery::Undone:
            platform::tell(texts::MessageText(3730).arg(folder), platform::MsgIcon::Exclamation);
            break;
        case platform::ExportRecovery::Finished:
            platform::tell(texts::MessageText(3731).arg(folder), platform::MsgIcon::Information);
            break;
        case platform::ExportRecovery::Removed:
            platform::tell(texts::MessageText(3734).arg(folder, problem),
                           platform::MsgIcon::Exclamation);
            break;
        case platform::ExportRecovery::Failed:
            platform::tell(texts::MessageText(3732).arg(folder, problem),
                           platform::MsgIcon::Exclamation);
            break;
        }
    }
}

void tellNoIndex()
{
    platform::prompt().message(texts::MessageText(1687) + QStringLiteral("\r\n") +
                                   texts::MessageText(1688),
                               platform::MsgButtons::Ok, platform::MsgIcon::Exclamation, QString());
}

} // namespace

void InitialiseMainState()
{
    datastore::State& ds = datastore::current();
    const QString programDir = platform::programFolder();
    ds.LanguageName = platform::ProfileFile::read(
        programDir + QStringLiteral("Brevik.ini"), QStringLiteral("Settings"),
        QStringLiteral("Language"), QStringLiteral("English"), 14);
    texts::LoadLang(programDir, ds.LanguageName);
    ShellState& s = state();
    s.FirmwareVersion = 27;
    ds.SlotDoorNo = QStringLiteral("1");
    s.SlotFunction = 0;
    s.PacketLength = 128;
    s.CommBaud = QStringLiteral("9600");
    s.PasswordMode = 0;
    s.PasswordRecheck = false;
    s.CurMaxLogLength = 250;
}

QString MainWindowTitle()
{
    return texts::MessageText(1269) + QLatin1Char(' ') + datastore::ProgramVersion;
}

void NormaliseSettings()
{
    const struct {
        const char* section;
        const char* key;
    } keys[] = {{"Options", "Reader"}, {"Settings", "UserAdd"}, {"Settings", "UserDelete"}};
    for (const auto& k : keys) {
        const QString section = QString::fromLatin1(k.section);
        const QString key = QString::fromLatin1(k.key);
        if (datastore::ReadSetting(section, key, QStringLiteral("0")).size() == 1)
            datastore::WriteSetting(section, key, QStringLiteral("False"));
    }
}

namespace {
// The folder this start opened although its lock file could not be used (the user was told).
QString g_openedWithoutClaim;
} // namespace

bool RecoverSite()
{
    const QString folder = datastore::current().DataDir;
    // A folder that is not there holds nothing to finish; the claim is taken once it is made.
    if (!QFileInfo(folder).isDir())
        return true;
    const QString clean = platform::cleanAbsolutePath(folder);
    if (platform::claimedSiteFolder() == clean || g_openedWithoutClaim == clean)
        return true; // claimed and recovered by this start already
    const platform::SiteRecovery r =
        platform::recoverSite(folder, {datastore::backupFolder()}, startWait());
    logRecovery(r);
    // A full backup finished here never told where it kept the set it replaced.
    TellKeptFolders(r);
    const bool mayOpen = SiteMayBeOpened(r);
    if (mayOpen && r.outcome == platform::SiteRecovery::Unclaimed)
        g_openedWithoutClaim = clean;
    return mayOpen;
}

FolderReach ReachNewFolder(const QString& folderInUse)
{
    const QString folder = datastore::current().DataDir;
    const QString clean = platform::cleanAbsolutePath(folder);
    const QString stays = texts::MessageText(3720).arg(
        datastore::withHiddenCharactersShown(QDir::toNativeSeparators(folderInUse)));
    if (!QFileInfo(folder).isDir()) {
        platform::tell(texts::MessageText(3723).arg(
                           datastore::withHiddenCharactersShown(QDir::toNativeSeparators(folder))),
                       platform::MsgIcon::Exclamation);
        return FolderReach::Refused;
    }
    if (platform::claimedSiteFolder() == clean)
        return FolderReach::Opened;
    const platform::SiteRecovery r =
        platform::recoverSite(folder, {datastore::backupFolder()}, folderChangeWait(folderInUse));
    logRecovery(r);
    TellKeptFolders(r);
    if (r.outcome == platform::SiteRecovery::Cancelled) {
        platform::tell(
            texts::MessageText(3722).arg(
                datastore::withHiddenCharactersShown(QDir::toNativeSeparators(folder)),
                datastore::withHiddenCharactersShown(QDir::toNativeSeparators(folderInUse))),
            platform::MsgIcon::Information);
        return FolderReach::Cancelled;
    }
    // A folder this program cannot hold is not moved to: the one in use is still held.
    if (r.outcome == platform::SiteRecovery::Unclaimed && platform::claimedSiteFolder() != clean) {
        platform::tell(LockFileTrouble(r.lockProblem) + QStringLiteral("\r\n\r\n") + stays,
                       platform::MsgIcon::Exclamation);
        return FolderReach::Refused;
    }
    if (!SiteMayBeOpened(r)) {
        platform::tell(stays, platform::MsgIcon::Exclamation);
        return FolderReach::Refused;
    }
    return FolderReach::Opened;
}

StartupOutcome RunStartup(StartupHost& host)
{
    datastore::State& ds = datastore::current();
    ShellState& s = state();
    host.setProtectedMenus(false);
    ds.VersionMismatch = false;
    ds.CurPassword.clear();
    g_openedWithoutClaim.clear();
    ds.DataDir = platform::withTrailingSlash(platform::programFolder());
    ds.ProgramDir = ds.DataDir;
    datastore::LoadIniSettings();
    recoverCutExports(ds.ProgramDir);

    // The data folder is claimed, and a change over the whole site cut short is finished or
    // dropped, before anything of the site is read (also the index's presence).
    if (!RecoverSite())
        return StartupOutcome::SiteNotReady;
    IndexState index = indexReady();
    if (index == IndexState::Failed) {
        tellNoIndex();
        ds.DataDir = ds.ProgramDir;
        if (!RecoverSite())
            return StartupOutcome::SiteNotReady;
        index = indexReady();
        if (index == IndexState::Failed) {
            tellNoIndex();
            return StartupOutcome::NoIndexDatabase;
        }
    }
    if (index == IndexState::MissingBesideAccounts)
        return StartupOutcome::SiteNotReady;
    // CheckDataDir may have made the data folder or moved to the program folder.
    if (!RecoverSite())
        return StartupOutcome::SiteNotReady;
    NormaliseSettings();

    try {
        {
            platform::Database db =
                platform::Database::open(datastore::indexDbPath(), QString(), kIndexOpen);
            UpgradeIndexColumns(db);
        }
        ApplyPasswordRow(ReadPasswordRow(datastore::indexDbPath()));
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return StartupOutcome::NoIndexDatabase;
    }

    if (!s.StoredPassword.trimmed().isEmpty()) {
        s.PasswordMode = 0;
        if (!host.askProgramPassword())
            return StartupOutcome::PasswordRefused;
        host.setProtectedMenus(true);
    } else {
        ds.CurPassword = s.StoredPassword;
        host.setProtectedMenus(true);
    }
    // The site is this session's under that password from now on: a change to it by another
    // program stops this one's writes.
    watchSiteForChanges();

    if (host.maintenanceRequested())
        host.showMaintenance();

    if (ds.OptTimeDatePrompt && host.canChangeTimeAndDate()) {
        const QDateTime now = platform::clock().currentDateTime();
        const QString text = QStringLiteral("Current Time And Date is:\r\n\r\n") +
                             now.time().toString(QStringLiteral("h:mm:ss AP")) +
                             QStringLiteral("  ") +
                             now.date().toString(QStringLiteral("MM/dd/yy")) +
                             QStringLiteral("\r\n\r\nWould You like to change This?");
        if (platform::prompt().message(text, platform::MsgButtons::YesNo,
                                       platform::MsgIcon::Question,
                                       QString()) == platform::MsgAnswer::Yes)
            host.changeTimeAndDate();
    }

    const QString winIni = ds.ProgramDir + QStringLiteral("Win.ini");
    if (QFileInfo::exists(winIni)) {
        platform::ProfileFile::write(winIni, QStringLiteral("Quillon"), QStringLiteral("Path"),
                                     ds.DataDir);
        platform::ProfileFile::write(winIni, QStringLiteral("Quillon"), QStringLiteral("Version"),
                                     datastore::ProgramVersion);
    }
    return StartupOutcome::Ready;
}

} // namespace shell
