#pragma once

namespace shell {
class MainWindow;
}

namespace transfer::ui {

// Makes the main window's Send/Receive pop-up entries ("PopupMnuDnload" Send to Lock,
// "PopupMnuUpload" Receive from Lock) open the Communications window, and registers "Form8" so the
// toolbar's Send/Receive button is offered. Call once after the main window is made.
void installSendReceive(shell::MainWindow& window);

} // namespace transfer::ui
