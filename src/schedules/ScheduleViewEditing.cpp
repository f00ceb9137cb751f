/*
 * Edits one lock's schedule view: two functions write its table, the rest are rules on a cell's
 * text. The step functions find a value's position on a ring of texts and let stepRing pick the
 * neighbour, with -1 standing for a value that is not on the ring. Events go through their numeric
 * code, so that different spellings of one event land on one position. The schedule view compiler
 * reads these texts from the table, so the spellings have to stay ones it accepts.
 */
#include "schedules/ScheduleViewEditing.h"

#include "accounts/LockTables.h"
#include "schedules/ScheduleRecord.h"

#include <array>

namespace schedules {

using platform::Database;

namespace {

// A table name cannot be bound as a statement parameter, so it is quoted here and put into the SQL
// text with arg().
QString tableOf(int lockNo)
{
    return Database::quoteIdentifier(accounts::scheduleViewTableName(lockNo));
}

// The ring read in the minus direction; plus walks it backwards.
std::optional<QString> stepRing(const QStringList& ring, int at, KeypadStep step)
{
    if (at < 0)
        return std::nullopt;
    const int n = static_cast<int>(ring.size());
    // Adding n - 1 steps back without a negative operand, for which % would give a negative index.
    // On the 13 month entries, plus at 0 (All) gives 12, Dec, and minus at 12 gives 13 % 13 = 0,
    // All.
    return ring[(at + (step == KeypadStep::Minus ? 1 : n - 1)) % n];
}

// Events in the keypad's order: after the user events each open-window action comes before its
// close-window action, relay, group 4 and then passage mode.
constexpr std::array<int, 12> kEventRing = {1, 2, 3, 4, 5, 6, 8, 11, 9, 12, 7, 10};

// Names an earlier release wrote with the keypad, by event code.
int legacyKeypadEvent(const QString& text)
{
    static const std::pair<const char*, int> names[] = {
        {"Enable Relay Closure with Group 1", 8},
        {"Disable Relay Closure with Group 1", 11},
        {"Enable-Group4 with Group 1 Entry", 9},
        {"Disable-Group4 with Group 1 Entry", 12},
        {"Enable-Time Window", 7},
        {"Disable-Time Window", 10},
    };
    for (const auto& [name, code] : names)
        if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return code;
    return 0;
}

} // namespace

int keepScheduleViewRows(Database& db, int lockNo)
{
    const QString table = tableOf(lockNo);
    platform::Recordset rs = db.query(
        QStringLiteral("SELECT rowid, SchedNo FROM %1 WHERE SchedNo <= ? ORDER BY SchedNo, rowid")
            .arg(table),
        {ScheduleViewRows});
    // Indexed by SchedNo itself, so slot 0 stays unused. The query's order makes the lowest rowid
    // of a repeated number the one that is kept; its later rows and numbers below 1 are surplus.
    QVector<bool> present(ScheduleViewRows + 1, false);
    QVector<qint64> surplus;
    int count = 0;
    for (; !rs.isEOF(); rs.moveNext()) {
        ++count;
        const qint64 no = rs.value(1).toLongLong();
        if (no >= 1 && no <= ScheduleViewRows && !present[no])
            present[no] = true;
        else
            surplus.append(rs.value(0).toLongLong());
    }
    if (count == ScheduleViewRows)
        return 0;
    platform::Transaction tx(db);
    int change = 0;
    // At most 494 distinct numbers can be present, so surplus holds at least count - 494 rowids
    // and the loop reaches its target. With 496 rows two are deleted and -2 is returned.
    if (count > ScheduleViewRows) {
        // Duplicated or odd numbers, the last ones first.
        for (int i = static_cast<int>(surplus.size()) - 1; i >= 0 && count > ScheduleViewRows;
             --i) {
            db.execute(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(table), {surplus[i]});
            --count;
            --change;
        }
    } else {
        platform::PreparedStatement insert =
            db.prepare(QStringLiteral("INSERT INTO %1 (SchedNo) VALUES (?)").arg(table));
        // Gaps are filled from the lowest number up: with rows 1 to 490 present, 491 to 494 are
        // inserted and 4 is returned.
        for (int no = 1; no <= ScheduleViewRows && count < ScheduleViewRows; ++no) {
            if (present[no])
                continue;
            insert.execute({no});
            ++count;
            ++change;
        }
    }
    tx.commit();
    return change;
}

void clearAllScheduleView(Database& db, int lockNo)
{
    // The rows and their SchedNo stay. The compiler skips a row whose Event is empty, so a cleared
    // view yields no records.
    db.execute(
        QStringLiteral("UPDATE %1 SET DayofMonth = '', Month = '', DayofWeek = '', Time = '', "
                       "Event = '', UserorGroup = ''")
            .arg(tableOf(lockNo)));
}

std::optional<QString> stepViewMonth(const QString& value, KeypadStep step)
{
    static const QStringList ring = {
        QStringLiteral("All"), QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
        QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"),
        QStringLiteral("Aug"), QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"),
        QStringLiteral("Dec")};
    // Three letters tell the months apart, so the list's "April" and "Sept" are found too. A blank
    // cell matches no entry and gives no next value.
    const QString head = value.left(3).trimmed();
    int at = -1;
    for (int i = 0; i < ring.size(); ++i)
        if (ring[i].compare(head, Qt::CaseInsensitive) == 0)
            at = i;
    return stepRing(ring, at, step);
}

std::optional<QString> stepViewDayOfWeek(const QString& value, KeypadStep step)
{
    static const QStringList ring = {QStringLiteral("All"),     QStringLiteral("Sun"),
                                     QStringLiteral("Mon"),     QStringLiteral("Tues"),
                                     QStringLiteral("Wed"),     QStringLiteral("Thurs"),
                                     QStringLiteral("Fri"),     QStringLiteral("Sat"),
                                     QStringLiteral("Sat-Sun"), QStringLiteral("Mon-Fri")};
    // The whole name has to match here, unlike the months: "Tue" is not on the ring, "tues" is.
    const QString v = value.trimmed();
    int at = -1;
    for (int i = 0; i < ring.size(); ++i)
        if (ring[i].compare(v, Qt::CaseInsensitive) == 0)
            at = i;
    return stepRing(ring, at, step);
}

std::optional<QString> stepViewEvent(const QString& value, KeypadStep step)
{
    // Position 0 is the blank event, so kEventRing[i] sits at i + 1. From a blank cell minus gives
    // event 1 and plus wraps round to event 10.
    QStringList ring = {QString()};
    for (int code : kEventRing)
        ring.append(eventText(code));
    const QString v = value.trimmed();
    int at = -1;
    if (v.isEmpty() || v.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0) {
        at = 0;
    } else {
        int code = eventFromText(v).value_or(0);
        // If this gives 0 as well, at stays -1, because kEventRing holds no 0.
        if (code == 0)
            code = legacyKeypadEvent(v);
        for (size_t i = 0; i < kEventRing.size(); ++i)
            if (kEventRing[i] == code)
                at = static_cast<int>(i) + 1;
    }
    const std::optional<QString> next = stepRing(ring, at, step);
    // The ring's blank entry is a null QString, which in a view row means a cell without value;
    // the step hands out the empty text instead.
    if (next && next->isNull())
        return QStringLiteral("");
    return next;
}

bool viewGridAccepts(int column, QChar ch)
{
    const char16_t c = ch.unicode();
    if (c == u'\r')
        return true;
    if (column != 4)
        return false;
    // Control characters such as backspace (8) have to pass for editing to work. Printable ones
    // are left to the next test, which also stops a typed blank.
    if (c < 32 || c > 126)
        return true;
    return (c >= u'0' && c <= u'9') || c == u':' || QStringLiteral("AaPpMm").contains(ch);
}

QStringList viewDayOfMonthList()
{
    QStringList l = {QStringLiteral(" "), QStringLiteral("All")};
    for (int d = 1; d <= 31; ++d)
        l.append(QString::number(d));
    return l;
}

QStringList viewMonthList()
{
    // Some names are longer than those stepViewMonth writes; it and the compiler's monthNibble
    // read just the first three letters.
    return {QStringLiteral(""),    QStringLiteral("All"),  QStringLiteral("Jan"),
            QStringLiteral("Feb"), QStringLiteral("Mar"),  QStringLiteral("April"),
            QStringLiteral("May"), QStringLiteral("June"), QStringLiteral("July"),
            QStringLiteral("Aug"), QStringLiteral("Sept"), QStringLiteral("Oct"),
            QStringLiteral("Nov"), QStringLiteral("Dec")};
}

QStringList viewDayOfWeekList()
{
    // The compiler's weekdayNibble compares these names case-sensitively with its own table, so a
    // new spelling here would make it refuse the row. The order is free.
    return {QStringLiteral(""),        QStringLiteral("All"),    QStringLiteral("Sun"),
            QStringLiteral("Mon"),     QStringLiteral("Tues"),   QStringLiteral("Wed"),
            QStringLiteral("Thurs"),   QStringLiteral("Fri"),    QStringLiteral("Sat"),
            QStringLiteral("Sat-Sun"), QStringLiteral("Mon-Fri")};
}

QStringList viewEventList()
{
    QStringList l = {QStringLiteral("")};
    for (int code : {1, 2, 3, 4, 5, 6, 7, 10, 8, 11, 9, 12})
        l.append(eventText(code));
    return l;
}

int viewRowRefusal(const QString& event, const QString& userOrGroup)
{
    const std::optional<int> code = eventFromText(event);
    if (!code)
        return 0;
    const QString who = userOrGroup.trimmed();
    if ((*code == 5 || *code == 6) && who == QLatin1String("1"))
        return 1696;
    if (*code == 3 || *code == 4) {
        // Passes only while the row is being filled in: the compiler's whoNumber refuses a missing
        // number.
        if (who.isEmpty() || who == QLatin1String("0"))
            return 0;
        bool ok = false;
        const int group = who.toInt(&ok);
        if (!ok || !((group >= 1 && group <= 4) || group == AllGroupsViewNumber))
            return 1647;
    }
    return 0;
}

} // namespace schedules
