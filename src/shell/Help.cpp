#include "shell/Help.h"

#include "platform/Paths.h"

namespace shell {

QString applicationHelpFile()
{
    return platform::withTrailingSlash(platform::programFolder().trimmed()) + QStringLiteral("help/Quillon.html");
}

QString modelHelpFile(const QString& series)
{
    return platform::withTrailingSlash(platform::programFolder().trimmed()) + QStringLiteral("help/") + series +
           QStringLiteral(".html");
}

QString helpOnHelpFile()
{
    return platform::withTrailingSlash(platform::programFolder().trimmed()) + QStringLiteral("help/HelpOnHelp.html");
}

QString anchorOf(HelpTab tab)
{
    switch (tab) {
    case HelpTab::Contents: return QStringLiteral("contents");
    case HelpTab::Find: return QStringLiteral("find");
    case HelpTab::Index: return QStringLiteral("index");
    }
    return QString();
}

} // namespace shell
