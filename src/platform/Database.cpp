/*
 * Gives an encrypted SQLite file the manners of a record-set database: numbered errors, tables
 * built from field and index definitions, and cursors with edit, add and seek. A Database, its
 * record sets and its prepared statements share one Connection, so closing it is seen by them all.
 * Caller SQL runs through Statement, whose failures throwFor turns into a DbError. A record set
 * reads its rows into memory at once, then writes single changes back by row id. A connection must
 * be keyed before its first read; changing to or from a plain file, and repair, write a copy that
 * is renamed over the original.
 */
#include "platform/Database.h"

#include <sqlcipher/sqlite3.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace platform {

// Builds the text into m_what because the returned pointer must outlive the call; it stays valid
// until the next what() on the same object or the object's end. Number 3044 with description "x"
// reads "3044: x".
const char* DbError::what() const noexcept
{
    m_what = QStringLiteral("%1: %2").arg(m_number).arg(m_description).toUtf8();
    return m_what.constData();
}

// The open handle, held through shared_ptr by the Database and by its record sets and prepared
// statements. sqlite3_close_v2 lets statements outlive the close: SQLite frees the handle once the
// last of them is finalized. After Database::close() db is null and the destructor has nothing
// left to do.
struct Connection {
    sqlite3* db = nullptr;
    QString path;
    QString password;
    bool readOnly = false;
    ~Connection()
    {
        if (db)
            sqlite3_close_v2(db);
    }
};

namespace {

constexpr int kApplicationId = 0x514C4C4E; // marks files this program created
// How long SQLite keeps retrying a locked file before it reports SQLITE_BUSY, which throwFor turns
// into FileInUse.
constexpr int kBusyTimeoutMs = 500;

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Decides first by result code, then, for codes without a case such as SQLITE_ERROR, by the
// wording of the message. Callers can therefore pass SQLITE_ERROR with a self-made "no such table:
// X" and raise the same error the engine would. The path only supplies the file name shown in some
// texts.
[[noreturn]] void throwFor(int rc, const QString& message, const QString& path = {})
{
    // The low byte of a result code is its primary code: the extended unique-constraint code 2067
    // masks to 19, SQLITE_CONSTRAINT.
    const int primary = rc & 0xFF;
    // The optional group drops a schema prefix, so "no such table: main.Orders" captures "Orders".
    static const QRegularExpression noTable(QStringLiteral("^no such table: (?:\\w+\\.)?(.+)$"));
    static const QRegularExpression tableExists(QStringLiteral("^table (.+) already exists$"));
    switch (primary) {
    case SQLITE_CONSTRAINT:
        // The CHECK clauses columnSql writes are the zero-length rules, so a failed CHECK is
        // reported as an empty string. Constraint failures that are neither CHECK nor NOT NULL
        // fall through to DuplicateKey.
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
    if (const auto m = noTable.match(message); m.hasMatch())
        throw DbError(
            DbErrorNo::TableNotFound,
            QStringLiteral("The database engine cannot find the input table or query '%1'. Make "
                           "sure it exists and that its name is spelled correctly.")
                .arg(m.captured(1)));
    if (const auto m = tableExists.match(message); m.hasMatch())
        throw DbError(DbErrorNo::TableExists,
                      QStringLiteral("Table '%1' already exists.").arg(m.captured(1)));
    // SQLite words an unknown column in two ways, one for expressions and one for the column list
    // of an INSERT; both become ItemNotFound.
    if (message.startsWith(QLatin1String("no such column")) ||
        message.contains(QLatin1String("has no column named")))
        throw DbError(DbErrorNo::ItemNotFound,
                      QStringLiteral("Item not found in this collection."));
    throw DbError(DbErrorNo::Generic, message);
}

// Takes the message from the connection, so it has to run before another call on that connection
// replaces the text. Without a handle the general text for the code is used.
[[noreturn]] void throwLast(sqlite3* db, int rc, const QString& path)
{
    throwFor(rc, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), path);
}

// Picks the SQLite storage class from the variant's type; index counts from 1, as SQLite's
// parameters do. Types without a case are bound as their string form.
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        // True is stored as -1, the value normalised() also gives Boolean fields, so a bound true
        // matches what a record set wrote.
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
        // SQLITE_TRANSIENT makes SQLite copy the bytes now; b is gone when this case ends, long
        // before the statement runs.
        sqlite3_bind_blob(stmt, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        // Whole seconds only, milliseconds are dropped. With the year first and fixed widths,
        // comparing the texts gives the same order as comparing the times.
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

// Reads one column of the row the statement stands on, counted from 0. Text and blobs are copied,
// so the result outlives the next step; NULL becomes an invalid QVariant.
QVariant columnValue(sqlite3_stmt* stmt, int col)
{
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
    default:
        return QVariant();
    }
}

// A prepared statement that finalizes itself.
class Statement {
public:
    // Compiles only the first statement in sql, since the tail is not asked for. When compiling
    // fails the destructor does not run, but SQLite has then left m_stmt null, so nothing leaks.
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

    // The number of values must match exactly: too many raise 3061 just as too few do. Positions
    // shift by one because SQLite counts parameters from 1.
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
        // Rows and the normal end are told apart here; other codes throw, so a false result means
        // the statement ran to completion.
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

// The gate for work on a shared connection: null covers both a Database never opened and one
// closed through another holder of the same Connection.
sqlite3* requireOpen(const std::shared_ptr<Connection>& conn)
{
    if (!conn || !conn->db)
        throw DbError(DbErrorNo::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
    return conn->db;
}

// The cipher's own key derivation (PBKDF2-HMAC-SHA1 over the file's 16-byte salt) costs tens of
// milliseconds, and the program opens a database in every procedure that needs it. The derived key
// of each (password, salt) pair is therefore computed once per run and handed to the cipher as a
// raw key.
constexpr int kKdfIterations = 64000;
// SHA-1 yields 20 bytes a block, so a 32-byte key takes two blocks of the derivation. Iterations,
// key size and salt size must agree with the cipher's own derivation: create() hands it the
// password itself, while later opens hand it the key worked out here.
constexpr int kKeyBytes = 32;
constexpr int kSaltBytes = 16;

// PBKDF2 with HMAC-SHA1. Each block starts from the MAC of salt and block number, then XORs
// together the results of repeatedly running the MAC over its own output. For length 32 the loop
// makes 20, then 40 bytes, and the surplus 8 are cut off.
QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int iterations,
                      int length)
{
    QByteArray derived;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha1, password);
    for (quint32 block = 1; derived.size() < length; ++block) {
        // The block number goes in as four bytes, highest first, and starts at 1; block 1 is 00 00
        // 00 01. Another byte order or start would derive a different key.
        QByteArray counter(4, '\0');
        counter[0] = static_cast<char>(block >> 24);
        counter[1] = static_cast<char>(block >> 16);
        counter[2] = static_cast<char>(block >> 8);
        counter[3] = static_cast<char>(block);
        mac.reset();
        mac.addData(salt);
        mac.addData(counter);
        QByteArray u = mac.result();
        QByteArray t = u;
        for (int i = 1; i < iterations; ++i) {
            // reset() clears the message but keeps the password as MAC key, so one object serves
            // all rounds.
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (int k = 0; k < t.size(); ++k)
                t[k] = static_cast<char>(t[k] ^ u[k]);
        }
        derived += t;
    }
    return derived.left(length);
}

// The cipher keeps its salt in the first 16 bytes of the file. Empty is returned for a file that
// cannot be read, is shorter than that, or starts with the plain SQLite header, which takes up the
// same 16 bytes.
QByteArray saltOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray salt = f.read(kSaltBytes);
    // The explicit length makes the closing zero byte part of the comparison; without it the
    // literal would end at 15 characters.
    return salt.size() == kSaltBytes && salt != QByteArray("SQLite format 3\0", kSaltBytes)
               ? salt
               : QByteArray();
}

// A raw key text for the cipher, from the cache or derived now; empty when the file has no salt
// yet.
QByteArray rawKeyFor(const QString& path, const QByteArray& password)
{
    static QHash<QByteArray, QByteArray> cache; // sha256(password || salt) -> raw key text
    const QByteArray salt = saltOf(path);
    if (salt.isEmpty())
        return {};
    // The salt is part of the lookup, so the same password on two files gives two entries, and a
    // file rewritten with a new salt is derived afresh.
    const QByteArray id = QCryptographicHash::hash(password + salt, QCryptographicHash::Sha256);
    auto it = cache.constFind(id);
    if (it != cache.constEnd())
        return *it;
    // The cipher takes x'...' around hex digits as a finished key and skips its own derivation: 32
    // bytes make 64 digits, 67 characters in all.
    const QByteArray raw =
        "x'" + pbkdf2Sha1(password, salt, kKdfIterations, kKeyBytes).toHex() + "'";
    cache.insert(id, raw);
    return raw;
}

// Must run after opening and before the first read of the file. An empty password leaves the
// connection unkeyed. Without a path, or when the file yields no salt, the password itself goes to
// the cipher. A wrong password does not show here but at the first read, in Database::open().
void applyKey(sqlite3* db, const QString& password, const QString& path = {})
{
    if (password.isEmpty())
        return;
    const QByteArray key = password.toUtf8();
    const QByteArray raw = path.isEmpty() ? QByteArray() : rawKeyFor(path, key);
    if (!raw.isEmpty())
        sqlite3_key(db, raw.constData(), static_cast<int>(raw.size()));
    else
        sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
}

// Returns the result code instead of throwing; the error text stays on the connection, where
// throwLast can still fetch it.
int runSimple(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Tells a wrong password from a damaged or foreign file after the key did not fit.
[[noreturn]] void throwUnreadable(const QString& path, const QString& password)
{
    QFile f(path);
    QByteArray header;
    qint64 size = 0;
    if (f.open(QIODevice::ReadOnly)) {
        header = f.read(16);
        size = f.size();
    }
    // A plain header together with a password means the key was applied to an unencrypted file,
    // which is reported as a wrong password.
    const bool plainHeader = header == QByteArray("SQLite format 3\0", 16);
    if (plainHeader && !password.isEmpty())
        throw DbError(DbErrorNo::InvalidPassword, QStringLiteral("Not a valid password."));
    // An encrypted file has no readable header, so its size decides: whole multiples of 1024 pass
    // for a database with another key. 4096 bytes gives InvalidPassword; 3000 bytes leaves a
    // remainder of 952 and ends as UnrecognizedFormat.
    if (!plainHeader && size >= 1024 && size % 1024 == 0)
        throw DbError(DbErrorNo::InvalidPassword, QStringLiteral("Not a valid password."));
    if (plainHeader)
        throwFor(SQLITE_CORRUPT, QString(), path);
    throw DbError(DbErrorNo::UnrecognizedFormat,
                  QStringLiteral("Unrecognized database format '%1'.").arg(fileNameOf(path)));
}

// Checks the containing folder only, so that a bad folder raises 3044 and is told apart from a
// missing file.
void checkFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        throw DbError(3044, QStringLiteral("'%1' isn't a valid path.").arg(info.absolutePath()));
}

// Opens and keys a connection without reading the file, so success says nothing yet about the
// password or the content; open() and create() find that out with their first statement.
std::shared_ptr<Connection> openConnection(const QString& path, const QString& password,
                                           bool create, bool readOnly)
{
    auto conn = std::make_shared<Connection>();
    conn->path = path;
    conn->password = password;
    conn->readOnly = readOnly;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray native = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(native.constData(), &conn->db, flags, nullptr);
    // SQLite usually hands out a handle even when opening fails. throwLast reads the reason from
    // it, and conn closes it as the exception leaves.
    if (rc != SQLITE_OK)
        throwLast(conn->db, rc, path);
    sqlite3_extended_result_codes(conn->db, 0);
    sqlite3_busy_timeout(conn->db, kBusyTimeoutMs);
    // A file being created has no salt to read, so the path is withheld and the cipher gets the
    // password and makes the salt itself.
    applyKey(conn->db, password, create ? QString() : path);
    return conn;
}

// These names are stored in the schema and read back by fieldTypeOf, so the two must change
// together. SQLite also derives the column's affinity from them: "MEMO TEXT" contains TEXT and
// keeps text, "MONEY REAL" contains REAL and keeps floating point. Sized Text fields get their
// name in sqlTypeOf.
QString sqlTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Text:
        return QStringLiteral("TEXT");
    case FieldType::Memo:
        return QStringLiteral("MEMO TEXT");
    case FieldType::Byte:
        return QStringLiteral("TINYINT");
    case FieldType::Integer:
        return QStringLiteral("SMALLINT");
    case FieldType::Long:
        return QStringLiteral("INTEGER");
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN");
    case FieldType::Single:
        return QStringLiteral("FLOAT");
    case FieldType::Double:
        return QStringLiteral("DOUBLE");
    case FieldType::Currency:
        return QStringLiteral("MONEY REAL");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    case FieldType::Binary:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

// A required Text field Name of size 50 that refuses empty strings becomes "Name" TEXT(50) COLLATE
// NOCASE NOT NULL CHECK ("Name" IS NULL OR "Name" <> ''). NOCASE makes comparisons, sorting and
// unique indexes on the column ignore ASCII case.
QString columnSql(const FieldDef& f)
{
    QString sql = Database::quoteIdentifier(f.name) + QLatin1Char(' ') + sqlTypeOf(f);
    if (f.type == FieldType::Text || f.type == FieldType::Memo)
        sql += QStringLiteral(" COLLATE NOCASE");
    if (f.required)
        sql += QStringLiteral(" NOT NULL");
    // fields() finds this rule again by searching the table's SQL for exactly this text, so a
    // change in wording or spacing has to be made in both places.
    if (f.type == FieldType::Text && !f.allowZeroLength)
        sql += QStringLiteral(" CHECK (%1 IS NULL OR %1 <> '')")
                   .arg(Database::quoteIdentifier(f.name));
    return sql;
}

QString indexSql(const QString& table, const IndexDef& index)
{
    QStringList cols;
    for (const QString& c : index.fields)
        cols.append(Database::quoteIdentifier(c));
    // Index names are per table in the stored design; SQLite's are per database, so the stored name
    // carries the table's name too.
    const QString name = table + QLatin1Char('.') + index.name;
    // Index ByDate on table Orders is stored as "Orders.ByDate". The four values go in with one
    // arg() call, so a percent sign inside a name is not taken for a placeholder.
    QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                      .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                           Database::quoteIdentifier(name), Database::quoteIdentifier(table),
                           cols.join(QStringLiteral(", ")));
    // A partial index leaves rows with a null out of it. This is done for single-field indexes
    // only; with more fields ignoreNulls has no effect on the SQL.
    if (index.ignoreNulls && index.fields.size() == 1)
        sql += QStringLiteral(" WHERE %1 IS NOT NULL")
                   .arg(Database::quoteIdentifier(index.fields.first()));
    return sql;
}

// Stays in the folder of the original, because a rename can replace a file only within one file
// system. Eight characters of a fresh UUID keep names apart, as in "a.db.tmp-1b9d6bcd".
QString tempSibling(const QString& path)
{
    return path + QStringLiteral(".tmp-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

// Copies everything of an open connection into a new file keyed with newPassword.
void exportTo(const std::shared_ptr<Connection>& conn, const QString& target,
              const QString& newPassword)
{
    sqlite3* db = requireOpen(conn);
    {
        // The connection may not create files; an empty file is an empty database to attach.
        QFile empty(target);
        // NewOnly refuses a target that already exists, so the removals further down can only hit
        // the file made here.
        if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throwFor(SQLITE_CANTOPEN, QString(), target);
    }
    try {
        // File name and key are bound as values, so quotes in either need no escaping.
        Statement attach(db, QStringLiteral("ATTACH DATABASE ? AS quillon_export KEY ?"),
                         conn->path);
        attach.bind({target, newPassword});
        attach.step();
    } catch (...) {
        QFile::remove(target);
        throw;
    }
    try {
        // Copies schema and rows into the attached database under its own key; the source is only
        // read.
        Statement exp(db, QStringLiteral("SELECT sqlcipher_export('quillon_export')"), conn->path);
        exp.step();
        // Puts this program's mark on the copy explicitly, as create() does for a new file.
        Statement appId(
            db, QStringLiteral("PRAGMA quillon_export.application_id = %1").arg(kApplicationId),
            conn->path);
        appId.step();
    } catch (...) {
        // By now unwinding has finalized the statements of the try block, so they no longer hold
        // the attached database when it is detached; the incomplete copy is deleted after that.
        runSimple(db, "DETACH DATABASE quillon_export");
        QFile::remove(target);
        throw;
    }
    runSimple(db, "DETACH DATABASE quillon_export");
}

// rename() swaps the new file in as one step, so the name refers to either the old or the new
// content. Connections to the old file must be closed first, or they would go on with the replaced
// one. On failure the copy is deleted and the target stays as it was.
void replaceFile(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(from);
        throw DbError(3043, QStringLiteral("Disk or network error."));
    }
}

// Orders values for seek() to match the order SQL sorted the rows in: nulls first and equal to
// each other, then numbers, then text without regard to case. Numbers are compared as doubles, so
// an int key 5 equals a stored 64-bit 5. The result's sign counts, not its size.
int compareValues(const QVariant& a, const QVariant& b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const bool aText = a.typeId() == QMetaType::QString;
    const bool bText = b.typeId() == QMetaType::QString;
    if (aText && bText)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    if (!aText && !bText) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // SQLite orders numbers before text.
    return aText ? 1 : -1;
}

} // namespace

// A Text field without a size gets 255, the same limit normalised() applies; size 0 gives
// TEXT(255).
QString sqlTypeOf(const FieldDef& field)
{
    if (field.type == FieldType::Text)
        return QStringLiteral("TEXT(%1)").arg(field.size > 0 ? field.size : 255);
    return sqlTypeName(field.type);
}

// The way back from the declared type to the field type. "TEXT(50)" gives Text with size 50, while
// bare "TEXT" counts as Memo, because sqlTypeOf writes a size on each Text field. size may be
// null; it is set to 0 for types without a length.
FieldType fieldTypeOf(const QString& sqlType, int* size)
{
    const QString t = sqlType.trimmed().toUpper();
    if (size)
        *size = 0;
    static const QRegularExpression textSized(QStringLiteral("^TEXT\\s*\\((\\d+)\\)"));
    if (const auto m = textSized.match(t); m.hasMatch()) {
        if (size)
            *size = m.captured(1).toInt();
        return FieldType::Text;
    }
    if (t.startsWith(QLatin1String("MEMO")) || t == QLatin1String("TEXT"))
        return FieldType::Memo;
    if (t == QLatin1String("TINYINT"))
        return FieldType::Byte;
    if (t == QLatin1String("SMALLINT"))
        return FieldType::Integer;
    if (t.startsWith(QLatin1String("BOOL")))
        return FieldType::Boolean;
    if (t == QLatin1String("FLOAT"))
        return FieldType::Single;
    if (t == QLatin1String("DOUBLE") || t == QLatin1String("REAL"))
        return FieldType::Double;
    if (t.startsWith(QLatin1String("MONEY")))
        return FieldType::Currency;
    if (t == QLatin1String("DATETIME"))
        return FieldType::DateTime;
    if (t == QLatin1String("BLOB"))
        return FieldType::Binary;
    // INTEGER ends here, and so does any declaration not recognised above.
    return FieldType::Long;
}

// ---------------------------------------------------------------------------------------------
// Database

Database::Database() = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

// Refuses an existing file first, which is what entitles the error path to delete whatever is at
// the path afterwards.
Database Database::create(const QString& path, const QString& password)
{
    checkFolder(path);
    if (QFileInfo::exists(path))
        throw DbError(DbErrorNo::DatabaseExists, QStringLiteral("Database already exists."));
    Database result;
    try {
        result.m_conn = openConnection(path, password, true, false);
        // Writing the header makes the file exist on disk at once.
        const int rc = runSimple(
            result.m_conn->db,
            QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId).toUtf8().constData());
        if (rc != SQLITE_OK)
            throwLast(result.m_conn->db, rc, path);
    } catch (...) {
        // Closes the connection before its file is removed.
        result.m_conn.reset();
        QFile::remove(path);
        throw;
    }
    return result;
}

// Goes from folder to file to content, so each failure gets its own error number. A file this user
// cannot write is opened read-only even when that was not asked for, and record sets on it then
// refuse edits.
Database Database::open(const QString& path, const QString& password, OpenOptions options)
{
    checkFolder(path);
    if (!QFileInfo::exists(path))
        throw DbError(DbErrorNo::FileNotFound,
                      QStringLiteral("Could not find file '%1'.").arg(path));
    if (!options.readOnly && !QFileInfo(path).isWritable())
        options.readOnly = true; // as the engine does, a write-protected file opens read-only
    Database result;
    result.m_conn = openConnection(path, password, false, options.readOnly);
    sqlite3* db = result.m_conn->db;
    // The first real read of the file, and so the place where a wrong key or a foreign file comes
    // to light. SQLITE_NOTADB covers both, and throwUnreadable looks at the raw file to tell them
    // apart.
    const int rc = runSimple(db, "SELECT count(*) FROM sqlite_master");
    if (rc == SQLITE_NOTADB)
        throwUnreadable(path, password);
    if (rc != SQLITE_OK)
        throwLast(db, rc, path);
    if (options.exclusive) {
        // In this mode SQLite keeps its locks after a transaction ends. The empty transaction
        // takes the lock now, so a file in use fails here rather than at a later write, and COMMIT
        // does not give the lock back.
        runSimple(db, "PRAGMA locking_mode = EXCLUSIVE");
        const int lrc = runSimple(db, "BEGIN EXCLUSIVE");
        if (lrc != SQLITE_OK)
            throwLast(db, lrc, path);
        runSimple(db, "COMMIT");
    }
    return result;
}

bool Database::isOpen() const
{
    return m_conn && m_conn->db;
}

// Clears the handle inside the shared Connection, so record sets and prepared statements that hold
// it throw ObjectClosed on their next database access. Rows already read stay readable, and path()
// still answers. A second call does nothing.
void Database::close()
{
    if (m_conn && m_conn->db) {
        sqlite3_close_v2(m_conn->db);
        m_conn->db = nullptr;
    }
}

QString Database::path() const
{
    return m_conn ? m_conn->path : QString();
}

sqlite3* Database::handle() const
{
    return m_conn ? m_conn->db : nullptr;
}

// Runs the statement to its end and drops any rows. The result is SQLite's count for the latest
// INSERT, UPDATE or DELETE; other statements leave that count untouched, so it has no meaning
// after, say, CREATE TABLE.
int Database::execute(const QString& sql, const QVariantList& params)
{
    sqlite3* db = requireOpen(m_conn);
    Statement st(db, sql, m_conn->path);
    st.bind(params);
    while (st.step()) {
    }
    return sqlite3_changes(db);
}

// First column of the first row. No row and a NULL both give an invalid QVariant, which toInt()
// turns into 0 and toString() into an empty string.
QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    sqlite3* db = requireOpen(m_conn);
    Statement st(db, sql, m_conn->path);
    st.bind(params);
    if (!st.step())
        return QVariant();
    return columnValue(st.get(), 0);
}

// Names cannot be bound as parameters, so they have to pass through here before joining SQL text.
// Inner quotes are doubled: a"b becomes "a""b".
QString Database::quoteIdentifier(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Table and indexes come into being together or not at all, as SQLite's schema changes take part
// in transactions.
void Database::createTable(const TableDef& def)
{
    sqlite3* db = requireOpen(m_conn);
    if (tableExists(def.name))
        throw DbError(DbErrorNo::TableExists,
                      QStringLiteral("Table '%1' already exists.").arg(def.name));
    QStringList cols;
    for (const FieldDef& f : def.fields)
        cols.append(columnSql(f));
    // SQLite does not nest BEGIN. When the caller already has a transaction open, its work joins
    // that one, and after an error the rollback is left to the caller.
    const bool ownTransaction = sqlite3_get_autocommit(db) != 0;
    if (ownTransaction)
        beginTrans();
    try {
        execute(QStringLiteral("CREATE TABLE %1 (%2)")
                    .arg(quoteIdentifier(def.name), cols.join(QStringLiteral(", "))));
        for (const IndexDef& index : def.indexes)
            createIndex(def.name, index);
        if (ownTransaction)
            commitTrans();
    } catch (...) {
        if (ownTransaction)
            rollback();
        throw;
    }
}

void Database::createIndex(const QString& tableName, const IndexDef& index)
{
    execute(indexSql(tableName, index));
}

// Checks first so that a missing table and a duplicate column raise their own numbers, where
// SQLite would give general errors. columnSql writes no default, so SQLite refuses a required
// field on a table that already has rows.
void Database::addColumn(const QString& tableName, const FieldDef& field)
{
    if (!tableExists(tableName))
        throwFor(SQLITE_ERROR, QStringLiteral("no such table: ") + tableName);
    if (hasColumn(tableName, field.name))
        throw DbError(3191, QStringLiteral("Cannot define field more than once."));
    execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                .arg(quoteIdentifier(tableName), columnSql(field)));
}

void Database::dropTable(const QString& tableName)
{
    if (!tableExists(tableName))
        throwFor(SQLITE_ERROR, QStringLiteral("no such table: ") + tableName);
    execute(QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(tableName)));
}

// Matches without regard to case, as SQLite does for table names, and does not count views. The
// const_cast is needed because scalar() is not const; the query only reads.
bool Database::tableExists(const QString& tableName) const
{
    auto* self = const_cast<Database*>(this);
    return self->scalar(QStringLiteral(
                            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ? "
                            "COLLATE NOCASE"),
                        {tableName})
               .toInt() > 0;
}

QStringList Database::tableNames() const
{
    auto* self = const_cast<Database*>(this);
    QStringList names;
    // The underscore is escaped because LIKE takes it as any one character: unescaped, a user
    // table "sqlite1" would be hidden along with SQLite's own tables.
    Recordset rs = self->query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                       "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    for (; !rs.isEOF(); rs.moveNext())
        names.append(rs.text(QStringLiteral("name")));
    return names;
}

// Rebuilds the definitions from the schema: name, type and required flag from table_info, the
// zero-length rule from the table's stored SQL.
QVector<FieldDef> Database::fields(const QString& tableName) const
{
    auto* self = const_cast<Database*>(this);
    QVector<FieldDef> result;
    Recordset rs =
        self->query(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(tableName)));
    for (; !rs.isEOF(); rs.moveNext()) {
        FieldDef f;
        f.name = rs.text(QStringLiteral("name"));
        f.type = fieldTypeOf(rs.text(QStringLiteral("type")), &f.size);
        f.required = rs.number(QStringLiteral("notnull")) != 0;
        result.append(f);
    }
    // table_info gives no rows, and no error, for an unknown table, so an empty result has to be
    // checked before it is returned.
    if (result.isEmpty() && !tableExists(tableName))
        throwFor(SQLITE_ERROR, QStringLiteral("no such table: ") + tableName);
    // Zero-length rules are kept in the table's SQL as CHECK clauses.
    const QString sql =
        self->scalar(
                QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? "
                               "COLLATE NOCASE"),
                {tableName})
            .toString();
    // Looks for the clause columnSql writes. A Text field without it, for instance in a table made
    // elsewhere, counts as allowing empty strings.
    for (FieldDef& f : result) {
        if (f.type == FieldType::Text)
            f.allowZeroLength = !sql.contains(
                QStringLiteral("CHECK (%1 IS NULL OR %1 <> '')").arg(quoteIdentifier(f.name)));
    }
    return result;
}

QStringList Database::columnNames(const QString& tableName) const
{
    QStringList names;
    for (const FieldDef& f : fields(tableName))
        names.append(f.name);
    return names;
}

// Throws TableNotFound for an unknown table rather than returning false, because the names come
// from fields().
bool Database::hasColumn(const QString& tableName, const QString& column) const
{
    return columnNames(tableName).contains(column, Qt::CaseInsensitive);
}

QStringList Database::indexNames(const QString& tableName) const
{
    auto* self = const_cast<Database*>(this);
    QStringList names;
    // Finds indexes by the "table." prefix indexSql gives them, so those SQLite makes for itself
    // are left out. Backslashes are escaped before % and _; the other way round, the backslashes
    // just added would be doubled.
    Recordset rs = self->query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                       "COLLATE NOCASE AND name LIKE ? ESCAPE '\\' ORDER BY rowid"),
        {tableName, QString(tableName)
                            .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                            .replace(QLatin1Char('_'), QStringLiteral("\\_")) +
                        QStringLiteral(".%")});
    // Strips table name and dot: "Orders.ByDate" with a six-letter table name is cut at 7 and
    // gives "ByDate".
    for (; !rs.isEOF(); rs.moveNext())
        names.append(rs.text(QStringLiteral("name")).mid(tableName.size() + 1));
    return names;
}

QStringList Database::indexColumns(const QString& tableName, const QString& indexName) const
{
    auto* self = const_cast<Database*>(this);
    const QString stored = tableName + QLatin1Char('.') + indexName;
    // Index names match without regard to case; find the stored spelling first.
    const QString actual =
        self->scalar(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                    "name = ? COLLATE NOCASE"),
                     {stored})
            .toString();
    if (actual.isEmpty())
        throw DbError(DbErrorNo::ItemNotFound,
                      QStringLiteral("Item not found in this collection."));
    QStringList cols;
    // index_info lists the columns in key order, which table() needs for sorting and seek() for
    // matching its keys.
    Recordset rs =
        self->query(QStringLiteral("PRAGMA index_info(%1)").arg(quoteIdentifier(actual)));
    for (; !rs.isEOF(); rs.moveNext())
        cols.append(rs.text(QStringLiteral("name")));
    return cols;
}

// IMMEDIATE takes the write lock at once, so a file in use fails here and not at the first write
// halfway through the work.
void Database::beginTrans()
{
    execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void Database::commitTrans()
{
    execute(QStringLiteral("COMMIT"));
}

// After some errors, a full disk for one, SQLite may already have rolled back by itself. Asking
// for the autocommit state first makes a further call harmless. A closed connection still throws.
void Database::rollback()
{
    sqlite3* db = requireOpen(m_conn);
    if (!sqlite3_get_autocommit(db))
        runSimple(db, "ROLLBACK");
}

bool Database::inTransaction() const
{
    return isOpen() && !sqlite3_get_autocommit(m_conn->db);
}

// From one password to another the file is rekeyed in place. To or from no password it is copied,
// and the handle is replaced: record sets and prepared statements made before then hold the closed
// Connection and cannot be used for further database work.
void Database::changePassword(const QString& newPassword)
{
    sqlite3* db = requireOpen(m_conn);
    if (m_conn->password == newPassword)
        return;
    if (!m_conn->password.isEmpty() && !newPassword.isEmpty()) {
        const QByteArray key = newPassword.toUtf8();
        const int rc = sqlite3_rekey(db, key.constData(), static_cast<int>(key.size()));
        if (rc != SQLITE_OK)
            throwLast(db, rc, m_conn->path);
        m_conn->password = newPassword;
        return;
    }
    // To or from a plain file: write a copy with the new key and put it in place.
    const QString path = m_conn->path;
    const QString temp = tempSibling(path);
    // The copy is complete before the connection is closed, so a failed export leaves file and
    // connection as they were. If the rename fails, the old file is still in place but this
    // Database is closed.
    exportTo(m_conn, temp, newPassword);
    close();
    replaceFile(temp, path);
    m_conn = openConnection(path, newPassword, false, false);
}

// Writes a fresh copy, under the same password, to a file that must not exist yet; src is not
// changed.
void Database::compact(const QString& src, const QString& dst, const QString& password)
{
    checkFolder(dst);
    if (QFileInfo::exists(dst))
        throw DbError(DbErrorNo::DatabaseExists, QStringLiteral("Database already exists."));
    Database db = open(src, password);
    exportTo(db.m_conn, dst, password);
}

// Rebuilds the file by copying what can be read, then puts the copy in place. If the export
// throws, the original stays where it is.
void Database::repair(const QString& path, const QString& password)
{
    Database db = open(path, password);
    const QString temp = tempSibling(path);
    exportTo(db.m_conn, temp, password);
    db.close();
    replaceFile(temp, path);
    // Opens the file now in place and takes the first line of the check: "ok" when nothing was
    // found, else a problem, reported as CannotOpen with the file's name.
    Database check = open(path, password);
    const QString verdict = check.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (verdict != QLatin1String("ok"))
        throwFor(SQLITE_CORRUPT, verdict, path);
}

// The order of the members matters: they are destroyed last to first, so the statement is
// finalized before its hold on the connection ends.
struct PreparedStatement::Impl {
    std::shared_ptr<Connection> conn;
    std::unique_ptr<Statement> statement;
};

// Defaulted here, where Impl is a complete type, since moving or destroying d needs its
// definition. A default-made object has no statement yet; Database::prepare() supplies it.
PreparedStatement::PreparedStatement() : d(std::make_unique<Impl>()) {}
PreparedStatement::PreparedStatement(PreparedStatement&&) noexcept = default;
PreparedStatement& PreparedStatement::operator=(PreparedStatement&&) noexcept = default;
PreparedStatement::~PreparedStatement() = default;

// The statement shares the Connection, so it stays usable after the Database object is gone, as
// long as close() was not called.
PreparedStatement Database::prepare(const QString& sql)
{
    sqlite3* db = requireOpen(m_conn);
    PreparedStatement ps;
    ps.d->conn = m_conn;
    ps.d->statement = std::make_unique<Statement>(db, sql, m_conn->path);
    return ps;
}

// A statement that has started must be reset before SQLite accepts new values. Old values are
// cleared, so nothing carries over from an earlier run.
void PreparedStatement::bind(const QVariantList& params)
{
    requireOpen(d->conn);
    sqlite3_reset(d->statement->get());
    sqlite3_clear_bindings(d->statement->get());
    d->statement->bind(params);
}

// Binds and runs to the end, so one compiled statement can be executed repeatedly with new values.
// The count follows the same rule as in Database::execute().
int PreparedStatement::execute(const QVariantList& params)
{
    bind(params);
    while (d->statement->step()) {
    }
    return sqlite3_changes(d->conn->db);
}

// Moves to the first row, then to each next one. Call bind() beforehand when the SQL has
// parameters, and stop at false: SQLite would start the statement again on a further step.
bool PreparedStatement::next()
{
    requireOpen(d->conn);
    return d->statement->step();
}

// Meaningful only after next() has returned true; the same goes for isNull(). Columns count from
// 0.
QVariant PreparedStatement::value(int column) const
{
    return columnValue(d->statement->get(), column);
}

bool PreparedStatement::isNull(int column) const
{
    return sqlite3_column_type(d->statement->get(), column) == SQLITE_NULL;
}

int PreparedStatement::columnCount() const
{
    return d->statement->columnCount();
}

// m_nested is settled before anything begins, as inTransaction() would be true afterwards in
// either case. Nested objects can share one savepoint name because SQLite takes the innermost
// match, which requires that they end in reverse order of creation.
Transaction::Transaction(Database& db) : m_db(db), m_nested(db.inTransaction())
{
    // Inside a caller's transaction this one is a savepoint: its rollback undoes its own work
    // only, and its commit leaves the outcome to the caller's.
    if (m_nested)
        m_db.execute(QStringLiteral("SAVEPOINT quillon_nested"));
    else
        m_db.beginTrans();
}

// Undoes the work unless commit() succeeded. Exceptions are swallowed because this may run while
// another one is unwinding, where a second would end the program.
Transaction::~Transaction()
{
    if (!m_done) {
        try {
            if (m_nested) {
                // ROLLBACK TO undoes the changes but leaves the savepoint open; the RELEASE after
                // it takes it away.
                m_db.execute(QStringLiteral("ROLLBACK TO quillon_nested"));
                m_db.execute(QStringLiteral("RELEASE quillon_nested"));
            } else {
                m_db.rollback();
            }
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (m_nested)
        m_db.execute(QStringLiteral("RELEASE quillon_nested"));
    else
        m_db.commitTrans();
    // Set only after the statement succeeded, so a commit that throws is still rolled back by the
    // destructor.
    m_done = true;
}

// ---------------------------------------------------------------------------------------------
// Recordset

struct Recordset::Impl {
    // State of a record set: a snapshot of the rows, a position in it, and at most one pending
    // edit. A set with a table can be changed and has one row id per row at the same position; a
    // set without one is read-only.
    std::shared_ptr<Connection> conn;
    QString table; // empty for read-only query snapshots
    QString where;
    QVariantList params;
    QString orderBy;
    QString sql;         // the query that reads the rows
    QStringList columns; // without the row id
    // Parallel to rows, so both must grow and shrink together; stays empty for query snapshots.
    QVector<qint64> rowIds;
    QVector<QVector<QVariant>> rows;
    QStringList indexColumns;
    int pos = -1; // -1 = BOF, rows.size() = EOF
    bool bof = true;
    bool eof = true;
    enum class EditMode { None, Edit, AddNew } mode = EditMode::None;
    // One value per column while an edit is pending. touched marks the columns set since it began,
    // and only those are written.
    QVector<QVariant> buffer;
    QVector<bool> touched;
    int lastModified = -1;
    bool noMatch = false;
    // Read from the schema on first use by defOf() and kept for the life of the record set.
    QVector<FieldDef> defs;

    // Case does not matter, and with repeated names the first column wins. An unknown name throws,
    // so callers can use the result without checking it.
    int columnIndex(const QString& field) const
    {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        throw DbError(DbErrorNo::ItemNotFound,
                      QStringLiteral("Item not found in this collection."));
    }

    // Compiles and binds before clearing, so SQL that no longer compiles leaves the old rows in
    // place. Ends on the first row, or with BOF and EOF both set when there is none, and drops a
    // pending edit.
    void load()
    {
        sqlite3* db = requireOpen(conn);
        Statement st(db, sql, conn->path);
        st.bind(params);
        // select() puts the row id in front of the columns. It goes to rowIds and not into
        // columns, so column 1 of the statement becomes column 0 of the set.
        const int first = table.isEmpty() ? 0 : 1;
        columns.clear();
        for (int c = first; c < st.columnCount(); ++c)
            columns.append(st.columnName(c));
        rows.clear();
        rowIds.clear();
        while (st.step()) {
            QVector<QVariant> row;
            row.reserve(columns.size());
            for (int c = first; c < st.columnCount(); ++c)
                row.append(columnValue(st.get(), c));
            if (first)
                rowIds.append(sqlite3_column_int64(st.get(), 0));
            rows.append(std::move(row));
        }
        pos = rows.isEmpty() ? -1 : 0;
        bof = eof = rows.isEmpty();
        mode = EditMode::None;
    }

    // The range test is needed beside the flags: deleting the first row leaves pos at -1 with both
    // flags off.
    void requireCurrent() const
    {
        if (bof || eof || pos < 0 || pos >= rows.size())
            throw DbError(DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
    }

    void requireUpdatable() const
    {
        if (table.isEmpty())
            throw DbError(DbErrorNo::NotUpdatable,
                          QStringLiteral("Operation is not supported for this type of object."));
        if (conn && conn->readOnly)
            throw DbError(DbErrorNo::ReadOnly,
                          QStringLiteral("Cannot update. Database or object is read-only."));
    }

    // Borrows the connection through a temporary Database to use its fields(). Resetting m_conn
    // only gives up that share and does not close it. The pointer returned points into defs; null
    // means the column is not in the table's definition.
    const FieldDef* defOf(const QString& column)
    {
        if (defs.isEmpty()) {
            Database view;
            view.m_conn = conn;
            defs = view.fields(table);
            view.m_conn.reset();
        }
        for (const FieldDef& f : defs) {
            if (f.name.compare(column, Qt::CaseInsensitive) == 0)
                return &f;
        }
        return nullptr;
    }

    // Brings a value into the form its field stores, and applies limits SQLite does not: it keeps
    // TEXT(50) as a mere name and would accept longer text. Nulls pass through, leaving the
    // required rule to the database.
    QVariant normalised(int col, const QVariant& v)
    {
        const FieldDef* def = defOf(columns[col]);
        if (!def || !v.isValid() || v.isNull())
            return v;
        switch (def->type) {
        case FieldType::Text: {
            const QString s = v.typeId() == QMetaType::Bool
                                  ? (v.toBool() ? QStringLiteral("True") : QStringLiteral("False"))
                                  : v.toString();
            // Length is counted in UTF-16 units; a size of 0 means 255, as in sqlTypeOf.
            if (s.size() > (def->size > 0 ? def->size : 255))
                throw DbError(
                    DbErrorNo::FieldTooSmall,
                    QStringLiteral(
                        "The field is too small to accept the amount of data you attempted "
                        "to add. Try inserting or pasting less data."));
            if (s.isEmpty() && !def->allowZeroLength)
                throw DbError(DbErrorNo::ZeroLengthString,
                              QStringLiteral("Field '%1.%2' cannot be a zero-length string.")
                                  .arg(table, def->name));
            return s;
        }
        case FieldType::Boolean:
            // "True" and "False" are recognised as words. Other text is judged as a number, so "2"
            // gives -1 and "yes", which is no number, gives 0.
            if (v.typeId() == QMetaType::QString) {
                const QString s = v.toString().trimmed();
                if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                    return -1;
                if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                    return 0;
            }
            return v.toDouble() != 0 || (v.typeId() == QMetaType::Bool && v.toBool()) ? -1 : 0;
        default:
            return v;
        }
    }
};

Recordset::Recordset() : d(std::make_unique<Impl>()) {}
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

// Leaves table empty, which marks the set as read-only and tells load() that there is no row id
// column. SQL and values are kept for requery().
Recordset Database::query(const QString& sql, const QVariantList& params)
{
    requireOpen(m_conn);
    Recordset rs;
    rs.d->conn = m_conn;
    rs.d->sql = sql;
    rs.d->params = params;
    rs.d->load();
    return rs;
}

// Sorting by the index's columns is what makes seek() meaningful. Without an index name the rows
// come in row id order and seek() throws 3019.
Recordset Database::table(const QString& tableName, const QString& indexName)
{
    QString orderBy;
    QStringList indexCols;
    if (!indexName.isEmpty()) {
        indexCols = indexColumns(tableName, indexName);
        QStringList quoted;
        for (const QString& c : indexCols)
            quoted.append(quoteIdentifier(c));
        orderBy = quoted.join(QStringLiteral(", "));
    }
    Recordset rs = select(tableName, {}, {}, orderBy);
    rs.d->indexColumns = indexCols;
    return rs;
}

// where and orderBy go into the SQL as they stand, so names in them need quoting, and values
// belong in params as "?" marks.
Recordset Database::select(const QString& tableName, const QString& where,
                           const QVariantList& params, const QString& orderBy)
{
    requireOpen(m_conn);
    if (!tableExists(tableName))
        throwFor(SQLITE_ERROR, QStringLiteral("no such table: ") + tableName);
    Recordset rs;
    rs.d->conn = m_conn;
    rs.d->table = tableName;
    rs.d->where = where;
    rs.d->params = params;
    rs.d->orderBy = orderBy;
    QString sql = QStringLiteral("SELECT rowid, * FROM %1").arg(quoteIdentifier(tableName));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // The row id as last sort key gives rows with equal keys a fixed order. Ordering by "Day" ends
    // in ORDER BY "Day", rowid.
    sql += QStringLiteral(" ORDER BY ") +
           (orderBy.isEmpty() ? QStringLiteral("rowid") : orderBy + QStringLiteral(", rowid"));
    rs.d->sql = sql;
    rs.d->load();
    return rs;
}

bool Recordset::isEOF() const
{
    return d->eof;
}
bool Recordset::isBOF() const
{
    return d->bof;
}
int Recordset::recordCount() const
{
    return static_cast<int>(d->rows.size());
}

// Counts from 0; -1 stands for both ends.
int Recordset::absolutePosition() const
{
    return (d->bof || d->eof) ? -1 : d->pos;
}

void Recordset::setAbsolutePosition(int position)
{
    if (position < 0 || position >= d->rows.size())
        throw DbError(3001, QStringLiteral("Invalid argument."));
    d->pos = position;
    d->bof = d->eof = false;
}

void Recordset::moveFirst()
{
    if (d->rows.isEmpty())
        throw DbError(DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
    d->pos = 0;
    d->bof = d->eof = false;
}

void Recordset::moveLast()
{
    if (d->rows.isEmpty())
        throw DbError(DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
    d->pos = static_cast<int>(d->rows.size()) - 1;
    d->bof = d->eof = false;
}

// Works from BOF too, where pos -1 becomes 0. With three rows, moving on from row 2 sets pos to 3
// and EOF; another call throws, as it does on an empty set.
void Recordset::moveNext()
{
    if (d->eof)
        throw DbError(DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
    ++d->pos;
    d->bof = false;
    if (d->pos >= d->rows.size()) {
        d->pos = static_cast<int>(d->rows.size());
        d->eof = true;
    }
}

// Mirror of moveNext(): from EOF pos equals the row count, so one step back lands on the last row.
// From row 0 it goes to -1 and BOF.
void Recordset::movePrevious()
{
    if (d->bof)
        throw DbError(DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
    --d->pos;
    d->eof = false;
    if (d->pos < 0) {
        d->pos = -1;
        d->bof = true;
    }
}

QStringList Recordset::fieldNames() const
{
    return d->columns;
}

bool Recordset::hasField(const QString& field) const
{
    return d->columns.contains(field, Qt::CaseInsensitive);
}

// While an edit is pending the buffer answers, so values already set are seen before update(), and
// a new record can be read without a current row.
QVariant Recordset::value(const QString& field) const
{
    const int col = d->columnIndex(field);
    if (d->mode != Impl::EditMode::None)
        return d->buffer[col];
    d->requireCurrent();
    return d->rows[d->pos][col];
}

QVariant Recordset::value(int column) const
{
    if (column < 0 || column >= d->columns.size())
        throw DbError(DbErrorNo::ItemNotFound,
                      QStringLiteral("Item not found in this collection."));
    return value(d->columns[column]);
}

bool Recordset::isNull(const QString& field) const
{
    const QVariant v = value(field);
    return !v.isValid() || v.isNull();
}

QString Recordset::text(const QString& field) const
{
    const QVariant v = value(field);
    return (!v.isValid() || v.isNull()) ? QString() : v.toString();
}

// Null counts as 0. Text is read as a floating-point number and cut off: " 42 " gives 42, "12.7"
// gives 12, and text that is no number gives 0.
qint64 Recordset::number(const QString& field) const
{
    const QVariant v = value(field);
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return static_cast<qint64>(v.toString().trimmed().toDouble());
    return v.toLongLong();
}

// Null is false, and any number but 0 is true, so both -1 and 1 count. Text is true for "True" in
// any case or a number other than 0; "yes" is false.
bool Recordset::flag(const QString& field) const
{
    const QVariant v = value(field);
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        return s.toDouble() != 0;
    }
    return v.toDouble() != 0;
}

bool Recordset::updatable() const
{
    return !d->table.isEmpty() && !(d->conn && d->conn->readOnly);
}

// Starts a record with all columns null and untouched and drops an edit already pending. The
// position does not move.
void Recordset::addNew()
{
    d->requireUpdatable();
    d->mode = Impl::EditMode::AddNew;
    d->buffer = QVector<QVariant>(d->columns.size());
    d->touched = QVector<bool>(d->columns.size(), false);
}

// Works on a copy of the current row, so cancelUpdate() has nothing to restore. update() writes to
// the row at pos, so the position must not change in between.
void Recordset::edit()
{
    d->requireUpdatable();
    d->requireCurrent();
    d->mode = Impl::EditMode::Edit;
    d->buffer = d->rows[d->pos];
    d->touched = QVector<bool>(d->columns.size(), false);
}

void Recordset::setValue(const QString& field, const QVariant& value)
{
    if (d->mode == Impl::EditMode::None)
        throw DbError(DbErrorNo::NotInEditMode, QStringLiteral("Update without AddNew or Edit."));
    const int col = d->columnIndex(field);
    // normalised() may throw; the buffer then keeps its former value and the edit stays pending.
    d->buffer[col] = d->normalised(col, value);
    d->touched[col] = true;
}

// Writes the touched columns, then brings the snapshot into line. When the database refuses, the
// exception leaves mode and buffer as they are, so the caller can correct a value and try again or
// cancel.
void Recordset::update()
{
    if (d->mode == Impl::EditMode::None)
        throw DbError(DbErrorNo::NotInEditMode, QStringLiteral("Update without AddNew or Edit."));
    sqlite3* db = requireOpen(d->conn);
    QStringList names;
    QVariantList values;
    for (int c = 0; c < d->columns.size(); ++c) {
        if (!d->touched[c])
            continue;
        names.append(Database::quoteIdentifier(d->columns[c]));
        values.append(d->buffer[c]);
    }
    if (d->mode == Impl::EditMode::AddNew) {
        QString sql;
        // An INSERT cannot have an empty column list, so a record with nothing set needs this
        // form.
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES")
                      .arg(Database::quoteIdentifier(d->table));
        } else {
            QStringList marks(names.size(), QStringLiteral("?"));
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(Database::quoteIdentifier(d->table), names.join(QStringLiteral(", ")),
                           marks.join(QStringLiteral(", ")));
        }
        Statement st(db, sql, d->conn->path);
        st.bind(values);
        st.step();
        // Must be read directly after the insert, before another insert on this connection
        // replaces it.
        const qint64 id = sqlite3_last_insert_rowid(db);
        // Read the stored row back so that column defaults and conversions show.
        Statement back(db,
                       QStringLiteral("SELECT * FROM %1 WHERE rowid = ?")
                           .arg(Database::quoteIdentifier(d->table)),
                       d->conn->path);
        back.bind({id});
        QVector<QVariant> row(d->columns.size());
        if (back.step()) {
            // This SELECT has no row id in front, so its columns line up with those of the set.
            for (int c = 0; c < d->columns.size() && c < back.columnCount(); ++c)
                row[c] = columnValue(back.get(), c);
        }
        d->rows.append(row);
        d->rowIds.append(id);
        d->lastModified = static_cast<int>(d->rows.size()) - 1;
        // The new row is placed at the end; a record set that was at EOF stays there.
        if (d->eof)
            d->pos = static_cast<int>(d->rows.size());
    } else {
        if (!names.isEmpty()) {
            QStringList sets;
            for (const QString& n : names)
                sets.append(n + QStringLiteral(" = ?"));
            // The row id goes last because its "?" is last. With Name and Qty touched the SQL is
            // SET "Name" = ?, "Qty" = ? WHERE rowid = ?, and values holds name, quantity, row id.
            values.append(d->rowIds[d->pos]);
            Statement st(
                db,
                QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                    .arg(Database::quoteIdentifier(d->table), sets.join(QStringLiteral(", "))),
                d->conn->path);
            st.bind(values);
            st.step();
        }
        // The snapshot takes the buffer as it stands; unlike a new record, the row is not read
        // back, so conversions made by SQLite show only after requery().
        d->rows[d->pos] = d->buffer;
        d->lastModified = d->pos;
    }
    d->mode = Impl::EditMode::None;
    d->buffer.clear();
}

void Recordset::cancelUpdate()
{
    d->mode = Impl::EditMode::None;
    d->buffer.clear();
}

// Deletes in the database first, so a refused delete leaves the snapshot whole.
void Recordset::deleteCurrent()
{
    d->requireUpdatable();
    d->requireCurrent();
    sqlite3* db = requireOpen(d->conn);
    Statement st(
        db,
        QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(Database::quoteIdentifier(d->table)),
        d->conn->path);
    st.bind({d->rowIds[d->pos]});
    st.step();
    d->rows.removeAt(d->pos);
    d->rowIds.removeAt(d->pos);
    // As with the engine there is no current row after a delete; the next move goes on from it.
    --d->pos;
    // Deleting row 2 leaves pos at 1, and moveNext() then reaches the row that moved up into place
    // 2. After row 0, pos is -1 and moveNext() goes to 0. Clearing EOF lets that move run even
    // when no row is left.
    d->bof = false;
    d->eof = false;
}

int Recordset::lastModified() const
{
    return d->lastModified;
}

// Scans the rows in index order. "=", ">=" and ">" take the first match from the top, "<=" and "<"
// the last one from the end. For keys 10, 20, 20, 30 and the value 20, "=" finds row 1, ">" row 3,
// "<=" row 2 and "<" row 0.
bool Recordset::seek(const QString& op, const QVariantList& keys)
{
    if (d->indexColumns.isEmpty())
        throw DbError(3019, QStringLiteral("Operation invalid without a current index."));
    QVector<int> cols;
    // Fewer keys than index columns compare only the leading columns; surplus keys are ignored.
    for (int i = 0; i < keys.size() && i < d->indexColumns.size(); ++i)
        cols.append(d->columnIndex(d->indexColumns[i]));
    // Compares row with key, so a negative result means the row sorts before the key. The first
    // differing column decides.
    auto cmp = [&](int row) {
        for (int i = 0; i < cols.size(); ++i) {
            const int c = compareValues(d->rows[row][cols[i]], keys[i]);
            if (c != 0)
                return c;
        }
        return 0;
    };
    const int n = static_cast<int>(d->rows.size());
    int found = -1;
    if (op == QLatin1String("=") || op == QLatin1String(">=") || op == QLatin1String(">")) {
        for (int r = 0; r < n && found < 0; ++r) {
            const int c = cmp(r);
            if ((op == QLatin1String("=") && c == 0) || (op == QLatin1String(">=") && c >= 0) ||
                (op == QLatin1String(">") && c > 0))
                found = r;
        }
    } else if (op == QLatin1String("<=") || op == QLatin1String("<")) {
        for (int r = n - 1; r >= 0 && found < 0; --r) {
            const int c = cmp(r);
            if ((op == QLatin1String("<=") && c <= 0) || (op == QLatin1String("<") && c < 0))
                found = r;
        }
    } else {
        throw DbError(3001, QStringLiteral("Invalid argument."));
    }
    // A miss only sets noMatch; position and end flags stay, so callers must test the result
    // before reading a row.
    d->noMatch = found < 0;
    if (found >= 0) {
        d->pos = found;
        d->bof = d->eof = false;
    }
    return found >= 0;
}

bool Recordset::noMatch() const
{
    return d->noMatch;
}

// Runs the same SQL with the same values again, picking up changes made elsewhere; the position
// returns to the first row and a pending edit is lost.
void Recordset::requery()
{
    d->load();
}

} // namespace platform
