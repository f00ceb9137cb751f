#pragma once

class QMenuBar;
class QWidget;

namespace shell {

// The Options, Window and Help menus every lock window repeats: Comm Port (enabled once the port
// dialog is registered), the two password items, Cascade, and the help items (the web item has
// nothing to open from a lock window and stays disabled). Each item reaches the main window the
// child lives in; standing alone, the items do nothing.
void addStandardChildMenus(QMenuBar* bar, QWidget* child);

} // namespace shell
