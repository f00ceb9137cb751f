#pragma once

#include <functional>

// What the main window's source files share (MainWindow, MainWindowMenus, MainWindowTree,
// MainWindowRegistry); nothing else includes it.
namespace shell::mainwindow {

// Changing the PC's time and date, when a subsystem registered how.
extern std::function<void()> g_changeTime;
extern std::function<void()> g_changeDate;

// Toolbar positions 3, 5, 12, 15 and 18 are separators.
constexpr bool isSeparatorButton(int n)
{
    return n == 3 || n == 5 || n == 12 || n == 15 || n == 18;
}

} // namespace shell::mainwindow
