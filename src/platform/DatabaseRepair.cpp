#include "platform/DatabaseRepair.h"

#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/SiteFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <limits>

#include <sys/stat.h>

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

// Gives the damaged file at path the second name copy, leaving it under its own name: a hard link
// (the same file under two names), or where the file system refuses links a copy written under a
// working name and then given the name. Both steps leave the name flushed to disk. Throws
// FileExists, changing nothing, when copy is taken.
void keepDamagedCopy(const QString& path, const QString& copy)
{
    try {
        fileOps().link(path, copy);
        return;
    } catch (const DbError& e) {
        if (e.number() == FileErrorNo::FileExists)
            throw;
    }
    const QString temp = tempNameBeside(path);
    try {
        fileOps().copyFile(path, temp);
        keepModeOf(path, temp);
        fileOps().renameNoReplace(temp, copy);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

// Keeps the damaged file beside itself under the first free "<path>.damaged-<stamp>" (then "-2",
// "-3" ...); returns that name.
QString keepDamagedFile(const QString& path)
{
    const QString base = path + QStringLiteral(".damaged-") + stamp();
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
        try {
            keepDamagedCopy(path, name);
            return name;
        } catch (const DbError& e) {
            if (e.number() != FileErrorNo::FileExists || n >= 99)
                throw;
        }
    }
}

const QRegularExpression& damagedCopyPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^(.+)\\.damaged-[0-9]{8}-[0-9]{6}(?:-[1-9][0-9]?)?$"));
    return re;
}

bool isLater(const timespec& a, const timespec& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

bool statRegular(const QString& path, struct stat& st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the damaged copy at copyPath is the file at livePath itself (a second name of it) or a
// copy of it byte for byte: either way the file under its own name holds all it holds.
bool sameFile(const struct stat& live, const struct stat& copy, const QString& livePath,
              const QString& copyPath)
{
    if (live.st_dev == copy.st_dev && live.st_ino == copy.st_ino)
        return true;
    if (live.st_size != copy.st_size)
        return false;
    try {
        return digestOf(livePath) == digestOf(copyPath);
    } catch (const DbError&) {
        return false;
    }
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
        keepModeOf(path, temp);
        fileOps().flush(temp);
        report.damagedCopy = keepDamagedFile(path);
        try {
            // The one step that puts the repaired file in place: the name never stands empty.
            fileOps().rename(temp, path);
        } catch (...) {
            // Not renamed: the damaged file is still in its place, and its second name goes. (A
            // rename made whose folder could not be flushed keeps the damaged copy: it is then the
            // only copy of the damaged file.)
            if (QFile::exists(temp))
                QFile::remove(report.damagedCopy);
            throw;
        }
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    return report;
}

QString damagedCopyBase(const QString& name)
{
    const QRegularExpressionMatch m = damagedCopyPattern().match(name);
    return m.hasMatch() ? m.captured(1) : QString();
}

void finishCutRepairs(const QString& dataFolder, QStringList& removed, QStringList& restored,
                      QStringList& keep)
{
    const QDir dir(dataFolder);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // For each file whose own name is empty: when its newest damaged copy took its name.
    QMap<QString, timespec> emptied;
    for (const QString& name : names) {
        const QString base = damagedCopyBase(name);
        struct stat copy {};
        if (base.isEmpty() || !sitefiles::isSiteFileName(base, sitefiles::Place::Data) ||
            !statRegular(dir.filePath(name), copy))
            continue;
        const QByteArray live = QFile::encodeName(dir.filePath(base));
        struct stat own {};
        if (::lstat(live.constData(), &own) == 0) {
            if (S_ISREG(own.st_mode) &&
                sameFile(own, copy, dir.filePath(base), dir.filePath(name)) &&
                ::unlink(QFile::encodeName(dir.filePath(name)).constData()) == 0)
                removed.append(dir.filePath(name));
        } else if (errno == ENOENT) {
            // A rename gives the renamed file a new change time: when it took the damaged name.
            if (!emptied.contains(base) || isLater(copy.st_ctim, emptied[base]))
                emptied[base] = copy.st_ctim;
        }
    }
    for (auto it = emptied.cbegin(); it != emptied.cend(); ++it) {
        QString newest;
        timespec newestTime{};
        for (const QString& name : names) {
            struct stat copy {};
            if (sitefiles::workingCopyBase(name) != it.key() ||
                !sitefiles::isWorkingCopyName(name, sitefiles::CopyKind::Part) ||
                !statRegular(dir.filePath(name), copy) || copy.st_nlink != 1 ||
                isLater(copy.st_mtim, it.value()))
                continue;
            if (newest.isEmpty() || isLater(copy.st_mtim, newestTime)) {
                newest = dir.filePath(name);
                newestTime = copy.st_mtim;
            }
        }
        if (newest.isEmpty())
            continue;
        try {
            fileOps().renameNoReplace(newest, dir.filePath(it.key()));
            restored.append(dir.filePath(it.key()));
        } catch (const DbError&) {
            keep.append(newest);
        }
    }
}

void Database::repair(const QString& path, const QString& password)
{
    repairDatabase(path, password);
}

} // namespace platform
