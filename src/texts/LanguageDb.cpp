/*
 * Manages a table in which each row is a numbered text and each column but the number is a
 * language, so adding or removing a language changes the table's structure. The column list is
 * read from the database on every call and nothing is cached here. storeText and removeLanguage
 * first turn the caller's name into the table's own spelling through findLanguage, because a
 * column name cannot be bound as a parameter and has to be quoted into the SQL.
 */
#include "texts/LanguageDb.h"

#include <QRegularExpression>

namespace texts::LanguageDb {

using platform::Database;
using platform::DbError;

QStringList languages(Database& db)
{
    QStringList result;
    for (const QString& c : db.columnNames(TableName))
        if (c.compare(NumberColumn, Qt::CaseInsensitive) != 0)
            result.append(c);
    return result;
}

QStringList translationLanguages(Database& db)
{
    QStringList result;
    for (const QString& c : languages(db))
        if (c.compare(EnglishColumn, Qt::CaseInsensitive) != 0)
            result.append(c);
    return result;
}

std::optional<QString> findLanguage(Database& db, const QString& name)
{
    for (const QString& c : languages(db))
        if (c.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return std::nullopt;
}

bool isAcceptableNewName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9 _-]{0,29}$"));
    // "$" also matches before a final line break, and the pattern allows trailing blanks; the
    // comparison with the trimmed name refuses both.
    return re.match(name).hasMatch() && name == name.trimmed();
}

AddResult addLanguage(Database& db, const QString& name)
{
    // StringNo needs its own test because languages() leaves it out, so findLanguage would not
    // report it. This test comes before the pattern, so an existing column with an unusual name
    // still gives AlreadyExists.
    if (name.compare(NumberColumn, Qt::CaseInsensitive) == 0 || findLanguage(db, name))
        return AddResult::AlreadyExists;
    if (!isAcceptableNewName(name))
        return AddResult::BadName;
    platform::FieldDef field;
    field.name = name;
    field.type = platform::FieldType::Text;
    field.size = MaxTextLength;
    db.addColumn(TableName, field);
    return AddResult::Added;
}

bool removeLanguage(Database& db, const QString& name)
{
    std::optional<QString> column = findLanguage(db, name);
    // Only English has to be excluded here: findLanguage cannot return StringNo.
    if (!column || column->compare(EnglishColumn, Qt::CaseInsensitive) == 0)
        return false;
    // The engine cannot drop a column: rebuild the table without it, all in one transaction.
    platform::TableDef def;
    def.name = QStringLiteral("Languages_rebuild");
    QStringList kept;
    for (const platform::FieldDef& f : db.fields(TableName)) {
        if (f.name == *column)
            continue;
        def.fields.append(f);
        kept.append(Database::quoteIdentifier(f.name));
    }
    // Opened before the first change; an exception from any step below skips commit().
    platform::Transaction trans(db);
    // The working name is fixed, so a table already bearing it must go before createTable.
    if (db.tableExists(def.name))
        db.dropTable(def.name);
    db.createTable(def);
    // The same list fills both places of %2, so each column is copied to its namesake. One arg()
    // call with all the values replaces them in a single pass, so a "%1" inside a column name is
    // left alone.
    db.execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                   .arg(Database::quoteIdentifier(def.name), kept.join(QStringLiteral(", ")),
                        Database::quoteIdentifier(TableName)));
    // The old table must go first to free its name for the rename.
    db.dropTable(TableName);
    db.execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                   .arg(Database::quoteIdentifier(def.name), Database::quoteIdentifier(TableName)));
    // The new definition received only fields, so the primary key is made again here, after the
    // rename because it is addressed by the final table name.
    db.createIndex(TableName, {QStringLiteral("PrimaryKey"), {NumberColumn}, true, true, false});
    trans.commit();
    return true;
}

void storeText(Database& db, const QString& language, int number, const QString& text)
{
    const std::optional<QString> column = findLanguage(db, language);
    if (!column)
        throw DbError(platform::DbErrorNo::ItemNotFound,
                      QStringLiteral("Item not found in this collection."));
    // size() counts UTF-16 units, so a character outside the basic plane counts as two; 255 units
    // pass and 256 are refused.
    if (text.size() > MaxTextLength)
        throw DbError(
            platform::DbErrorNo::FieldTooSmall,
            QStringLiteral(
                "The field is too small to accept the amount of data you attempted to add."));
    const int changed = db.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                       .arg(Database::quoteIdentifier(TableName),
                                            Database::quoteIdentifier(*column),
                                            Database::quoteIdentifier(NumberColumn)),
                                   {text, number});
    // Rows are updated, not added: a number without a row changes 0 rows and ends here.
    if (changed != 1)
        throw DbError(platform::DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
}

void createSchema(Database& db)
{
    platform::TableDef def;
    def.name = TableName;
    def.add(NumberColumn, platform::FieldType::Long).text(EnglishColumn, MaxTextLength);
    // removeLanguage recreates this same index after its rebuild, so a change here is needed there
    // too.
    def.index(QStringLiteral("PrimaryKey"), {NumberColumn}, true, true);
    db.createTable(def);
}

} // namespace texts::LanguageDb
