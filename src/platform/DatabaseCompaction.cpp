#include "platform/SqliteConnection.h"

#include "platform/FileOps.h"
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
        attach.bind({target, newFileKeyText(newPassword)});
        attach.step();
        // The copy is a new file, removed when any step fails: it is written without syncs and
        // without a journal on disk, and flushed once when whole (flushNewCopy). (An attached file
        // would otherwise sync every statement of the export, as the engine's default has it.)
        setWrites(db, "quillon_export", Writes::Unsynced);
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
    try {
        flushNewCopy(target);
    } catch (...) {
        QFile::remove(target);
        throw;
    }
}

void sqlite::flushNewCopy(const QString& target)
{
    if (writesFor(target) == Writes::Synced)
        fileOps().flush(target);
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

void Database::backupTo(const QString& target)
{
    sqlite3* db = requireOpen(m_conn);
    checkFolder(target);
    createEmptyFile(target, 0600);
    std::shared_ptr<Connection> copy;
    try {
        copy = openConnection(target, m_conn->password, true, false);
        // Written whole without syncs (its journal kept: the pages bring the source's journal
        // mode, which is set below), then flushed once.
        setWrites(copy->db, "main", Writes::Unsynced, false);
        sqlite3_backup* backup = sqlite3_backup_init(copy->db, "main", db, "main");
        if (!backup)
            throwLast(copy->db, sqlite3_errcode(copy->db), target);
        const int stepped = sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        if (stepped != SQLITE_DONE)
            throwFor(stepped, QString(), target);
        if (finished != SQLITE_OK)
            throwLast(copy->db, finished, target);
        // The pages carry the source's journal mode: the copy is a file of its own, no log beside.
        if (const int rc = runSimple(copy->db, "PRAGMA journal_mode = DELETE"); rc != SQLITE_OK)
            throwLast(copy->db, rc, target);
        copy.reset();
        flushNewCopy(target);
    } catch (...) {
        copy.reset();
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        throw;
    }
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
