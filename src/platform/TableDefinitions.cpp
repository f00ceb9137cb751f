#include "platform/SqliteConnection.h"

#include <QRegularExpression>

namespace platform {

using namespace sqlite;

namespace {

QString sqlTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Text:
        return QStringLiteral("TEXT");
    case FieldType::Memo:
        // SQLite picks a column's affinity from words in its type name. MEMO alone would give
        // numeric affinity, and a memo of 007 would be stored as the number 7; the word TEXT keeps
        // it as text.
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
        // REAL gives the column real affinity; MONEY alone would mean numeric affinity, under
        // which 12.0 is stored as the integer 12. fieldTypeOf recognises the type by its first
        // word.
        return QStringLiteral("MONEY REAL");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    case FieldType::Binary:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

QString columnSql(const FieldDef& f)
{
    QString sql = Database::quoteIdentifier(f.name) + QLatin1Char(' ') + sqlTypeOf(f);
    // The collation also governs indexes on the column, so a unique index takes abc and ABC as
    // duplicates. NOCASE folds ASCII letters only.
    if (f.type == FieldType::Text || f.type == FieldType::Memo)
        sql += QStringLiteral(" COLLATE NOCASE");
    if (f.required)
        sql += QStringLiteral(" NOT NULL");
    // fields() finds this rule again by searching the table's SQL for the same clause, character
    // for character. A change of wording or spacing here must be made there too, and tables
    // already created keep the old text.
    if (f.type == FieldType::Text && !f.allowZeroLength)
        sql += QStringLiteral(" CHECK (%1 IS NULL OR %1 <> '')")
                   .arg(Database::quoteIdentifier(f.name));
    return sql;
}

// Only the unique flag decides on UNIQUE; a primary index gets it because TableDef::index sets
// unique along with primary. A unique index ByCode on column Code of table Parts becomes CREATE
// UNIQUE INDEX Parts.ByCode ON Parts (Code), with each name quoted.
QString indexSql(const QString& table, const IndexDef& index)
{
    QStringList cols;
    for (const QString& c : index.fields)
        cols.append(Database::quoteIdentifier(c));
    // Index names are per table in the stored design; SQLite's are per database, so the stored name
    // carries the table's name too.
    const QString name = table + QLatin1Char('.') + index.name;
    // The values go in through one arg call, so a percent sign and digit inside a table or column
    // name is not taken for a later placeholder.
    QString sql = QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                      .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                           Database::quoteIdentifier(name), Database::quoteIdentifier(table),
                           cols.join(QStringLiteral(", ")));
    // A partial index leaves the null rows out. With several fields ignoreNulls adds no condition,
    // and rows with nulls are indexed like the others.
    if (index.ignoreNulls && index.fields.size() == 1)
        sql += QStringLiteral(" WHERE %1 IS NOT NULL")
                   .arg(Database::quoteIdentifier(index.fields.first()));
    return sql;
}

} // namespace

QString sqlTypeOf(const FieldDef& field)
{
    // Text must carry a number, since fieldTypeOf reads a bare TEXT as Memo. A size of 0 is
    // written as TEXT(255), so it reads back as 255, not 0.
    if (field.type == FieldType::Text)
        return QStringLiteral("TEXT(%1)").arg(field.size > 0 ? field.size : 255);
    return sqlTypeName(field.type);
}

// Matches without regard to case or outer spaces. TEXT(50) gives Text with size 50; every other
// type leaves size at 0.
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
    // INTEGER, the name written for Long, is matched here along with any type name not recognised
    // above.
    return FieldType::Long;
}

void Database::createTable(const TableDef& def)
{
    sqlite3* db = requireOpen(m_conn);
    if (tableExists(def.name))
        throw DbError(DbErrorNo::TableExists,
                      QStringLiteral("Table '%1' already exists.").arg(def.name));
    QStringList cols;
    for (const FieldDef& f : def.fields)
        cols.append(columnSql(f));
    // Autocommit is off while a transaction is open. In that case the table joins the caller's
    // transaction, and after a failure the caller must roll back, as a table made before a failing
    // index is still there.
    const bool ownTransaction = sqlite3_get_autocommit(db) != 0;
    if (ownTransaction)
        beginTrans();
    try {
        execute(QStringLiteral("CREATE TABLE %1 (%2)")
                    .arg(quoteIdentifier(def.name), cols.join(QStringLiteral(", "))));
        for (const IndexDef& index : def.indexes)
            createIndex(def.name, index);
        // The commit stands inside the try so that a commit that fails is rolled back too.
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

void Database::addColumn(const QString& tableName, const FieldDef& field)
{
    if (!tableExists(tableName))
        throwFor(SQLITE_ERROR, QStringLiteral("no such table: ") + tableName);
    if (hasColumn(tableName, field.name))
        throw DbError(3191, QStringLiteral("Cannot define field more than once."));
    // SQLite appends the column's definition to the stored table SQL as written, which is how
    // fields() finds the CHECK clause of a column added later.
    execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                .arg(quoteIdentifier(tableName), columnSql(field)));
}

void Database::dropTable(const QString& tableName)
{
    if (!tableExists(tableName))
        throwFor(SQLITE_ERROR, QStringLiteral("no such table: ") + tableName);
    // SQLite drops the table's indexes with it.
    execute(QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(tableName)));
}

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
    // The underscore is escaped because LIKE takes it for any character; unescaped, a table named
    // sqlites would be hidden along with SQLite's own.
    Recordset rs = self->query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                       "LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    for (; !rs.isEOF(); rs.moveNext())
        names.append(rs.text(QStringLiteral("name")));
    return names;
}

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
    if (result.isEmpty() && !tableExists(tableName))
        throwFor(SQLITE_ERROR, QStringLiteral("no such table: ") + tableName);
    // Zero-length rules are kept in the table's SQL as CHECK clauses.
    const QString sql =
        self->scalar(
                QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? "
                               "COLLATE NOCASE"),
                {tableName})
            .toString();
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

// Throws for a missing table, as fields() does, rather than returning false.
bool Database::hasColumn(const QString& tableName, const QString& column) const
{
    return columnNames(tableName).contains(column, Qt::CaseInsensitive);
}

QStringList Database::indexNames(const QString& tableName) const
{
    auto* self = const_cast<Database*>(this);
    QStringList names;
    // Backslashes are doubled first; done last, that would also double the ones put before % and
    // _. Table my_list gives the pattern my\_list.% and so does not match myXlist. Indexes without
    // the table's prefix, such as those SQLite makes itself, are left out.
    Recordset rs = self->query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                       "COLLATE NOCASE AND name LIKE ? ESCAPE '\\' ORDER BY rowid"),
        {tableName, QString(tableName)
                            .replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
                            .replace(QLatin1Char('_'), QStringLiteral("\\_")) +
                        QStringLiteral(".%")});
    // Strips the table name and the dot: for table Orders, Orders.ByDate loses 7 characters and
    // leaves ByDate.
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
    Recordset rs =
        self->query(QStringLiteral("PRAGMA index_info(%1)").arg(quoteIdentifier(actual)));
    for (; !rs.isEOF(); rs.moveNext())
        cols.append(rs.text(QStringLiteral("name")));
    return cols;
}

} // namespace platform
