// Compact writes the compacted copies of several databases at once, one thread each, and every
// thread opens and creates keyed files through the one cache of derived keys; Full Backup and Full
// Restore check and copy the files of a site side by side on the worker pool, through the file
// operations a test may replace by its counting double. This program runs that work on many
// threads at once. Its build compiles the database code the work passes through with
// ThreadSanitizer, and it runs with halt_on_error: anything the threads share without a guard
// stops it with a report, whether or not the threads happened to collide in this run.
//
// A plain program, not a Qt Test one: Qt Test's watchdog thread is joined inside the uninstrumented
// Qt library, which ThreadSanitizer would report as a race of its own.

#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Workers.h"
#include "support/FailingFileOps.h"
#include "support/KeyedCopies.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <latch>
#include <optional>
#include <thread>
#include <utility>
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

// Lookups of keys the cache holds, made while other threads derive keys it does not hold yet and
// store them (growing the cache, as Compact's threads do with the keys of their copies and Full
// Backup's with the keys of the files they open). The threads that look up take no lock of their
// own and touch nothing the storing threads touch but the cache, so only the cache's lock orders
// their lookups against the stores: without it around the lookup the sanitizer reports the race,
// whether or not a lookup met a store in this run. Empty when every lookup found its key and every
// store was made.
QString lookupsRaceInserts(const QString& folder)
{
    const QString password = QStringLiteral("known");
    constexpr int kFiles = 3;
    constexpr int kStores = 12; // per storing thread and file: the cache grows more than once
    QStringList paths;
    try {
        for (int n = 0; n < kFiles; ++n) {
            // Each file of its own salt (not createKeyedDatabase, whose files share one).
            paths.append(folder + QStringLiteral("/known%1.mdb").arg(n));
            platform::Database db = platform::Database::create(paths.last(), password);
            db.execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
        }
    } catch (const platform::DbError& e) {
        return e.description();
    }
    const int before = platform::Database::keyDerivations();
    std::latch start(2 * kThreads);
    std::atomic<int> storing{kThreads};
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int k = 0; k < kStores; ++k)
                platform::Database::deriveKeys(paths, QStringLiteral("new %1 %2").arg(t).arg(k));
            --storing;
        });
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&] {
            start.arrive_and_wait();
            // Known keys only: these threads look up and never store.
            do
                platform::Database::deriveKeys(paths, password);
            while (storing.load() > 0);
        });
    for (std::thread& worker : pool)
        worker.join();
    if (platform::Database::keyDerivations() - before != kThreads * kStores * kFiles)
        return QStringLiteral("%1 keys derived instead of %2")
            .arg(platform::Database::keyDerivations() - before)
            .arg(kThreads * kStores * kFiles);
    return {};
}

// The per-file work of a full backup and restore, on the worker pool with the counting file
// operations installed: each keyed database (and a plain one, as the index is) is checked (on its
// own opening and on one already open), copied with its digest kept while it is checked once more
// through the copy's own opening (the bytes copied on a thread of the copy's own), and the copy
// named as the restore names the copies it keeps. Then the same with one copy failing, found by its
// file: the failure is the one thrown. Empty when every step did what it should.
QString backupStepsAtOnce(const QString& folder)
{
    const QString password = QStringLiteral("site");
    constexpr int kFiles = 3 * kThreads;
    QStringList paths;
    try {
        for (int n = 0; n < kFiles; ++n) {
            paths.append(folder + QStringLiteral("/site%1.mdb").arg(n));
            platform::Database db =
                testsupport::createKeyedDatabase(paths.last(), n == 0 ? QString() : password);
            db.execute(QStringLiteral("CREATE TABLE t (n INTEGER)"));
            db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {n});
        }
        platform::Database::deriveKeys(paths, password);
    } catch (const platform::DbError& e) {
        return e.description();
    }
    const QStringList passwords{password, QString()};
    std::vector<platform::DatabaseCheck> checks(kFiles);
    std::vector<platform::DatabaseCheck> checksOnOpen(kFiles);
    std::vector<platform::DatabaseCheck> checksAlongside(kFiles);
    std::vector<platform::FileDigest> copied(kFiles);
    {
        testsupport::FailingFileOps ops;
        try {
            platform::runInOrderOnWorkers(kFiles, kThreads, [&](qsizetype i) {
                const QString& path = std::as_const(paths)[i];
                const QString key = i == 0 ? QString() : password;
                checks[i] = platform::checkDatabase(path, key, {QStringLiteral("t")});
                platform::Database db = platform::Database::open(path, key, {false, true});
                checksOnOpen[i] = platform::checkOpenDatabase(db, {QStringLiteral("t")});
                const QString copy = platform::tempNameBeside(path + QStringLiteral(".kept"));
                copied[i] = platform::copyDatabaseFile(
                    path, copy, passwords, [&](platform::Database& source, const QString&) {
                        checksAlongside[i] =
                            platform::checkOpenDatabase(source, {QStringLiteral("t")});
                    });
                platform::fileOps().rename(copy, path + QStringLiteral(".kept"));
            });
        } catch (const platform::DbError& e) {
            return e.description();
        }
        if (ops.count(QStringLiteral("copy")) != kFiles ||
            ops.count(QStringLiteral("rename")) != kFiles)
            return QStringLiteral("the file operations were not counted once each");
    }
    for (int n = 0; n < kFiles; ++n) {
        if (checks[n].finding != platform::DatabaseCheck::Finding::Sound ||
            checksOnOpen[n].finding != platform::DatabaseCheck::Finding::Sound ||
            checksAlongside[n].finding != platform::DatabaseCheck::Finding::Sound)
            return QStringLiteral("%1 failed its check").arg(paths[n]);
        try {
            if (!(platform::digestOf(paths[n] + QStringLiteral(".kept")) == copied[n]))
                return QStringLiteral("the copy of %1 is not what was copied").arg(paths[n]);
        } catch (const platform::DbError& e) {
            return e.description();
        }
    }

    const QString failing = QStringLiteral("/site%1.mdb.again").arg(kFiles / 2);
    testsupport::FailingFileOps ops(QStringLiteral("copy"), 1, false, failing);
    std::optional<QString> thrown;
    try {
        platform::runInOrderOnWorkers(kFiles, kThreads, [&](qsizetype i) {
            const QString& path = std::as_const(paths)[i];
            platform::copyDatabaseFile(path, path + QStringLiteral(".again"), passwords);
        });
    } catch (const platform::DbError& e) {
        thrown = e.description();
    }
    if (!thrown || !ops.fired())
        return QStringLiteral("the failing copy was not reported");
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
    if (const QString problem = lookupsRaceInserts(dir.path()); !problem.isEmpty()) {
        std::fprintf(stderr, "FAIL: lookups beside stores: %s\n", qPrintable(problem));
        return 1;
    }
    if (const QString problem = backupStepsAtOnce(dir.path()); !problem.isEmpty()) {
        std::fprintf(stderr, "FAIL: backup steps: %s\n", qPrintable(problem));
        return 1;
    }
    std::printf("PASS: %d rounds of %d compactions at once, lookups beside stores of keys, and "
                "the backup's steps side by side\n",
                kRounds, kThreads);
    return 0;
}
