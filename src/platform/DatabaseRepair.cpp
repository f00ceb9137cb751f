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
#include <optional>

#include <sys/stat.h>

namespace platform {

namespace {

constexpr qint64 kFirstRowid = std::numeric_limits<qint64>::min();
constexpr qint64 kLastRowid = std::numeric_limits<qint64>::max();

struct SchemaItem {
    QString type;
    QString name;
    QString sql;
};

// Whether a read of the rows from rowid `from` on gets past its first step (to a row, or to the
// table's end): the place it starts from is readable.
bool readsFrom(Database& source, const QString& select, qint64 from)
{
    try {
        PreparedStatement rows = source.prepare(select);
        rows.bind({from});
        rows.next();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// The rowid half-way between low and high (low < high), also where high - low does not fit.
qint64 midpoint(qint64 low, qint64 high)
{
    const quint64 span = static_cast<quint64>(high) - static_cast<quint64>(low);
    return static_cast<qint64>(static_cast<quint64>(low) + span / 2);
}

// Where a read can start again after a read from rowid `failed` on broke off on damage: the
// lowest rowid from which a read gets past its first step. It steps forward from failed, doubling
// the step each time the read still fails, and from the first place that reads searches back
// between it and the last that failed, so that the rows between the end of the damage and that
// place are not passed over. Nothing when no place after failed reads.
std::optional<qint64> readableAfterDamage(Database& source, const QString& select, qint64 failed)
{
    qint64 step = 1;
    qint64 good = 0;
    for (;;) {
        if (failed > kLastRowid - step) {
            if (failed == kLastRowid || !readsFrom(source, select, kLastRowid))
                return std::nullopt;
            good = kLastRowid;
            break;
        }
        const qint64 probe = failed + step;
        if (readsFrom(source, select, probe)) {
            good = probe;
            break;
        }
        failed = probe;
        if (step <= kLastRowid / 2)
            step *= 2;
    }
    while (static_cast<quint64>(good) - static_cast<quint64>(failed) > 1) {
        const qint64 mid = midpoint(failed, good);
        if (readsFrom(source, select, mid))
            good = mid;
        else
            failed = mid;
    }
    return good;
}

// Copies the rows of one table that can be read, going on past the rows that cannot; returns the
// number copied, and in gaps each run of rowids that could not be read. Each round starts from a
// place a read has been seen to get past, so it copies a row or ends the table: the rounds end.
qint64 copyReadableRows(Database& source, Database& to, const QString& table, QVector<RowGap>& gaps)
{
    const QStringList columns = source.columnNames(table);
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
    const QString select =
        QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid >= ? ORDER BY rowid")
            .arg(quoted.join(QStringLiteral(", ")), name);
    qint64 copied = 0;
    qint64 next = kFirstRowid; // the lowest rowid not yet read
    for (;;) {
        bool writing = false;
        try {
            PreparedStatement rows = source.prepare(select);
            rows.bind({next});
            while (rows.next()) {
                QVariantList values;
                values.reserve(columns.size() + 1);
                for (int i = 0; i <= columns.size(); ++i)
                    values.append(rows.value(i));
                const qint64 rowid = rows.value(0).toLongLong();
                writing = true;
                insert.execute(values);
                writing = false;
                ++copied;
                if (rowid == kLastRowid)
                    return copied;
                next = rowid + 1;
            }
            return copied;
        } catch (const DbError&) {
            // A failure to write the repaired file (a full disk) is no damage to read past.
            if (writing)
                throw;
            // An unreadable page at or after next.
            const std::optional<qint64> from = readableAfterDamage(source, select, next);
            gaps.append({next == kFirstRowid ? std::nullopt : std::optional<qint64>(next),
                         from ? std::optional<qint64>(*from - 1) : std::nullopt});
            if (!from)
                return copied;
            next = *from;
        }
    }
}

// The number of rows the damaged table holds, -1 when it cannot be read. The engine counts them
// through the smallest of the table's indexes where it has one, so damage to the table's own
// pages leaves the count readable.
qint64 rowCount(Database& source, const QString& table)
{
    try {
        return source
            .scalar(QStringLiteral("SELECT count(*) FROM %1").arg(Database::quoteIdentifier(table)))
            .toLongLong();
    } catch (const DbError&) {
        return -1;
    }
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

RepairReport repairDatabase(const QString& path, const QString& password, FolderFlush folderFlush)
{
    RepairReport report;
    Database source = Database::open(path, password, {false, true});
    const QString verdict = source.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
    if (verdict == QLatin1String("ok")) {
        source.close();
        compactInPlace(path, password, folderFlush == FolderFlush::Now);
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
                    const qint64 expected = rowCount(source, item.name);
                    QVector<RowGap> gaps;
                    const qint64 copied = copyReadableRows(source, rebuilt, item.name, gaps);
                    const TableLoss loss{item.name, copied, expected, gaps};
                    if (loss.lost() > 0 || (!gaps.isEmpty() && !loss.lossKnown())) {
                        report.rowsLost += loss.lost();
                        report.tables.append(loss);
                    }
                } else {
                    try {
                        rebuilt.execute(item.sql);
                    } catch (const DbError& e) {
                        report.notRebuilt.append({item.type, item.name, e.description()});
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
