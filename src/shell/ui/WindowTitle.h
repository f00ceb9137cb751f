#pragma once

#include <QString>

namespace shell {

// A menu or button caption made fit for a window title: its mnemonic marks go ("&Send to Lock"
// becomes "Send to Lock") and a doubled "&&" stays as one "&".
QString withoutMnemonics(const QString& text);

} // namespace shell
