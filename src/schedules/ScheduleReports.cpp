/*
 * Turns the rows of a lock's schedule, time zone and schedule view tables into either fixed-column
 * text lines or a grid description with a list of records for printing. The text builders walk a
 * recordset themselves and format values through small helpers such as monthText and twelveHour.
 * The print side leaves values as stored, apart from Status, and passes rows through records and
 * recordOf, whose keys are the field names that the grid columns refer to. No state is kept
 * between calls.
 */
#include "schedules/ScheduleReports.h"

#include "accounts/LockTables.h"
#include "platform/TextFile.h"
#include "schedules/ScheduleRecord.h"
#include "texts/TextTable.h"
#include "users/LockDataReport.h"

#include <QLocale>
#include <QTime>

namespace schedules {

using platform::Database;
using platform::placeAt;
namespace gp = shell::gridprint;

namespace {

bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// The value goes through its text form, so 7, "7" and " 7 " all give 7. Null, empty text, "7.5"
// and a number outside 64 bits give nothing, and monthText and dayOfMonthText then fall back to
// the stored text.
std::optional<qint64> number(const QVariant& v)
{
    if (isNull(v))
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A text field written as stored; a number field in report form.
QString stored(const QVariant& v)
{
    return isNull(v) ? QString() : v.toString();
}

// 15 is 0xF, the every-month nibble of a schedule record. With an English locale 3 gives "Mar"; 0
// or 13 has no name and is written as a number, " 0 " or " 13 ".
QString monthText(const QVariant& v)
{
    const std::optional<qint64> m = number(v);
    if (!m)
        return stored(v);
    if (*m == 15)
        return QStringLiteral("All");
    if (*m >= 1 && *m <= 12)
        return QLocale().monthName(static_cast<int>(*m), QLocale::ShortFormat);
    return reportNumber(*m);
}

// Here 0 means every day, so 0 gives "All" and 15 gives " 15 ". Null gives an empty text, not
// "All", because the number test comes first.
QString dayOfMonthText(const QVariant& v)
{
    const std::optional<qint64> d = number(v);
    if (!d)
        return stored(v);
    return *d == 0 ? QStringLiteral("All") : reportNumber(*d);
}

// "17:30" becomes "05:30 PM" in an English locale. Null never reaches the parser, and text it
// rejects still shows up in the report.
QString twelveHour(const QVariant& v)
{
    const std::optional<TimeOfDay> t = isNull(v) ? std::nullopt : parseTimeOfDay(v.toString());
    if (!t)
        return stored(v); // no time: as stored
    return QLocale().toString(QTime(t->hour, t->minute), QStringLiteral("hh:mm AP"));
}

// A nonzero number is true, so both 1 and -1 count as set. Null and text that is not a whole
// number are false.
bool isTrue(const QVariant& v)
{
    const std::optional<qint64> n = number(v);
    return n && *n != 0;
}

// The positions match those in zoneDayLines; change both together or the headings drift away from
// their values. placeAt also takes a list of lines, which is dropped here.
QString zoneHeading()
{
    QString h;
    QStringList unused;
    placeAt(unused, h, 1, QStringLiteral("Day"));
    placeAt(unused, h, 10, QStringLiteral("Start"));
    placeAt(unused, h, 22, QStringLiteral("Stop"));
    placeAt(unused, h, 35, QStringLiteral("Month"));
    placeAt(unused, h, 45, QStringLiteral("Day of Month"));
    return h;
}

// The enabled day rows of a zone in DayNo order.
void zoneDayLines(Database& db, int lockNo, int zone, bool twelveHourTimes, QStringList& out)
{
    // A table name cannot be a bound parameter, so it goes into the SQL as a quoted identifier,
    // while the zone is bound. rowid settles the order of rows that share a DayNo.
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT * FROM %1 WHERE ZoneID = ? ORDER BY DayNo, rowid")
                     .arg(Database::quoteIdentifier(accounts::timeZoneTableName(lockNo))),
                 {zone});
    for (; !rs.isEOF(); rs.moveNext()) {
        // A disabled day or a Null Status gets no line; zoneRecords keeps such rows, and the
        // printed grid has a Status column for them.
        if (!isTrue(rs.value(QStringLiteral("Status"))))
            continue;
        QString line;
        const auto time = [&](const char* field) {
            const QVariant v = rs.value(QLatin1String(field));
            return twelveHourTimes ? twelveHour(v) : stored(v);
        };
        placeAt(out, line, 1, stored(rs.value(QStringLiteral("Day"))));
        placeAt(out, line, 10, time("Start"));
        placeAt(out, line, 22, time("End"));
        placeAt(out, line, 35, monthText(rs.value(QStringLiteral("Month"))));
        placeAt(out, line, 45, dayOfMonthText(rs.value(QStringLiteral("DayofMonth"))));
        out.append(line);
    }
}

gp::Column column(const QString& caption, const QString& field, double width)
{
    gp::Column c;
    c.caption = caption;
    c.field = field;
    c.width = width;
    return c;
}

} // namespace

// The leading blank takes the place of the minus sign, so the digits start at the same offset
// either way: 7 gives " 7 " and -7 gives "-7 ".
QString reportNumber(qint64 n)
{
    return (n < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(qAbs(n)) +
           QLatin1Char(' ');
}

std::optional<QStringList> scheduleFileLines(Database& db, int lockNo, const QString& acctDesc,
                                             const QString& lockDesc)
{
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid")
                     .arg(Database::quoteIdentifier(accounts::scheduleTableName(lockNo))));
    // Tested before the title is built: a table without rows gives no list, while a table whose
    // rows all lack an event still gives the title and headings.
    if (rs.isEOF())
        return std::nullopt;
    QStringList out;
    QString line;
    placeAt(out, line, 25,
            QStringLiteral("Schedule Entry (") + users::trimRight(acctDesc) + QStringLiteral(")-") +
                lockDesc + QLatin1Char(')'));
    out << line << QString();
    line.clear();
    placeAt(out, line, 1, QStringLiteral("EventNo"));
    placeAt(out, line, 12, QStringLiteral("Description"));
    placeAt(out, line, 45, QStringLiteral("Event"));
    placeAt(out, line, 73, QStringLiteral("User or Group"));
    placeAt(out, line, 88, QStringLiteral("TimeZone"));
    out << line;
    for (; !rs.isEOF(); rs.moveNext()) {
        const QVariant event = rs.value(QStringLiteral("Event"));
        // The comparison with "None" is exact, letter case included. Null and empty events are
        // skipped as well, so unused entries take no line.
        if (isNull(event) || event.toString().isEmpty() ||
            event.toString() == QLatin1String("None"))
            continue;
        line.clear();
        if (const auto n = number(rs.value(QStringLiteral("EventNo"))))
            placeAt(out, line, 1, reportNumber(*n));
        const QVariant description = rs.value(QStringLiteral("Description"));
        if (!isNull(description))
            placeAt(out, line, 12, description.toString());
        placeAt(out, line, 45, event.toString());
        const auto id = number(rs.value(QStringLiteral("ID")));
        // reportNumber(5) is " 5 " and the placeholder is " -", so the dash lands where the first
        // digit would. The position lies inside the "User or Group" heading, which starts at 73.
        placeAt(out, line, 78, id ? reportNumber(*id) : QStringLiteral(" -"));
        if (const auto zone = number(rs.value(QStringLiteral("Tzone"))))
            placeAt(out, line, 91, reportNumber(*zone));
        out << line;
    }
    return out;
}

QStringList zoneFileLines(Database& db, int lockNo, int zone, const QString& acctDesc,
                          const QString& lockDesc)
{
    QStringList out;
    QString line;
    placeAt(out, line, 20,
            QStringLiteral("TimeZone (") + users::trimRight(acctDesc) + QLatin1Char('-') +
                lockDesc + QLatin1Char(')'));
    out << line << QString() << zoneHeading();
    zoneDayLines(db, lockNo, zone, false, out);
    return out;
}

// Runs one query per zone, in the order of zones, and repeats a zone listed twice. Each block ends
// with a blank line; an empty zones gives an empty list.
QStringList allZonesFileLines(Database& db, int lockNo, const QVector<int>& zones,
                              const QString& acctDesc, const QString& lockDesc)
{
    QStringList out;
    for (int zone : zones) {
        QString line;
        placeAt(out, line, 20,
                QStringLiteral("TimeZone ") + QString::number(zone) + QStringLiteral(" (") +
                    users::trimRight(acctDesc) + QStringLiteral(" - ") + lockDesc +
                    QStringLiteral(") "));
        out << line << QString() << zoneHeading();
        zoneDayLines(db, lockNo, zone, true, out);
        out << QString();
    }
    return out;
}

QStringList scheduleViewFileLines(Database& db, int lockNo, const QString& acctDesc,
                                  const QString& lockDesc)
{
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT * FROM %1 ORDER BY SchedNo, rowid")
                     .arg(Database::quoteIdentifier(accounts::scheduleViewTableName(lockNo))));
    QStringList out;
    QString line;
    placeAt(out, line, 25,
            QStringLiteral("Schedule View (") + users::trimRight(acctDesc) + QStringLiteral(")-") +
                lockDesc + QLatin1Char(')'));
    out << line << QString();
    line.clear();
    placeAt(out, line, 1, QStringLiteral("Day of Month"));
    placeAt(out, line, 16, QStringLiteral("Month"));
    placeAt(out, line, 25, QStringLiteral("Day of Week"));
    placeAt(out, line, 40, QStringLiteral("Time"));
    placeAt(out, line, 52, QStringLiteral("Event"));
    placeAt(out, line, 90, QStringLiteral("User or Group"));
    out << line;
    const std::pair<const char*, int> columns[] = {
        {"DayofMonth", 1}, {"Month", 16}, {"DayofWeek", 25}, {"Time", 40}, {"Event", 52}};
    for (; !rs.isEOF(); rs.moveNext()) {
        // Only Null is skipped here; a row with an empty event text still gets a line, whereas
        // scheduleViewRecords leaves it out.
        if (isNull(rs.value(QStringLiteral("Event"))))
            continue;
        line.clear();
        for (const auto& [field, at] : columns) {
            const QVariant v = rs.value(QLatin1String(field));
            if (!isNull(v))
                placeAt(out, line, at, v.toString());
        }
        placeAt(out, line, 95, stored(rs.value(QStringLiteral("UserorGroup"))));
        out << line;
    }
    return out;
}

// The wording comes from the text table, whereas the text files use fixed English titles. The
// account description goes through trimRight, the lock description is used as it is.
QString schedulePrintTitle(const QString& acctDesc, const QString& lockDesc)
{
    return texts::LangText(1336) + QStringLiteral(" (") + users::trimRight(acctDesc) +
           QStringLiteral(")-") + lockDesc + QLatin1Char(')');
}

QString zonePrintTitle(const QString& acctDesc, const QString& lockDesc)
{
    return QString(6, QLatin1Char(' ')) + texts::LangText(1250) + QStringLiteral(" (") +
           users::trimRight(acctDesc) + QStringLiteral(")-") + lockDesc + QLatin1Char(')') +
           QString(5, QLatin1Char(' '));
}

QString scheduleViewPrintTitle(const QString& acctDesc, const QString& lockDesc)
{
    return QString(6, QLatin1Char(' ')) + texts::LangText(1392) + QStringLiteral(" (") +
           users::trimRight(acctDesc) + QStringLiteral(")-") + lockDesc + QLatin1Char(')') +
           QString(5, QLatin1Char(' '));
}

// Each column's field must be spelled exactly like the table's column, since recordOf stores
// values under those names and QVariantMap keys are case-sensitive.
gp::Grid scheduleGrid(const QString& caption)
{
    gp::Grid g;
    g.caption = caption;
    g.columns = {column(texts::LangText(2185), QStringLiteral("EventNo"), 900),
                 column(texts::LangText(1230), QStringLiteral("Description"), 3200),
                 column(texts::LangText(2186), QStringLiteral("ID"), 1000),
                 column(texts::LangText(1228), QStringLiteral("Event"), 1000),
                 column(texts::LangText(2187), QStringLiteral("Tzone"), 1000)};
    return g;
}

// zoneRecords supplies Month and DayofMonth as raw numbers, with 15 for every month and 0 for
// every day, so the grid names both fields alongside the painter.
gp::Grid zoneGrid(const QString& caption)
{
    gp::Grid g;
    g.caption = caption;
    g.columns = {column(texts::LangText(2192), QStringLiteral("Day"), 1000),
                 column(texts::LangText(1144), QStringLiteral("Start"), 1300),
                 column(texts::LangText(2193), QStringLiteral("End"), 1300),
                 column(texts::LangText(2194), QStringLiteral("Month"), 1000),
                 column(texts::LangText(2195), QStringLiteral("DayofMonth"), 1300),
                 column(texts::LangText(2196), QStringLiteral("Status"), 900)};
    g.painter = gp::Painter::Sched;
    g.monthField = QStringLiteral("Month");
    g.dayField = QStringLiteral("DayofMonth");
    return g;
}

gp::Grid scheduleViewGrid(const QString& caption)
{
    gp::Grid g;
    g.caption = caption;
    g.columns = {column(texts::LangText(2185), QStringLiteral("SchedNo"), 700),
                 column(texts::LangText(2195), QStringLiteral("DayofMonth"), 1000),
                 column(texts::LangText(2194), QStringLiteral("Month"), 900),
                 column(texts::LangText(2210), QStringLiteral("DayofWeek"), 1100),
                 column(texts::LangText(1225), QStringLiteral("Time"), 1100),
                 column(texts::LangText(1228), QStringLiteral("Event"), 3300),
                 column(texts::LangText(2209), QStringLiteral("UserorGroup"), 1000)};
    g.painter = gp::Painter::Log;
    g.logKeyField = QStringLiteral("Time");
    return g;
}

// Pairs fields and values by position. With too few values the remaining fields get an invalid
// QVariant, surplus values are ignored, and a field name that occurs twice keeps the later value.
QVariantMap recordOf(const QStringList& fields, const QVariantList& values)
{
    QVariantMap r;
    for (int i = 0; i < fields.size(); ++i) {
        QVariant v = values.value(i);
        // Status is matched in any letter case, and -1 gives true; a Null Status stays Null rather
        // than becoming false.
        if (fields[i].compare(QLatin1String("Status"), Qt::CaseInsensitive) == 0 && !isNull(v))
            v = isTrue(v);
        r.insert(fields[i], v);
    }
    return r;
}

namespace {

QList<QVariantMap> records(platform::Recordset rs)
{
    QList<QVariantMap> out;
    const QStringList fields = rs.fieldNames();
    for (; !rs.isEOF(); rs.moveNext()) {
        QVariantList values;
        for (int c = 0; c < fields.size(); ++c)
            values.append(rs.value(c));
        out.append(recordOf(fields, values));
    }
    return out;
}

} // namespace

// The SQL filter removes Null and empty events only; an event stored as "None" stays in the list,
// unlike in scheduleFileLines.
QList<QVariantMap> scheduleRecords(Database& db, int lockNo)
{
    return records(db.query(
        QStringLiteral("SELECT * FROM %1 WHERE Event IS NOT NULL AND Event <> '' ORDER BY rowid")
            .arg(Database::quoteIdentifier(accounts::scheduleTableName(lockNo)))));
}

QList<QVariantMap> zoneRecords(Database& db, int lockNo, int zone)
{
    return records(
        db.query(QStringLiteral("SELECT * FROM %1 WHERE ZoneID = ? ORDER BY DayNo, rowid")
                     .arg(Database::quoteIdentifier(accounts::timeZoneTableName(lockNo))),
                 {zone}));
}

QList<QVariantMap> scheduleViewRecords(Database& db, int lockNo)
{
    return records(db.query(
        QStringLiteral("SELECT * FROM %1 WHERE Event IS NOT NULL AND Event <> '' ORDER BY SchedNo, "
                       "rowid")
            .arg(Database::quoteIdentifier(accounts::scheduleViewTableName(lockNo)))));
}

} // namespace schedules
