#include "shell/SiteNotices.h"

#include "datastore/Descriptions.h"
#include "datastore/ProgramFolders.h"
#include "datastore/State.h"
#include "platform/DbError.h"
#include "platform/Prompt.h"
#include "platform/SiteChangeAside.h"
#include "shell/SiteHold.h"
#include "shell/StartupLog.h"
#include "texts/TextTable.h"

#include <QDir>

namespace shell {

namespace {

const QString CrLf = QStringLiteral("\r\n");

std::function<void()> g_endProgram;
bool g_endRequested = false;

// A path or a problem quoted from the disk or a record: control characters shown as signs, so
// that a line break or a NUL in a name can neither cut the message nor pass for its layout.
QString shown(const QString& text)
{
    return datastore::withHiddenCharactersShown(text);
}

QString shownPath(const QString& path)
{
    return shown(QDir::toNativeSeparators(path));
}

QString recordPath()
{
    return platform::siteChangeRecordPath(datastore::current().DataDir);
}

// An unusable record: what it is, the way out, and the offer to set it aside. True when the start
// may go on.
bool offerToSetAside(const platform::SiteRecovery& r)
{
    const QString text = texts::MessageText(2970) + CrLf + shown(r.problem) + CrLf +
                         shownPath(recordPath()) + CrLf + CrLf + texts::MessageText(3121);
    if (platform::prompt().message(text, platform::MsgButtons::YesNo,
                                   platform::MsgIcon::Exclamation,
                                   QString()) != platform::MsgAnswer::Yes)
        return true;
    try {
        const QString aside =
            platform::setSiteChangeAside(datastore::current().DataDir, {datastore::backupFolder()});
        platform::tell(texts::MessageText(3122) + CrLf + shownPath(aside),
                       platform::MsgIcon::Information);
    } catch (const platform::DbError& e) {
        platform::tell(texts::MessageText(3123) + CrLf + shown(e.description()) + CrLf +
                           shownPath(recordPath()),
                       platform::MsgIcon::Exclamation);
        return true;
    }
    // With the record gone, the start clears what is left and goes on.
    const platform::SiteRecovery again = platform::recoverSite(
        datastore::current().DataDir, {datastore::backupFolder()}, startWait());
    logRecovery(again);
    return again.outcome != platform::SiteRecovery::Waiting;
}

} // namespace

QString LockFileTrouble(const platform::LockFileProblem& p)
{
    using platform::LockFileFault;
    QString cause;
    int remedy = 3508;
    switch (p.fault) {
    case LockFileFault::Link:
        cause = texts::MessageText(3501);
        break;
    case LockFileFault::Folder:
        cause = texts::MessageText(3502);
        // A folder is removed as a folder, and its dotted name is hidden by file managers.
        remedy = 3714;
        break;
    case LockFileFault::Special:
        cause = texts::MessageText(3503);
        break;
    case LockFileFault::HardLinked:
        cause = texts::MessageText(3504);
        break;
    case LockFileFault::NotWritable:
        cause = texts::MessageText(3505).arg(
            shown(p.owner), QString::number(p.mode, 8).rightJustified(4, QLatin1Char('0')));
        remedy = 3509;
        break;
    case LockFileFault::ReadOnlyFileSystem:
        cause = texts::MessageText(3710);
        remedy = 3711;
        break;
    case LockFileFault::FolderNotWritable:
        cause = texts::MessageText(3712).arg(shown(p.systemError));
        remedy = 3713;
        break;
    case LockFileFault::NoLocks:
        cause = texts::MessageText(3506).arg(shown(p.systemError));
        remedy = 3510;
        break;
    case LockFileFault::None:
    case LockFileFault::Unopenable:
        cause = texts::MessageText(3507).arg(shown(p.systemError));
        remedy = 3511;
        break;
    }
    return texts::MessageText(3500).arg(shownPath(datastore::current().DataDir),
                                        shownPath(p.path)) +
           CrLf + cause + CrLf +
           (remedy == 3714 ? texts::MessageText(remedy).arg(platform::siteLockFileName())
                           : texts::MessageText(remedy));
}

namespace {

// The start cannot take the folder's claim: it says why. With no change waiting the site opens
// (a command that changes the whole site is refused while the claim is missing, and the write
// guard watches the site as ever); with a change waiting the site is not opened as it stands: the
// user may have the change finished, saying that no other program uses the folder.
bool openWithoutClaim(const platform::SiteRecovery& r)
{
    const QString trouble = LockFileTrouble(r.lockProblem);
    if (!platform::siteChangeWaiting(datastore::current().DataDir)) {
        platform::tell(trouble + CrLf + CrLf + texts::MessageText(3512),
                       platform::MsgIcon::Exclamation);
        return true;
    }
    const QString question = trouble + CrLf + CrLf + texts::MessageText(3513) + CrLf +
                             shownPath(recordPath()) + CrLf + CrLf + texts::MessageText(3514);
    if (platform::prompt().message(question, platform::MsgButtons::YesNoDefaultNo,
                                   platform::MsgIcon::Exclamation,
                                   QString()) != platform::MsgAnswer::Yes) {
        platform::tell(texts::MessageText(3517), platform::MsgIcon::Exclamation);
        return false;
    }
    const platform::SiteRecovery finished =
        platform::recoverUnclaimedSite(datastore::current().DataDir, {datastore::backupFolder()});
    logRecovery(finished);
    TellKeptFolders(finished);
    return SiteMayBeOpened(finished);
}

} // namespace

void TellKeptFolders(const platform::SiteRecovery& r)
{
    if (r.outcome != platform::SiteRecovery::Finished || r.kept.isEmpty())
        return;
    QStringList folders;
    for (const QString& kept : r.kept)
        folders.append(shownPath(kept));
    platform::tell(texts::MessageText(3100) + CrLf + folders.join(CrLf),
                   platform::MsgIcon::Information);
}

bool SiteMayBeOpened(const platform::SiteRecovery& r)
{
    switch (r.outcome) {
    case platform::SiteRecovery::Clean:
    case platform::SiteRecovery::Finished:
    case platform::SiteRecovery::Busy:
        return true;
    case platform::SiteRecovery::Waiting:
        platform::tell(texts::MessageText(3120).arg(shownPath(datastore::current().DataDir)),
                       platform::MsgIcon::Exclamation);
        return false;
    case platform::SiteRecovery::Cancelled:
        return false; // the user gave up waiting for the folder: the start ends without a word
    case platform::SiteRecovery::Unclaimed:
        return openWithoutClaim(r);
    case platform::SiteRecovery::Pending:
        break;
    }
    if (r.recordUnusable)
        return offerToSetAside(r);
    // A record this start trusts, but could not finish: the site is part old, part new.
    QString text = texts::MessageText(3124) + CrLf + shown(r.problem);
    if (platform::siteChangeWaiting(datastore::current().DataDir))
        text += CrLf + shownPath(recordPath());
    platform::tell(text + CrLf + CrLf + texts::MessageText(3125), platform::MsgIcon::Exclamation);
    return false;
}

bool TellIfSiteChangeWaiting()
{
    if (!platform::siteChangeWaiting(datastore::current().DataDir))
        return false;
    platform::tell(texts::MessageText(3126) + CrLf + shownPath(recordPath()) + CrLf + CrLf +
                       texts::MessageText(3127),
                   platform::MsgIcon::Exclamation);
    return true;
}

void EndAfterUnfinishedChange(int leadText, const QString& error)
{
    QString text = texts::MessageText(leadText);
    if (!error.isEmpty())
        text += CrLf + shown(error);
    platform::tell(text + CrLf + CrLf + texts::MessageText(3131), platform::MsgIcon::Exclamation);
    g_endRequested = true;
    if (g_endProgram)
        g_endProgram();
}

void SetProgramEndHandler(std::function<void()> handler)
{
    g_endProgram = std::move(handler);
}

bool ProgramEndRequested()
{
    return g_endRequested;
}

void ResetProgramEndRequest()
{
    g_endRequested = false;
}

} // namespace shell
