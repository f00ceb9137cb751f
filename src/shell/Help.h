#pragma once

#include <QString>
#include <QStringList>

namespace shell {

// Help pages live in the program folder's help/ folder as HTML: the application help, one page per
// lock series, one per window and one per task. The help tabs are pages of their own (contents,
// index and find), so that they open as asked in any browser: the desktop's launcher drops the
// anchor of a page it opens.
enum class HelpTab { Contents = 0, Find = -1, Index = -2 };

// The application help page (help/Quillon.html under the program folder, one '/' in between).
QString applicationHelpFile();
// A series page: "VR2", "VR5" or "VK2" gives help/VR2.html.
QString modelHelpFile(const QString& series);
QString helpOnHelpFile();
// The page of a help tab: the application help for the contents, help/Index.html and
// help/Find.html; and the contents' anchor ("contents"; none for the others).
QString helpTabFile(HelpTab tab);
QString anchorOf(HelpTab tab);

// Each window has a page of its own in the help folder, found by the window's object name
// ("Form1" gives "LockData.html"); a name without a page gives the application help.
QString windowHelpPage(const QString& windowName);
QString windowHelpFile(const QString& windowName);
// The object names of the windows that have a page of their own.
QStringList windowsWithHelpPages();

// The program's own messages about a help page, each naming the page (file in the system's form):
// the page is missing (text 3470); no launcher or browser took it (text 3471, which names the
// launcher and its package); the desktop's launcher found no browser for it (text 3472).
enum class HelpFailure { PageMissing, NoLauncher, NoBrowser };
QString helpFailureText(HelpFailure failure, const QString& file);

} // namespace shell
