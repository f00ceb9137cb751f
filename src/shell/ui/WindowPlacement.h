#pragma once

class QApplication;
class QMdiSubWindow;
class QWidget;

namespace shell {

// Where windows open. A new child window of the main window steps down and right from the child
// opened last (cascade), and starts again at the top left when it would not fit; every window is
// kept inside the visible area: a child inside the main window's work area, a window of its own
// inside the screen's available area, shrunk when it is larger than that area. A child window is
// never shrunk below the size its layout needs: the work area scrolls to the rest of it.

// Places a child window that has just been added and shown.
void placeNewSubWindow(QMdiSubWindow* sub);
// Moves (and if need be shrinks) a child window so that all of it is inside the work area, or as
// much of it as its layout lets it shrink to, from the area's top left.
void keepInsideArea(QMdiSubWindow* sub);
// The same for a window of its own on its screen.
void keepOnScreen(QWidget* window);
// From now on every window of its own that shows is kept on its screen.
void keepWindowsOnScreen(QApplication* app);

} // namespace shell
