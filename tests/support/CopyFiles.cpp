/*
 * Copies files for test set-ups through std::filesystem, one at a time or a folder's worth.
 */
#include "support/CopyFiles.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <system_error>

namespace testsupport {

bool copyFile(const QString& from, const QString& to)
{
    std::error_code error;
    // With copy_options::none an existing target is an error, and the error_code overload reports
    // it as false.
    return std::filesystem::copy_file(QFile::encodeName(from).toStdString(),
                                      QFile::encodeName(to).toStdString(),
                                      std::filesystem::copy_options::none, error);
}

bool copyFolderFiles(const QString& from, const QString& to)
{
    // Stops at the first failure; earlier copies stay.
    for (const QString& name : QDir(from).entryList(QDir::Files))
        if (!copyFile(from + name, to + name))
            return false;
    return true;
}

} // namespace testsupport
