#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// A record of a site change that start-up cannot use (unreadable, incomplete, naming files it may
// not touch) blocks every later change of the site. Setting it aside moves it, with the staged
// copies lying in dataFolder and otherFolders and a full backup's staging folders of the Backup
// folders in otherFolders (the program's own only), into a new visible folder of dataFolder
// ("Unfinished change <date time>"; the copies from another folder go into a sub-folder named as
// that folder; a folder that is a link to another place is passed over), so that nothing is lost
// and the program can go on. The copies are moved first and
// the record last. Returns the new folder; throws DbError when a step fails (the record then stays
// where it was).
QString setSiteChangeAside(const QString& dataFolder, const QStringList& otherFolders = {});

} // namespace platform
