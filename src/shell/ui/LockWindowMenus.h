#pragma once

#include "shell/ui/MainWindow.h"

#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace shell {

// Makes a lock window's MDI sub-window large enough for the window's own size hint, so that nothing
// of it is clipped when it first shows (the main window then places it, see WindowPlacement.h).
void growToSizeHint(QWidget* window);

// A menu item named name, captioned by text textNo (the English default until translated).
QAction* addMenuItem(QMenu* menu, const char* name, int textNo, const QString& english);

// Registers a lock window with the main window under name: the factory loads it and gives no
// window when its load failed (the user has been told why).
template <class Window> void registerLoadingWindow(const QString& name)
{
    MainWindow::registerWindow(name, [](QWidget* parent) -> QWidget* {
        auto* w = new Window(parent);
        if (!w->load()) {
            delete w;
            return nullptr;
        }
        return w;
    });
}

// The Options, Window and Help menus every lock window carries, their items calling the main
// window's shared operations (comm port, passwords, cascade, help, about). A window outside the
// main window (a test host) gets the menus with nothing behind them.
void addStandardLockMenus(QMenuBar* bar, QWidget* window);

} // namespace shell
