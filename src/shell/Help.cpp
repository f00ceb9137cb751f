/*
 * Builds the full paths of the HTML help pages and the texts shown when a page cannot be opened.
 * Nothing here opens a page or checks that it exists: callers get a path and nothing more. Window
 * names go through one constant table, which the page lookup and the list of names share. Paths
 * are put together from the program folder afresh at each call.
 */
#include "shell/Help.h"

#include "platform/Paths.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QHash>

namespace shell {

QString applicationHelpFile()
{
    // Trimmed before the slash is added, so that a blank at the end of the folder cannot come to
    // stand between its name and the '/'.
    return platform::withTrailingSlash(platform::programFolder().trimmed()) +
           QStringLiteral("help/Quillon.html");
}

QString modelHelpFile(const QString& series)
{
    // The series goes into the file name as given, so a series without a page still gives a path.
    return platform::withTrailingSlash(platform::programFolder().trimmed()) +
           QStringLiteral("help/") + series + QStringLiteral(".html");
}

QString helpOnHelpFile()
{
    return platform::withTrailingSlash(platform::programFolder().trimmed()) +
           QStringLiteral("help/HelpOnHelp.html");
}

namespace {

const QHash<QString, QString>& pagesOfWindows()
{
    // Built at the first call and constant afterwards. The keys are case-sensitive: "form1" does
    // not find "Form1".
    static const QHash<QString, QString> pages = {
        {QStringLiteral("MDIForm1"), QStringLiteral("Quillon.html")},
        {QStringLiteral("Form10"), QStringLiteral("Accounts.html")},
        {QStringLiteral("Form11"), QStringLiteral("Accounts.html")},
        {QStringLiteral("Form3"), QStringLiteral("Accounts.html")},
        {QStringLiteral("Form4"), QStringLiteral("Accounts.html")},
        {QStringLiteral("frmConfirm"), QStringLiteral("Accounts.html")},
        {QStringLiteral("Form1"), QStringLiteral("LockData.html")},
        {QStringLiteral("mnuPrintUsers"), QStringLiteral("LockData.html")},
        {QStringLiteral("GblUsers"), QStringLiteral("GlobalUsers.html")},
        {QStringLiteral("AddUser"), QStringLiteral("GlobalUsers.html")},
        {QStringLiteral("fConvert"), QStringLiteral("CardEnrolment.html")},
        {QStringLiteral("Form8"), QStringLiteral("Communications.html")},
        {QStringLiteral("Form21"), QStringLiteral("TransferDevice.html")},
        {QStringLiteral("SchedTime"), QStringLiteral("TimeZones.html")},
        {QStringLiteral("Form20"), QStringLiteral("ScheduleView.html")},
        {QStringLiteral("Form18"), QStringLiteral("Features.html")},
        {QStringLiteral("Form19"), QStringLiteral("EventLog.html")},
        {QStringLiteral("DBMant"), QStringLiteral("Maintenance.html")},
        {QStringLiteral("Form9"), QStringLiteral("CommPort.html")},
        {QStringLiteral("Form15"), QStringLiteral("MemoryTool.html")},
        {QStringLiteral("ComtestForm"), QStringLiteral("MemoryTool.html")},
        {QStringLiteral("Form2"), QStringLiteral("Options.html")},
        {QStringLiteral("Form16"), QStringLiteral("Passwords.html")},
    };
    return pages;
}

} // namespace

QString windowHelpPage(const QString& windowName)
{
    return pagesOfWindows().value(windowName, QStringLiteral("Quillon.html"));
}

QString windowHelpFile(const QString& windowName)
{
    return platform::withTrailingSlash(platform::programFolder().trimmed()) +
           QStringLiteral("help/") + windowHelpPage(windowName);
}

QStringList windowsWithHelpPages()
{
    QStringList names = pagesOfWindows().keys();
    // QHash gives its keys in no fixed order; sorting makes the list the same in each run.
    // Capitals sort first, so "SchedTime" comes before "fConvert".
    names.sort();
    return names;
}

QString helpFailureText(HelpFailure failure, const QString& file)
{
    // NoBrowser has no test of its own: whatever is neither of the first two gets 3472, and so
    // would a new enumerator.
    const int textNo = failure == HelpFailure::PageMissing  ? 3470
                       : failure == HelpFailure::NoLauncher ? 3471
                                                            : 3472;
    return texts::LangTextWith(textNo, QDir::toNativeSeparators(file), QStringLiteral("\r\n"));
}

QString helpTabFile(HelpTab tab)
{
    const QString folder =
        platform::withTrailingSlash(platform::programFolder().trimmed()) + QStringLiteral("help/");
    // Contents leaves the switch for the application help. There is no default label, so a
    // compiler can warn when a new tab is not handled.
    switch (tab) {
    case HelpTab::Find:
        return folder + QStringLiteral("Find.html");
    case HelpTab::Index:
        return folder + QStringLiteral("Index.html");
    case HelpTab::Contents:
        break;
    }
    return applicationHelpFile();
}

QString anchorOf(HelpTab tab)
{
    return tab == HelpTab::Contents ? QStringLiteral("contents") : QString();
}

} // namespace shell
