#pragma once

#include "platform/DbError.h"
#include "platform/TableDef.h"

#include <QString>
#include <QStringList>
#include <QUtf8StringView>
#include <QVariant>
#include <QVector>

#include <memory>

struct sqlite3;

namespace platform {

class Recordset;
class PreparedStatement;
struct Connection;

// How a new file is written until it is whole.
enum class NewFileWrites {
    // Every commit synced, as any database's (but a working copy's, see platform/SiteFiles.h,
    // which is always written as UntilFlushed is).
    Synced,
    // The file is thrown away when it cannot be made whole and nothing names it before then (a
    // new account before its row in the index): the engine keeps its journal in memory and syncs
    // nothing until Database::flushWhole.
    UntilFlushed,
};

struct OpenOptions {
    bool exclusive = false; // no other connection, in this process or another, while open
    bool readOnly = false;
    // The file is never keyed (the index and language databases): a file that does not read as a
    // plain database is reported as not a database rather than as a wrong password.
    bool neverKeyed = false;
};

// The strength of the cipher keys of keyed files: the PBKDF2 rounds that derive a file's key from
// its password and salt. The shipped strength is the cipher's own default, which every keyed file
// the program has made holds. Tests lower it through setKeyRounds, once, before any keyed file is
// made or opened (a derived key is kept for the rest of the run): a file keyed at one strength
// opens only at that strength, also when the cipher itself derives its key from the password.
constexpr int ShippedKeyRounds = 64000;
int keyRounds();
// Tests only (defined in TestSeams.cpp, which no shipped program links).
void setKeyRounds(int rounds);
// Tests only: watch is called on the thread that derives, as each derivation of a file's cipher key
// through the key cache begins (nullptr: none, as the program ships). Set while nothing derives.
void setKeyDerivationWatch(void (*watch)());

// One database file over SQLCipher. The database password is the SQLCipher key; an empty password
// means a plain file. Every failure throws DbError with an engine-style number and description.
// Values always travel as bound parameters; table and column names are quoted by quoteIdentifier
// and never come from user text.
class Database {
public:
    Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // Creates a new file; fails with DatabaseExists when one is there already.
    static Database create(const QString& path, const QString& password = {},
                           NewFileWrites writes = NewFileWrites::Synced);
    static Database open(const QString& path, const QString& password = {},
                         OpenOptions options = {});

    bool isOpen() const;
    void close();
    // Flushes the file to disk once (not the folder's entry of it), outside a transaction; a file
    // made UntilFlushed syncs every commit from then on.
    void flushWhole();
    QString path() const;

    // Runs one statement with bound parameters; returns the number of rows it changed.
    int execute(const QString& sql, const QVariantList& params = {});
    // The first column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // A statement kept prepared for many executions (bulk reads and writes of many rows).
    PreparedStatement prepare(const QString& sql);
    // A read-only snapshot of a query's rows.
    Recordset query(const QString& sql, const QVariantList& params = {});
    // An updatable record set over a whole table, in the order of the named index (or table order).
    Recordset table(const QString& tableName, const QString& indexName = {});
    // An updatable record set over the rows of one table that match a code-written condition
    // (with ? placeholders for the values) in the given order.
    Recordset select(const QString& tableName, const QString& where = {},
                     const QVariantList& params = {}, const QString& orderBy = {});

    void createTable(const TableDef& def);
    void createIndex(const QString& tableName, const IndexDef& index);
    void addColumn(const QString& tableName, const FieldDef& field);
    void dropTable(const QString& tableName);
    bool tableExists(const QString& tableName) const;
    QStringList tableNames() const;
    QStringList columnNames(const QString& tableName) const;
    bool hasColumn(const QString& tableName, const QString& column) const;
    QVector<FieldDef> fields(const QString& tableName) const;
    QStringList indexNames(const QString& tableName) const;
    // Columns of an index (created by createTable or createIndex) in key order.
    QStringList indexColumns(const QString& tableName, const QString& indexName) const;

    void beginTrans();
    void commitTrans();
    void rollback();
    bool inTransaction() const;

    // Re-keys the file: a copy keyed with newPassword replaces it, or nothing changes and DbError
    // is thrown. The connection then uses the new file.
    void changePassword(const QString& newPassword);

    // Writes a copy of the open database keyed with newPassword to target (which must not exist);
    // the file itself is not changed.
    void writeKeyedCopy(const QString& target, const QString& newPassword);

    // Writes a page-for-page copy of the open database to target (which must not exist) through
    // the engine's online backup, keyed with the database's own password: the copy holds what a
    // reader of the database sees, also what is still only in its write-ahead log. The copy is in
    // rollback-journal mode; the database itself is not written.
    void backupTo(const QString& target);

    // Writes a compacted copy of src to dst (which must not exist), keyed with password.
    static void compact(const QString& src, const QString& dst, const QString& password);
    // Checks src and rebuilds it in place from what can be read; throws when nothing can.
    static void repair(const QString& path, const QString& password);

    static QString quoteIdentifier(const QString& name);

    // Derives the cipher keys of the keyed files among paths for password, several at a time, so
    // that opening them afterwards costs no derivation (a command that opens many files calls it
    // first). Files that are missing, plain or already known are passed over.
    static void deriveKeys(const QStringList& paths, const QString& password);
    // Derives, side by side, the keys of count new files for password before they are made (a
    // command that will make them calls it while it waits on something else): each file made
    // afterwards keyed with password (create, a keyed or compacted copy) takes one of their salts
    // and costs no derivation. forgetNewFileKeys drops those not taken, keys and all.
    static void deriveNewFileKeys(int count, const QString& password);
    static void forgetNewFileKeys(const QString& password);
    // How many cipher keys this run has derived (by the key cache, and by the cipher itself from a
    // passphrase), and how many of those an open of an existing file had to derive itself (its key
    // was not derived before); forgetKeys empties the key cache. For tests and benchmarks.
    static int keyDerivations();
    static int keyDerivationsAtOpen();
    static void forgetKeys();

    sqlite3* handle() const;

private:
    friend class Recordset;
    std::shared_ptr<Connection> m_conn;
};

// One statement prepared once and run many times with new bound values. Values bind as in
// Database::execute (a bool as -1/0, a null QVariant as Null); failures throw DbError.
class PreparedStatement {
public:
    PreparedStatement(PreparedStatement&&) noexcept;
    PreparedStatement& operator=(PreparedStatement&&) noexcept;
    ~PreparedStatement();

    // Clears the previous run and binds params to the ? placeholders in order.
    void bind(const QVariantList& params);
    // Runs to completion with params bound; returns the rows changed.
    int execute(const QVariantList& params);
    // Steps once; true while a row is available (read it with value/isNull).
    bool next();
    QVariant value(int column) const;
    // Cheaper reads for bulk scans: the column as an integer, or as UTF-8 text that stays valid
    // until the next step (a null view for Null, an empty one for an empty text).
    qint64 int64(int column) const;
    QUtf8StringView text(int column) const;
    bool isNull(int column) const;
    int columnCount() const;

private:
    friend class Database;
    PreparedStatement();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Begins a transaction and rolls it back on destruction unless committed. Begun inside another
// transaction of the same connection it is a savepoint of it: all of it stands or falls with the
// outer one.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& m_db;
    bool m_nested;
    bool m_done = false;
};

// A record set: rows read into memory with a current position, in the manner of the record sets the
// program was designed around (EOF/BOF, moves, AddNew/Edit/Update/Delete, Seek on an index).
// Record sets over a table write each Update straight to the database.
class Recordset {
public:
    Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    ~Recordset();

    bool isEOF() const;
    bool isBOF() const;
    int recordCount() const;
    int absolutePosition() const; // 0-based; -1 at BOF or EOF
    void setAbsolutePosition(int position);
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();

    QStringList fieldNames() const;
    bool hasField(const QString& field) const;
    QVariant value(const QString& field) const;
    QVariant value(int column) const;
    bool isNull(const QString& field) const;
    QString text(const QString& field) const;  // Null reads as ""
    qint64 number(const QString& field) const; // Null reads as 0
    bool flag(const QString& field) const;     // a stored Boolean: non-zero is True

    bool updatable() const;
    void addNew();
    void edit();
    void setValue(const QString& field, const QVariant& value);
    void update();
    void cancelUpdate();
    void deleteCurrent();
    // The 0-based position of the row last added or changed by update().
    int lastModified() const;

    // Positions on the first row (in index order) whose key compares with keys as op says
    // ("=", ">=", ">", "<=", "<"); returns false (no match, position unchanged... at EOF)
    // otherwise.
    bool seek(const QString& op, const QVariantList& keys);
    bool noMatch() const;

    // Reads the rows again from the database.
    void requery();

private:
    friend class Database;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
