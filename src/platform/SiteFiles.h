#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

// Which files of a site are the program's own, and which hidden names are its own working copies
// of them. Start-up recovery and the site-change record go by these rules alone: the program
// removes, replaces or trusts nothing else, so a user's file that happens to look like a working
// copy ("notes.txt.tmp-20240101") is never touched.
namespace platform::sitefiles {

// The two folders a site's files live in.
enum class Place {
    Data,  // the data folder: the index and the account files
    Backup // the Backup folder: the backup set
};

// The kinds of file a site is made of.
enum class FileKind { Index, Account, Scratch };

// How a copy of a file of a kind is checked before the program trusts it.
enum class FileCheck {
    Index,   // as an index database: integrity, its tables, no trigger or view
    Account, // as an account database, when it opens with the password in force
    None,    // not at all: the program never opens it
};

// One kind of site file: its names and what the commands may do with it. In a name, '#' stands for
// an account number, 1 to 300 written without leading zeros. Full Backup writes the backup name
// in the Backup folder for each data name it takes.
struct FileKindRow {
    FileKind kind;
    const char* dataName;          // in the data folder
    const char* backupName;        // in the Backup folder
    bool takenByFullBackup;        // Full Backup copies it into the backup set
    bool broughtBackByFullRestore; // Full Restore puts the backup set's copy in its place
    FileCheck check;               // how Full Backup and Full Restore check it
    bool recoveryMayReplace;       // a committed site change may replace or remove it in the data
                                   // folder (and the write guard watches it there)
};

// The table every command reads: the index ("Brevik.mdb", backed up as "Brevik.bak"), the account
// files ("Acct1.mdb" ... "Acct300.mdb", as "Acct1.bak" ...) and the scratch database
// ("TempFile.mdb", as "TempFile.bak": a backup takes it, a restore leaves it, since nothing of the
// site lives in it).
const std::array<FileKindRow, 3>& fileKinds();
const FileKindRow& fileKindRow(FileKind kind);

// The kind whose name in place is name; letter case is not compared, as files from Windows
// releases keep the case they were given. Nothing for any other name.
std::optional<FileKind> fileKindOf(const QString& name, Place place);

// A site file of the data folder: a kind's data name that recovery may replace (the index, an
// account file); of the Backup folder: a backup-set file, a kind's backup name that Full Backup
// writes, the only files a backup writes there. Any other file of the Backup folder ("notes.txt",
// "My thesis.bak") is the user's.
bool isSiteFileName(const QString& name, Place place);

// The index of the data folder ("Brevik.mdb", in any letter case).
bool isIndexName(const QString& name);

// The settings file of the program folder.
QString settingsFileName();

// The kinds of hidden working copy: one a command writes and then renames over the file it was made
// from (".part"), one a site change stages and swaps in once its record is committed (".staging"),
// and a new account's file, which takes its name once its Index row is committed (".new"; start-up
// gives it its name when the index lists that name and nothing has it yet, and else removes it).
enum class CopyKind { Part, Staging, NewAccount };

// A new name for a hidden working copy of the file named fileName: ".<fileName>.<kind>-<12 hex>"
// (kind "part", "staging" or "new"), the 12 lower-case hex digits new for each name, so two
// commands never meet on one copy.
QString workingCopyName(const QString& fileName, CopyKind kind = CopyKind::Part);

// A working copy of that kind, perhaps with the database engine's "-journal", "-wal" or "-shm"
// after it; the name it was made from is not looked at.
bool isWorkingCopyName(const QString& name, CopyKind kind);

// The file name a hidden working copy was made from: "Acct1.mdb" for ".Acct1.mdb.part-<12 hex>",
// ".Acct1.mdb.staging-<12 hex>" or ".Acct1.mdb.new-<12 hex>"; empty for any other name (also the
// engine's side files).
QString workingCopyBase(const QString& name);

// A hidden working copy the program writes in that folder and may remove when no command is
// running: ".<name>.<kind>-<12 hex>" of any kind, perhaps with the database
// engine's "-journal", "-wal" or "-shm" after it, where <name> is a site file of that place, or in
// the data folder also the settings file or the site-change record.
bool isOwnWorkingCopyName(const QString& name, Place place);

// The sets a command keeps aside in the Backup folder: the backup set a full backup replaced
// ("Replaced <date>", backup-set files) and the live files a full restore replaced or no longer
// lists ("Before restore <date>", data names of the kinds Full Restore brings back).
enum class KeptSet { Replaced, BeforeRestore };

// "Replaced " or "Before restore ".
QString keptSetPrefix(KeptSet kind);

// The name the program gives such a set: the prefix, the date and time as "yyyy-MM-dd hh.mm.ss",
// perhaps followed by " (<n>)" when that name was taken.
bool isKeptSetName(const QString& name, KeptSet kind);

// The set's place in time taken from such a name, for ordering sets of one kind: the date and time,
// then n (1 without one). Invalid for any other name.
struct KeptSetStamp {
    QDateTime when;
    int n = 0;
    bool operator<(const KeptSetStamp& other) const
    {
        return when < other.when || (when == other.when && n < other.n);
    }
};
KeptSetStamp keptSetStamp(const QString& name);

// A set the program made and may remove: named as above, a real folder (not a link) holding
// nothing but regular files of what that kind of set holds. A folder that also holds anything else
// (a user's file, a folder) is not the program's alone and is never removed.
bool isOwnKeptSet(const QString& folderPath, KeptSet kind);

// A staging folder in the Backup folder, made visible as a kept set by a committed change: named
// ".staging-<12 hex>", a real folder (not a link), holding nothing but regular files, either all
// backup-set files (a full backup's) or all index and account files, some perhaps still under the
// program's working-copy names (a full restore's). folderPath names the folder itself.
bool isOwnStagingFolder(const QString& folderPath);

// A new name for a hidden staging folder: ".staging-<12 hex>", the digits new for each name.
QString stagingFolderName();

// Whether name is the name of a staging folder (the folder itself is not looked at).
bool isStagingFolderName(const QString& name);

// The name for a new working copy beside path: ".<name>.part-<12 hex>", where <name> is path's
// file name or, when path is itself a working copy, the name of the file it was made from, so a
// copy of a copy keeps a form start-up knows.
QString workingCopyBeside(const QString& path);

} // namespace platform::sitefiles
