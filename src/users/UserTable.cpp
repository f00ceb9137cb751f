/*
 * Moves user rows between a lock's table and UserRow values. Reads and writes alike first check
 * that the table exists, then run one prepared statement through Stmt, which collects parameters
 * by position. The full-row reads share one column list, and rowsOf decodes it by index, so that
 * list and rowsOf must change together. Writes update existing rows only and open no transaction
 * here, so a caller that needs all rows or none must hold one.
 */
#include "users/UserTable.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"

#include <QStringList>

namespace users {
namespace {

using platform::Database;

// A prepared statement kept for the many rows of one read or save, with values bound by position.
class Stmt {
public:
    // Parameter positions count from 1 and result columns from 0. A query binds its values and
    // then calls step until it gives false; an update binds and calls execute once per row.
    Stmt(Database& db, const QString& sql) : m_st(db.prepare(sql)) {}

    void bindInt(int i, int v) { set(i, v); }
    void bindText(int i, const std::optional<QString>& v) { set(i, v ? QVariant(*v) : QVariant()); }
    // A stored True is -1, as the files made by earlier releases hold it.
    void bindFlag(int i, const std::optional<bool>& v) { set(i, v ? QVariant(*v) : QVariant()); }
    bool step()
    {
        // Values are bound only before the first step, so a value set after that does not reach
        // the running query.
        if (!m_bound) {
            m_st.bind(m_params);
            m_bound = true;
        }
        return m_st.next();
    }
    // Runs with the values bound so far and returns the rows changed; the next run starts afresh.
    int execute()
    {
        const int changed = m_st.execute(m_params);
        // Dropping the old values keeps one row's data from carrying over into the next run.
        m_params.clear();
        m_bound = false;
        return changed;
    }

    bool isNull(int c) const { return m_st.isNull(c); }
    int intAt(int c) const { return m_st.value(c).toInt(); }
    std::optional<QString> textAt(int c) const
    {
        if (isNull(c))
            return std::nullopt;
        return m_st.value(c).toString();
    }
    std::optional<bool> flagAt(int c) const
    {
        // Flags may be stored as numbers or as text. Null stays empty, any nonzero number is true,
        // and text is true when it reads "True" in any case or is a nonzero number: "-1" gives
        // true, while "False" does not parse, counts as 0 and gives false.
        const QVariant v = m_st.value(c);
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        if (v.typeId() == QMetaType::QString) {
            const QString t = v.toString().trimmed();
            if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return true;
            return t.toDouble() != 0;
        }
        return v.toDouble() != 0;
    }

private:
    void set(int i, const QVariant& v)
    {
        // The list grows to the highest position set; a position skipped on the way holds an
        // invalid QVariant.
        if (m_params.size() < i)
            m_params.resize(i);
        m_params[i - 1] = v;
    }
    platform::PreparedStatement m_st;
    QVariantList m_params;
    bool m_bound = false;
};

// The order here fixes the column indexes used in rowsOf; a new column belongs at the end, or
// every later index shifts.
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
            // Levels 1 to 4 sit in columns 3 to 6 and groups 1 to 4 in columns 7 to 10.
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

// Run before a statement is prepared, so a missing table is reported under its own error number
// and name.
void requireTable(Database& db, const QString& table)
{
    if (!db.tableExists(table))
        throw platform::DbError(platform::DbErrorNo::TableNotFound,
                                QStringLiteral("Cannot find the input table '%1'.").arg(table));
}

} // namespace

QString userTableName(const QString& curLockFile)
{
    // The name is rebuilt from the parsed number rather than passed through, so no other text of
    // curLockFile reaches the SQL; 0 means that no lock number was found.
    const int n = datastore::lockNumberOfUserTable(curLockFile);
    if (n == 0)
        throw platform::DbError(
            platform::DbErrorNo::TableNotFound,
            QStringLiteral("Cannot find the input table '%1'.").arg(curLockFile));
    return QStringLiteral("User Data ") + QString::number(n);
}

QVector<UserRow> readUserRows(Database& db, const QString& table)
{
    requireTable(db, table);
    Stmt st(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY [User Number]")
                    .arg(kColumns, Database::quoteIdentifier(table)));
    return rowsOf(st);
}

// Both ends belong to the range. Users without a row are simply absent from the result, so a
// caller that needs every slot must check for gaps, as rowsOfRange does.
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
    // The Null filter also makes it valid to dereference textAt below; zero-length codes still
    // reach the index.
    Stmt st(db, QStringLiteral("SELECT [User Number], [Code] FROM %1 WHERE [Code] IS NOT NULL")
                    .arg(Database::quoteIdentifier(table)));
    while (st.step())
        index.add(*st.textAt(1), st.intAt(0));
    return index;
}

// Builds the SET list from the column bits, then binds each row in the same order. With ColCode
// and ColStatus the code is parameter 1, the status 2 and the user number 3.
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
    // Facility is read with the row but is not among the card columns written.
    if (columns & ColCard)
        sets << QStringLiteral("[ProxType] = ?") << QStringLiteral("[RawCardData] = ?")
             << QStringLiteral("[ProxLength] = ?") << QStringLiteral("[CardType] = ?")
             << QStringLiteral("[CardID] = ?");
    // With nothing to write it returns before the table check, so a missing table goes unnoticed
    // here.
    if (sets.isEmpty() || rows.isEmpty())
        return;
    requireTable(db, table);
    Stmt st(db, QStringLiteral("UPDATE %1 SET %2 WHERE [User Number] = ?")
                    .arg(Database::quoteIdentifier(table), sets.join(QStringLiteral(", "))));
    for (const UserRow& r : rows) {
        // These blocks must test the bits in the same order as those above, or values land in the
        // wrong columns.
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
        // After the chosen columns i stands at the WHERE parameter, which is last.
        st.bindInt(i, r.userNumber);
        // Exactly one row must change. A user number without a row stops the loop with an error,
        // and rows updated before it stay changed unless the caller rolls back.
        if (st.execute() != 1)
            throw platform::DbError(platform::DbErrorNo::NoCurrentRecord,
                                    QStringLiteral("No current record."));
    }
}

} // namespace users
