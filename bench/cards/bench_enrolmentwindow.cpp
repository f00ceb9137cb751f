// Opening the card enrolment window with ten card drivers whose registration returns at once:
// each opening lists, checks and registers every driver and reads the layout and choice files.
#include "cards/CardLayout.h"
#include "cards/ui/EnrolmentWindow.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_OpenWithTenDrivers(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::setProgramFolder(dir.path());
    QDir().mkpath(cards::driverFolder());
    QFile::setPermissions(cards::driverFolder(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (int i = 0; i < 10; ++i) {
        const QString to = cards::driverFolder() + QStringLiteral("Drv%1bit.so").arg(i + 10);
        QFile::copy(QStringLiteral(TEST_DRIVER), to);
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    for (auto _ : state) {
        cards::EnrolmentWindow w;
        benchmark::DoNotOptimize(w.isModal());
    }
    platform::setProgramFolder({});
}
BENCHMARK(BM_OpenWithTenDrivers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
