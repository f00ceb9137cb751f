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
    const QString text = texts::LangText(2970) + CrLf + shown(r.problem) + CrLf +
                         shownPath(recordPath()) + CrLf + CrLf + texts::LangText(3121);
    if (platform::prompt().message(text, platform::MsgButtons::YesNo,
                                   platform::MsgIcon::Exclamation,
                                   QString()) != platform::MsgAnswer::Yes)
        return true;
    try {
        const QString aside =
            platform::setSiteChangeAside(datastore::current().DataDir, {datastore::backupFolder()});
        platform::tell(texts::LangText(3122) + CrLf + shownPath(aside),
                       platform::MsgIcon::Information);
    } catch (const platform::DbError& e) {
        platform::tell(texts::LangText(3123) + CrLf + shown(e.description()) + CrLf +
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

bool SiteMayBeOpened(const platform::SiteRecovery& r)
{
    switch (r.outcome) {
    case platform::SiteRecovery::Clean:
    case platform::SiteRecovery::Finished:
    case platform::SiteRecovery::Busy:
        return true;
    case platform::SiteRecovery::Waiting:
        platform::tell(texts::LangText(3120).arg(shownPath(datastore::current().DataDir)),
                       platform::MsgIcon::Exclamation);
        return false;
    case platform::SiteRecovery::Cancelled:
        return false; // the user gave up waiting for the folder: the start ends without a word
    case platform::SiteRecovery::Pending:
        break;
    }
    if (r.recordUnusable)
        return offerToSetAside(r);
    // A record this start trusts, but could not finish: the site is part old, part new.
    QString text = texts::LangText(3124) + CrLf + shown(r.problem);
    if (platform::siteChangeWaiting(datastore::current().DataDir))
        text += CrLf + shownPath(recordPath());
    platform::tell(text + CrLf + CrLf + texts::LangText(3125), platform::MsgIcon::Exclamation);
    return false;
}

bool TellIfSiteChangeWaiting()
{
    if (!platform::siteChangeWaiting(datastore::current().DataDir))
        return false;
    platform::tell(texts::LangText(3126) + CrLf + shownPath(recordPath()) + CrLf + CrLf +
                       texts::LangText(3127),
                   platform::MsgIcon::Exclamation);
    return true;
}

void EndAfterUnfinishedChange(int leadText, const QString& error)
{
    QString text = texts::LangText(leadText);
    if (!error.isEmpty())
        text += CrLf + shown(error);
    platform::tell(text + CrLf + CrLf + texts::LangText(3131), platform::MsgIcon::Exclamation);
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
