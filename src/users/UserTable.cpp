#include "users/UserTable.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "shell/ErrorBox.h"

#include <QStringList>

namespace users {
namespace {

using platform::Database;

std::optional<QString> textOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> flagOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            return true;
        return s.toDouble() != 0;
    }
    return v.toDouble() != 0;
}

QVariant textValue(const std::optional<QString>& v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariant flagValue(const std::optional<bool>& v)
{
    // A stored True is -1, as the files made by earlier releases hold it.
    return v ? QVariant(*v ? -1 : 0) : QVariant();
}

const QString kColumns = QStringLiteral(
    "[User Number], [Name], [Code], [Level1], [Level2], [Level3], [Level4], [Group1], [Group2], [Group3], "
    "[Group4], [Status1], [ProxType], [RawCardData], [ProxLength], [CardType], [CardID], [Facility]");

QVector<UserRow> rowsOf(platform::Recordset& rs)
{
    QVector<UserRow> rows;
    rows.reserve(rs.recordCount());
    for (int i = 0; i < rs.recordCount(); ++i) {
        rs.setAbsolutePosition(i);
        UserRow r;
        r.userNumber = static_cast<int>(rs.number(QStringLiteral("User Number")));
        r.name = textOf(rs.value(1));
        r.code = textOf(rs.value(2));
        for (int k = 0; k < 4; ++k) {
            r.level[k] = flagOf(rs.value(3 + k));
            r.group[k] = flagOf(rs.value(7 + k));
        }
        r.status1 = flagOf(rs.value(11));
        r.proxType = textOf(rs.value(12));
        r.rawCardData = textOf(rs.value(13));
        r.proxLength = textOf(rs.value(14));
        r.cardType = textOf(rs.value(15));
        r.cardId = textOf(rs.value(16));
        r.facility = textOf(rs.value(17));
        rows.append(std::move(r));
    }
    return rows;
}

} // namespace

QString userTableName(const QString& curLockFile)
{
    const int n = datastore::lockNumberOfUserTable(curLockFile);
    if (n == 0)
        throw platform::DbError(platform::DbErrorNo::TableNotFound,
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
    platform::Recordset rs = db.query(QStringLiteral("SELECT %1 FROM %2 ORDER BY [User Number]")
                                          .arg(kColumns, Database::quoteIdentifier(table)));
    return rowsOf(rs);
}

QVector<UserRow> readUserRows(Database& db, const QString& table, int first, int last)
{
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT %1 FROM %2 WHERE [User Number] >= ? AND [User Number] <= ? "
                                "ORDER BY [User Number]")
                     .arg(kColumns, Database::quoteIdentifier(table)),
                 {first, last});
    return rowsOf(rs);
}

CodeIndex readCodeIndex(Database& db, const QString& table)
{
    CodeIndex index;
    platform::Recordset rs = db.query(
        QStringLiteral("SELECT [User Number], [Code] FROM %1 WHERE [Code] IS NOT NULL").arg(Database::quoteIdentifier(table)));
    for (int i = 0; i < rs.recordCount(); ++i) {
        rs.setAbsolutePosition(i);
        index.add(rs.value(1).toString(), static_cast<int>(rs.value(0).toLongLong()));
    }
    return index;
}

void writeUserRows(Database& db, const QString& table, const QVector<UserRow>& rows, unsigned columns)
{
    QStringList sets;
    if (columns & ColName)
        sets << QStringLiteral("[Name] = ?");
    if (columns & ColCode)
        sets << QStringLiteral("[Code] = ?");
    if (columns & ColStatus)
        sets << QStringLiteral("[Status1] = ?");
    if (columns & ColLevels)
        sets << QStringLiteral("[Level1] = ?") << QStringLiteral("[Level2] = ?") << QStringLiteral("[Level3] = ?")
             << QStringLiteral("[Level4] = ?");
    if (columns & ColGroups)
        sets << QStringLiteral("[Group1] = ?") << QStringLiteral("[Group2] = ?") << QStringLiteral("[Group3] = ?")
             << QStringLiteral("[Group4] = ?");
    if (columns & ColCard)
        sets << QStringLiteral("[ProxType] = ?") << QStringLiteral("[RawCardData] = ?")
             << QStringLiteral("[ProxLength] = ?") << QStringLiteral("[CardType] = ?") << QStringLiteral("[CardID] = ?");
    if (sets.isEmpty())
        return;
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE [User Number] = ?")
                            .arg(Database::quoteIdentifier(table), sets.join(QStringLiteral(", ")));
    for (const UserRow& r : rows) {
        QVariantList params;
        if (columns & ColName)
            params << textValue(r.name);
        if (columns & ColCode)
            params << textValue(r.code);
        if (columns & ColStatus)
            params << flagValue(r.status1);
        if (columns & ColLevels) {
            for (const auto& v : r.level)
                params << flagValue(v);
        }
        if (columns & ColGroups) {
            for (const auto& v : r.group)
                params << flagValue(v);
        }
        if (columns & ColCard)
            params << textValue(r.proxType) << textValue(r.rawCardData) << textValue(r.proxLength)
                   << textValue(r.cardType) << textValue(r.cardId);
        params << r.userNumber;
        if (db.execute(sql, params) != 1)
            throw platform::DbError(platform::DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
    }
}

} // namespace users
