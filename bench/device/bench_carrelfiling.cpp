// Filing what the first-generation device brought back, without the link, on a keyed account
// database as the program opens it: a family-3 program slot (users 1 to 100, the feature page and
// the schedule view, in one transaction) and a family-1 log slot of 1608 records. The program
// images alternate between two sets of codes, so that every filing changes all 100 users.

#include "DevicePeer.h"
#include "LockPeer.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "device/SlotFiling.h"
#include "device/gen1/CarrelReceiveImage.h"
#include "device/gen1/CarrelSend.h"
#include "eventlog/EventLog.h"
#include "link/Framing.h"
#include "platform/Database.h"
#include "users/LockChanges.h"
#include "users/UserImageFamily3.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The lock numbers also name the tables (User Data 1 and Log2 in the SQL below), and the
// constructor stores them as LockID and DoorNo too.
constexpr int Family3Lock = 1;
constexpr int Family1Lock = 2;

// Both benchmarks share this one account, which is built when the first of them asks for it. The
// constructor fills datastore::current(), which the open calls and the filing depend on, so
// instance() has to come before any other use of the database.
class Account {
public:
    static Account& instance()
    {
        static Account account;
        return account;
    }
    platform::Database open() const
    {
        return platform::Database::open(datastore::accountDbPath(),
                                        datastore::current().CurPassword);
    }
    // Image building and filing are given no lock, so they work on the one made current here. The
    // result of the lookup is used directly: name must be one the constructor added, "Gate" or
    // "Back".
    void makeCurrent(const QString& name)
    {
        platform::Database db = open();
        device::makeSlotLockCurrent(*device::findSlotLock(db, name));
    }
    // User n gets the code first + 7 * n: 1000 gives 1007 to 1700, and 5000 gives 5007 to 5700.
    // The ranges do not meet, so going from one set to the other changes every user's code. One
    // transaction covers the 100 updates.
    void setCodes(int first)
    {
        platform::Database db = open();
        platform::Transaction tx(db);
        for (int user = 1; user <= 100; ++user)
            db.execute(QStringLiteral("UPDATE [User Data %1] SET Code = ?, Status1 = -1 WHERE "
                                      "[User Number] = ?")
                           .arg(Family3Lock),
                       {QString::number(first + 7 * user), user});
        tx.commit();
    }

    // Device images built once by the constructor: programA holds the codes from 1007, programB
    // those from 5007, and log the 1608 family-1 records.
    QByteArray programA, programB, log;

private:
    QTemporaryDir m_dir;
    Account()
    {
        // The directories and the password must be set first, because the database calls below and
        // open() take them from this state.
        auto& s = datastore::current();
        s.DataDir = m_dir.path() + QStringLiteral("/");
        s.ProgramDir = s.DataDir;
        s.CurPassword = QStringLiteral("pw");
        datastore::CreateIndexDb(s.DataDir);
        datastore::NewAccountFile(QStringLiteral("Bench site"));
        {
            // The inner block ends this connection and its transaction before makeCurrent and
            // setCodes open the database for themselves.
            platform::Database db = open();
            platform::Transaction tx(db);
            const auto add = [&db](int n, const char* name, const char* model, int family) {
                accounts::CreateLockTables(db, n, datastore::familyOfNumber(family), {});
                db.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, "
                                          "Version, Model, DoorNo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                           {QString::fromLatin1(name), accounts::userTableName(n), n, n,
                            datastore::ProgramVersion, QString::fromLatin1(model), n});
            };
            add(Family3Lock, "Gate", "VK6", 3);
            add(Family1Lock, "Back", "VR2", 1);
            tx.commit();
        }
        // The family-3 program as the device carries it: the lock's feature and schedule pages,
        // users 1 to 100 built from the table (two sets of codes).
        peers::LockPeer lock(QStringLiteral("VK6"));
        // Two pages for each of the three planes: plane 0 goes to pages 0 and 1, plane 1 to 400
        // and 401, plane 2 to 600 and 601.
        const QList<int> userPages{0, 1, 400, 401, 600, 601};
        makeCurrent(QStringLiteral("Gate"));
        // The codes go into the table first, since MakePageVK builds its pages from there. Each
        // result holds three planes of 250 bytes in a row: for plane 1, bytes 250 to 499 of g1
        // land on page 401.
        const auto imageWithCodes = [&](int first) {
            setCodes(first);
            const QByteArray g0 = users::MakePageVK(0), g1 = users::MakePageVK(1);
            for (int plane = 0; plane < 3; ++plane) {
                lock.setPage(userPages[2 * plane], g0.mid(250 * plane, 250));
                lock.setPage(userPages[2 * plane + 1], g1.mid(250 * plane, 250));
            }
            return peers::DevicePeer::pageProgramImageOf(
                lock, userPages, {832, 833, 834, 835, 836, 837}, locklink::FeaturePage);
        };
        // B is built before A, so the table is left with A's codes and the very first filing,
        // which is B, finds all 100 users different.
        programB = imageWithCodes(5000);
        programA = imageWithCodes(1000);
        // A full family-1 log: 1608 openings.
        peers::LockPeer vr2(QStringLiteral("VR2"));
        QList<QByteArray> records;
        // Packs two decimal digits into one byte, 47 becoming 0x47; v must lie between 0 and 99.
        const auto bcd = [](int v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
        // Six bytes a record. The last one, k = 1607, gives 0x02 (26 % 24), 0x47, 0x47, 1, 0 and 8
        // (1 + 1607 % 200).
        for (int k = 0; k < device::CarrelLogRecords; ++k)
            records << (QByteArray(1, bcd(k / 60 % 24)) + bcd(k % 60) + bcd(k % 60) + char(1) +
                        char(0) + char(1 + k % 200));
        vr2.setEventLog(records, 0x06, 0x15, 0x24);
        log = peers::DevicePeer::logImageOf(vr2);
    }
};

// Both images are taken apart before the loop, so the time is that of the filing alone.
void BM_FileFamily3ProgramSlot(benchmark::State& state)
{
    Account& account = Account::instance();
    account.makeCurrent(QStringLiteral("Gate"));
    const auto a = device::carrelProgramParts(account.programA, datastore::LockFamily::Three);
    const auto b = device::carrelProgramParts(account.programB, datastore::LockFamily::Three);
    bool flip = false;
    for (auto _ : state) {
        // Turned before it is used, so each run starts with B and then alternates.
        flip = !flip;
        if (!device::fileProgramSlot(flip ? *b : *a))
            state.SkipWithError("the program was not filed");
    }
    // Users whose code the last filing changed (100 expected).
    state.counters["users_changed"] = static_cast<double>(users::listedLockChanges().size());
    // Cleared only after the count above has read the list, so that the changes do not carry over
    // into the next run.
    users::clearLockChanges();
}
BENCHMARK(BM_FileFamily3ProgramSlot)->Unit(benchmark::kMillisecond)->UseRealTime();

// Files the same log on every pass. The parts are made once outside the loop, and the rows are
// counted after it, so neither is in the time.
void BM_FileFamily1LogSlot(benchmark::State& state)
{
    Account& account = Account::instance();
    account.makeCurrent(QStringLiteral("Back"));
    const auto parts = device::carrelLogParts(account.log, datastore::LockFamily::One);
    for (auto _ : state) {
        if (!parts || !device::fileLogSlot(*parts))
            state.SkipWithError("the log was not filed");
    }
    // Rows the log filled (1608 expected).
    state.counters["log_rows"] =
        account.open()
            .scalar(
                QStringLiteral("SELECT count(*) FROM [Log%1] WHERE Date <> ''").arg(Family1Lock))
            .toDouble();
}
BENCHMARK(BM_FileFamily1LogSlot)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // QCoreApplication sees the full command line; Initialize then removes the benchmark options
    // it knows from argc and argv.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
