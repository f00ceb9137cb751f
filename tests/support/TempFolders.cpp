/*
 * Keeps both folders under one temporary root, whose removal by the member's destructor takes them
 * along.
 */
#include "support/TempFolders.h"

#include "platform/Paths.h"

#include <QDir>

namespace testsupport {

TempFolders::TempFolders()
{
    QDir(m_root.path()).mkpath(QStringLiteral("program"));
    QDir(m_root.path()).mkpath(QStringLiteral("data"));
    platform::setProgramFolder(programDir());
}

TempFolders::~TempFolders()
{
    // Clears the setting only if it still names this folder, so a later fixture's program folder
    // is kept.
    if (platform::programFolder() == programDir())
        platform::setProgramFolder({});
}

QString TempFolders::programDir() const
{
    return m_root.path() + QStringLiteral("/program/");
}

QString TempFolders::dataDir() const
{
    return m_root.path() + QStringLiteral("/data/");
}

QString TempFolders::root() const
{
    return m_root.path();
}

} // namespace testsupport
