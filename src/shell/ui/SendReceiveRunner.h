#pragma once

#include <functional>
#include <optional>

class QWidget;

// The Communications window sits above the lock windows that offer Send/Receive, so they reach it
// through the runner it installs here when the main window is set up.
namespace shell {

// send: a send or a receive given outright; nullopt: the request in SendToLock / ReceiveFromLock.
using SendReceiveRunner = std::function<void(std::optional<bool> send, QWidget* parent)>;

void setSendReceiveRunner(SendReceiveRunner runner);
// Shows the Communications window for the request over parent's top-level window, once the
// current event has been handled (a window that asks from its own menu is not on the stack while
// the transfer runs). A request from the flags is taken, and the flags cleared, at once. Does
// nothing while no runner is installed.
void runSendReceive(std::optional<bool> send, QWidget* parent);

} // namespace shell
