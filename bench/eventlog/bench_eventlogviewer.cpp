// The Event Log Viewer on a family-3 lock whose 40000 log rows all hold events: opening it with a
// limit of 40000 (count line included), a column sort, Clear Log, Save Log, the text report and
// Load Log of a 40000-record file.
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/Models.h"
#include "datastore/RecordGridModel.h"
#include "datastore/State.h"
#include "eventlog/LogFiles.h"
#include "eventlog/LogTable.h"
#include "eventlog/LogViewer.h"
#include "eventlog/ui/EventLogWindow.h"
#include "platform/Database.h"
#include "platform/TextFile.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Each benchmark function builds its own log before its loop and points datastore::current() at
// the new directory. Where a benchmark also holds a database, it declares the log first, so the
// connection closes before the directory is removed.
struct FullLog {
    QTemporaryDir dir;
    FullLog()
    {
        auto& s = datastore::current();
        s.DataDir = dir.path() + QStringLiteral("/");
        s.ProgramDir = s.DataDir;
        s.CurPassword = QStringLiteral("pw");
        datastore::CreateIndexDb(s.DataDir);
        datastore::NewAccountFile(QStringLiteral("Site"));
        platform::Database db = platform::Database::open(datastore::accountDbPath(), s.CurPassword);
        accounts::CreateLockTables(db, 1, datastore::LockFamily::Three);
        // Needs the rows that CreateLockTables has just made, because fill only updates and
        // inserts nothing.
        fill(db);
        // Sets the limit to the full 40000 rows, the count BM_OpenViewer40000 checks for.
        db.execute(QStringLiteral("UPDATE [Feature1] SET MaxLogLength = '40000'"));
        // The model has to be set before SetModelFlags, which takes no argument and works from
        // this state.
        s.CurModel = s.OpenLockModel = QStringLiteral("VK2");
        datastore::SetModelFlags();
        // The window's load() is not told which lock to show; it depends on the current lock set
        // here.
        s.CurLockNo = 1;
        s.CurLockFile = accounts::userTableName(1);
    }
    // Puts an event into every row. LogNo 4001 becomes user 1, "User 1" and "Access granted 4001";
    // LogNo 2000 becomes user 0. Over 40000 rows each of the 2000 users occurs 20 times, so a sort
    // by user meets many equal keys.
    static void fill(platform::Database& db)
    {
        platform::Transaction tx(db);
        db.execute(QStringLiteral(
            "UPDATE [Log1] SET [Date] = '06/15/24', [Time] = '10:11:12', [UserID] = LogNo % 2000, "
            "[User] = 'User ' || (LogNo % 2000), [Event] = 'Access granted ' || LogNo"));
        tx.commit();
    }
};

// Construction, loading and destruction of the window all fall within the measured pass.
void BM_OpenViewer40000(benchmark::State& state)
{
    FullLog log;
    for (auto _ : state) {
        eventlog::ui::EventLogWindow w;
        w.load();
        if (w.model()->rowCount() != 40000)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_OpenViewer40000)->Unit(benchmark::kMillisecond);

// The window is loaded once before the loop, so only sorting is measured. Each pass starts from
// the order the last one left.
void BM_SortByUser(benchmark::State& state)
{
    FullLog log;
    eventlog::ui::EventLogWindow w;
    w.load();
    for (auto _ : state)
        w.sortByColumn(3);
}
BENCHMARK(BM_SortByUser)->Unit(benchmark::kMillisecond);

void BM_ClearLog(benchmark::State& state)
{
    FullLog log;
    platform::Database db =
        platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
    for (auto _ : state) {
        // Clearing empties the rows, so they are filled again with the clock stopped; without
        // this, later passes would clear a log that is already blank.
        state.PauseTiming();
        FullLog::fill(db);
        state.ResumeTiming();
        eventlog::clearLog(db, 1);
    }
}
BENCHMARK(BM_ClearLog)->Unit(benchmark::kMillisecond);

// Argument 0 writes the Save Log format and argument 1 the text report. Reading the table and
// writing the file are measured in both cases.
void BM_SaveLogAndReport(benchmark::State& state)
{
    FullLog log;
    platform::Database db =
        platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
    const QString path = log.dir.path() + QStringLiteral("/out.txt");
    for (auto _ : state) {
        const QVector<eventlog::StoredLogRow> rows = eventlog::readLogTable(db, 1);
        const QStringList lines = state.range(0) == 0
                                      ? eventlog::saveFileLines(rows)
                                      : eventlog::eventLogReportLines(rows, QStringLiteral("Site"),
                                                                      QStringLiteral("Door"));
        // An empty result means the file was written.
        if (!platform::writeTextLines(path, lines).isEmpty())
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_SaveLogAndReport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadLog40000(benchmark::State& state)
{
    FullLog log;
    platform::Database db =
        platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
    // The saved file is built in memory, each line ended with CR LF, so the loop measures parsing
    // and storing without reading from disk.
    QByteArray bytes;
    for (const QString& line : eventlog::saveFileLines(eventlog::readLogTable(db, 1)))
        bytes += line.toUtf8() + "\r\n";
    for (auto _ : state) {
        // The table's row count is queried anew for each pass and is part of the time.
        const eventlog::SaveFileContent content =
            eventlog::readSaveFile(bytes, eventlog::logRowCount(db, QStringLiteral("Log1")));
        // The records come from this same table, so each pass puts back what it held and the next
        // one starts from equal content.
        eventlog::replaceLogRows(db, QStringLiteral("Log1"), content.records);
        if (content.records.size() != 40000)
            state.SkipWithError("wrong record count");
    }
}
BENCHMARK(BM_LoadLog40000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede QApplication, which chooses the platform plugin when constructed; the viewer
    // windows then need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
