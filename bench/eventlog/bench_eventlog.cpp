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

QVector<QByteArray> fullFamily3Pages()
{
    testlog::PagedMemory lock;
    for (int k = 1; k <= FullFamily3Log; ++k)
        lock.append(testlog::numberedRecord(k));
    return lock.pagesNewestFirst(FullFamily3Log / testlog::PagedMemory::RecordsPerPage + 2);
}

void fillTexts()
{
    for (int n = 1000; n <= 3000; ++n)
        texts::setLangText(n, QStringLiteral("Text number %1").arg(n));
}

// A full family-3 log (40000 records) decoded into a family-3 lock's Log table: blank, decode and
// write, all in one transaction. Goal: under 300 ms.
void BM_LoadEventLog4FullFamily3(benchmark::State& state)
{
    QTemporaryDir dir;
    fillTexts();
    datastore::State& s = datastore::current();
    s.DataDir = dir.path() + QLatin1Char('/');
    s.CurAcctFile = QStringLiteral("Acct1.mdb");
    s.CurPassword = QStringLiteral("pw");
    s.CurLockNo = 1;
    s.CurLockFile = QStringLiteral("User Data 1");
    s.CurModel = QStringLiteral("VR3");
    {
        platform::Database db =
            platform::Database::create(datastore::accountDbPath(), s.CurPassword);
        accounts::CreateLockTables(db, 1, 3);
    }
    const QVector<QByteArray> pages = fullFamily3Pages();
    const QByteArray clock = testlog::clockPage(0x06, 0x15, 0x24);
    for (auto _ : state) {
        if (!eventlog::LoadEventLog4(pages, clock).isEmpty())
            state.SkipWithError("decode failed");
    }
    state.SetItemsProcessed(state.iterations() * FullFamily3Log);
}
BENCHMARK(BM_LoadEventLog4FullFamily3)->Unit(benchmark::kMillisecond);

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
