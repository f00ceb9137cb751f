#pragma once

#include <QString>

// The program folder's Backup, Export and Import folders (each ending in '/'). Start-up's site
// recovery looks for backups there as well as database maintenance.
namespace datastore {

QString backupFolder();
QString exportFolder();
QString importFolder();

} // namespace datastore
