#pragma once

#include <QString>

#include <cstdint>

namespace shell {

// Process-wide password state of the application shell. The program password in force is
// datastore::current().CurPassword; MasterSecurityLevel and OptionROFlag live there too because
// the lock windows read them.
struct ShellState {
    QString StoredPassword;      // Password as last read from the row
    bool PassSecureFlag = true;  // PassSecure as last read
    QString StoredSuperPassword; // SuperPassword as last read
    QString SuperEntered;   // supervisor password accepted in this run; empty: supervisor mode off
    QString ImportHash;     // what an import password is checked against
    QString ImportPassword; // the import password once accepted
    int16_t PasswordMode =
        0; // 0 program, 1 supervisor, 2 older index import, 3 account file import
    bool PasswordRecheck = false; // the data folder changed: ask for the program password again

    // Start values the main window's initialisation sets for other subsystems.
    int FirmwareVersion = 27;
    int SlotFunction = 0;
    int PacketLength = 128;
    QString CommBaud = QStringLiteral("9600");
    int CurMaxLogLength = 250;
    bool ClearEntryArmed = false;
};

ShellState& state();
void resetState();

} // namespace shell
