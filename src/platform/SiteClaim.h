#pragma once

#include <QString>

#include <functional>
#include <memory>

struct flock;

namespace platform {

// The claim of a program on its data folder: a lock on one byte of the folder's lock file
// (".site-lock"), taken with fcntl's open-file-description locks and held for as long as the
// program uses the folder. The kernel drops it with the process, so a killed program leaves no
// stale claim behind.
//  - Every program that starts takes it exclusively when it can, so that it knows it is alone (and
//    may finish or drop what an earlier run left), and then holds it shared, so that programs
//    started later see the folder in use.
//  - A change to the whole site makes the claim exclusive for its whole run (FolderToItself). That
//    is refused while another program holds the folder, and a refused conversion leaves the shared
//    claim exactly as it was: a byte-range lock is converted in one step or not at all.
//  - Whoever has the folder to itself writes who it is into the start of the lock file, away from
//    the locked byte, so that a program waiting at its start can say what it waits for.

enum class FolderClaim {
    Alone,    // no other program holds the folder: the claim is exclusive until shareSiteClaim()
    Shared,   // another program holds the folder: the claim is shared with it
    ReadOnly, // the lock file can only be read by this user: the claim is shared, and whether
              // another program holds the folder cannot be told (siteClaimProblem() says why)
    Failed,   // the folder or its lock file cannot be opened or locked: no claim
              // (siteClaimProblem() says why)
    Cancelled // the user gave up waiting for the folder: no claim
};

// Why a lock file cannot serve as the folder's claim. The program uses a lock file only when it
// is a regular file with one name (a hard link would make the program write another file), and
// locks it only when this user may write it.
enum class LockFileFault {
    None,
    Link,               // a symbolic link (to anything, or dangling)
    Folder,             // a folder
    Special,            // a FIFO, a device or another special file
    HardLinked,         // a regular file with more than one name
    NotWritable,        // another user's file that this user may only read
    ReadOnlyFileSystem, // the folder's file system is mounted read-only: nobody may write it
    FolderNotWritable,  // there is none, and this user may not make one in the folder
    NoLocks,   // the file system refuses byte-range locks (a share that does not support them)
    Unopenable // it cannot be opened for another reason
};

struct LockFileProblem {
    LockFileFault fault = LockFileFault::None;
    QString path;        // the lock file
    QString systemError; // the system's words, for NoLocks, FolderNotWritable and Unopenable
    QString owner;       // for NotWritable: the owner's user name (or number)
    uint mode = 0;       // for NotWritable: the permission bits
    QString description; // the whole problem in English, for logs and platform messages
};

// What the lock file says about the program that has the folder to itself; all empty when it says
// nothing usable (a program in the first moment of its hold, or an older file).
struct FolderHolder {
    QString program; // the name of its executable
    qint64 pid = 0;
    QString host;     // the computer it runs on
    QString activity; // what it does, in its own words; empty for its start-up
    bool known() const { return !program.isEmpty(); }
};

// How a start waits while another program has the folder to itself: the title of the wait window,
// and its text, made again on every turn from what the lock file says (the holder may change).
// Without a text the window says it in English.
struct FolderWait {
    QString title;
    std::function<QString(const FolderHolder&)> text;
};

// One opening of a data folder's lock file and the lock taken through it. Two of them exclude each
// other exactly as two programs do, also inside one process.
class SiteLockFile {
public:
    SiteLockFile() = default;
    // Closing the file gives its lock up.
    ~SiteLockFile();
    SiteLockFile(const SiteLockFile&) = delete;
    SiteLockFile& operator=(const SiteLockFile&) = delete;

    // Opens the lock file of folder, making it when it is missing; never through a link, and only
    // a regular file of one name. False (with problem()) when it cannot be opened; a file this user
    // may only read is opened read-only (fault() NotWritable): it can be locked shared only.
    bool open(const QString& folder);

    enum class Take {
        Taken, // the lock is held as asked
        Held,  // another opening holds the folder in a way that excludes it
        Failed // the lock cannot be taken at all (problem() says why)
    };
    // Takes the lock shared or exclusive without waiting. A lock already held is converted in one
    // step: when that is refused, the lock held before stays.
    Take take(bool exclusive);

    // The file at the lock file's name is still the one this opened: nobody removed or replaced it
    // since (then other programs would lock another file, and no longer see this one's lock).
    bool stillInPlace() const;
    // Both openings are of one file (one folder reached by two paths).
    bool sameFileAs(const SiteLockFile& other) const;

    // Removes the lock file when no other opening holds it, so that a folder no program uses keeps
    // no file of the program's own; then closes it. Safe because the file is removed only while it
    // is held exclusively, and a program that locks a file checks that it is still in place.
    void closeRemovingIfUnused();

    // Writes this process, doing activity, as the holder; clearHolder() empties it again. Only the
    // exclusive holder writes, and only into the file it opened while that is still the one regular
    // file of one name under the lock file's name.
    void writeHolder(const QString& activity);
    void clearHolder();
    FolderHolder holder() const;

    const QString& problem() const { return m_problem.description; }
    const LockFileProblem& fault() const { return m_problem; }
    bool readOnly() const { return m_readOnly; }

private:
    void fail(LockFileFault fault, const QString& description, const QString& systemError = {});
    bool identityChecked() const;

    int m_fd = -1;
    bool m_readOnly = false;
    QString m_path;
    LockFileProblem m_problem;
};

// The lock file of folder, and its name. It stays in the folder while a program holds it (and after
// a program was killed); it is no working copy, and nothing but the claim opens it.
QString siteLockPath(const QString& folder);
QString siteLockFileName();

// Claims folder for this process. A claim on another folder is given up once this one is had (or,
// inside a FolderSwitch, set aside): when this one cannot be had (Failed, Cancelled), the claim
// held before stays as it was. A program that finds
// the folder held exclusively waits until the holder shares or leaves it (another start's
// recovery, an update of the whole site), asking platform::prompt() to show wait's window with a
// way to give up; so two programs started together always see each other: the claim is never a
// test followed by a separate taking.
FolderClaim claimSiteFolder(const QString& folder, const FolderWait& wait = {});

// Why the last claimSiteFolder() got no usable claim (ReadOnly, Failed); fault None otherwise.
const LockFileProblem& siteClaimProblem();

// False when this process holds folder (its claim, or a FolderToItself) through a lock file that
// is no longer the file under the lock file's name (removed or replaced since): other programs
// then lock another file and do not see this one. True when it holds nothing there.
bool siteClaimInPlace(const QString& folder);
// What to say when it is not, in English.
QString siteClaimLostText(const QString& folder);

// A change of this process's data folder to another one (the Options window's): while it lives, a
// claim on another folder sets the one held before aside instead of giving it up, so that going
// back never has to take the old folder again (another program may have it to itself by then).
// Unless kept, its end gives up the claim taken meanwhile and holds the one set aside again.
class FolderSwitch {
public:
    FolderSwitch();
    ~FolderSwitch();
    FolderSwitch(const FolderSwitch&) = delete;
    FolderSwitch& operator=(const FolderSwitch&) = delete;
    // The new folder is in use: the claim set aside is given up.
    void keep();

private:
    QString m_before; // the folder claimed when the switch began
    bool m_kept = false;
};

// Turns an exclusive claim into a shared one in one step (no moment without a claim).
void shareSiteClaim();

// The folder this process holds, clean and absolute; empty when none.
QString claimedSiteFolder();

// Whether this process has folder to itself right now (its start-up recovery, or a
// FolderToItself).
bool siteHeldAlone(const QString& folder);

// Gives up this process's claim on its data folder (a program that ends, tests); the lock file goes
// when no other program holds it.
void releaseSiteClaim();

// A change to the whole site holds the data folder to itself for as long as this object lives.
// With a claim on that folder the claim is made exclusive and shared again at the end; without
// one (a tool, a test) the folder's lock is taken exclusively for the while. It is never waited
// for: while another program holds the folder the change does not start. Nested holds in one
// process are one hold.
class FolderToItself {
public:
    enum class Outcome {
        Held,  // this process has the folder to itself
        InUse, // another program holds the folder: nothing is held
        Failed // the folder cannot be held (problem() says why): nothing is held
    };
    // activity: what the change is, in the words the lock file passes on to a waiting program.
    FolderToItself(const QString& folder, const QString& activity);
    ~FolderToItself();
    FolderToItself(const FolderToItself&) = delete;
    FolderToItself& operator=(const FolderToItself&) = delete;

    Outcome outcome() const { return m_outcome; }
    bool held() const { return m_outcome == Outcome::Held; }
    const QString& problem() const { return m_problem; }

private:
    Outcome m_outcome = Outcome::Failed;
    QString m_problem;
    SiteLockFile* m_converted = nullptr; // the claim made exclusive, to share again
    std::unique_ptr<SiteLockFile> m_own; // the lock taken without a claim
    QString m_folder;
};

// The system's call that takes and converts the byte-range locks of every claim and hold
// (fcntl with F_OFD_SETLK): 0 when done, else -1 with errno set. Tests put a call in its place that
// refuses as a share without file locks does; nullptr puts the system's back.
using LockCall = int (*)(int fd, struct flock* request);
void setLockCall(LockCall call);

} // namespace platform
