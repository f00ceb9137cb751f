#include "users/UserTable.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "shell/ErrorBox.h"

#include <QStringList>

#include <sqlcipher/sqlite3.h>

namespace users {
namespace {

using platform::Database;

// A prepared statement over the account database's connection, kept for the many rows of one read
// or save. Engine failures become DbError with the engine's message.
class Stmt {
public:
    Stmt(Database& db, const QString& sql) : m_db(db.handle())
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &m_stmt,
                               nullptr) != SQLITE_OK)
            fail();
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    void bindInt(int i, int v) { sqlite3_bind_int(m_stmt, i, v); }
    void bindText(int i, const std::optional<QString>& v)
    {
        if (!v) {
            sqlite3_bind_null(m_stmt, i);
            return;
        }
        const QByteArray utf8 = v->toUtf8();
        sqlite3_bind_text(m_stmt, i, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
    }
    // A stored True is -1, as the files made by earlier releases hold it.
    void bindFlag(int i, const std::optional<bool>& v)
    {
        if (!v)
            sqlite3_bind_null(m_stmt, i);
        else
            sqlite3_bind_int(m_stmt, i, *v ? -1 : 0);
    }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    int changes() const { return sqlite3_changes(m_db); }

    bool isNull(int c) const { return sqlite3_column_type(m_stmt, c) == SQLITE_NULL; }
    int intAt(int c) const { return sqlite3_column_int(m_stmt, c); }
    std::optional<QString> textAt(int c) const
    {
        if (isNull(c))
            return std::nullopt;
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, c));
    }
    std::optional<bool> flagAt(int c) const
    {
        switch (sqlite3_column_type(m_stmt, c)) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_TEXT: {
            const QString t = textAt(c)->trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return true;
            return t.toDouble() != 0;
        }
        default:
            return sqlite3_column_double(m_stmt, c) != 0;
        }
    }

private:
    [[noreturn]] void fail()
    {
        throw platform::DbError(platform::DbErrorNo::Generic,
                                QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

const QString kColumns = QStringLiteral("[User Number], [Name], [Code], [Level1], [Level2], "
                                        "[Level3], [Level4], [Group1], [Group2], [Group3], "
                                        "[Group4], [Status1], [ProxType], [RawCardData], "
                                        "[ProxLength], [CardType], [CardID], [Facility]");

QVector<UserRow> rowsOf(Stmt& st)
{
    QVector<UserRow> rows;
    while (st.step()) {
        UserRow r;
        r.userNumber = st.intAt(0);
        r.name = st.textAt(1);
        r.code = st.textAt(2);
        for (int k = 0; k < 4; ++k) {
            r.level[k] = st.flagAt(3 + k);
            r.group[k] = st.flagAt(7 + k);
        }
        r.status1 = st.flagAt(11);
        r.proxType = st.textAt(12);
        r.rawCardData = st.textAt(13);
        r.proxLength = st.textAt(14);
        r.cardType = st.textAt(15);
        r.cardId = st.textAt(16);
        r.facility = st.textAt(17);
        rows.append(std::move(r));
    }
    return rows;
}

void requireTable(Database& db, const QString& table)
{
    if (!db.tableExists(table))
        throw platform::DbError(platform::DbErrorNo::TableNotFound,
                                QStringLiteral("Cannot find the input table '%1'.").arg(table));
}

} // namespace

QString userTableName(const QString& curLockFile)
{
    const int n = datastore::lockNumberOfUserTable(curLockFile);
    if (n == 0)
        throw platform::DbError(
            platform::DbErrorNo::TableNotFound,
            QStringLiteral("Cannot find the input table '%1'.").arg(curLockFile));
    return QStringLiteral("User Data ") + QString::number(n);
}

std::optional<Database> openAccountDb()
{
    try {
        return Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
    } catch (const platform::DbError& e) {
        shell::ShowDbFailure(e);
        return std::nullopt;
    }
}

QVector<UserRow> readUserRows(Database& db, const QString& table)
{
    requireTable(db, table);
    Stmt st(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY [User Number]")
                    .arg(kColumns, Database::quoteIdentifier(table)));
    return rowsOf(st);
}

QVector<UserRow> readUserRows(Database& db, const QString& table, int first, int last)
{
    requireTable(db, table);
    Stmt st(db, QStringLiteral("SELECT %1 FROM %2 WHERE [User Number] >= ? AND [User Number] <= ? "
                               "ORDER BY [User Number]")
                    .arg(kColumns, Database::quoteIdentifier(table)));
    st.bindInt(1, first);
    st.bindInt(2, last);
    return rowsOf(st);
}

CodeIndex readCodeIndex(Database& db, const QString& table)
{
    requireTable(db, table);
    CodeIndex index;
    Stmt st(db, QStringLiteral("SELECT [User Number], [Code] FROM %1 WHERE [Code] IS NOT NULL")
                    .arg(Database::quoteIdentifier(table)));
    while (st.step())
        index.add(*st.textAt(1), st.intAt(0));
    return index;
}

void writeUserRows(Database& db, const QString& table, const QVector<UserRow>& rows,
                   unsigned columns)
{
    QStringList sets;
    if (columns & ColName)
        sets << QStringLiteral("[Name] = ?");
    if (columns & ColCode)
        sets << QStringLiteral("[Code] = ?");
    if (columns & ColStatus)
        sets << QStringLiteral("[Status1] = ?");
    if (columns & ColLevels)
        sets << QStringLiteral("[Level1] = ?") << QStringLiteral("[Level2] = ?")
             << QStringLiteral("[Level3] = ?") << QStringLiteral("[Level4] = ?");
    if (columns & ColGroups)
        sets << QStringLiteral("[Group1] = ?") << QStringLiteral("[Group2] = ?")
             << QStringLiteral("[Group3] = ?") << QStringLiteral("[Group4] = ?");
    if (columns & ColCard)
        sets << QStringLiteral("[ProxType] = ?") << QStringLiteral("[RawCardData] = ?")
             << QStringLiteral("[ProxLength] = ?") << QStringLiteral("[CardType] = ?")
             << QStringLiteral("[CardID] = ?");
    if (sets.isEmpty() || rows.isEmpty())
        return;
    requireTable(db, table);
    Stmt st(db, QStringLiteral("UPDATE %1 SET %2 WHERE [User Number] = ?")
                    .arg(Database::quoteIdentifier(table), sets.join(QStringLiteral(", "))));
    for (const UserRow& r : rows) {
        int i = 1;
        if (columns & ColName)
            st.bindText(i++, r.name);
        if (columns & ColCode)
            st.bindText(i++, r.code);
        if (columns & ColStatus)
            st.bindFlag(i++, r.status1);
        if (columns & ColLevels) {
            for (const auto& v : r.level)
                st.bindFlag(i++, v);
        }
        if (columns & ColGroups) {
            for (const auto& v : r.group)
                st.bindFlag(i++, v);
        }
        if (columns & ColCard) {
            st.bindText(i++, r.proxType);
            st.bindText(i++, r.rawCardData);
            st.bindText(i++, r.proxLength);
            st.bindText(i++, r.cardType);
            st.bindText(i++, r.cardId);
        }
        st.bindInt(i, r.userNumber);
        st.step();
        if (st.changes() != 1)
            throw platform::DbError(platform::DbErrorNo::NoCurrentRecord,
                                    QStringLiteral("No current record."));
        st.reset();
    }
}

} // namespace users
