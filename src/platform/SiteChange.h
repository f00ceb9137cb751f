#pragma once

#include "platform/DbError.h"
#include "platform/SiteClaim.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace platform {

// A change over many files of a site (the data folder and the Backup folder) that stands or falls
// as a whole, also when the program is killed half-way:
//  1. stage: every new file is written under a hidden name beside the file it is to replace; the
//     old files stay as they are;
//  2. commit: one record listing every swap is written, flushed and renamed into place in the data
//     folder (the rename is the single step that makes the change happen);
//  3. swap: each staged file is renamed over its target (whose database engine side files, a log
//     or journal, go first: they belong to the file replaced), the files to go are removed, and
//     the record is removed last.
// A change never committed leaves only hidden staged copies, which start-up removes; a committed
// one is finished by recoverSite at the next start, before any database is opened.
class SiteChange {
public:
    explicit SiteChange(const QString& dataFolder);
    // Removes the staged copies of a change that was not committed.
    ~SiteChange();
    SiteChange(const SiteChange&) = delete;
    SiteChange& operator=(const SiteChange&) = delete;

    // The hidden name beside target under which its replacement is to be written.
    QString stage(const QString& target);
    // The staged copy is whole and already flushed to disk (a checked copy, see copyDatabaseFile)
    // and is not written again: commit does not flush it a second time.
    void stagedFlushed(const QString& staged);
    // Drops one staged copy (a part of the change that could not be made ready).
    void unstage(const QString& staged);
    // target is removed when the change is applied.
    void removeOnApply(const QString& target);
    // A hidden staging folder ("<folder>/.staging-<12 hex>", made and filled by the caller) that
    // takes the visible name of a kept set (see SiteFiles; beside it, not yet there) when the
    // change is applied, so that what it holds appears exactly when the change is in force. When
    // something has that name by then, the folder takes the first free name "<kept> (2)", "<kept>
    // (3)" ...: it never goes into or over another. The caller removes the folder when the change
    // is not committed.
    void keepFolderOnApply(const QString& stagingFolder, const QString& kept);

    // Flushes every staged file (but those already flushed; side by side, on the worker pool, so
    // the file operations in force must take calls from several threads) and each folder that holds
    // staged files once, records the change and applies it (the folders the swap changed flushed
    // once each before the record goes). It is not recorded when this process holds the folder
    // through a lock file that is no longer under its name (another program may have started since
    // without seeing this one). Throws DbError: when
    // committed() is false nothing was changed and the staged copies are gone; when it is true the
    // change is in force and what the swap could not finish now (also all of it, when the data
    // folder could not be flushed after the record was put in place) is finished at the next start.
    void commit();
    bool committed() const { return m_committed; }
    // The names the kept folders took, once the change is applied.
    const QStringList& keptFolders() const { return m_kept; }

    // Drops the change: the staged copies are removed.
    void discard();

private:
    struct Swap {
        QString staged;
        QString target;
        bool flushed = false;
    };
    QString m_folder;
    QVector<Swap> m_swaps;
    QVector<Swap> m_folders; // staging folder, its kept name
    QStringList m_removals;
    QStringList m_kept;
    bool m_committed = false;
};

// The record of a committed change in a data folder.
QString siteChangeRecordPath(const QString& dataFolder);
// Something stands under the record's name: a committed change waits to be finished (or a record
// that cannot be used is there). Nothing is opened.
bool siteChangeWaiting(const QString& dataFolder);

struct SiteRecovery {
    enum Outcome {
        Clean,     // no change was pending
        Finished,  // a committed change was finished
        Busy,      // another running instance uses the folder: nothing was touched
        Waiting,   // as Busy, and a record of a committed change is there, waiting to be finished
                   // by a start that has the folder to itself: the site is half changed and must
                   // not be read
        Pending,   // a record is there that could not be read (or names files it may not touch) or
                   // finished: it and every staged copy are left as they are
        Cancelled, // the user gave up waiting while another program had the folder to itself:
                   // nothing was touched and no claim is held
        Unclaimed  // the folder's lock file cannot serve as this program's claim (lockProblem says
                   // why): whether another program uses the folder cannot be told, so nothing was
                   // touched; a shared claim is held where the file could be locked shared
    } outcome = Clean;
    QStringList removed;  // leftover working copies removed (full paths)
    QStringList restored; // files given back their repaired copy left by a repair cut short
    // New accounts whose Index row was committed before their file took its name (the program
    // ended in between), named now (full paths)
    QStringList accountsNamed;
    QString problem;  // why a record is pending
    QStringList kept; // folders a finished change made visible (keepFolderOnApply)
    // Pending because the record itself cannot be used (unreadable, incomplete, untrusted), rather
    // than because a step of finishing it failed: nothing was changed.
    bool recordUnusable = false;
    LockFileProblem lockProblem; // why the outcome is Unclaimed
};

// At start-up, before any database of dataFolder is opened: claims the folder for this process
// (platform/SiteClaim: a shared claim held while the process lives, so that other instances see it
// in use; while another program has the folder to itself the start waits as wait says), and when
// no other running instance holds it, finishes a committed change, mends what a repair cut short
// left in dataFolder (platform/DatabaseRepair: finishCutRepairs), gives the file of a New Account
// cut short after its Index row its name, and then
// removes the hidden working copies this program makes of its own files (see SiteFiles) from
// dataFolder and from each Backup folder in otherFolders, and a full backup's staging folders from
// the Backup folders.
// A record is trusted only when every file it names is a site file of one of those folders (the
// index and account files in the data folder, backup-set files in a Backup folder), named by its
// plain path (absolute, without "." or ".." parts, so that the name checked is the path the swap
// takes), in a folder that is no link (a Backup folder that is a link to another place is not the
// site's, and nothing in it is touched), every one of them is a regular file or missing, and each
// staged copy is a regular file of one link (a hard link to a file elsewhere is not the program's
// copy); else it is left as it is.
SiteRecovery recoverSite(const QString& dataFolder, const QStringList& otherFolders = {},
                         const FolderWait& wait = {});

// The recovery of recoverSite for a folder whose lock file cannot be used (outcome Unclaimed),
// once the user has confirmed that no other program uses the folder: finishes a committed change
// and removes the working copies without the folder to itself. A claim held shared stays.
SiteRecovery recoverUnclaimedSite(const QString& dataFolder, const QStringList& otherFolders = {});

} // namespace platform
