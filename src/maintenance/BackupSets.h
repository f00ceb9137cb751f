#pragma once

#include "platform/DbError.h"
#include "platform/SiteFiles.h"

#include <QString>
#include <QStringList>

// What Full Backup and Full Restore share: the sets they keep aside in the Backup folder, the
// backup-set files there and the note their refusals carry.
namespace maintenance::backupsets {

// The procedure name of the backup and restore commands' error boxes.
inline const QString ModuleName = QStringLiteral("UpDateDatabase");

using platform::sitefiles::KeptSet;

// A new name in folder for a set kept aside: its prefix and the date, made unique so that it comes
// after every set of that kind and time there ("<date> (2)" after "<date>"). The set is made in a
// hidden staging folder and takes this name (or, when it is taken by then, the next free one) only
// when the command's change is committed.
QString newSetName(const QString& folder, KeptSet kind);

// A new hidden staging folder in folder (made by the caller).
QString newStagingFolder(const QString& folder);

// The backup-set files of the Backup folder: the only files a full backup moves aside or replaces.
// The user's files, folders and links, and hidden files (working copies of a command cut short,
// which start-up deals with) stay where they are. A backup-set name that is not a regular file is
// no set the program wrote: nothing is done.
QStringList backupSetFilesIn(const QString& folder);

// Removes the sets of one kind that commands kept earlier in folder, once a new one (keep) is made:
// only the program's own (see SiteFiles: its name form and nothing in it but what such a set holds)
// and only those kept before the new one, file by file. A folder of the user's, one that holds
// anything else (a file the user put there, a sub-folder) and one kept after it (by another
// program) stay; so does a set that cannot be removed, which is only disk space.
void removeOlderSets(const QString& folder, KeptSet kind, const QString& keep);

// Removes a staging folder a command made (nothing when staging is empty).
void removeStagingFolder(const QString& staging);

// e with note on a line of its own after its description.
platform::DbError withNote(const platform::DbError& e, const QString& note);

} // namespace maintenance::backupsets
