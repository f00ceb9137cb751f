// The second-generation send against the simulated device pacing its output at the line's speed
// (57600 baud after the switch): a Send All of four Send Program slots per lock family and eight
// master-code slots, through the same routine the device window runs. Reported: the wall time, the
// designed pauses (the notice, the speed switches' settling, the pause before the sign-off), and
// the rest against the time the device's bytes need on the wire (10 bits a byte, the echo
// included). Also one accepted speed switch from 9600 to 57600 baud.

#include "DeviceBenchHost.h"
#include "DevicePeer.h"
#include "accounts/LockProvisioning.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "device/DeviceSlots.h"
#include "device/DeviceState.h"
#include "device/gen2/Carrel2Send.h"
#include "device/gen2/Carrel2Speed.h"
#include "link/Link.h"
#include "platform/Database.h"
#include "platform/Prompt.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Four locks of each family with Send Program slots at doors 1 to 12, and master-code slots for
// doors 13 to 20.
struct Site {
    QTemporaryDir dir;
    benchsupport::YesPrompt prompt;

    Site()
    {
        platform::Database db = benchsupport::openSecondGenerationBenchSite(dir, prompt);
        const QString models[] = {QStringLiteral("VR2"), QStringLiteral("VR5"),
                                  QStringLiteral("VK6")};
        for (int n = 1; n <= 12; ++n) {
            const QString model = models[(n - 1) / 4];
            accounts::CreateLockTables(db, n, datastore::familyOfModel(model), {});
            accounts::AddLockRecord(db, QStringLiteral("Lock %1").arg(n), n, model);
            accounts::WriteDoorNumber(db, n, n);
            const QString users = platform::Database::quoteIdentifier(accounts::userTableName(n));
            db.execute(QStringLiteral("UPDATE %1 SET Code = ? WHERE [User Number] = 1").arg(users),
                       {QStringLiteral("4711")});
            db.execute(QStringLiteral("UPDATE %1 SET Code = ?, Status1 = -1 WHERE [User Number] "
                                      "= 299")
                           .arg(users),
                       {QStringLiteral("638")});
            db.execute(QStringLiteral("UPDATE Vorm SET Description = ?, Command = '2' WHERE "
                                      "VormID = 1 AND DoorNo = ?"),
                       {QStringLiteral("Lock %1").arg(n), n});
        }
        for (int door = 13; door <= 20; ++door)
            db.execute(QStringLiteral("UPDATE Vorm SET Description = ?, Command = '3' WHERE "
                                      "VormID = 1 AND DoorNo = ?"),
                       {QStringLiteral("Lock %1").arg(door - 12), door});
    }
};

peers::DevicePeer::Options pacedDevice()
{
    peers::DevicePeer::Options o;
    o.generation = 2;
    o.paced = true;
    return o;
}

void BM_SendAllAt57600(benchmark::State& state)
{
    datastore::reset();
    locklink::reset();
    device::reset();
    Site site;
    device::current().CarrelBaud[device::Baud57600] = true;
    const device::Carrel2Timings& t = device::current().carrel2Timings;
    // The pauses the design puts into a send: the notice, two speed switches (10 ms and 250 ms
    // each), the hello's 10 ms and the pause before the sign-off.
    const double pauses = (t.noticeMs + 2 * (10 + 250) + t.helloPauseMs + t.registerPauseMs) / 1e3;
    for (auto _ : state) {
        state.PauseTiming();
        peers::DevicePeer dev(pacedDevice());
        benchsupport::DeviceBenchHost host;
        host.Comm1().setDevicePath(dev.devicePath());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = device::carrel2::SendCarrel2(host, false);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok || dev.writtenSlots().size() != 20) {
            state.SkipWithError("the send did not complete");
            break;
        }
        const double wire = dev.wireSeconds();
        state.counters["wall_s"] = wall;
        state.counters["pauses_s"] = pauses;
        state.counters["wire_s"] = wire;
        state.counters["wall_less_pauses_per_wire"] = (wall - pauses) / wire;
    }
    platform::setPrompt(nullptr);
}
BENCHMARK(BM_SendAllAt57600)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_AcceptedSpeedSwitch(benchmark::State& state)
{
    datastore::reset();
    locklink::reset();
    device::reset();
    for (auto _ : state) {
        state.PauseTiming();
        peers::DevicePeer::Options o = pacedDevice();
        o.helloIntervalMs = 3600 * 1000; // the switch alone, no greeting
        peers::DevicePeer dev(o);
        platform::CommPort port;
        port.setDevicePath(dev.devicePath());
        port.setSettings(QStringLiteral("9600,N,8,1"));
        port.setPortOpen(true);
        device::current().CarrelSpeedSet = false;
        state.ResumeTiming();
        if (!device::carrel2::SetCarrelSpeed(port, 4)) {
            state.SkipWithError("the device did not confirm the switch");
            break;
        }
        state.PauseTiming();
        port.setPortOpen(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AcceptedSpeedSwitch)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
