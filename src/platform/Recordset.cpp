/*
 * Reads the whole result of an SQLite query into memory and offers it as a cursor over rows, with
 * edits that go back to the table by row id. Database::query, table and select fill an Impl with
 * connection, SQL and parameters and then call load(), which places the cursor on the first row.
 * The move methods and seek only shift a position in those rows, and value() reads there. A change
 * runs from addNew() or edit() through setValue() into a buffer; update() writes it to the
 * database and then to the rows in memory. Rows changed elsewhere show only after requery().
 */
#include "platform/SqliteConnection.h"

#include <algorithm>

namespace platform {

using namespace sqlite;

namespace {

// Orders two cell values for seek(): null comes first, then numbers, then text, and two nulls are
// equal. So null < 5 < "abc", while "abc" and "ABC" give 0, since text is compared without regard
// to case.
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
        // Values that are not text are compared as doubles, so an integer 2 and a real 2.0 count
        // as equal.
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // SQLite orders numbers before text.
    return aText ? 1 : -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Recordset

struct Recordset::Impl {
    std::shared_ptr<Connection> conn;
    // Doubles as the mark for updatable: requireUpdatable() refuses a set without a table name,
    // and load() expects a leading row id column only when there is one.
    QString table; // empty for read-only query snapshots
    QString where;
    QVariantList params;
    QString orderBy;
    QString sql;         // the query that reads the rows
    QStringList columns; // without the row id
    // Runs parallel to rows for a table set: rowIds[i] is the key that UPDATE and DELETE use for
    // rows[i], so both must grow and shrink together. Stays empty for a query snapshot.
    QVector<qint64> rowIds;
    QVector<QVector<QVariant>> rows;
    QStringList indexColumns;
    int pos = -1; // -1 = BOF, rows.size() = EOF
    // Both flags are true together only while there is nothing to stand on, as after loading an
    // empty result. The moves keep them in step with pos.
    bool bof = true;
    bool eof = true;
    enum class EditMode { None, Edit, AddNew } mode = EditMode::None;
    // The pending row while mode is Edit or AddNew, one value per column. value() reads from here
    // during an edit, so the caller sees changes that are not yet written.
    QVector<QVariant> buffer;
    // Marks the columns set since addNew() or edit(). Only these go into the SQL, which leaves the
    // others to their defaults on insert and as they are in the database on update.
    QVector<bool> touched;
    int lastModified = -1;
    bool noMatch = false;
    // Filled by the first defOf() call that needs it and kept for the life of the set; a requery
    // does not read it again.
    QVector<FieldDef> defs;

    // Finds a column without regard to case and throws when there is none, so callers can use the
    // result as an index unchecked. hasField() is the test that does not throw.
    int columnIndex(const QString& field) const
    {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        throw DbError(DbErrorNo::ItemNotFound,
                      QStringLiteral("Item not found in this collection."));
    }

    // Runs the stored SQL again from the start, so it serves both the first read and requery(). It
    // leaves the cursor on row 0, or at BOF and EOF together when no row came, and drops a pending
    // edit.
    void load()
    {
        sqlite3* db = requireOpen(conn);
        Statement st(db, sql, conn->path);
        st.bind(params);
        // The SQL built by select() puts rowid before the table's own columns. Starting at 1 keeps
        // it out of columns and rows; a plain query has no such extra column and starts at 0.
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

    // Throws unless pos names a real row. The flags alone would not do: after row 0 is deleted,
    // pos is -1 while bof is false.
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

    // Looks up the table's definition of a column, or gives nullptr when it has none. The pointer
    // goes into defs, so it holds only while defs is unchanged.
    const FieldDef* defOf(const QString& column)
    {
        if (defs.isEmpty()) {
            // A temporary Database on the same connection gives access to fields(). It lets go of
            // the connection again before it is destroyed.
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

    // Turns a value into the form its column stores and enforces the column's text rules, at
    // setValue() time and not only at update(). Null and columns without a definition pass
    // unchanged, as do types other than Text and Boolean.
    QVariant normalised(int col, const QVariant& v)
    {
        const FieldDef* def = defOf(columns[col]);
        if (!def || !v.isValid() || v.isNull())
            return v;
        switch (def->type) {
        case FieldType::Text: {
            // QVariant would spell a bool "true" or "false" in lower case; text columns get "True"
            // or "False".
            const QString s = v.typeId() == QMetaType::Bool
                                  ? (v.toBool() ? QStringLiteral("True") : QStringLiteral("False"))
                                  : v.toString();
            // A column with no declared size is held to 255 characters. With size 10, a text of 10
            // passes and one of 11 throws.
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
            if (v.typeId() == QMetaType::QString) {
                const QString s = v.toString().trimmed();
                if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                    return -1;
                if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                    return 0;
            }
            // True is stored as -1, whatever nonzero number came in: 1, 2 and the text "2" all
            // give -1. Text that is neither True, False nor a number converts to 0 and so is
            // stored as false.
            return v.toDouble() != 0 || (v.typeId() == QMetaType::Bool && v.toBool()) ? -1 : 0;
        default:
            return v;
        }
    }
};

Recordset::Recordset() : d(std::make_unique<Impl>()) {}
// A moved-from Recordset no longer has an Impl, so it may only be destroyed or assigned to.
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

// Leaves the table name empty, which makes the result a read-only snapshot: addNew(), edit() and
// deleteCurrent() throw on it.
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

// Opens a whole table. With an index name the rows come in the order of that index's columns, and
// the column list is kept because seek() needs it; without one, seek() throws.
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

// Opens an updatable set. The where and orderBy texts go into the SQL as they stand, so column
// names in them must already be quoted where needed, and values belong in params.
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
    // The row id is always the last sort key, so rows with equal keys come in the same order at
    // each load. An orderBy of "Name" becomes "Name, rowid".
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

// Gives -1 at either end, even though pos itself is the row count at EOF.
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

// Stepping past the last row is allowed once and sets EOF; a further call throws. With 3 rows, pos
// goes 2, then 3 with EOF set. From BOF it lands on row 0.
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

// Mirrors moveNext(): from row 0 it goes to BOF with pos -1, and from EOF, where pos is the row
// count, it comes back to the last row.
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

// During addNew() this needs no current row, and a field not set yet reads as null.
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

// Null and empty text both come back empty; isNull() tells them apart.
QString Recordset::text(const QString& field) const
{
    const QVariant v = value(field);
    return (!v.isValid() || v.isNull()) ? QString() : v.toString();
}

// Null gives 0. Text is read as a real number and cut toward zero, so " 12.9 " gives 12, and text
// that is no number gives 0.
qint64 Recordset::number(const QString& field) const
{
    const QVariant v = value(field);
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return static_cast<qint64>(v.toString().trimmed().toDouble());
    return v.toLongLong();
}

// Null is false. Text counts as true when it is "True" in any case or a nonzero number: "-1" is
// true, "yes" is false.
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

// Starts a row of nulls with no column marked as set. The cursor does not move, and nothing
// reaches the database before update().
void Recordset::addNew()
{
    d->requireUpdatable();
    d->mode = Impl::EditMode::AddNew;
    d->buffer = QVector<QVariant>(d->columns.size());
    d->touched = QVector<bool>(d->columns.size(), false);
}

// Works on a copy of the current row, so cancelUpdate() has nothing to restore in rows.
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
    // When the value is refused this throws before buffer or touched change, so the edit stays
    // open with its earlier values.
    d->buffer[col] = d->normalised(col, value);
    d->touched[col] = true;
}

// Writes the pending row and ends the edit. Mode and buffer are cleared only at the end, so an
// error thrown on the way leaves the edit open for another update() or a cancelUpdate().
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
        if (names.isEmpty()) {
            // SQLite takes no empty column list, so a row with nothing set needs this form.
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
        // Must be read before anything else inserts on this connection, since SQLite keeps only
        // the latest id.
        const qint64 id = sqlite3_last_insert_rowid(db);
        // Read the stored row back so that column defaults and conversions show.
        Statement back(db,
                       QStringLiteral("SELECT * FROM %1 WHERE rowid = ?")
                           .arg(Database::quoteIdentifier(d->table)),
                       d->conn->path);
        back.bind({id});
        QVector<QVariant> row(d->columns.size());
        if (back.step()) {
            // This SELECT has no leading rowid, so its column c matches columns[c] directly.
            for (int c = 0; c < d->columns.size() && c < back.columnCount(); ++c)
                row[c] = columnValue(back.get(), c);
        }
        d->rows.append(row);
        d->rowIds.append(id);
        // The cursor stays where it was. To go to the new row, the caller passes lastModified() to
        // setAbsolutePosition().
        d->lastModified = static_cast<int>(d->rows.size()) - 1;
        // The new row is placed at the end; a record set that was at EOF stays there.
        if (d->eof)
            d->pos = static_cast<int>(d->rows.size());
    } else {
        if (!names.isEmpty()) {
            QStringList sets;
            for (const QString& n : names)
                sets.append(n + QStringLiteral(" = ?"));
            // The row id is bound last, to match the WHERE after the SET list. With two columns
            // set, the values are first, second, row id for "SET a = ?, b = ? WHERE rowid = ?".
            values.append(d->rowIds[d->pos]);
            Statement st(
                db,
                QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                    .arg(Database::quoteIdentifier(d->table), sets.join(QStringLiteral(", "))),
                d->conn->path);
            st.bind(values);
            st.step();
        }
        // Unlike an insert, the row is not read back: memory takes the buffer as setValue() left
        // it. With no column set, no SQL runs, yet the row still counts as last modified.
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

// Deletes from the database first and from memory only after that. Deleting row 2 of 5 leaves pos
// at 1, so moveNext() reaches index 2, which now holds the former row 3.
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
    d->bof = false;
    d->eof = false;
}

int Recordset::lastModified() const
{
    return d->lastModified;
}

// Searches the rows in memory by the index columns that table() stored. On success the cursor
// moves to the match; on a miss it stays where it was and noMatch() is true.
bool Recordset::seek(const QString& op, const QVariantList& keys)
{
    if (d->indexColumns.isEmpty())
        throw DbError(3019, QStringLiteral("Operation invalid without a current index."));
    QVector<int> cols;
    // Fewer keys than index columns compare just the leading columns; surplus keys are ignored.
    for (int i = 0; i < keys.size() && i < d->indexColumns.size(); ++i)
        cols.append(d->columnIndex(d->indexColumns[i]));
    // Compares one row with the keys column by column; the first difference decides, as in a sort
    // over several columns.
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
        // Scans from the start, so the first match in row order wins. With keys 10, 20, 20, 30,
        // seeking 20 gives row 1 for "=" and ">=", and row 3 for ">".
        for (int r = 0; r < n && found < 0; ++r) {
            const int c = cmp(r);
            if ((op == QLatin1String("=") && c == 0) || (op == QLatin1String(">=") && c >= 0) ||
                (op == QLatin1String(">") && c > 0))
                found = r;
        }
    } else if (op == QLatin1String("<=") || op == QLatin1String("<")) {
        // Scans from the end, so the last match wins. With 10, 20, 20, 30, seeking 20 gives row 2
        // for "<=" and row 0 for "<".
        for (int r = n - 1; r >= 0 && found < 0; --r) {
            const int c = cmp(r);
            if ((op == QLatin1String("<=") && c <= 0) || (op == QLatin1String("<") && c < 0))
                found = r;
        }
    } else {
        throw DbError(3001, QStringLiteral("Invalid argument."));
    }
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

// Reads the rows anew with the same SQL and parameters. Positions noted before, lastModified()
// among them, may then name other rows.
void Recordset::requery()
{
    d->load();
}

} // namespace platform
