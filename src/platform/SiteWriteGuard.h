#pragma once

#include <QString>

namespace platform {

// What a program checks before it writes a database of its site. Two programs on one data folder
// exclude each other's changes to the whole site through the folder's claim (SiteClaim); where the
// claim cannot reach the other program (a network share whose locks do not meet), a program may
// still find the site changed under it. The main program's start-up installs a guard that then
// refuses the write, so that nothing is written where the next start would throw it away.
class SiteWriteGuard {
public:
    virtual ~SiteWriteGuard() = default;
    // Before path is opened for writing or made: throws DbError when it must not be written now.
    virtual void beforeWrite(const QString& path) = 0;
    // Why a write to path was refused after the file was replaced while it was open.
    virtual QString replacedWhileOpen(const QString& path) = 0;
    // Why a change to the whole site of dataFolder was refused at its commit: the folder's lock
    // file this program held was removed or replaced meanwhile (platform::siteClaimInPlace).
    virtual QString claimLost(const QString& dataFolder) = 0;
};

// Installs guard for the whole process (nullptr: none). The caller keeps ownership.
void setSiteWriteGuard(SiteWriteGuard* guard);
SiteWriteGuard* siteWriteGuard();

} // namespace platform
