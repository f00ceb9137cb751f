#pragma once

#include "platform/DbError.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// An export writes into a folder the user chose, outside the site, so the site's own change record
// (SiteChange) does not reach it. Its own record, in the program folder, lets the next start
// finish or undo an export the program did not live to end, so that nothing is left in that folder
// that the user did not ask for, and no part-done export is left looking whole:
//  1. begin: the record names the folder and the working copies the export is to write there
//     (hidden names, see SiteFiles), before the first of them is made;
//  2. the export writes and flushes its working copies;
//  3. commit: a second file beside the record, put in place by one rename, names each working copy
//     and each file of an earlier export there that the new one replaces, by its identity on disk;
//  4. apply: the earlier export's files go, the account copies take their names and the index
//     last, and both files of the record are removed.
// A start finds a record whose export is no longer running (the running one holds a lock on it):
// without its commit, the working copies go and the folder is as before the export; with it, the
// export is put in place as step 4 would (or, where a file it names has gone, everything of it is
// removed). Only the program's own names are touched, and a final name only when it is the very
// file the export wrote.
namespace platform {

// The files of one export: each working copy's name and the name it is to take, all in the
// export's folder, the index last.
using ExportFiles = QVector<QPair<QString, QString>>;

class ExportRecord {
public:
    // Writes the record of an export into folder (an absolute path ending in '/') in
    // programFolder, naming its files. Throws DbError when it cannot be written: the export does
    // not start.
    ExportRecord(const QString& programFolder, const QString& folder, const ExportFiles& files);
    // Removes the record when the export was discarded or applied; a record of an export cut
    // short by a failure after its commit stays for the next start (the lock goes).
    ~ExportRecord();
    ExportRecord(const ExportRecord&) = delete;
    ExportRecord& operator=(const ExportRecord&) = delete;

    // The working copies are written and flushed: records them and the files of an earlier export
    // in the folder that go when it is applied (names in the folder, removed only when they are
    // still the files seen now). Throws DbError; nothing was committed then.
    void commit(const QStringList& earlierFiles);
    // Puts the committed export in place and removes the record. Throws DbError: what is left is
    // finished (or undone) by the next start.
    void apply();
    // Drops an export not committed: its working copies and the record go.
    void discard();
    bool committed() const { return m_committed; }

private:
    QString m_path;   // the record
    QString m_folder; // the export's folder
    ExportFiles m_files;
    int m_lock = -1; // the open record, locked while the export runs
    bool m_committed = false;
    bool m_done = false;
};

// What a start did with the record of an export that was cut short.
struct ExportRecovery {
    enum Outcome {
        Undone,   // not committed: its working copies were removed, the folder is as before
        Finished, // committed: it was put in place
        Removed,  // committed, but a file it names had gone: everything of it was removed
        Failed    // a step failed (problem says which): the record stays for the next start
    } outcome = Undone;
    QString folder;  // the export's folder
    QString problem; // for Removed and Failed
};

// Finishes or undoes every export recorded in programFolder whose program is no longer running.
QVector<ExportRecovery> recoverExports(const QString& programFolder);

} // namespace platform
