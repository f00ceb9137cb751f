#pragma once

// What the main window's source files share (MainWindow, MainWindowMenus, MainWindowTree,
// MainWindowRegistry); nothing else includes it.
namespace shell::mainwindow {

// Toolbar positions 3, 5, 12, 15 and 18 are separators.
constexpr bool isSeparatorButton(int n)
{
    return n == 3 || n == 5 || n == 12 || n == 15 || n == 18;
}

} // namespace shell::mainwindow
