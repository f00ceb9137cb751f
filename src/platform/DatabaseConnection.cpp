#include "platform/DiskFlush.h"
#include "platform/FileOps.h"
#include "platform/KeyDerivation.h"
#include "platform/SeamSettings.h"
#include "platform/SiteFiles.h"
#include "platform/SiteWriteGuard.h"
#include "platform/SqliteConnection.h"
#include "platform/Workers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace platform {

using namespace sqlite;

const char* DbError::what() const noexcept
{
    m_what = QStringLiteral("%1: %2").arg(m_number).arg(m_description).toUtf8();
    return m_what.constData();
}

namespace {

// The cipher's own key derivation (PBKDF2-HMAC-SHA1 over the file's 16-byte salt) costs tens of
// milliseconds, and the program opens a database in every procedure that needs it. The derived key
// of each (password, salt) pair is therefore computed once per run and handed to the cipher as a
// raw key.
constexpr int kKeyBytes = 32;
constexpr int kSaltBytes = 16;

QByteArray saltOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray salt = f.read(kSaltBytes);
    return salt.size() == kSaltBytes && salt != QByteArray("SQLite format 3\0", kSaltBytes)
               ? salt
               : QByteArray();
}

std::atomic<int> g_derivations{0};       // every key derived in this run, ours and the cipher's
std::atomic<int> g_derivationsAtOpen{0}; // those made while opening an existing file

// A standard mutex, whose locking a ThreadSanitizer build sees (the test of Compact's threads runs
// this code under it); a QMutex waited for is locked inside the uninstrumented Qt library.
std::mutex g_keyMutex;                // guards g_keys and g_deriving
QHash<QByteArray, QByteArray> g_keys; // sha256(password || salt) -> raw key text
QSet<QByteArray> g_deriving;          // the pairs some thread is deriving now
std::condition_variable g_keyDerived; // one of those is done
// Salts for new files whose keys are derived ahead (Database::deriveNewFileKeys), each with the id
// of its pair: the next new file keyed with that password takes one instead of a salt of its own.
// Guarded by g_keyMutex.
QVector<QPair<QByteArray, QByteArray>> g_spareSalts;

QByteArray keyId(const QByteArray& password, const QByteArray& salt)
{
    return QCryptographicHash::hash(password + salt, QCryptographicHash::Sha256);
}

QByteArray knownRawKey(const QByteArray& id)
{
    const std::lock_guard lock(g_keyMutex);
    return g_keys.value(id);
}

// The raw key text for the cipher of a (password, salt) pair, from the cache or derived now. Safe
// from any thread: Compact opens and creates keyed files on several threads at once. oneOfMany: the
// caller derives the keys of many files side by side, which fill the cores one key each.
QByteArray cachedRawKey(const QByteArray& password, const QByteArray& salt, bool oneOfMany = false)
{
    const QByteArray id = keyId(password, salt);
    KeyBlocks blocks = KeyBlocks::OneAfterAnother;
    {
        std::unique_lock lock(g_keyMutex);
        // A pair another thread is deriving is waited for, not derived twice (a file and its
        // backup share their salt, and a command may open both side by side).
        g_keyDerived.wait(lock, [&] { return !g_deriving.contains(id); });
        if (const auto known = g_keys.constFind(id); known != g_keys.cend())
            return *known;
        g_deriving.insert(id);
        // A key derived alone while no workers fill the cores (one file opened or made) takes its
        // blocks side by side.
        if (!oneOfMany && g_deriving.size() == 1 && busyWorkerThreads() == 0)
            blocks = KeyBlocks::SideBySide;
    }
    // Derived outside the lock, so that threads keying different files derive side by side.
    if (const auto watch = seams::g_keyDerivationWatch.load())
        watch();
    QByteArray raw;
    try {
        raw = "x'" + pbkdf2Sha1(password, salt, keyRounds(), kKeyBytes, blocks).toHex() + "'";
    } catch (...) {
        {
            const std::lock_guard lock(g_keyMutex);
            g_deriving.remove(id);
        }
        g_keyDerived.notify_all();
        throw;
    }
    ++g_derivations;
    {
        const std::lock_guard lock(g_keyMutex);
        g_keys.insert(id, raw);
        g_deriving.remove(id);
    }
    g_keyDerived.notify_all();
    return raw;
}

// A raw key text for the cipher of an existing file; empty when the file has no salt yet.
QByteArray rawKeyFor(const QString& path, const QByteArray& password)
{
    const QByteArray salt = saltOf(path);
    if (salt.isEmpty())
        return {};
    if (QByteArray known = knownRawKey(keyId(password, salt)); !known.isEmpty())
        return known;
    ++g_derivationsAtOpen;
    return cachedRawKey(password, salt);
}

// The key of a new file: the cipher's raw key followed by the salt it writes at the head of the
// file. The key is the one the cipher would derive from the password and that salt, so the file is
// keyed exactly as a passphrase would key it, but the derivation is done once, here, and every
// later open takes it from the cache. The cipher itself is never handed a passphrase to derive
// from (that derivation would be its own, slower and outside the cache).
QByteArray freshSalt()
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt;
}

// A salt derived ahead for password, taken out of the spares; empty when there is none.
QByteArray takeSpareSalt(const QByteArray& password)
{
    const std::lock_guard lock(g_keyMutex);
    for (qsizetype i = 0; i < g_spareSalts.size(); ++i) {
        if (g_spareSalts[i].first == keyId(password, g_spareSalts[i].second))
            return g_spareSalts.takeAt(i).second;
    }
    return {};
}

QByteArray newFileKey(const QByteArray& password)
{
    QByteArray salt = takeSpareSalt(password);
    if (salt.isEmpty())
        salt = freshSalt();
    // A spare's key is in the cache, or another thread is deriving it and it is waited for.
    QByteArray raw = cachedRawKey(password, salt);
    raw.chop(1); // the closing quote
    return raw + salt.toHex() + "'";
}

void applyKey(sqlite3* db, const QString& password, const QString& path, bool create)
{
    if (password.isEmpty())
        return;
    const QByteArray key = password.toUtf8();
    const QByteArray raw = create ? newFileKey(key) : rawKeyFor(path, key);
    if (!raw.isEmpty()) {
        sqlite3_key(db, raw.constData(), static_cast<int>(raw.size()));
        return;
    }
    // A file too short to hold a salt: the cipher takes the passphrase and derives from it.
    ++g_derivations;
    ++g_derivationsAtOpen;
    sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
}

bool hasPlainHeader(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

enum class NotADatabase { Empty, Foreign, Folder };

[[noreturn]] void throwNotADatabase(const QString& path, NotADatabase why)
{
    const QString reason = why == NotADatabase::Empty ? QStringLiteral("the file is empty")
                           : why == NotADatabase::Folder
                               ? QStringLiteral("it is a folder, not a file")
                               : QStringLiteral("the file is not a database");
    throw DbError(DbErrorNo::UnrecognizedFormat,
                  QStringLiteral("Unrecognized database format '%1': %2.")
                      .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason));
}

// Tells a wrong password from a damaged or foreign file after the key did not fit. A file that is
// never keyed cannot have a wrong password: what does not read as a plain database is none.
[[noreturn]] void throwUnreadable(const QString& path, const QString& password, bool neverKeyed)
{
    QFile f(path);
    QByteArray header;
    qint64 size = 0;
    if (f.open(QIODevice::ReadOnly)) {
        header = f.read(16);
        size = f.size();
    }
    const bool plainHeader = header == QByteArray("SQLite format 3\0", 16);
    if (plainHeader && !password.isEmpty())
        throw DbError(DbErrorNo::InvalidPassword, QStringLiteral("Not a valid password."));
    if (!plainHeader && !neverKeyed && size >= 1024 && size % 1024 == 0)
        throw DbError(DbErrorNo::InvalidPassword, QStringLiteral("Not a valid password."));
    if (plainHeader)
        throwFor(SQLITE_CORRUPT, QString(), path);
    throwNotADatabase(path, NotADatabase::Foreign);
}

} // namespace

std::atomic<int> seams::g_keyRounds{ShippedKeyRounds};
std::atomic<void (*)()> seams::g_keyDerivationWatch{nullptr};

int keyRounds()
{
    return seams::g_keyRounds;
}

std::shared_ptr<Connection> sqlite::openConnection(const QString& path, const QString& password,
                                                   bool create, bool readOnly)
{
    auto conn = std::make_shared<Connection>();
    conn->path = path;
    conn->password = password;
    conn->readOnly = readOnly;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    // A connection belongs to one Database and is used by one thread at a time, so SQLite need
    // not lock it around every call (bulk reads make hundreds of thousands of them).
    flags |= SQLITE_OPEN_NOMUTEX;
    const QByteArray native = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(native.constData(), &conn->db, flags, nullptr);
    if (rc != SQLITE_OK)
        throwLast(conn->db, rc, path);
    sqlite3_extended_result_codes(conn->db, 0);
    sqlite3_busy_timeout(conn->db, kBusyTimeoutMs);
    applyKey(conn->db, password, path, create);
    return conn;
}

Writes sqlite::writesFor(const QString& path)
{
    return sitefiles::workingCopyBase(QFileInfo(path).fileName()).isEmpty() ? Writes::Synced
                                                                            : Writes::Unsynced;
}

void sqlite::setWrites(sqlite3* db, const char* schema, Writes writes, bool journalInMemory)
{
    const QByteArray pragma = QByteArray("PRAGMA ") + schema + '.';
    if (writes == Writes::Synced) {
        if (!flushesToDisk())
            runSimple(db, (pragma + "synchronous = OFF").constData());
        return;
    }
    if (journalInMemory) {
        Statement mode(db, QString::fromLatin1(pragma + "journal_mode"), QString());
        const bool wal =
            mode.step() &&
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0)))
                    .compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
        if (!wal)
            runSimple(db, (pragma + "journal_mode = MEMORY").constData());
    }
    runSimple(db, (pragma + "synchronous = OFF").constData());
}

QString sqlite::newFileKeyText(const QString& password)
{
    return password.isEmpty() ? QString() : QString::fromLatin1(newFileKey(password.toUtf8()));
}

// ---------------------------------------------------------------------------------------------
// Database

Database::Database() = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

Database Database::create(const QString& path, const QString& password, NewFileWrites writes)
{
    checkFolder(path);
    if (SiteWriteGuard* guard = siteWriteGuard())
        guard->beforeWrite(path);
    if (QFileInfo::exists(path))
        throw DbError(DbErrorNo::DatabaseExists, QStringLiteral("Database already exists."));
    // Databases hold codes and password hashes: a new one is its owner's alone.
    createEmptyFile(path, 0600);
    Database result;
    try {
        result.m_conn = openConnection(path, password, true, false);
        const Writes mode =
            writes == NewFileWrites::UntilFlushed ? Writes::Unsynced : writesFor(path);
        setWrites(result.m_conn->db, "main", mode);
        result.m_conn->unsynced = mode == Writes::Unsynced;
        // Writing the header makes the file exist on disk at once.
        const int rc = runSimple(
            result.m_conn->db,
            QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId).toUtf8().constData());
        if (rc != SQLITE_OK)
            throwLast(result.m_conn->db, rc, path);
    } catch (...) {
        result.m_conn.reset();
        QFile::remove(path);
        throw;
    }
    return result;
}

Database Database::open(const QString& path, const QString& password, OpenOptions options)
{
    checkFolder(path);
    // Every write of the site opens its database here first.
    if (!options.readOnly)
        if (SiteWriteGuard* guard = siteWriteGuard())
            guard->beforeWrite(path);
    if (!QFileInfo::exists(path))
        throw DbError(DbErrorNo::FileNotFound,
                      QStringLiteral("Could not find file '%1'.").arg(path));
    // The engine would take an empty file for a new empty database and fail later on a missing
    // table.
    if (QFileInfo(path).isFile() && QFileInfo(path).size() == 0)
        throwNotADatabase(path, NotADatabase::Empty);
    // The engine cannot open a folder and would say only that it cannot open the file.
    if (QFileInfo(path).isDir())
        throwNotADatabase(path, NotADatabase::Folder);
    if (!options.readOnly && !QFileInfo(path).isWritable())
        options.readOnly = true; // as the engine does, a write-protected file opens read-only
    // A plain file never fits a password; the cipher would find so only after deriving a key from
    // the file's first bytes.
    if (!password.isEmpty() && hasPlainHeader(path))
        throw DbError(DbErrorNo::InvalidPassword, QStringLiteral("Not a valid password."));
    Database result;
    result.m_conn = openConnection(path, password, false, options.readOnly);
    sqlite3* db = result.m_conn->db;
    const int rc = runSimple(db, "SELECT count(*) FROM sqlite_master");
    if (rc == SQLITE_NOTADB)
        throwUnreadable(path, password, options.neverKeyed);
    if (rc != SQLITE_OK)
        throwLast(db, rc, path);
    const Writes mode = options.readOnly ? Writes::Synced : writesFor(path);
    setWrites(db, "main", mode);
    result.m_conn->unsynced = mode == Writes::Unsynced;
    if (options.exclusive) {
        runSimple(db, "PRAGMA locking_mode = EXCLUSIVE");
        const int lrc = runSimple(db, "BEGIN EXCLUSIVE");
        if (lrc != SQLITE_OK)
            throwLast(db, lrc, path);
        runSimple(db, "COMMIT");
    }
    return result;
}

void Database::deriveKeys(const QStringList& paths, const QString& password)
{
    if (password.isEmpty())
        return;
    const QByteArray key = password.toUtf8();
    QVector<QByteArray> salts;
    for (const QString& path : paths) {
        const QByteArray salt = saltOf(path);
        if (!salt.isEmpty() && !salts.contains(salt) && knownRawKey(keyId(key, salt)).isEmpty())
            salts.append(salt);
    }
    runOnWorkers(salts.size(), QThread::idealThreadCount(), [&](qsizetype i) {
        try {
            cachedRawKey(key, salts[i], salts.size() > 1);
        } catch (...) {
            // Out of memory: the open that needs the key derives it and says what failed.
        }
    });
}

void Database::deriveNewFileKeys(int count, const QString& password)
{
    if (password.isEmpty() || count <= 0)
        return;
    const QByteArray key = password.toUtf8();
    QVector<QByteArray> salts;
    {
        const std::lock_guard lock(g_keyMutex);
        for (int i = 0; i < count; ++i) {
            salts.append(freshSalt());
            g_spareSalts.append({keyId(key, salts.last()), salts.last()});
        }
    }
    runOnWorkers(salts.size(), QThread::idealThreadCount(), [&](qsizetype i) {
        try {
            cachedRawKey(key, salts[i], salts.size() > 1);
        } catch (...) {
            // Out of memory: the new file that takes this salt derives its key itself.
        }
    });
}

void Database::forgetNewFileKeys(const QString& password)
{
    const QByteArray key = password.toUtf8();
    const std::lock_guard lock(g_keyMutex);
    for (qsizetype i = g_spareSalts.size() - 1; i >= 0; --i) {
        if (g_spareSalts[i].first == keyId(key, g_spareSalts[i].second)) {
            g_keys.remove(g_spareSalts[i].first);
            g_spareSalts.removeAt(i);
        }
    }
}

int Database::keyDerivations()
{
    return g_derivations;
}

int Database::keyDerivationsAtOpen()
{
    return g_derivationsAtOpen;
}

void Database::forgetKeys()
{
    const std::lock_guard lock(g_keyMutex);
    g_keys.clear();
    g_spareSalts.clear();
}

bool Database::isOpen() const
{
    return m_conn && m_conn->db;
}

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

int Database::execute(const QString& sql, const QVariantList& params)
{
    sqlite3* db = requireOpen(m_conn);
    Statement st(db, sql, m_conn->path);
    st.bind(params);
    while (st.step()) {
    }
    return sqlite3_changes(db);
}

QVariant Database::scalar(const QString& sql, const QVariantList& params)
{
    sqlite3* db = requireOpen(m_conn);
    Statement st(db, sql, m_conn->path);
    st.bind(params);
    if (!st.step())
        return QVariant();
    return columnValue(st.get(), 0);
}

QString Database::quoteIdentifier(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

void Database::beginTrans()
{
    execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void Database::commitTrans()
{
    execute(QStringLiteral("COMMIT"));
}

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

void Database::changePassword(const QString& newPassword)
{
    requireOpen(m_conn);
    if (m_conn->password == newPassword)
        return;
    // A copy with the new key is written beside the file and put in its place. The cipher's
    // in-place re-key is not used: it reports success when a page cannot be written (a full disk)
    // and leaves the old key in force.
    const QString path = m_conn->path;
    const QString temp = tempSibling(path);
    exportTo(m_conn, temp, newPassword);
    close();
    // The copy was written without syncs: it is flushed before it takes the file's place, but for a
    // working copy's place, which whoever makes it a site file flushes.
    const Writes writes = writesFor(path);
    if (writes == Writes::Synced) {
        try {
            fileOps().flush(temp);
        } catch (...) {
            QFile::remove(temp);
            throw;
        }
    }
    replaceFile(temp, path);
    m_conn = openConnection(path, newPassword, false, false);
    setWrites(m_conn->db, "main", writes);
    m_conn->unsynced = writes == Writes::Unsynced;
}

void Database::flushWhole()
{
    sqlite3* db = requireOpen(m_conn);
    if (inTransaction())
        throw DbError(DbErrorNo::Generic,
                      QStringLiteral("A file cannot be flushed whole within a transaction."));
    // A file that is to be a site file of its own name syncs its commits from now on; a working
    // copy stays as it is written until whoever makes it a site file flushes it again.
    if (m_conn->unsynced && writesFor(m_conn->path) == Writes::Synced) {
        runSimple(db, "PRAGMA main.journal_mode = DELETE");
        runSimple(db, flushesToDisk() ? "PRAGMA main.synchronous = FULL"
                                      : "PRAGMA main.synchronous = OFF");
        m_conn->unsynced = false;
    }
    fileOps().flush(m_conn->path);
}

struct PreparedStatement::Impl {
    std::shared_ptr<Connection> conn;
    std::unique_ptr<Statement> statement;
};

PreparedStatement::PreparedStatement() : d(std::make_unique<Impl>()) {}
PreparedStatement::PreparedStatement(PreparedStatement&&) noexcept = default;
PreparedStatement& PreparedStatement::operator=(PreparedStatement&&) noexcept = default;
PreparedStatement::~PreparedStatement() = default;

PreparedStatement Database::prepare(const QString& sql)
{
    sqlite3* db = requireOpen(m_conn);
    PreparedStatement ps;
    ps.d->conn = m_conn;
    ps.d->statement = std::make_unique<Statement>(db, sql, m_conn->path);
    return ps;
}

void PreparedStatement::bind(const QVariantList& params)
{
    requireOpen(d->conn);
    sqlite3_reset(d->statement->get());
    sqlite3_clear_bindings(d->statement->get());
    d->statement->bind(params);
}

int PreparedStatement::execute(const QVariantList& params)
{
    bind(params);
    while (d->statement->step()) {
    }
    return sqlite3_changes(d->conn->db);
}

bool PreparedStatement::next()
{
    requireOpen(d->conn);
    return d->statement->step();
}

QVariant PreparedStatement::value(int column) const
{
    return columnValue(d->statement->get(), column);
}

qint64 PreparedStatement::int64(int column) const
{
    return sqlite3_column_int64(d->statement->get(), column);
}

QUtf8StringView PreparedStatement::text(int column) const
{
    sqlite3_stmt* stmt = d->statement->get();
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return QUtf8StringView(bytes, sqlite3_column_bytes(stmt, column));
}

bool PreparedStatement::isNull(int column) const
{
    return sqlite3_column_type(d->statement->get(), column) == SQLITE_NULL;
}

int PreparedStatement::columnCount() const
{
    return d->statement->columnCount();
}

Transaction::Transaction(Database& db) : m_db(db), m_nested(db.inTransaction())
{
    // Inside a caller's transaction this one is a savepoint: its rollback undoes its own work
    // only, and its commit leaves the outcome to the caller's.
    if (m_nested)
        m_db.execute(QStringLiteral("SAVEPOINT quillon_nested"));
    else
        m_db.beginTrans();
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            if (m_nested) {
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
    m_done = true;
}

} // namespace platform
