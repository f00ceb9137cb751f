#pragma once

#include "platform/SiteChange.h"

#include <QString>
#include <QStringList>

namespace shell {

// The start-up log: a text file in the program folder ("Startup.log", its owner's alone) where the
// program notes what its start did to the site on its own, without asking (a change finished, the
// working copies it removed), so that nothing it removed goes without a word.
QString startupLogPath();

// Appends lines to the start-up log, each after the date and time. The log is begun afresh once it
// has grown past 1 MiB. Nothing is written through a link or into anything but a regular file.
void appendToStartupLog(const QStringList& lines);

// Notes in the start-up log what recovery did: the change it finished and each file and folder it
// removed.
void logRecovery(const platform::SiteRecovery& r);

} // namespace shell
