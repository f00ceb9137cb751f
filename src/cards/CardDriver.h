#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLibrary;

// Card driver plug-ins: shared libraries "<type name>.so" directly in the card driver folder.
// Each exports
//   int CardProcess(const char* request, char* answer, int answerSize)
// (UTF-8; the answer's length, or -1 on failure) and the registration entry points
// DllRegisterServer and DllUnregisterServer (no arguments, 0 for success).
namespace cards {

// Why a driver file may not be loaded, or nothing when it may: it must be a regular file (no
// link) directly in the folder, and neither it nor the folder may be writable by others or owned
// by anyone but root or the running user.
std::optional<QString> unsafeDriverFile(const QString& folder, const QString& fileName);

// The type names of the driver files of folder, sorted by file name: every "*.so" but
// "ProxCard.so", and no name holding "|" or a control character. Files that fail the safety
// check are left out and named in refused.
QStringList driverTypeNames(const QString& folder, QStringList* refused = nullptr);

// One loaded driver; a run of cards uses one object.
class CardDriver {
public:
    ~CardDriver();
    // Loads <folder><typeName>.so by its absolute path; nothing, with error set, when the file
    // is unsafe, does not load or lacks CardProcess.
    static std::unique_ptr<CardDriver> load(const QString& folder, const QString& typeName,
                                            QString* error);
    // The answer to one request, or nothing when the driver reports a failure or gives an
    // answer that does not fit.
    std::optional<QString> process(const QString& request);

private:
    CardDriver() = default;
    std::unique_ptr<QLibrary> m_library;
    int (*m_process)(const char*, char*, int) = nullptr;
};

} // namespace cards
