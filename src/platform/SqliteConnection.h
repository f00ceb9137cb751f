#pragma once

// What the database files share below the public Database, Recordset and TableDef interfaces: the
// open connection, statements that finalize themselves, value binding and the engine-style errors.

#include "platform/Database.h"

#include <sqlcipher/sqlite3.h>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace platform {

struct Connection {
    sqlite3* db = nullptr;
    QString path;
    QString password;
    bool readOnly = false;
    bool unsynced = false; // written as a file nothing names yet (see Writes), until flushWhole
    ~Connection()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

namespace sqlite {

constexpr int kApplicationId = 0x514C4C4E; // marks files this program created
constexpr int kBusyTimeoutMs = 500;

QString fileNameOf(const QString& path);
[[noreturn]] void throwFor(int rc, const QString& message, const QString& path = {});
[[noreturn]] void throwLast(sqlite3* db, int rc, const QString& path);
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& v);
QVariant columnValue(sqlite3_stmt* stmt, int col);

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql, const QString& path) : m_db(db), m_path(path)
    {
        if (!db)
            throw DbError(DbErrorNo::ObjectClosed,
                          QStringLiteral("Object invalid or no longer set."));
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()),
                                          &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            throwLast(db, rc, path);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const QVariantList& params)
    {
        const int expected = sqlite3_bind_parameter_count(m_stmt);
        if (expected != params.size())
            throw DbError(3061, QStringLiteral("Too few parameters. Expected %1.").arg(expected));
        for (int i = 0; i < params.size(); ++i)
            bindValue(m_stmt, i + 1, params[i]);
    }
    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throwLast(m_db, rc, m_path);
    }
    sqlite3_stmt* get() const { return m_stmt; }
    int columnCount() const { return sqlite3_column_count(m_stmt); }
    QString columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }

private:
    sqlite3* m_db;
    QString m_path;
    sqlite3_stmt* m_stmt = nullptr;
};

sqlite3* requireOpen(const std::shared_ptr<Connection>& conn);
int runSimple(sqlite3* db, const char* sql);
void checkFolder(const QString& path);
// Makes a new empty file with exactly the given mode bits (never through a link, never over a file
// that is there); the engine then takes it for a new database. Throws DatabaseExists when something
// has that name already, else a cannot-open error.
void createEmptyFile(const QString& path, unsigned mode);
// The mode bits of an existing file; 0600 when they cannot be read.
unsigned fileModeOf(const QString& path);
std::shared_ptr<Connection> openConnection(const QString& path, const QString& password,
                                           bool create, bool readOnly);
// How the engine writes a schema's file.
enum class Writes {
    // Every commit synced, as the program's flushes say (platform/DiskFlush.h: with them off the
    // engine syncs nothing either).
    Synced,
    // No sync and the journal in memory: a file that nothing names yet, that is flushed whole
    // before anything does and thrown away when it cannot be made whole (a working copy, a new
    // file built before it is registered). A statement that fails still rolls back; a process
    // killed in the middle leaves a file that nothing uses.
    Unsynced,
};
// Unsynced for a working copy of the program's (platform/SiteFiles.h), which whoever makes it a
// site file flushes first (SiteChange::commit, replaceWith); else Synced.
Writes writesFor(const QString& path);
// Sets how the engine writes the schema of a readable connection. (The settings read the schema,
// so they follow the first statement that proved the file readable.) A file in write-ahead-log
// mode keeps its log.
// journalInMemory false keeps an Unsynced file's journal on disk (still unsynced).
void setWrites(sqlite3* db, const char* schema, Writes writes, bool journalInMemory = true);
// The key text with which the cipher keys a new file for password (a raw key and a fresh salt,
// derived through the key cache), for ATTACH ... KEY; empty for an empty password (a plain file).
QString newFileKeyText(const QString& password);

// Flushes a new file the engine wrote whole without syncs (a re-keyed, compacted or engine's
// copy), unless it is a working copy, which whoever makes it a site file flushes.
void flushNewCopy(const QString& target);

QString tempSibling(const QString& path);
// Copies everything of an open connection into a new file keyed with newPassword.
void exportTo(const std::shared_ptr<Connection>& conn, const QString& target,
              const QString& newPassword);
void replaceFile(const QString& from, const QString& to);

} // namespace sqlite
} // namespace platform
