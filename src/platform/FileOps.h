#pragma once

#include "platform/DbError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

class Database;

// Error numbers of whole-file operations, in the style of the runtime the program was designed
// around.
namespace FileErrorNo {
constexpr int FileNotFound = 53;
constexpr int FileExists = 58;
constexpr int DiskFull = 61;
constexpr int PermissionDenied = 70;
constexpr int PathAccess = 75;
constexpr int PathNotFound = 76;
constexpr int CopyMismatch = 3043; // the copy read back differs from its source
} // namespace FileErrorNo

struct FileDigest {
    qint64 size = -1;
    QByteArray sha256;
    bool operator==(const FileDigest&) const = default;
};

// Whether a new copy is flushed to disk before the call returns. Unflushed: for a staged copy that
// is changed after it is made (checked, re-keyed) and flushed once, when its change is committed.
enum class CopyFlush { Flushed, Unflushed };

// The file-system steps of the whole-file commands (backup, restore, compaction, import, export).
// Every step goes through this one seam so that tests can make any of them fail; the program uses
// the built-in implementation. Failures throw DbError with a number of FileErrorNo and a
// description that names the file.
class FileOps {
public:
    virtual ~FileOps() = default;
    // Writes a new file at to holding from's bytes, flushed to disk unless flush says otherwise;
    // to must not exist. Returns the size and SHA-256 of the bytes read.
    virtual FileDigest copyFile(const QString& from, const QString& to,
                                CopyFlush flush = CopyFlush::Flushed);
    // rename(2): replaces to when it exists; the folder entry is flushed to disk afterwards. When
    // that flush fails the rename is made all the same and the failure thrown.
    virtual void rename(const QString& from, const QString& to);
    // Renames from to a name nothing has yet: throws FileExists, and changes nothing, when
    // something (a file, a folder, a link) has the name to. The folder entry is flushed as rename
    // does.
    virtual void renameNoReplace(const QString& from, const QString& to);
    // link(2): gives the file at from the second name to, which nothing may have yet (FileExists
    // otherwise); the folder entry is flushed as rename does. A file system without hard links
    // refuses it.
    virtual void link(const QString& from, const QString& to);
    // unlink(2), then the folder entry is flushed as rename does.
    virtual void remove(const QString& path);
    // rename(2) and unlink(2) alone, the folder entry not flushed: for a caller that changes many
    // names of one folder and then flushes the folder once (flushFolder).
    virtual void renameUnflushed(const QString& from, const QString& to);
    virtual void removeUnflushed(const QString& path);
    // Flushes a folder's own entries (the names in it) to disk. A file system that keeps no
    // separate record of a folder (it refuses the flush as not supported) has nothing to flush; a
    // disk error throws.
    virtual void flushFolder(const QString& folder);
    // Creates the folder and every missing folder above it; nothing when it exists.
    virtual void makeFolder(const QString& path);
    // Flushes a file's bytes to disk.
    virtual void flush(const QString& path);
    // Writes a new file at path (which must not exist) holding bytes, flushed to disk.
    virtual void writeFile(const QString& path, const QByteArray& bytes);
};

FileOps& fileOps();
// Installs ops for the whole process (nullptr goes back to the built-in one). The caller keeps it.
void setFileOps(FileOps* ops);

// Size and SHA-256 of a file's bytes. Throws DbError when it cannot be read.
FileDigest digestOf(const QString& path);

// Gives the file at from the second name to (FileOps::link), so that to holds that very file
// whatever later takes from's name; false, with nothing made, where the file system refuses hard
// links (or from's folder and to's are on different ones). Throws FileExists when to is taken, and
// the failure of the folder's flush after a link made (which is undone).
bool linkedAside(const QString& from, const QString& to);
// Whether the two names are one regular file (the same file system and inode); neither followed
// when it is a symbolic link.
bool isSameFile(const QString& a, const QString& b);

// A name for a new file in the folder of target, unique, hidden, never ending in ".mdb": the
// working-copy name of target's file name (sitefiles::workingCopyName).
QString tempNameBeside(const QString& target);

// Copies from to a new file to and checks it: same size and SHA-256 as the source. A copy that
// fails or differs is removed and the failure thrown. Returns the size and SHA-256 of the bytes
// copied.
FileDigest copyVerified(const QString& from, const QString& to,
                        CopyFlush flush = CopyFlush::Flushed);

// A consistent copy of a database file, holding what the database holds: a read transaction on the
// source, opened with the first of passwords that opens it, is held while it is copied (so no
// writer can change it in between). The file's bytes are copied and checked as copyVerified does,
// unless the database keeps part of itself in a write-ahead log beside the file (left there by
// another tool): then the engine writes the copy (its online backup, keyed as the source, in
// rollback-journal mode), which is flushed and checked (opened with that password, integrity
// check, as many pages as the source). The source file is never written. A file that none of the
// passwords opens is copied as it stands, checked as copyVerified does. Every copy of a database
// file the program keeps (backups, the copies a restore keeps, staged indexes, exports, imports)
// is made here. Returns the size and SHA-256 of the source file's bytes as they were copied (for
// a copy through the engine, as the file stood under the read transaction), so that a caller can
// tell later whether the file changed since it was copied. With CopyFlush::Unflushed the copy is
// left for its SiteChange to flush when it commits.
FileDigest copyDatabaseFile(const QString& from, const QString& to, const QStringList& passwords,
                            CopyFlush flush = CopyFlush::Flushed);

// Work that reads a database through the source of its copy: the source open under the copy's
// read transaction, and the password it opened with.
using AlongsideCopy = std::function<void(Database& source, const QString& password)>;

// copyDatabaseFile with work on the source alongside the copy: once the source is open under its
// read transaction, alongside runs on the calling thread while the file's bytes are copied on a
// thread of their own (after the copy, where the engine writes it), so that what it reads is the
// very state the copy holds: no writer can change the file until both are done. It is not called
// for a file that none of the passwords opens. When it throws, no copy remains and its failure is
// thrown.
FileDigest copyDatabaseFile(const QString& from, const QString& to, const QStringList& passwords,
                            const AlongsideCopy& alongside, CopyFlush flush = CopyFlush::Flushed);

// Gives newFile the permission bits of target when target is a regular file. Neither is followed
// when it is a link: the mode of a file outside the site is never taken nor changed.
void keepModeOf(const QString& target, const QString& newFile);

// Puts newFile in target's place by rename, after flushing it; target may exist and newFile then
// takes its mode.
void replaceWith(const QString& newFile, const QString& target);

// As replaceWith, but the folder's entry is not flushed: for a caller that puts many files of one
// folder in place and then flushes the folder once (FileOps::flushFolder). Each file is whole on
// disk before it takes its name, so a rename a power cut loses leaves the file it replaced.
void replaceWithFolderUnflushed(const QString& newFile, const QString& target);

// Copies from into target's place: a checked copy under a temporary name beside target, then the
// rename. target is untouched when any step fails, and no temporary file remains.
void copyOver(const QString& from, const QString& target, const QStringList& passwords = {});

// Empty when the database opens with password and passes its integrity check; else the problem.
QString integrityProblem(const QString& path, const QString& password);

// What checkDatabase found.
struct DatabaseCheck {
    enum class Finding {
        Sound,
        Damaged, // it fails its integrity check, or the engine cannot open it
        Foreign, // no database, or one without a table asked for or with a trigger or view
        Failed,  // another error, in the engine's words (description)
    };
    Finding finding = Finding::Sound;
    QString description;
};

// Opens the database at path with password (read-only), runs its integrity check and looks for
// each of tables as a table and for any trigger or view: a trigger would run the file's own
// statements on the program's writes, a view would answer for a table. It puts nothing into the
// program's words (the text table is the user-interface thread's), so it may run on any thread.
DatabaseCheck checkDatabase(const QString& path, const QString& password,
                            const QStringList& tables);
// The checks of checkDatabase on a database already open (as checkDatabase opens it). The
// integrity check reads every page of the file and those of each index again for every row of its
// table, and each page read from a keyed file is decrypted and authenticated anew: for the check,
// the connection's page cache holds the whole file, within a bound that all checks running at once
// share (CheckCacheBudget), so that a large file cannot take all memory; it is set back after.
DatabaseCheck checkOpenDatabase(Database& db, const QStringList& tables);
// The memory, in bytes, that the page caches of the checks running at once may hold together.
constexpr qint64 CheckCacheBudget = qint64(512) << 20;

// Writes a compacted copy of path keyed with password to temp (which must not exist) and checks it;
// throws FileNotFound when path is missing and CannotOpen when the copy fails its check. No copy
// remains when any step fails.
void writeCompactedCopy(const QString& path, const QString& temp, const QString& password);

// Compacts path in place: a compacted copy keyed with password is written beside it, checked, and
// renamed over the file. The file is untouched when any step fails. flushFolder false leaves the
// folder's entry unflushed, for a caller that flushes the folder once after many files.
void compactInPlace(const QString& path, const QString& password, bool flushFolder = true);

} // namespace platform
