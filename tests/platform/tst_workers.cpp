#include "platform/Workers.h"

#include <QTest>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace platform;

namespace {

// An item's own failure, telling which item threw.
struct ItemFailed : std::runtime_error {
    explicit ItemFailed(qsizetype item) : std::runtime_error("item failed"), item(item) {}
    qsizetype item;
};

// The item whose exception runInOrderOnWorkers threw again; -1 when it threw none.
qsizetype failedItem(qsizetype count, int threads, const std::function<void(qsizetype)>& work)
{
    try {
        runInOrderOnWorkers(count, threads, work);
    } catch (const ItemFailed& e) {
        return e.item;
    }
    return -1;
}

} // namespace

class TestWorkers : public QObject {
    Q_OBJECT

private slots:
    void everyItemRunsOnce_data()
    {
        QTest::addColumn<int>("threads");
        for (int threads : {1, 3, 16})
            QTest::addRow("%d threads", threads) << threads;
    }
    void everyItemRunsOnce()
    {
        QFETCH(int, threads);
        std::vector<std::atomic<int>> runs(40);
        QCOMPARE(failedItem(40, threads, [&](qsizetype i) { ++runs[i]; }), -1);
        for (const std::atomic<int>& r : runs)
            QCOMPARE(r.load(), 1);
        QCOMPARE(failedItem(0, threads, [](qsizetype) { throw ItemFailed(0); }), -1);
    }

    // On one thread the items run as a loop does: in order, and none after the first that threw.
    void oneThreadStopsAtTheFirstFailure()
    {
        std::vector<qsizetype> ran;
        const qsizetype failed = failedItem(10, 1, [&](qsizetype i) {
            ran.push_back(i);
            if (i == 3 || i == 6)
                throw ItemFailed(i);
        });
        QCOMPARE(failed, 3);
        QCOMPARE(ran, (std::vector<qsizetype>{0, 1, 2, 3}));
    }

    // The item that fails first in time is not the first in order: the one a loop would have
    // stopped at is reported, and every item before it ran. Item 2 fails only once item 5 has
    // failed, which the other threads take and run while item 2 waits.
    void theFirstFailureInOrderIsReported()
    {
        constexpr qsizetype count = 8;
        std::atomic<bool> laterFailed = false;
        std::vector<std::atomic<int>> runs(count);
        const qsizetype failed = failedItem(count, static_cast<int>(count), [&](qsizetype i) {
            ++runs[i];
            if (i == 5) {
                laterFailed = true;
                laterFailed.notify_all();
                throw ItemFailed(i);
            }
            if (i == 2) {
                laterFailed.wait(false);
                throw ItemFailed(i);
            }
        });
        QCOMPARE(failed, 2);
        for (qsizetype i = 0; i <= 5; ++i)
            QCOMPARE(runs[i].load(), 1);
    }

    // An exception of any kind is carried over as it was thrown.
    void theExceptionKeepsItsType()
    {
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, runInOrderOnWorkers(4, 4, [](qsizetype i) {
                                     if (i == 1)
                                         throw std::out_of_range("item 1");
                                 }));
    }
};

QTEST_GUILESS_MAIN(TestWorkers)
#include "tst_workers.moc"
