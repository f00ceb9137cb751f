#include "platform/SqliteConnection.h"

#include "platform/SiteFiles.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

using namespace sqlite;

QString sqlite::tempSibling(const QString& path)
{
    // Hidden and named after the site file it is a copy of, as every working copy of the program
    // is, so that start-up can know it for one.
    return sitefiles::workingCopyBeside(path);
}

void sqlite::exportTo(const std::shared_ptr<Connection>& conn, const QString& target,
                      const QString& newPassword)
{
    sqlite3* db = requireOpen(conn);
    {
        // The connection may not create files; an empty file is an empty database to attach. The
        // copy takes the source's mode, so a file put in the source's place keeps its mode.
        createEmptyFile(target, fileModeOf(conn->path));
    }
    try {
        Statement attach(db, QStringLiteral("ATTACH DATABASE ? AS quillon_export KEY ?"),
                         conn->path);
        attach.bind({target, newPassword});
        attach.step();
    } catch (...) {
        QFile::remove(target);
        throw;
    }
    try {
        Statement exp(db, QStringLiteral("SELECT sqlcipher_export('quillon_export')"), conn->path);
        exp.step();
        Statement appId(
            db, QStringLiteral("PRAGMA quillon_export.application_id = %1").arg(kApplicationId),
            conn->path);
        appId.step();
    } catch (...) {
        runSimple(db, "DETACH DATABASE quillon_export");
        QFile::remove(target);
        throw;
    }
    runSimple(db, "DETACH DATABASE quillon_export");
}

void sqlite::replaceFile(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(from);
        throw DbError(3043, QStringLiteral("Disk or network error."));
    }
}

void Database::writeKeyedCopy(const QString& target, const QString& newPassword)
{
    checkFolder(target);
    exportTo(m_conn, target, newPassword);
}

void Database::compact(const QString& src, const QString& dst, const QString& password)
{
    checkFolder(dst);
    if (QFileInfo::exists(dst))
        throw DbError(DbErrorNo::DatabaseExists, QStringLiteral("Database already exists."));
    Database db = open(src, password);
    exportTo(db.m_conn, dst, password);
}

} // namespace platform
