#include "platform/DatabaseRepair.h"

#include "platform/Database.h"
#include "platform/FileOps.h"

#include <QDateTime>
#include <QFile>

#include <limits>

namespace platform {

namespace {

struct SchemaItem {
    QString type;
    QString name;
    QString sql;
};

// Copies the rows of one table that can be read, skipping past rows that cannot; returns the number
// copied.
qint64 copyReadableRows(Database& from, Database& to, const QString& table, bool& hitDamage)
{
    const QStringList columns = from.columnNames(table);
    QStringList quoted;
    QStringList marks{QStringLiteral("?")};
    for (const QString& c : columns) {
        quoted.append(Database::quoteIdentifier(c));
        marks.append(QStringLiteral("?"));
    }
    const QString name = Database::quoteIdentifier(table);
    PreparedStatement insert = to.prepare(
        QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (%3)")
            .arg(name, quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    const QString select = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? ORDER BY rowid")
                               .arg(quoted.join(QStringLiteral(", ")), name);
    qint64 copied = 0;
    qint64 last = std::numeric_limits<qint64>::min();
    qint64 skip = 1;
    for (int attempt = 0; attempt < 48; ++attempt) {
        try {
            PreparedStatement rows = from.prepare(select);
            rows.bind({last});
            while (rows.next()) {
                QVariantList values;
                values.reserve(columns.size() + 1);
                for (int i = 0; i <= columns.size(); ++i)
                    values.append(rows.value(i));
                last = rows.value(0).toLongLong();
                insert.execute(values);
                ++copied;
                skip = 1;
            }
            return copied;
        } catch (const DbError&) {
            // An unreadable page: go on past it, stepping further each time the same place fails.
            hitDamage = true;
            if (last == std::numeric_limits<qint64>::min())
                last = 0;
            if (last > std::numeric_limits<qint64>::max() - skip)
                return copied;
            last += skip;
            skip *= 2;
        }
    }
    return copied;
}

QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

} // namespace

RepairReport repairDatabase(const QString& path, const QString& password)
{
    RepairReport report;
    Database source = Database::open(path, password, {false, true});
    const QString verdict = source.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (verdict == QLatin1String("ok")) {
        source.close();
        compactInPlace(path, password);
        return report;
    }

    report.damaged = true;
    QVector<SchemaItem> schema;
    {
        Recordset items = source.query(QStringLiteral(
            "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE "
            "'sqlite_%' "
            "ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END"));
        for (; !items.isEOF(); items.moveNext())
            schema.append({items.text(QStringLiteral("type")), items.text(QStringLiteral("name")),
                           items.text(QStringLiteral("sql"))});
    }

    const QString temp = tempNameBeside(path);
    try {
        {
            Database rebuilt = Database::create(temp, password);
            Transaction work(rebuilt);
            for (const SchemaItem& item : schema) {
                if (item.type == QLatin1String("table")) {
                    rebuilt.execute(item.sql);
                    qint64 expected = -1;
                    try {
                        expected = source
                                       .scalar(QStringLiteral("SELECT count(*) FROM %1")
                                                   .arg(Database::quoteIdentifier(item.name)))
                                       .toLongLong();
                    } catch (const DbError&) {
                    }
                    bool hitDamage = false;
                    const qint64 copied = copyReadableRows(source, rebuilt, item.name, hitDamage);
                    if (expected > copied) {
                        report.rowsLost += expected - copied;
                        report.losses.append(QStringLiteral("%1: %2 of %3 rows lost")
                                                 .arg(item.name)
                                                 .arg(expected - copied)
                                                 .arg(expected));
                    } else if (hitDamage) {
                        report.losses.append(
                            QStringLiteral("%1: %2 rows read, an unknown number lost")
                                .arg(item.name)
                                .arg(copied));
                    }
                } else {
                    try {
                        rebuilt.execute(item.sql);
                    } catch (const DbError& e) {
                        report.losses.append(QStringLiteral("%1 %2 not rebuilt: %3")
                                                 .arg(item.type, item.name, e.description()));
                    }
                }
            }
            work.commit();
        }
        source.close();
        if (const QString problem = integrityProblem(temp, password); !problem.isEmpty())
            throw DbError(
                DbErrorNo::CannotOpen,
                QStringLiteral("The rebuilt copy of '%1' failed its check: %2").arg(path, problem));
        report.damagedCopy = path + QStringLiteral(".damaged-") + stamp();
        keepModeOf(path, temp);
        fileOps().flush(temp);
        fileOps().rename(path, report.damagedCopy);
        try {
            fileOps().rename(temp, path);
        } catch (...) {
            try {
                fileOps().rename(report.damagedCopy, path);
            } catch (const DbError&) {
            }
            throw;
        }
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    return report;
}

void Database::repair(const QString& path, const QString& password)
{
    repairDatabase(path, password);
}

} // namespace platform
