/*
 * Translates between the database engine and the program: result codes become DbError, variants
 * become bound values, and columns become variants again. throwLast takes the message from the
 * connection, deals with a file replaced while it was open, and hands the rest to throwFor, which
 * chooses by the primary code and, where that says too little, by the wording of the message.
 * Value conversion is not a full round trip, since dates come back as text and booleans as
 * integers. createEmptyFile and fileModeOf work on the file system without an engine handle.
 */
#include "platform/SqliteConnection.h"
#include "platform/SiteWriteGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::sqlite {

namespace {

// The engine counts every allocation it makes under one lock of the whole process (its memory
// statistics, which the program never reads), so that connections working on several threads at
// once (Compact's copies, the checks and copies of Full Backup and Full Restore) wait on each other
// at every page they allocate. It is turned off before the engine starts: ahead of the ordinary
// static initialisers, since some of those already use it (the key strength of the test programs).
__attribute__((constructor(101))) void withoutMemoryStatistics()
{
    // sqlite3_config works only before the library is initialised; later it returns SQLITE_MISUSE
    // and changes nothing. Priorities up to 100 are reserved for the implementation, so 101 is the
    // earliest a program may use.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

} // namespace

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

[[noreturn]] void throwFor(int rc, const QString& message, const QString& path)
{
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives
    // 19, which is SQLITE_CONSTRAINT.
    const int primary = rc & 0xFF;
    // The optional group drops a schema prefix, so "no such table: main.Clients" reports
    // "Clients".
    static const QRegularExpression noTable(QStringLiteral("^no such table: (?:\\w+\\.)?(.+)$"));
    static const QRegularExpression tableExists(QStringLiteral("^table (.+) already exists$"));
    switch (primary) {
    case SQLITE_CONSTRAINT:
        // The primary code does not say which constraint failed, so the engine's English text
        // decides. What is neither CHECK nor NOT NULL is reported as a duplicate.
        if (message.contains(QLatin1String("CHECK constraint")))
            throw DbError(DbErrorNo::ZeroLengthString,
                          QStringLiteral("Field cannot be a zero-length string."));
        if (message.contains(QLatin1String("NOT NULL")))
            throw DbError(3314, QStringLiteral("The field cannot contain a Null value."));
        throw DbError(
            DbErrorNo::DuplicateKey,
            QStringLiteral("The changes you requested to the table were not successful because "
                           "they would create duplicate values in the index, primary key, or "
                           "relationship."));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DbError(
            DbErrorNo::FileInUse,
            QStringLiteral("Could not use '%1'; file already in use.").arg(fileNameOf(path)));
    case SQLITE_READONLY:
        throw DbError(DbErrorNo::ReadOnly,
                      QStringLiteral("Cannot update. Database or object is read-only."));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        throw DbError(
            DbErrorNo::CannotOpen,
            QStringLiteral("Cannot open database '%1'. It may not be a database that your "
                           "application recognizes, or the file may be corrupt.")
                .arg(fileNameOf(path)));
    case SQLITE_FULL:
        throw DbError(3026, QStringLiteral("Not enough space on disk."));
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        throw DbError(
            DbErrorNo::NoPermission,
            QStringLiteral("The database engine cannot open the file '%1'. It is already opened "
                           "exclusively by another user, or you need permission to view its data.")
                .arg(fileNameOf(path)));
    case SQLITE_IOERR:
        throw DbError(3043, QStringLiteral("Disk or network error."));
    default:
        break;
    }
    // Codes without a case above, such as the general SQLITE_ERROR, carry their cause only in the
    // message. A wording not known here goes out unchanged as Generic.
    if (const auto m = noTable.match(message); m.hasMatch())
        throw DbError(
            DbErrorNo::TableNotFound,
            QStringLiteral("The database engine cannot find the input table or query '%1'. Make "
                           "sure it exists and that its name is spelled correctly.")
                .arg(m.captured(1)));
    if (const auto m = tableExists.match(message); m.hasMatch())
        throw DbError(DbErrorNo::TableExists,
                      QStringLiteral("Table '%1' already exists.").arg(m.captured(1)));
    if (message.startsWith(QLatin1String("no such column")) ||
        message.contains(QLatin1String("has no column named")))
        throw DbError(DbErrorNo::ItemNotFound,
                      QStringLiteral("Item not found in this collection."));
    throw DbError(DbErrorNo::Generic, message);
}

// The extended code and the message belong to the latest call on db, so this must run before
// another engine call on that connection. Left to throwFor, a moved file would be reported as
// merely read-only.
[[noreturn]] void throwLast(sqlite3* db, int rc, const QString& path)
{
    // The engine refuses to write a file that was renamed over or removed while it was open: a
    // change to the whole site by another program put another file in its place.
    if (db && sqlite3_extended_errcode(db) == SQLITE_READONLY_DBMOVED) {
        SiteWriteGuard* guard = siteWriteGuard();
        throw DbError(DbErrorNo::ReadOnly,
                      guard ? guard->replacedWhileOpen(path)
                            : QStringLiteral("Cannot update '%1': the file was replaced while it "
                                             "was open.")
                                  .arg(fileNameOf(path)));
    }
    // Without a connection the text comes from rc, since sqlite3_errmsg on a null handle speaks of
    // memory running out.
    throwFor(rc, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), path);
}

void bindValue(sqlite3_stmt* stmt, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        // True is stored as -1, not 1, so SQL that compares such a column with 1 misses it.
        sqlite3_bind_int(stmt, index, v.toBool() ? -1 : 0);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        sqlite3_bind_int64(stmt, index, v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, v.toDouble());
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes the engine copy the bytes at once; b is gone when this block
        // ends, before the statement is stepped. The text cases below need it for the same reason.
        sqlite3_bind_blob(stmt, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        // Fractions of a second and the time zone are dropped. The fixed-width form, largest unit
        // first, lets text comparison follow the order of the times as written.
        const QByteArray t =
            v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        sqlite3_bind_text(stmt, index, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDate: {
        const QByteArray t = v.toDate().toString(Qt::ISODate).toUtf8();
        sqlite3_bind_text(stmt, index, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(stmt, index, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

QVariant columnValue(sqlite3_stmt* stmt, int col)
{
    // The type is asked for before the value is read, because the engine leaves it undefined once
    // a read has converted the column.
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, col));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                              sqlite3_column_bytes(stmt, col)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, col)),
                                   sqlite3_column_bytes(stmt, col)));
    // SQL NULL becomes an invalid variant, which bindValue turns back into NULL.
    default:
        return QVariant();
    }
}

sqlite3* requireOpen(const std::shared_ptr<Connection>& conn)
{
    // A connection object whose db is null counts as closed, the same as no object at all.
    if (!conn || !conn->db)
        throw DbError(DbErrorNo::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    return conn->db;
}

// Returns the engine's code and does not throw, so the caller must check it. No error string is
// requested, so there is none to free; sqlite3_errmsg still has the text.
int runSimple(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

void checkFolder(const QString& path)
{
    // Only the folder that holds path is checked; the file itself may be missing.
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        throw DbError(3044, QStringLiteral("'%1' isn't a valid path.").arg(info.absolutePath()));
}

void createEmptyFile(const QString& path, unsigned mode)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the test for an existing file and the creation one step, so a file or link
    // already there is neither opened nor emptied. Mode 0600 keeps the file private until its
    // final mode is set. SQLite takes a file of zero length as an empty database.
    const int fd =
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Kept at once, since the calls made for the message may change errno.
        const int err = errno;
        if (err == EEXIST)
            throw DbError(DbErrorNo::DatabaseExists, QStringLiteral("Database already exists."));
        // The folder is named (the new file may have a working name the user never sees), with
        // the true cause: no other user has a file that is not there yet.
        const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        if (err == EROFS)
            throw DbError(DbErrorNo::NoPermission,
                          QStringLiteral("A new database cannot be made in the folder '%1': it "
                                         "lies on a file system mounted read-only.")
                              .arg(folder));
        if (err == EACCES || err == EPERM)
            throw DbError(DbErrorNo::NoPermission,
                          QStringLiteral("A new database cannot be made in the folder '%1': this "
                                         "user may not write in it.")
                              .arg(folder));
        if (err == ENOSPC || err == EDQUOT)
            throw DbError(3026, QStringLiteral("Not enough space on disk."));
        throw DbError(DbErrorNo::NoPermission,
                      QStringLiteral("A new database cannot be made in the folder '%1': %2")
                          .arg(folder, QString::fromLocal8Bit(std::strerror(err))));
    }
    // The mode given to open is cut by the umask, while fchmod sets it exactly: with umask 022, a
    // wanted 0660 would end as 0640. The mask drops any file-type bits.
    const bool modeSet = ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
    ::close(fd);
    // The file is removed again, or a second try would fail with "Database already exists". The
    // empty message does no harm, as the SQLITE_CANTOPEN case uses only path.
    if (!modeSet) {
        ::unlink(native.constData());
        throwFor(SQLITE_CANTOPEN, QString(), path);
    }
}

// Gives a mode fit to pass to createEmptyFile. A missing file, a link or anything else not regular
// yields 0600, access for the owner alone.
unsigned fileModeOf(const QString& path)
{
    // A link's target is not the file's own: its mode is never taken.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0600;
    return st.st_mode & 07777;
}

} // namespace platform::sqlite
