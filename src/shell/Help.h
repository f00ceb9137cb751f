#pragma once

#include <QString>

namespace shell {

// Help pages live in the program folder's help/ folder as HTML: the application help and one page
// per lock series. The tabs of the contents page are anchors.
enum class HelpTab { Contents = 0, Find = -1, Index = -2 };

// The application help page (help/Quillon.html under the program folder, one '/' in between).
QString applicationHelpFile();
// A series page: "VR2", "VR5" or "VK2" gives help/VR2.html.
QString modelHelpFile(const QString& series);
QString helpOnHelpFile();
QString anchorOf(HelpTab tab);

} // namespace shell
