// The second-generation receive. Against the simulated device pacing its output at the line's
// speed (57600 baud after the switch): a Receive All of four Receive Program and four Receive Log
// slots per lock family, through the routine the device window runs. Reported: the wall time, the
// designed pauses (the notice, the speed switches' settling, the hello, the pause before the
// sign-off), and the rest against the time the device's bytes need on the wire (10 bits a byte,
// the echo included). Without the link, on a keyed account database as the program opens it: the
// slicing and filing of a family-3 program (2000 users, a full schedule) and of a family-3 log of
// 117 chunks.

#include "DeviceBenchHost.h"
#include "DevicePeer.h"
#include "LockPeer.h"
#include "accounts/LockProvisioning.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "device/DeviceSlots.h"
#include "device/DeviceState.h"
#include "device/SlotFiling.h"
#include "device/gen1/CarrelSend.h"
#include "device/gen2/Carrel2ProgramImage.h"
#include "device/gen2/Carrel2Receive.h"
#include "device/gen2/Carrel2ReceiveImage.h"
#include "features/RegisterWriters.h"
#include "link/Framing.h"
#include "link/Link.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "schedules/ScheduleCompiler.h"
#include "users/LockChanges.h"
#include "users/UserImageFamily3.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const QString Models[] = {QStringLiteral("VR2"), QStringLiteral("VR5"), QStringLiteral("VK6")};

QList<QByteArray> openings(int family, int n)
{
    QList<QByteArray> log;
    const auto bcd = [](int v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
    for (int k = 1; k <= n; ++k) {
        if (family == 1)
            log << QByteArray::fromHex("0810000100") + char(k);
        else
            log << (QByteArray(1, bcd(k / 3600 % 24)) + bcd(k / 60 % 60) + bcd(k % 60) + char(1) +
                    char(k >> 8) + char(k & 0xFF));
    }
    return log;
}

// Twelve locks, four of each family, at doors 1 to 12 (Receive Program) and again at doors 13 to
// 24 (Receive Log); the device holds what it collected at each door.
struct Site {
    QTemporaryDir dir;
    benchsupport::YesPrompt prompt;

    Site()
    {
        platform::Database db = benchsupport::openSecondGenerationBenchSite(dir, prompt);
        for (int n = 1; n <= 12; ++n) {
            const QString& model = Models[(n - 1) / 4];
            accounts::CreateLockTables(db, n, datastore::familyOfModel(model), {});
            accounts::AddLockRecord(db, QStringLiteral("Lock %1").arg(n), n, model);
            accounts::WriteDoorNumber(db, n, n);
            for (int door : {n, n + 12})
                db.execute(QStringLiteral("UPDATE Vorm SET Description = ?, Command = ? WHERE "
                                          "VormID = 1 AND DoorNo = ?"),
                           {QStringLiteral("Lock %1").arg(n),
                            door == n ? QStringLiteral("1") : QStringLiteral("3"), door});
        }
    }

    // What the device collected: each door's program (the lock at door n reports door n) and
    // each lock's log of 400 records.
    static void fill(peers::DevicePeer& dev)
    {
        for (int n = 1; n <= 12; ++n) {
            peers::LockPeer::Options o;
            o.model = Models[(n - 1) / 4];
            o.doorNo = n;
            o.firmware = 0x25;
            peers::LockPeer lock(o);
            lock.setEventLog(openings(lock.family(), 400), 0x06, 0x15, 0x24);
            if (lock.family() == 1) {
                dev.setReadImage(n, 1, peers::DevicePeer::programImageOf(lock));
                dev.setReadImage(n + 12, 3, peers::DevicePeer::logImageOf(lock));
            } else if (lock.family() == 2) {
                dev.setReadImage(n, 1,
                                 peers::DevicePeer::pageProgramImageOf(
                                     lock, {0, 1, 2, 3, 4, 5}, {832, 833, 834, 835, 836, 837},
                                     locklink::FeaturePage));
                dev.setReadImage(n + 12, 3, peers::DevicePeer::pageLogImageOf(lock));
            } else {
                dev.setFamily3ReadAreas(n, 1, peers::DevicePeer::family3ProgramAreasOf(lock));
                dev.setFamily3ReadAreas(n + 12, 3, peers::DevicePeer::family3LogAreasOf(lock));
            }
        }
    }
};

void BM_ReceiveAllAt57600(benchmark::State& state)
{
    datastore::reset();
    locklink::reset();
    device::reset();
    Site site;
    device::current().CarrelBaud[device::Baud57600] = true;
    const device::Carrel2Timings& t = device::current().carrel2Timings;
    // The pauses the design puts into a receive: the notice, two speed switches (10 ms and 250 ms
    // each), the hello's 10 ms and the pause before the sign-off.
    const double pauses = (t.noticeMs + 2 * (10 + 250) + t.helloPauseMs + t.registerPauseMs) / 1e3;
    for (auto _ : state) {
        state.PauseTiming();
        peers::DevicePeer::Options o;
        o.generation = 2;
        o.paced = true;
        peers::DevicePeer dev(o);
        Site::fill(dev);
        benchsupport::DeviceBenchHost host;
        host.Comm1().setDevicePath(dev.devicePath());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = device::carrel2::ReceiveCarrel2(host, false);
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok || dev.readCount() < 24) {
            state.SkipWithError("the receive did not complete");
            break;
        }
        const double wire = dev.wireSeconds();
        state.counters["wall_s"] = wall;
        state.counters["pauses_s"] = pauses;
        state.counters["wire_s"] = wire;
        state.counters["wall_less_pauses_per_wire"] = (wall - pauses) / wire;
    }
    users::clearLockChanges();
    platform::setPrompt(nullptr);
}
BENCHMARK(BM_ReceiveAllAt57600)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// One family-3 lock of 2000 keypad users and a full schedule; the program the device hands back
// for it, as its two areas, with the table's codes (A) and with every code changed (B).
class Family3Account {
public:
    static Family3Account& instance()
    {
        static Family3Account account;
        return account;
    }
    QByteArray area0A, area1A, area0B, area1B, log, slotHeader;

    void makeCurrent() const
    {
        platform::Database db =
            platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
        device::makeSlotLockCurrent(*device::findSlotLock(db, QStringLiteral("Gate")));
    }

private:
    QTemporaryDir m_dir;
    benchsupport::YesPrompt m_prompt;

    static QByteArray programImage(int firstCode)
    {
        {
            platform::Database db = platform::Database::open(datastore::accountDbPath(),
                                                             datastore::current().CurPassword);
            platform::Transaction tx(db);
            for (int user = 1; user <= 2000; ++user)
                db.execute(QStringLiteral("UPDATE [User Data 1] SET Code = ?, ProxType = '1', "
                                          "Status1 = -1 WHERE [User Number] = ?"),
                           {QString::number(firstCode + 3 * user), user});
            tx.commit();
        }
        const QVector<QByteArray> groups = users::MakeAllPagesVK();
        // Six fixed records, then 494 records with a schedule (what the lock holds at most).
        QByteArray schedule(60, static_cast<char>(0xFF));
        for (int r = 0; r < 494; ++r) {
            QByteArray rec(10, '\0');
            rec[0] = static_cast<char>(0x02);
            rec[1] = static_cast<char>(1 + r % 12);
            rec[2] = static_cast<char>(1 + r % 28);
            rec[3] = static_cast<char>(r % 24);
            rec[4] = static_cast<char>(r % 60);
            schedule.append(rec);
        }
        QByteArray page(locklink::PageDataLength, static_cast<char>(0xFF));
        page[3] = 1; // the door
        const auto image = device::carrel2::family3ProgramImage(groups, schedule, page);
        return image ? image->image.left(device::carrel2::Family3SentBytes) : QByteArray();
    }

    Family3Account()
    {
        platform::setPrompt(&m_prompt);
        auto& s = datastore::current();
        s.DataDir = m_dir.path() + QStringLiteral("/");
        s.ProgramDir = s.DataDir;
        s.CurPassword = QStringLiteral("pw");
        datastore::CreateIndexDb(s.DataDir);
        datastore::NewAccountFile(QStringLiteral("Bench site"));
        {
            platform::Database db =
                platform::Database::open(datastore::accountDbPath(), s.CurPassword);
            accounts::CreateLockTables(db, 1, datastore::LockFamily::Three, {});
            accounts::AddLockRecord(db, QStringLiteral("Gate"), 1, QStringLiteral("VK6"));
            accounts::WriteDoorNumber(db, 1, 1);
        }
        makeCurrent();
        const QByteArray b = programImage(5000);
        const QByteArray a = programImage(1000);
        area0A = a.left(device::carrel2::Family3Area0Bytes);
        area1A = a.mid(device::carrel2::Family3Area0Bytes);
        area0B = b.left(device::carrel2::Family3Area0Bytes);
        area1B = b.mid(device::carrel2::Family3Area0Bytes);
        // A log filling all 117 chunks: 116 full pages and five records on the newest.
        peers::LockPeer lock(QStringLiteral("VK6"));
        lock.setEventLog(openings(3, 116 * 42 + 5), 0x06, 0x15, 0x24);
        const auto areas = peers::DevicePeer::family3LogAreasOf(lock);
        log = areas.area0;
        slotHeader = areas.slotHeader;
    }
};

QVector<locklink::LinkReply> programReplies(const QByteArray& area0, const QByteArray& area1)
{
    QByteArray header(device::carrel2::SlotHeaderSize, '\0');
    header.replace(32, 3, "VVV");
    return {locklink::LinkReply::data(area0), locklink::LinkReply::data(area1),
            locklink::LinkReply::data(header)};
}

// Arg 0: the lock holds what the table holds; arg 1: every user's code differs (2000 listed).
void BM_FileFamily3Program(benchmark::State& state)
{
    Family3Account& account = Family3Account::instance();
    account.makeCurrent();
    const bool changed = state.range(0) == 1;
    const auto replies = changed ? programReplies(account.area0B, account.area1B)
                                 : programReplies(account.area0A, account.area1A);
    for (auto _ : state) {
        const device::carrel2::ProgramSlot slot =
            device::carrel2::checkProgramReplies(datastore::LockFamily::Three, 1, replies);
        if (!slot.parts || !device::fileProgramSlot(*slot.parts))
            state.SkipWithError("the program was not filed");
    }
    state.counters["users_listed"] = static_cast<double>(users::listedLockChanges().size());
    users::clearLockChanges();
}
BENCHMARK(BM_FileFamily3Program)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileFamily3Log117Chunks(benchmark::State& state)
{
    Family3Account& account = Family3Account::instance();
    account.makeCurrent();
    const QVector<locklink::LinkReply> replies{locklink::LinkReply::data(account.log),
                                               locklink::LinkReply::data(account.slotHeader)};
    for (auto _ : state) {
        const device::carrel2::LogSlot slot =
            device::carrel2::checkLogReplies(datastore::LockFamily::Three, replies);
        if (slot.verdict != device::carrel2::SlotVerdict::Usable ||
            !device::fileLogSlot(slot.parts))
            state.SkipWithError("the log was not filed");
    }
}
BENCHMARK(BM_FileFamily3Log117Chunks)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
