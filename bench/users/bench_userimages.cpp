// Building a lock's whole user image from its table and reading it back, database work included:
// family 1 (one 1500-byte image), family 2 (six pages), family 3 (forty page groups of 2000 slots).
// Each pass reads back an image whose empty slots alternate between disabled and enabled, so every
// pass also writes those rows.
#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "users/LockChanges.h"
#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Lock {
    QTemporaryDir dir;
    explicit Lock(int family)
    {
        datastore::State& s = datastore::current();
        s.DataDir = dir.path() + QLatin1Char('/');
        s.CurAcctFile = QStringLiteral("Acct1.mdb");
        s.CurPassword = QStringLiteral("pw");
        s.CurLockFile = QStringLiteral("User Data 1");
        s.ModelFamily = datastore::familyOfNumber(family);
        platform::Database db =
            platform::Database::create(datastore::accountDbPath(), s.CurPassword);
        accounts::LockTablesOptions opt;
        opt.tableMask = accounts::UserTableBit;
        opt.codes = accounts::LockCodes{};
        accounts::CreateLockTables(db, 1, datastore::familyOfNumber(family), opt);
    }
};

// Sets the status byte of every slot of a family-2 page or family-3 page group.
void setStatus(QByteArray& part, int offset, char value)
{
    for (int k = 0; k < 50; ++k)
        part[offset + 200 + k] = value;
}

void BM_Family1(benchmark::State& state)
{
    Lock lock(1);
    int pass = 0;
    for (auto _ : state) {
        QByteArray image = users::VR2::Makedata();
        for (int r = 11; r < 296; ++r)
            image[5 * r + 4] = static_cast<char>(pass % 2);
        users::UnMakeData(image, QStringLiteral("User Data 1"));
        ++pass;
    }
}
BENCHMARK(BM_Family1)->Unit(benchmark::kMillisecond);

void BM_Family2(benchmark::State& state)
{
    Lock lock(2);
    int pass = 0;
    for (auto _ : state) {
        QVector<QByteArray> replies;
        for (QByteArray& page : users::VR5::MakeAllPages()) {
            setStatus(page, 0, static_cast<char>(pass % 2));
            replies << QByteArray(1, '\x01') + page;
        }
        users::dimLockChanges(6);
        users::UnMakePages4(replies, QStringLiteral("User Data 1"));
        ++pass;
    }
}
BENCHMARK(BM_Family2)->Unit(benchmark::kMillisecond);

void BM_Family3(benchmark::State& state)
{
    Lock lock(3);
    int pass = 0;
    for (auto _ : state) {
        QVector<QByteArray> groups = users::MakeAllPagesVK();
        for (QByteArray& g : groups)
            setStatus(g, 0, static_cast<char>(pass % 2));
        users::dimLockChanges(40);
        users::UnMakePagesVK(groups, QStringLiteral("User Data 1"));
        ++pass;
    }
}
BENCHMARK(BM_Family3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
