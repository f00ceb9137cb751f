// Compact writes the compacted copies of several databases at once, one thread each, and every
// thread opens and creates keyed files through the one cache of derived keys. This program runs
// that work on many threads at once. Its build compiles the database code the work passes through
// with ThreadSanitizer, and it runs with halt_on_error: anything the threads share without a guard
// stops it with a report, whether or not the threads happened to collide in this run.
//
// A plain program, not a Qt Test one: Qt Test's watchdog thread is joined inside the uninstrumented
// Qt library, which ThreadSanitizer would report as a race of its own.

#include "platform/Database.h"
#include "platform/FileOps.h"
#include "support/KeyedCopies.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 2;

// One round: kThreads keyed databases, each compacted on a thread of its own, all at once. Every
// compacted copy is keyed under a salt of its own, whose key no thread has derived yet, so the
// threads look keys up and store new ones in the cache at the same time. Empty when every copy was
// written and holds its database's row.
QString compactedAtOnce(const QString& folder, int round)
{
    const QString password = QStringLiteral("round %1").arg(round);
    QStringList paths;
    try {
        for (int t = 0; t < kThreads; ++t) {
            paths.append(folder + QStringLiteral("/r%1t%2.mdb").arg(round).arg(t));
            platform::Database db = testsupport::createKeyedDatabase(paths.last(), password);
            db.execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
            db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {t});
        }
    } catch (const platform::DbError& e) {
        return e.description();
    }
    QStringList failures(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            try {
                platform::writeCompactedCopy(paths[t], paths[t] + QStringLiteral(".new"), password);
            } catch (const platform::DbError& e) {
                failures[t] = e.description();
            }
        });
    for (std::thread& worker : pool)
        worker.join();
    for (int t = 0; t < kThreads; ++t) {
        if (!failures[t].isEmpty())
            return failures[t];
        try {
            platform::Database copy =
                platform::Database::open(paths[t] + QStringLiteral(".new"), password);
            if (copy.scalar(QStringLiteral("SELECT n FROM t")).toInt() != t)
                return QStringLiteral("the copy of %1 holds another row").arg(paths[t]);
        } catch (const platform::DbError& e) {
            return e.description();
        }
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "FAIL: no temporary folder\n");
        return 1;
    }
    for (int round = 0; round < kRounds; ++round) {
        if (const QString problem = compactedAtOnce(dir.path(), round); !problem.isEmpty()) {
            std::fprintf(stderr, "FAIL: round %d: %s\n", round, qPrintable(problem));
            return 1;
        }
    }
    std::printf("PASS: %d rounds of %d compactions at once\n", kRounds, kThreads);
    return 0;
}
