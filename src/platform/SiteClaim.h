#pragma once

#include <QString>

namespace platform {

// The claim of this process on its data folder: a flock(2) on the folder itself, held for as long
// as the process uses the folder. Every program that starts takes it exclusively when it can, so
// that it knows it is alone (and may finish or drop what an earlier run left), and then holds it
// shared, so that programs started later see the folder in use.
enum class FolderClaim {
    Alone,  // no other program holds the folder: the claim is exclusive until shareSiteClaim()
    Shared, // another program holds the folder: the claim is shared with it
    Failed  // the folder cannot be opened: no claim
};

// Claims folder for this process (a claim on another folder is given up). A program that finds
// the folder held exclusively waits until the holder shares it (the holder finishes its start-up
// recovery or its update of the whole site), so two programs started together always see each
// other: the claim is never a test followed by a separate taking.
FolderClaim claimSiteFolder(const QString& folder);

// Turns an exclusive claim into a shared one in one step (no moment without a claim).
void shareSiteClaim();

// Makes this process's shared claim exclusive when no other program holds the folder (the upgrade
// program before it rewrites the whole site); true then, until shareSiteClaim(). False when another
// program holds the folder: the claim stays shared.
bool holdSiteAlone();

// The folder this process holds, clean and absolute; empty when none.
QString claimedSiteFolder();

// Gives up this process's claim on its data folder (tests; a process's claim ends with it).
void releaseSiteClaim();

} // namespace platform
