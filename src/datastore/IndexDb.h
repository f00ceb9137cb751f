#pragma once

#include <QString>

namespace datastore {

// False only when the file, or a folder of its path, is not there; true when it exists even if it
// cannot be opened.
bool FileExists(const QString& path);

// Start-up check of the index database path (DataDir + "Brevik.mdb"). True when it exists. When its
// folder is missing, asks whether to create it: No moves DataDir to ProgramDir, Yes creates every
// missing level. False tells the caller to create the database in DataDir.
bool CheckDataDir(const QString& indexDbPath);

// Creates folder + "Brevik.mdb" with its Index and Password tables and the first Password row.
// On failure shows the database failure box, leaves no file behind and returns false.
// On success CurPassword is empty.
bool CreateIndexDb(const QString& folder);
// The same at path (a working name of an index that is put in place later).
bool CreateIndexDbAt(const QString& path);

} // namespace datastore
