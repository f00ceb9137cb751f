// The two key derivations: a database file's cipher key (PBKDF2-HMAC-SHA1, 64000 rounds, as the
// cipher derives it) and a stored password hash (PBKDF2-HMAC-SHA256, 150000 rounds).
#include "platform/KeyDerivation.h"

#include <benchmark/benchmark.h>

namespace {

const QByteArray kSalt = QByteArray::fromHex("0314253647586970818a9bacbdcedfe0");

void BM_DatabaseKey(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::pbkdf2Sha1("Secret 1", kSalt, 64000, 32));
}
BENCHMARK(BM_DatabaseKey)->Unit(benchmark::kMillisecond);

// The same key with its two blocks derived side by side, as one file opened or made alone takes
// it: about half the wait of BM_DatabaseKey where a second core is idle.
void BM_DatabaseKeyBlocksSideBySide(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            platform::pbkdf2Sha1("Secret 1", kSalt, 64000, 32, platform::KeyBlocks::SideBySide));
}
BENCHMARK(BM_DatabaseKeyBlocksSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PasswordHash(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::pbkdf2Sha256("Secret 1", kSalt, 150000, 32));
}
BENCHMARK(BM_PasswordHash)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
