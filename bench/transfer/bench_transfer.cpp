// A whole family-3 send (users, schedule, features with the group status, clock, end) and a whole
// receive (users, event log, schedule, features, decoding included) against the simulated lock
// pacing its side of the line at 28800 baud. Reported: the wall time against the time the bytes
// exchanged need on the wire at 10 bits a byte (the program's bytes, their echo and the lock's
// replies), and against the lock's side of the line alone (echo and replies), which the pacing
// makes the floor.

#include "LockPeer.h"
#include "accounts/LockCommands.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "platform/ProfileFile.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"
#include "transfer/Transfer.h"
#include "transfer/TransferState.h"
#include "users/LockChanges.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

struct Site {
    testsupport::TempFolders folders;
    testsupport::ScriptedPrompt prompt;
    std::unique_ptr<peers::LockPeer> lock;
    locklink::PortHost host;

    Site()
    {
        datastore::reset();
        locklink::reset();
        transfer::reset();
        users::reset();
        texts::resetTextTable();
        for (int n = 1000; n <= 3000; ++n)
            texts::setLangText(n, QStringLiteral("T%1").arg(n));
        platform::setPrompt(&prompt);
        auto& s = datastore::current();
        s.ProgramDir = folders.programDir();
        s.DataDir = folders.dataDir();
        datastore::CreateIndexDb(s.DataDir);
        datastore::NewAccountFile(QStringLiteral("Site"));
        accounts::NewLockRequest r;
        r.description = QStringLiteral("Front");
        r.model = QStringLiteral("VK6");
        if (accounts::CreateNewLock(r) != accounts::NewLockOutcome::Created)
            qFatal("no lock");
        peers::LockPeer::Options opt;
        opt.model = QStringLiteral("VK6");
        opt.doorNo = s.CurDoorNo;
        opt.paced = true;
        lock = std::make_unique<peers::LockPeer>(opt);
        QList<QByteArray> log;
        for (int k = 0; k < 120; ++k)
            log << QByteArray::fromHex("000000010001");
        lock->setEventLog(log);
        host.Comm1().setDevicePath(lock->devicePath());
    }
    ~Site()
    {
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
        platform::setPrompt(nullptr);
    }
};

transfer::Boxes all()
{
    transfer::Boxes b;
    b.ticked[1] = true; // All
    b.ticked[5] = true; // the clock, on a send
    return b;
}

// Runs one transfer and reports its ratios.
template <typename Run> void measure(benchmark::State& state, Site& site, Run run)
{
    double wall = 0, wire = 0, lockLine = 0;
    for (auto _ : state) {
        const qint64 sent0 = site.lock->bytesSent();
        const qint64 received0 = site.lock->bytesReceived();
        const auto t0 = std::chrono::steady_clock::now();
        if (!run()) {
            state.SkipWithError("transfer failed");
            return;
        }
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double lockBytes = double(site.lock->bytesSent() - sent0);
        const double pcBytes = double(site.lock->bytesReceived() - received0);
        wire = (lockBytes + pcBytes) * 10.0 / 28800.0;
        lockLine = lockBytes * 10.0 / 28800.0;
    }
    state.counters["wall_s"] = wall;
    state.counters["wire_s"] = wire;
    state.counters["ratio"] = wall / wire;
    state.counters["ratio_lock_line"] = wall / lockLine;
}

void BM_Family3FullSend(benchmark::State& state)
{
    Site site;
    datastore::current().ModelFamily = datastore::LockFamily::Three;
    if (!locklink::OpenCommPort(site.host)) {
        state.SkipWithError("port did not open");
        return;
    }
    measure(state, site, [&] {
        locklink::current().LinkReady = 0;
        return transfer::SendCommand(
            site.host, transfer::SendSelection::fromBoxes(all(), datastore::LockFamily::Three));
    });
}
BENCHMARK(BM_Family3FullSend)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Family3FullReceive(benchmark::State& state)
{
    Site site;
    if (!locklink::OpenCommPort(site.host)) {
        state.SkipWithError("port did not open");
        return;
    }
    // A send first, so the lock holds what a receive decodes without lock changes.
    if (!transfer::SendCommand(
            site.host, transfer::SendSelection::fromBoxes(all(), datastore::LockFamily::Three))) {
        state.SkipWithError("send failed");
        return;
    }
    transfer::DecodeHooks hooks;
    hooks.makeNewLock = [] { return false; };
    hooks.listUserChanges = [] { users::clearLockChanges(); };
    transfer::Boxes boxes;
    boxes.ticked[1] = true;
    measure(state, site, [&] {
        locklink::current().LinkReady = 0;
        site.prompt.expectMessage(QStringLiteral("T1509")); // the receive's closing notice
        const bool ok =
            transfer::ReceiveCommand(
                site.host,
                transfer::ReceiveSelection::fromBoxes(boxes, datastore::LockFamily::Three), hooks)
                .result;
        return ok;
    });
}
BENCHMARK(BM_Family3FullReceive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
