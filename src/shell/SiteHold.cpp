/*
 * Claims the data folder for a whole-site command, or builds the text that says why it can't, and
 * words the window shown while a start or folder change waits. The constructor does all the
 * deciding; held() and refusedAndTold() afterwards only read the refusal text it left. Both waits
 * share one builder and differ only in their closing line.
 */
#include "shell/SiteHold.h"

#include "datastore/Descriptions.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "platform/SiteChange.h"
#include "texts/TextTable.h"

#include <QDir>

namespace shell {

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString shown(const QString& text)
{
    return datastore::withHiddenCharactersShown(text);
}

QString shownFolder(const QString& folder)
{
    return shown(QDir::toNativeSeparators(folder));
}

} // namespace

WholeSiteChange::WholeSiteChange(int commandText)
{
    const QString folder = datastore::current().DataDir;
    const QString command = texts::MessageText(commandText);
    m_hold.emplace(folder, command);
    switch (m_hold->outcome()) {
    case platform::FolderToItself::Outcome::Held:
        // Held, so no other program can commit a change now; one recorded before is still there.
        if (!platform::siteChangeWaiting(folder))
            return;
        // An empty refusal is what held() takes as success, so each refusing case has to set a
        // text.
        m_refusal = texts::MessageText(3126) + CrLf +
                    shownFolder(platform::siteChangeRecordPath(folder)) + CrLf + CrLf +
                    texts::MessageText(3127);
        break;
    case platform::FolderToItself::Outcome::InUse:
        m_refusal = texts::MessageText(3300).arg(command, shownFolder(folder)) + CrLf +
                    texts::MessageText(3301).arg(command);
        break;
    case platform::FolderToItself::Outcome::Failed:
        m_refusal = texts::MessageText(3302).arg(command, shownFolder(folder)) + CrLf +
                    shown(m_hold->problem());
        break;
    }
    // A waiting record refuses the command although the claim succeeded, so the claim is given up
    // here too.
    m_hold.reset();
}

bool WholeSiteChange::refusedAndTold() const
{
    if (held())
        return false;
    platform::tell(m_refusal, platform::MsgIcon::Exclamation);
    return true;
}

namespace {

// The wait window for the data folder in force: who has it, and closing, what Cancel does.
platform::FolderWait waitFor(const QString& closing)
{
    const QString folder = shownFolder(datastore::current().DataDir);
    // Folder and closing are captured by value because the function outlives this call; the holder
    // is described afresh each time it runs.
    return {texts::MessageText(3303), [folder, closing](const platform::FolderHolder& h) {
                QString who = texts::MessageText(3307);
                if (h.known())
                    who = texts::MessageText(h.program == UpgradeProgramName ? 3305 : 3306)
                              .arg(h.program, QString::number(h.pid), h.host,
                                   h.activity.isEmpty() ? texts::MessageText(3308) : h.activity);
                // Escaping follows the substitution, so it covers the holder's program, host and
                // activity; closing is added as it stands, so callers escape paths in it.
                return texts::MessageText(3304).arg(folder) + CrLf + shown(who) + CrLf + CrLf +
                       closing;
            }};
}

} // namespace

platform::FolderWait startWait()
{
    return waitFor(texts::MessageText(3309));
}

platform::FolderWait folderChangeWait(const QString& folderInUse)
{
    return waitFor(texts::MessageText(3721).arg(shownFolder(folderInUse)));
}

} // namespace shell
