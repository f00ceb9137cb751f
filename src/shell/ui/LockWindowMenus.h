#pragma once

class QMenuBar;
class QWidget;

namespace shell {

// The Options, Window and Help menus every lock window carries, their items calling the main
// window's shared operations (comm port, passwords, cascade, help, about). A window outside the
// main window (a test host) gets the menus with nothing behind them.
void addStandardLockMenus(QMenuBar* bar, QWidget* window);

} // namespace shell
