#pragma once

#include "datastore/LockFamily.h"

#include <QString>

#include <cstdint>

namespace datastore {

// Process-wide state owned by the account data store: folders, the password in force, the open
// account and current lock, the model family and flags, the settings variables and the window-open
// flags. Only the operations named beside each group write it, unless the design names other
// writers. Everything is read and written on the user-interface thread.
struct State {
    // Folders and password in force.
    QString DataDir;    // data folder, ends in '/'
    QString ProgramDir; // program folder, ends in '/'
    QString CurPassword;

    // The open account.
    QString CurAcctFile;
    QString CurAcctDesc;
    QString LastAcctDesc;
    QString LastAcctFile;

    // The current lock. CurLockNo 0 means no lock is current.
    QString CurLockFile;
    int CurLockNo = 0;
    QString CurLockDesc;
    QString CurScheduleTable;
    QString CurModel;
    QString OpenLockModel;
    int16_t CurDoorNo = 0;
    QString PrevLockFile;
    int PrevLockNo = 0;
    QString SlotDoorNo = QStringLiteral("1");
    QString DoorNoText;
    bool VersionMismatch = false;
    bool TextExportMode = false;
    bool TextImportMode = false;
    QString LastLockDesc;

    // Model family and flags (SetModelFlags).
    LockFamily ModelFamily = LockFamily::None;
    bool ModelIsVRX = false;
    bool ModelIsVR1 = false;
    bool KeypadOnlyModel = false;
    bool ModelIsVK4 = false;
    bool ModelIsVS2 = false;
    bool KeepModelFlags = false;

    // Settings variables (LoadIniSettings and the windows that write their keys).
    int CommPortNo = 0;
    bool OptSVCompile = false;
    bool OptLogAutoLoad = false;
    bool OptTimeDatePrompt = false;
    bool OptReader = false;
    bool StartSchedule = false;
    bool StartTimeZone = false;
    bool StartScheduleView = false;
    bool StartFeatures = false;
    bool StartEventLog = false;
    bool StartCarrel = false;
    bool Carrel2Mode = false;
    uint8_t CarrelSecurity = 0;
    QString AcctOpenCount = QStringLiteral("0");
    QString LanguageName = QStringLiteral("English");

    // Password row values that the settings load gives start values (replaced from the index).
    bool OptionROFlag = false;
    int MasterSecurityLevel = 0;

    // Window-open flags.
    bool Form1Open = false;
    bool Form18Open = false;
    bool Form19Open = false;
    bool Form20Open = false;
    bool Form21Open = false;
    bool SchedTimeOpen = false;
    bool Form2Open = false;
    bool GblUsersOpen = false;

    // Tree and device window.
    bool NoAccounts = false;
    int CarrelConfigIdx = 0;

    // Send/receive requests (ShowSendReceive).
    bool SendToLock = false;
    bool ReceiveFromLock = false;
    int RetryTotal = 0;

    QString ScreenRes;
};

State& current();
// Back to the start values; tests call it between cases.
void reset();

// The program version written into databases and compared on opening.
inline const QString ProgramVersion = QStringLiteral("3.0.4");

// Path helpers over the state.
QString indexDbPath();   // DataDir + "Brevik.mdb"
QString settingsPath();  // ProgramDir + "Brevik.ini"
QString accountDbPath(); // DataDir + CurAcctFile
QString accountDbPath(const QString& acctFile);

} // namespace datastore
