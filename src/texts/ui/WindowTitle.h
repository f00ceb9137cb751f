#pragma once

#include <QString>

class QWidget;

namespace texts {

// A menu or button caption made fit for a window title: its mnemonic marks go ("&Send to Lock"
// becomes "Send to Lock") and a doubled "&&" stays as one "&".
QString withoutMnemonics(const QString& text);

// How wide a window must be for the window manager to show its whole title.
int titleBarWidth(const QWidget* window);

// Makes a small window at least as wide as its title needs, so that the window manager does not
// cut the title short.
void makeRoomForTitle(QWidget* window);

} // namespace texts
