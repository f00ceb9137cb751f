#pragma once

#include "platform/SiteChange.h"

#include <QString>

#include <functional>

// What the program tells about changes over the whole site (program password change, restores)
// that are not finished, and how it stops when the site must not be read or written.
namespace shell {

// At start-up, after the recovery of the data folder: tells the user what the outcome means when
// it is not a clean or finished one, offers to set an unusable record aside, and tells whether the
// start may go on (false: the site must not be opened now; the user was told).
bool SiteMayBeOpened(const platform::SiteRecovery& recovery);

// What is wrong with the data folder's lock file (why the folder cannot be claimed), and what to do
// about it: the folder, the lock file, the cause and the remedy, one line each.
QString LockFileTrouble(const platform::LockFileProblem& problem);

// A change finished at start-up that kept folders of the Backup folder (a full backup's replaced
// set): tells where they are.
void TellKeptFolders(const platform::SiteRecovery& recovery);

// Before a command that changes the whole site: a record of an earlier change is still in the data
// folder. Tells the user that nothing was changed and what to do, and returns true; false when no
// record is there.
bool TellIfSiteChangeWaiting();

// A change was committed but part of its swap failed: tells the user that it is recorded and will
// be finished at the next start (leadText: the text number of the first line, error: the failure),
// then ends the program, so that nothing goes on reading or writing a half-changed site.
void EndAfterUnfinishedChange(int leadText, const QString& error);

// How the program ends (the main program installs one that leaves its event loops); without one
// the request is only recorded.
void SetProgramEndHandler(std::function<void()> handler);
// Whether an end was requested since the last reset (tests).
bool ProgramEndRequested();
void ResetProgramEndRequest();

} // namespace shell
