/*
 * Keeps one closed master database per password in a temporary folder and serves each request by
 * copying that file and opening the copy.
 */
#include "support/KeyedCopies.h"
#include "support/CopyFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

namespace testsupport {

platform::Database createKeyedDatabase(const QString& path, const QString& password)
{
    if (password.isEmpty())
        return platform::Database::create(path);
    static QTemporaryDir store;                 // kept until the test program ends
    // No lock guards this map, so calls must come from one thread at a time.
    static QHash<QString, QString> firstMadeBy; // password -> the first database made with it
    QString& first = firstMadeBy[password];
    if (first.isEmpty()) {
        // The lookup above already added this password's entry, so the first file is keyed1.mdb,
        // not keyed0.mdb.
        const QString made = store.filePath(QStringLiteral("keyed%1.mdb").arg(firstMadeBy.size()));
        platform::Database::create(made, password).close();
        first = made;
    }
    // The copy bypasses create() for path, so an existing file is refused here before copying.
    if (QFileInfo::exists(path))
        throw platform::DbError(platform::DbErrorNo::DatabaseExists,
                                QStringLiteral("Database already exists."));
    if (!copyFile(first, path) ||
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner))
        throw platform::DbError(platform::DbErrorNo::CannotOpen,
                                QStringLiteral("Could not copy '%1'.").arg(path));
    return platform::Database::open(path, password);
}

} // namespace testsupport
