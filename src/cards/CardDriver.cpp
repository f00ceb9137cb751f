/*
 * Finds card driver libraries in a folder, checks them, loads one and passes requests to it.
 * driverTypeNames lists the type names a caller can choose from, and CardDriver::load turns a
 * chosen name back into a file name. Both go through unsafeDriverFile, and load repeats the check
 * because the file may have changed since it was listed. A loaded object keeps the library and its
 * CardProcess pointer together until it is destroyed.
 */
#include "cards/CardDriver.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <sys/stat.h>
#include <unistd.h>

namespace cards {

namespace {

std::optional<QString> unsafeEntry(const QString& path, bool folder)
{
    // lstat does not follow links, so a symbolic link fails the type test below even when its
    // target is a regular file.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 cannot be read.").arg(path);
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a regular %2.").arg(path, folder ? "folder" : "file");
    // Write permission for the group counts too: mode 0755 passes, 0775 is refused.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1 can be written by other users.").arg(path);
    if (st.st_uid != 0 && st.st_uid != ::getuid())
        return QStringLiteral("%1 belongs to another user.").arg(path);
    return std::nullopt;
}

bool listableName(const QString& name)
{
    for (QChar c : name)
        if (c == QLatin1Char('|') || c.category() == QChar::Other_Control)
            return false;
    // A file named just ".so" gives an empty type name and is dropped here.
    return !name.isEmpty();
}

} // namespace

std::optional<QString> unsafeDriverFile(const QString& folder, const QString& fileName)
{
    const QString dir = platform::cleanAbsolutePath(folder);
    if (fileName.contains(QLatin1Char('/')) || fileName == QLatin1String("..") ||
        fileName == QLatin1String("."))
        return QStringLiteral("%1 is not a file of the card driver folder.").arg(fileName);
    // The folder is checked as well, because whoever can write to it could replace a file whose
    // own mode and owner are in order.
    if (auto problem = unsafeEntry(dir, true))
        return problem;
    return unsafeEntry(dir + QLatin1Char('/') + fileName, false);
}

QStringList driverTypeNames(const QString& folder, QStringList* refused)
{
    QStringList types;
    QDir dir(folder);
    // System and Hidden bring in entries such as dangling links and pipes, so they end up in
    // refused instead of vanishing silently.
    const QStringList files = dir.entryList({QStringLiteral("*.so")},
                                            QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString& file : files) {
        // The name filter ignores case, so "ACME.SO" gets this far; it is skipped because load
        // appends a lower-case ".so".
        if (file == QLatin1String("ProxCard.so") || !file.endsWith(QLatin1String(".so")))
            continue;
        const QString type = file.chopped(3);
        if (!listableName(type))
            continue;
        if (auto problem = unsafeDriverFile(folder, file)) {
            if (refused)
                refused->append(*problem);
            continue;
        }
        types.append(type);
    }
    return types;
}

CardDriver::~CardDriver()
{
    // Destroying a QLibrary does not unload it, so this is done explicitly. m_process must not be
    // called afterwards.
    if (m_library)
        m_library->unload();
}

std::unique_ptr<CardDriver> CardDriver::load(const QString& folder, const QString& typeName,
                                             QString* error)
{
    const QString file = typeName + QStringLiteral(".so");
    if (auto problem = unsafeDriverFile(folder, file)) {
        if (error)
            *error = *problem;
        return nullptr;
    }
    const QString path = platform::cleanAbsolutePath(folder) + QLatin1Char('/') + file;
    std::unique_ptr<CardDriver> driver(new CardDriver);
    driver->m_library = std::make_unique<QLibrary>(path);
    if (!driver->m_library->load()) {
        if (error)
            *error = QStringLiteral("The card driver %1 cannot be loaded.").arg(path);
        // Nothing was loaded, so the destructor must find no library to unload.
        driver->m_library.reset();
        return nullptr;
    }
    driver->m_process = reinterpret_cast<int (*)(const char*, char*, int)>(
        driver->m_library->resolve("CardProcess"));
    // On this return the unique_ptr destroys the driver, and its destructor unloads the library.
    if (!driver->m_process) {
        if (error)
            *error = QStringLiteral("The card driver %1 has no CardProcess.").arg(path);
        return nullptr;
    }
    return driver;
}

std::optional<QString> CardDriver::process(const QString& request)
{
    constexpr int Size = 4096;
    QByteArray answer(Size, '\0');
    const int n = m_process(request.toUtf8().constData(), answer.data(), Size);
    // The longest accepted answer is 4095 bytes; a length of 4096 or more counts as not fitting.
    if (n < 0 || n >= Size)
        return std::nullopt;
    answer.truncate(n);
    // The buffer starts zeroed, so a driver that writes 4 bytes but reports 10 is caught here.
    if (answer.contains('\0'))
        return std::nullopt;
    return QString::fromUtf8(answer);
}

} // namespace cards
