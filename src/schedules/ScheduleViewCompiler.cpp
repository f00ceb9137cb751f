#include "schedules/ScheduleViewCompiler.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Clock.h"
#include "schedules/RecordFinishing.h"
#include "texts/TextTable.h"

#include <functional>

namespace schedules {

using datastore::LockFamily;
namespace {

// Why a row cannot be compiled: the message, told by the caller of the compile (or left out in a
// device batch).
struct RowRefused {
    QString message;
};

class RowCompiler {
public:
    explicit RowCompiler(const CompileOptions& options) : m_options(options) {}

    // Nothing for a row without event.
    std::optional<ScheduleRecord> compile(const ScheduleViewTableRow& row)
    {
        m_row = &row;
        const SchedViewRow& c = row.cells;
        const QString event = c.event.trimmed();
        if (event.isEmpty() || event.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
            return std::nullopt;
        const std::optional<int> code = eventFromText(event);
        if (!code)
            refuse(QStringLiteral("unknown event \"%1\"").arg(c.event));
        const EventInfo& info = eventInfo(*code);

        ScheduleRecord r{};
        r[0] = dayByte(c.dayOfMonth);
        r[1] = static_cast<quint8>(monthNibble(c.month) << 4 | weekdayNibble(c.dayOfWeek));
        const TimeOfDay t = time(c.time);
        r[2] = toBcd(t.hour);
        r[3] = toBcd(t.minute);
        r[4] = info.startAction;
        if (info.who == WhoKind::User) {
            const int user = whoNumber(c.userOrGroup, *code);
            if (user < LowestUser || user > HighestUser(m_options.family))
                say(texts::LangText(m_options.family == LockFamily::Three ? 1720 : 1721) +
                    QString::number(row.schedNo) + QLatin1Char('\r') + texts::LangText(1522));
            const std::array<quint8, 2> who = userWho(user, m_options.family);
            r[5] = who[0];
            r[6] = who[1];
        } else if (info.who == WhoKind::Group) {
            const int group = whoNumber(c.userOrGroup, *code);
            const quint8 mask = groupMask(group);
            if (mask == 0)
                say(texts::LangText(1722) + QString::number(row.schedNo) + QLatin1Char('\r') +
                    texts::LangText(1522));
            r[5] = 0xFF;
            r[6] = mask;
        }
        return r;
    }

private:
    [[noreturn]] void say(const QString& text) { throw RowRefused{text}; }
    [[noreturn]] void refuse(const QString& why)
    {
        say(QStringLiteral("Schedule view row %1: %2.").arg(m_row->schedNo).arg(why));
    }

    quint8 dayByte(const QString& text)
    {
        const QString day = text.trimmed();
        if (day.isEmpty())
            return 0x00;
        if (day.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0)
            return 0x0A;
        // The decimal digits of the day become its BCD byte.
        bool ok = false;
        const uint value = day.toUInt(&ok, 16);
        if (!ok || value > 0xFF)
            refuse(QStringLiteral("\"%1\" is no day of the month").arg(text));
        return static_cast<quint8>(value);
    }

    static int monthNibble(const QString& text)
    {
        static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        if (text.isEmpty())
            return 0;
        const QString first = text.left(3);
        for (int m = 0; m < 12; ++m) {
            if (first == QLatin1String(names[m]))
                return m + 1;
        }
        return 15; // "All" and any other text: every month
    }

    int weekdayNibble(const QString& text)
    {
        static const char* const names[] = {"Sun", "Mon", "Tues",    "Wed",     "Thurs",
                                            "Fri", "Sat", "Mon-Fri", "Sat-Sun", "All"};
        const QString day = text.trimmed();
        if (day.isEmpty())
            return 0;
        for (int w = 0; w < 10; ++w) {
            if (day == QLatin1String(names[w]))
                return w + 1;
        }
        bool ok = false;
        const int value = day.toInt(&ok);
        if (!ok || value < 0 || value > 15)
            refuse(QStringLiteral("\"%1\" is no day of the week").arg(text));
        return value;
    }

    TimeOfDay time(const QString& text)
    {
        if (text.trimmed().isEmpty())
            return {};
        const std::optional<TimeOfDay> t = parseTimeOfDay(text);
        if (!t)
            refuse(QStringLiteral("\"%1\" is no time of day").arg(text));
        return *t;
    }

    // The user or group number of a user or group event; a missing one (Null, 0 or no number)
    // refuses the row with the event's own message.
    int whoNumber(const QString& text, int code)
    {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        if (text.isNull() || !ok || n == 0) {
            static const int missing[] = {1723, 1724, 1725, 1726}; // events 3 to 6
            say(texts::LangText(missing[code - 3]));
        }
        return n;
    }

    const CompileOptions& m_options;
    const ScheduleViewTableRow* m_row = nullptr;
};

// Compiles the rows; a refused row's message goes to the sink (unless in a device batch) as
// explain makes it.
QByteArray compileRows(const std::vector<ScheduleViewTableRow>& rows, const CompileOptions& options,
                       ScheduleMessageSink& sink,
                       const std::function<QString(const QString&)>& explain)
{
    RowCompiler compiler(options);
    std::vector<CompiledRecord> records;
    records.reserve(rows.size());
    QVector<int> rowNumbers;
    rowNumbers.reserve(static_cast<int>(rows.size()));
    try {
        for (size_t i = 0; i < rows.size(); ++i) {
            rowNumbers.append(rows[i].schedNo);
            if (const std::optional<ScheduleRecord> r = compiler.compile(rows[i]))
                records.push_back({*r, {static_cast<int>(i) + 1}});
        }
    } catch (const RowRefused& refused) {
        if (!options.deviceBatch)
            sink.tell(explain(refused.message));
        return ScheduleError;
    }

    if (foldsRecords(options.family, options.firmwareVersion))
        FoldRecords(records);
    const int limit = MaxScheduleRecords(options.family);
    if (static_cast<int>(records.size()) > limit) {
        const QString question =
            texts::LangText(1671) + QStringLiteral(" \r\n") + texts::LangText(1672) +
            QStringLiteral(" \r\n\r\n") +
            describeLeftOut(records, limit, rowNumbers, QStringLiteral("schedule view rows"));
        if (!ApplyRecordLimit(records, options.family, question, sink))
            return ScheduleError;
    }
    return AssembleScheduleImage(recordBytes(records), options.family);
}

// The current lock as the user knows it, "Front" (door 2): its Accounts row, which a device send
// makes current without its name; the open lock's name and door when that row cannot be read.
QString currentLockNamed()
{
    const datastore::State& s = datastore::current();
    QString name = s.CurLockDesc.trimmed();
    int doorNo = s.CurDoorNo;
    try {
        platform::Database db = datastore::openAccountDb();
        platform::Recordset rs = db.query(
            QStringLiteral("SELECT Description, DoorNo FROM Accounts WHERE Tz = ? ORDER BY rowid"),
            {s.CurLockNo});
        if (!rs.isEOF()) {
            name = rs.text(QStringLiteral("Description")).trimmed();
            doorNo = static_cast<int>(rs.number(QStringLiteral("DoorNo")));
        }
    } catch (const platform::DbError&) {
    }
    return texts::LangText(3810).arg(name, QString::number(doorNo));
}

// A refused row of a lock's schedule view, told so that the user knows which lock cannot be sent
// and what to do: the rows may have come from a lock (a receive writes them), and while the view
// is read-only its rows cannot be corrected in the Schedule View window.
QString explainRefusedRow(bool namesLock, const QString& why)
{
    QString text = why + QStringLiteral("\r\r") +
                   texts::LangText(datastore::current().OptionROFlag ? 3812 : 3811);
    if (namesLock)
        text.prepend(currentLockNamed() + QLatin1Char('\r'));
    return text;
}

} // namespace

QByteArray MakeScheduleViewRows(const std::vector<ScheduleViewTableRow>& rows,
                                const CompileOptions& options, ScheduleMessageSink& sink)
{
    return compileRows(rows, options, sink, [](const QString& why) { return why; });
}

QByteArray MakeScheduleView(const ScheduleSettings& settings, ScheduleMessageSink& sink)
{
    platform::BusyPointer busy;
    const datastore::State& state = datastore::current();
    platform::Database db;
    try {
        db = datastore::openAccountDb();
    } catch (const platform::DbError& e) {
        sink.tell(e.description(), platform::MsgIcon::None, texts::LangText(1303));
        return ScheduleError;
    }
    std::vector<ScheduleViewTableRow> rows;
    try {
        rows = readScheduleView(db, state.CurLockNo);
    } catch (const platform::DbError& e) {
        sink.errorBox(e.number(), QStringLiteral("MakeScheduleView"), e.description());
        return ScheduleError;
    }
    db.close();

    CompileOptions options;
    options.family = state.ModelFamily;
    options.firmwareVersion = settings.firmwareVersion;
    options.deviceBatch = settings.deviceBatch;
    options.year = platform::clock().currentDateTime().date().year();
    return compileRows(rows, options, sink, [&settings](const QString& why) {
        return explainRefusedRow(settings.namesLock, why);
    });
}

} // namespace schedules
