/*
 * Feeds a log viewer from a lock's Log table and holds the small rules and state around it.
 * LogViewSource first collects the row ids that match the view, in display order, then reads the
 * row contents page by page when a row is asked for. Positions given to row and write are indexes
 * into that id list, so they hold until the next reload. The remaining functions read stored or
 * typed numbers, keep the shared viewer state and blank a log.
 */
#include "eventlog/LogViewer.h"

#include "accounts/LockTables.h"
#include "platform/DbError.h"

#include <QRegularExpression>

namespace eventlog {

namespace {

// Up to 64 pages of 200 rows are cached, 12800 rows in all. The page size is also the largest
// number of parameters that readPage binds in one statement.
constexpr int PageSize = 200;
constexpr int PagesKept = 64;

QString quoted(const QString& name)
{
    return platform::Database::quoteIdentifier(name);
}

} // namespace

const QStringList& logViewFields()
{
    static const QStringList fields = {QStringLiteral("Date"),   QStringLiteral("Time"),
                                       QStringLiteral("UserID"), QStringLiteral("User"),
                                       QStringLiteral("Event"),  QStringLiteral("LogNo")};
    return fields;
}

// Only the asterisk acts as a wildcard; the signs special to LIKE are escaped to match themselves.
// 5%* becomes 5\%%, which relies on the ESCAPE clause in reload.
QString likePattern(const QString& value)
{
    QString out;
    for (QChar c : value) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('*'))
            out += QLatin1Char('%');
        else
            out += c;
    }
    return out;
}

LogViewSource::LogViewSource(platform::Database db, int lockNo, LogView view)
    : m_db(std::move(db)), m_table(accounts::logTableName(lockNo)), m_view(std::move(view))
{
    reload();
}

void LogViewSource::setView(const LogView& view)
{
    m_view = view;
    reload();
}

QStringList LogViewSource::fields() const
{
    return logViewFields();
}

int LogViewSource::count() const
{
    return static_cast<int>(m_ids.size());
}

void LogViewSource::reload()
{
    // Cached pages are keyed by position in the id list, so they must go whenever that list is
    // rebuilt.
    m_pages.clear();
    m_ids.clear();
    // A Null Event makes this comparison Null, so rows blanked by clearLog are left out just like
    // rows with an empty text.
    QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE [Event] <> ''").arg(quoted(m_table));
    QVariantList params;
    if (datastore::pagedFamily(m_view.family)) {
        sql += QStringLiteral(" AND [LogNo] <= ?");
        params << m_view.limit;
    }
    // Field names come only from the view's fixed list, never from outside text.
    if (!m_view.filterField.isEmpty() && logViewFields().contains(m_view.filterField)) {
        // The field name is put into the SQL text and must therefore come from the fixed list; a
        // name outside it is ignored. The pattern is bound as a parameter.
        sql += QStringLiteral(" AND %1 LIKE ? ESCAPE '\\'").arg(quoted(m_view.filterField));
        params << likePattern(m_view.filterPattern);
    }
    // LogNo breaks ties, so rows with equal sort values keep a fixed order from one reload to the
    // next.
    if (!m_view.sortField.isEmpty() && logViewFields().contains(m_view.sortField))
        sql += QStringLiteral(" ORDER BY %1 %2, [LogNo]")
                   .arg(quoted(m_view.sortField),
                        m_view.descending ? QStringLiteral("DESC") : QStringLiteral("ASC"));
    else
        sql += QStringLiteral(" ORDER BY [LogNo]");
    platform::PreparedStatement ids = m_db.prepare(sql);
    ids.bind(params);
    while (ids.next())
        m_ids.append(ids.value(0).toLongLong());
}

void LogViewSource::readPage(int page)
{
    // The whole cache is dropped when full, with no tracking of which page was used last.
    if (m_pages.size() >= PagesKept)
        m_pages.clear();
    const int first = page * PageSize;
    const int last = std::min(count(), first + PageSize);
    QStringList marks;
    QVariantList params;
    for (int i = first; i < last; ++i) {
        marks << QStringLiteral("?");
        params << m_ids[i];
    }
    QVector<QVariantList> rows(last - first);
    if (!marks.isEmpty()) {
        platform::PreparedStatement read = m_db.prepare(
            QStringLiteral(
                "SELECT rowid, [Date], [Time], [UserID], [User], [Event], [LogNo] FROM %1 "
                "WHERE rowid IN (%2)")
                .arg(quoted(m_table), marks.join(QLatin1Char(','))));
        read.bind(params);
        // An IN list returns rows in no promised order, so they are gathered by rowid and then
        // laid out in id list order. An id no longer in the table leaves an empty list at its
        // place, and later rows do not shift.
        QHash<qint64, QVariantList> byId;
        while (read.next()) {
            QVariantList values;
            // Columns 1 to 6 follow the order of logViewFields, so a value's index matches its
            // field's index.
            for (int c = 1; c <= 6; ++c)
                values << (read.isNull(c) ? QVariant() : read.value(c));
            byId.insert(read.value(0).toLongLong(), values);
        }
        for (int i = first; i < last; ++i)
            rows[i - first] = byId.value(m_ids[i]);
    }
    m_pages.insert(page, rows);
}

QVariantList LogViewSource::row(int index)
{
    if (index < 0 || index >= count())
        return {};
    const int page = index / PageSize;
    if (!m_pages.contains(page))
        readPage(page);
    // Index 450 lies on page 2 at offset 50.
    return m_pages.value(page).value(index % PageSize);
}

void LogViewSource::write(int index, const QStringList& fields, const QVariantList& values)
{
    if (index < 0 || index >= count())
        return;
    QStringList sets;
    QVariantList params;
    for (int i = 0; i < fields.size(); ++i) {
        // LogNo is never written, since it orders the rows and carries the limit in reload;
        // unknown names are skipped too. Parameters are added only for accepted fields, which
        // keeps them in step with the SET list, and the rowid must come last.
        if (!logViewFields().contains(fields[i]) || fields[i] == QLatin1String("LogNo"))
            continue;
        sets << quoted(fields[i]) + QStringLiteral(" = ?");
        params << values.value(i);
    }
    if (sets.isEmpty())
        return;
    params << m_ids[index];
    m_db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                     .arg(quoted(m_table), sets.join(QStringLiteral(", "))),
                 params);
    // Just the page holding the row is read again. The id list is not rebuilt, so an edited row
    // keeps its place until the next reload, even if it no longer fits the filter or sort order.
    m_pages.remove(index / PageSize);
}

MaxLogLengthRule maxLogLengthRule(const QVariant& stored)
{
    MaxLogLengthRule rule;
    if (!stored.isValid() || stored.isNull()) {
        rule.rewrite = true;
        return rule;
    }
    bool ok = false;
    const qlonglong n = stored.toString().trimmed().toLongLong(&ok);
    // A value that is no number or is below 50 counts as missing: 49 asks for a rewrite and leaves
    // the limit at its initial value, while 50 is accepted.
    if (!ok || n < 50) {
        rule.rewrite = true;
        return rule;
    }
    // Larger numbers are capped before the cast: 3000000000 becomes 2147483647.
    rule.limit = static_cast<int>(std::min<qlonglong>(n, std::numeric_limits<int>::max()));
    return rule;
}

// Reads the leading digits and ignores what follows: 12abc gives 12, while -5 and an empty text
// give 0. Numbers above the int range are capped, but one too long even for 64 bits gives 0.
int numericValue(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d+)"));
    const auto m = number.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qlonglong n = m.captured(1).toLongLong(&ok);
    return ok ? static_cast<int>(std::min<qlonglong>(n, std::numeric_limits<int>::max())) : 0;
}

ViewerState& viewerState()
{
    static ViewerState state;
    return state;
}

void resetViewerState()
{
    // Assigns into the one shared object, so references from viewerState stay valid and see the
    // reset values.
    viewerState() = ViewerState{};
}

// Blanks the texts but keeps the rows and their LogNo, because replaceLogRows fills existing rows
// and adds none. A LogViewSource already open keeps its old ids and cached pages until it reloads.
void clearLog(platform::Database& db, int lockNo)
{
    platform::Transaction tx(db);
    db.execute(QStringLiteral("UPDATE %1 SET [Date] = NULL, [Time] = NULL, [UserID] = NULL, "
                              "[User] = NULL, [Event] = NULL")
                   .arg(quoted(accounts::logTableName(lockNo))));
    tx.commit();
}

} // namespace eventlog
