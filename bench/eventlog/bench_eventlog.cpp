#include "../../tests/eventlog/LockLogMemory.h"

#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "eventlog/EventLog.h"
#include "eventlog/EventLogRecord.h"
#include "eventlog/LogImage.h"
#include "eventlog/LogTexts.h"
#include "platform/Database.h"
#include "texts/TextTable.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int FullFamily3Log = 40000;

// The log pages of a family-3 lock that has logged records first to first + count - 1.
QVector<QByteArray> family3Pages(int count, int first = 1)
{
    testlog::PagedMemory lock;
    for (int k = first; k < first + count; ++k)
        lock.append(testlog::numberedRecord(k));
    return lock.pagesNewestFirst(count / testlog::PagedMemory::RecordsPerPage + 2);
}

QVector<QByteArray> fullFamily3Pages()
{
    return family3Pages(FullFamily3Log);
}

void fillTexts()
{
    for (int n = 1000; n <= 3000; ++n)
        texts::setLangText(n, QStringLiteral("Text number %1").arg(n));
}

// A keyed account with one family-3 lock (its Log table 40000 rows) made current.
struct Family3Site {
    QTemporaryDir dir;
    Family3Site()
    {
        fillTexts();
        datastore::State& s = datastore::current();
        s.DataDir = dir.path() + QLatin1Char('/');
        s.CurAcctFile = QStringLiteral("Acct1.mdb");
        s.CurPassword = QStringLiteral("pw");
        s.CurLockNo = 1;
        s.CurLockFile = QStringLiteral("User Data 1");
        s.CurModel = QStringLiteral("VR3");
        platform::Database db =
            platform::Database::create(datastore::accountDbPath(), s.CurPassword);
        accounts::CreateLockTables(db, 1, datastore::LockFamily::Three);
    }
};

// Decoding a log of state.range(0) records into the lock's Log table (40000 rows) and storing it
// in one transaction, the same log each time: a receive that brings back what the table holds.
// Goals: 40000 records under 120 ms, 10000 under 40 ms.
void BM_LoadEventLog4Family3(benchmark::State& state)
{
    const Family3Site site;
    const int records = static_cast<int>(state.range(0));
    const QVector<QByteArray> pages = family3Pages(records);
    const QByteArray clock = testlog::clockPage(0x06, 0x15, 0x24);
    // The table starts blank: one untimed load fills it, so that every timed one brings back
    // what the table already holds.
    if (!eventlog::LoadEventLog4(pages, clock).isEmpty()) {
        state.SkipWithError("decode failed");
        return;
    }
    for (auto _ : state) {
        if (!eventlog::LoadEventLog4(pages, clock).isEmpty())
            state.SkipWithError("decode failed");
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_LoadEventLog4Family3)->Arg(FullFamily3Log)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same with a lock that logged one more record between receives: the log is newest first, so
// every row of the table changes each time.
void BM_LoadEventLog4Family3EveryRowChanged(benchmark::State& state)
{
    const Family3Site site;
    const int records = static_cast<int>(state.range(0));
    const QVector<QByteArray> logs[2] = {family3Pages(records, 1), family3Pages(records, 2)};
    const QByteArray clock = testlog::clockPage(0x06, 0x15, 0x24);
    // The table starts blank: one untimed load of the other log fills it, so that the first timed
    // load changes every row as the later ones do.
    if (!eventlog::LoadEventLog4(logs[1], clock).isEmpty()) {
        state.SkipWithError("decode failed");
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        if (!eventlog::LoadEventLog4(logs[turn], clock).isEmpty())
            state.SkipWithError("decode failed");
        turn ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_LoadEventLog4Family3EveryRowChanged)
    ->Arg(FullFamily3Log)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

// The pure part alone: joining the pages and decoding 40000 records into rows.
void BM_DecodeFullFamily3Run(benchmark::State& state)
{
    fillTexts();
    eventlog::LoadLogTexts();
    const eventlog::RecordTexts texts = eventlog::RecordTexts::fromTextTables();
    eventlog::UserNames users;
    for (int u = 1; u <= 2000; ++u)
        users.insert(u, QStringLiteral("User %1").arg(u));
    const QVector<QByteArray> pages = fullFamily3Pages();
    for (auto _ : state) {
        const eventlog::PageRun joined = eventlog::joinLogPages(pages);
        eventlog::DecoderSetup setup;
        setup.family = eventlog::RecordFamily::TwoThree;
        setup.startDate = QStringLiteral("06/15/24");
        eventlog::RecordDecoder decoder(setup, texts, users);
        benchmark::DoNotOptimize(eventlog::decodeNewestFirst(joined.run, decoder, FullFamily3Log));
    }
    state.SetItemsProcessed(state.iterations() * FullFamily3Log);
}
BENCHMARK(BM_DecodeFullFamily3Run)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
