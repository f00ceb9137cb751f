#pragma once

#include <QString>

// Registering a card driver file: its entry point DllRegisterServer (mode 0) or
// DllUnregisterServer (mode 1) runs on a thread of its own, awaited at most waitMs.
namespace cards {

constexpr int RegistrationWaitMs = 10000;

// True only when the entry point returned 0 within the wait. Failures show a message (critical
// icon, title "DLL/OCX Register") when showMessages is on. An entry point still running after the
// wait keeps its file loaded and its thread alive until it ends.
bool RegisterServer(const QString& path, int mode, bool showMessages,
                    int waitMs = RegistrationWaitMs);

// Registers fileName of folder (an empty folder: the program folder; a trailing "/" is added to
// folder). On failure with messages on, a second message "Cannot Register " and the file name.
bool RegisterInDir(QString& folder, const QString& fileName, bool showMessages,
                   int waitMs = RegistrationWaitMs);

// Registrations still running after their wait.
int pendingRegistrations();

} // namespace cards
