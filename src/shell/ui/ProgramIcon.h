#pragma once

#include <QIcon>

namespace shell {

// The program's own icon (a padlock), drawn at the usual sizes, for every window of the suite.
QIcon programIcon();

} // namespace shell
