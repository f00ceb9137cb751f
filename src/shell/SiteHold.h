#pragma once

#include "platform/SiteClaim.h"

#include <QString>

#include <optional>

// How the main program shares its data folder with other programs: a command that changes the whole
// site has the folder to itself for its whole run, and a start that finds the folder held that way
// waits, saying what for.
namespace shell {

// The upgrade program's name, as it stands in the folder's lock file while it holds the folder.
inline const QString UpgradeProgramName = QStringLiteral("Uplander");

// A command that changes the whole site (the program password change, the restores, the backups,
// the imports, compact and repair) holds the data folder to itself while this object lives. It does
// not wait: while another program has the folder open, or a record of an earlier change waits in
// it, the command does not start, and refusal() says why, which folder, and what to do.
class WholeSiteChange {
public:
    // commandText: the text naming the command ("Full Backup").
    explicit WholeSiteChange(int commandText);
    bool held() const { return m_refusal.isEmpty(); }
    const QString& refusal() const { return m_refusal; }
    // When the folder is not held: tells the user why and returns true.
    bool refusedAndTold() const;

private:
    std::optional<platform::FolderToItself> m_hold;
    QString m_refusal;
};

// The wait of the main program's start while another program has its data folder to itself: a
// window naming the folder and that program, with Cancel.
platform::FolderWait startWait();

// The same wait when the Options window moves the program to another data folder (the one in
// force now), which another program has to itself: Cancel keeps folderInUse, as it says.
platform::FolderWait folderChangeWait(const QString& folderInUse);

} // namespace shell
