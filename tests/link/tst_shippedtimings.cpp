// The waits and pauses as shipped. Every other test shortens them before it talks to a simulated
// peer, so only here is a shipped length seen: each is held against the length the link was
// designed with (written out below, not read from the code). A field added to one of the timing
// structs without a row here fails everyFieldHasARow.

#include "device/DeviceState.h"
#include "link/LinkState.h"
#include "memtool/MemoryLink.h"
#include "memtool/PortTest.h"
#include "transfer/TransferState.h"

#include <QTest>

namespace {

struct Row {
    const char* name;
    int shipped;
    int designed;
};

// The shipped values, read from the state as a fresh run (or a reset) leaves it.
QList<Row> lockLinkRows()
{
    locklink::reset();
    const locklink::Timings& t = locklink::current().timings;
    return {
        // Family-1 block upload
        {"blockOpeningWaitMs", t.blockOpeningWaitMs, 20000}, // opening NAK or ACK: 20 s
        {"blockNakAfterBadMs", t.blockNakAfterBadMs, 10000}, // NAK after a bad answer: 10 s
        {"blockAnswerWaitMs", t.blockAnswerWaitMs, 1000},    // echo window, EOT answer: 1 s
        {"blockFramePauseMs", t.blockFramePauseMs, 20},      // before each frame and EOT
        // Family-1 block download
        {"blockDownloadMs", t.blockDownloadMs, 5000}, // block deadline and end phase: 5 s
        {"blockIdleMs", t.blockIdleMs, 1000},         // idle deadline: 1 s
        {"blockOpeningPauseMs", t.blockOpeningPauseMs, 30},
        {"blockNakIntervalMs", t.blockNakIntervalMs, 500}, // opening NAKs every 0.5 s
        {"blockIdlePauseMs", t.blockIdlePauseMs, 500},     // after the NAK of an idle second
        // The design waits for the echo of an ACK or NAK without end; the program's bound.
        {"controlEchoWaitMs", t.controlEchoWaitMs, 1000},
        // Page link, families 2 and 3
        {"pagePauseMs", t.pagePauseMs, 10},             // before each command and each frame
        {"pageAnswerWaitMs", t.pageAnswerWaitMs, 1000}, // command echo, write ACK, page reply
        {"pageNakOverdueMs", t.pageNakOverdueMs, 1000}, // text 1398 after 1 s without the NAK
        {"pageLimitMs", t.pageLimitMs, 6000},           // one page, all its attempts: 6 s
        {"pageReadRetryPauseMs", t.pageReadRetryPauseMs, 750},
        {"pageWriteRetryPauseMs", t.pageWriteRetryPauseMs, 500},
        // The design waits for the lock's NAK until a cancel; the program's bound.
        {"pageNakWaitMs", t.pageNakWaitMs, 30000},
        // Identification
        {"identifyAt28800Ms", t.identifyAt28800Ms, 20000},
        {"identifyAt9600Ms", t.identifyAt9600Ms, 15000},
        {"identifyPageMs", t.identifyPageMs, 30000},
        {"identifyRetryMs", t.identifyRetryMs, 6000},
        {"identifySettleMs", t.identifySettleMs, 250},
        {"identifyRetryPauseMs", t.identifyRetryPauseMs, 1000},
        // Port, single byte and the memory tool's packet sender
        {"portSettleMs", t.portSettleMs, 250},
        {"byteWaitMs", t.byteWaitMs, 800},
        {"packetAckWaitMs", t.packetAckWaitMs, 30000},
        {"packetEchoWaitMs", t.packetEchoWaitMs, 180},
        {"packetEchoPauseMs", t.packetEchoPauseMs, 5},
    };
}

QList<Row> firstGenerationRows(const device::CarrelTimings& t)
{
    return {
        {"deviceReadyMs", t.deviceReadyMs, 30000}, // the device's NAK: 30 s
        {"blockLimitMs", t.blockLimitMs, 6000},    // one upload block: 6 s
        {"answerWaitMs", t.answerWaitMs, 1000},    // echo and answer of one try: 1 s
        {"retryPauseMs", t.retryPauseMs, 250},     // between tries and clock writes
        {"headerLimitMs", t.headerLimitMs, 6000},  // read header exchange: 6 s
        {"pageLimitMs", t.pageLimitMs, 6000},      // one downloaded page: 6 s
        {"pageNakMs", t.pageNakMs, 250},           // NAK every 0.25 s while no page comes
        {"startNoticeMs", t.startNoticeMs, 2000},  // the notice and the pause after it
        {"clockPauseMs", t.clockPauseMs, 500},     // a receive, before the clock
        {"signOffPauseMs", t.signOffPauseMs, 250}, // before the sign-off
    };
}

QList<Row> secondGenerationRows(const device::Carrel2Timings& t)
{
    return {
        {"deviceReadyMs", t.deviceReadyMs, 30000},
        {"helloPauseMs", t.helloPauseMs, 10},
        {"helloEchoMs", t.helloEchoMs, 1000},
        {"blockLimitMs", t.blockLimitMs, 6000},
        {"answerWaitMs", t.answerWaitMs, 1000},
        {"headerLimitMs", t.headerLimitMs, 6000},
        {"pageLimitMs", t.pageLimitMs, 6000},
        {"pageNakMs", t.pageNakMs, 250},
        {"registerPauseMs", t.registerPauseMs, 250}, // between clock writes, before the sign-off
        {"noticeMs", t.noticeMs, 2000},
        {"clockPauseMs", t.clockPauseMs, 500},
        // The speed switch
        {"speed.overallMs", t.speed.overallMs, 6000},
        {"speed.replyMs", t.speed.replyMs, 2000},
        {"speed.echoMs", t.speed.echoMs, 1000},
        {"speed.switchPauseMs", t.speed.switchPauseMs, 10},
        {"speed.settleMs", t.speed.settleMs, 250},
        {"speed.ackPauseMs", t.speed.ackPauseMs, 5},
    };
}

QList<Row> memoryToolRows()
{
    const memtool::MemoryLinkTimings& t = memtool::linkTimings();
    const device::CarrelTimings& c = t.carrel;
    return {
        // Its block sender
        {"startWaitMs", t.startWaitMs, 60000},
        {"echoWaitMs", t.echoWaitMs, 180},
        {"answerWaitMs", t.answerWaitMs, 30},
        {"eotAnswerMs", t.eotAnswerMs, 100},
        {"packetPauseMs", t.packetPauseMs, 20},
        {"echoPauseMs", t.echoPauseMs, 5},
        {"refusedPauseMs", t.refusedPauseMs, 10},
        {"eotEchoPauseMs", t.eotEchoPauseMs, 10},
        // Its page read and write
        {"pageLimitMs", t.pageLimitMs, 6000},
        {"pageRetryPauseMs", t.pageRetryPauseMs, 750},
        // Its own copies of the device routines: a block's answer is awaited until the block's
        // 6 s are over, and tries are 500 ms apart.
        {"carrel.deviceReadyMs", c.deviceReadyMs, 30000},
        {"carrel.blockLimitMs", c.blockLimitMs, 6000},
        {"carrel.answerWaitMs", c.answerWaitMs, 6000},
        {"carrel.retryPauseMs", c.retryPauseMs, 500},
        {"carrel.headerLimitMs", c.headerLimitMs, 6000},
        {"carrel.pageLimitMs", c.pageLimitMs, 6000},
        {"carrel.pageNakMs", c.pageNakMs, 250},
        // Not used by the tool; the first generation's lengths.
        {"carrel.startNoticeMs", c.startNoticeMs, 2000},
        {"carrel.clockPauseMs", c.clockPauseMs, 500},
        {"carrel.signOffPauseMs", c.signOffPauseMs, 250},
    };
}

QList<Row> portTestRows()
{
    const memtool::PortTestTimings& t = memtool::portTestTimings();
    return {
        {"probeWaitMs", t.probeWaitMs, 200}, // after each modem command and the letters
        {"sendWaitMs", t.sendWaitMs, 1000},  // the 26 letters leave: 1 s
        {"echoWaitMs", t.echoWaitMs, 1000},  // the 26 letters come back: 1 s
    };
}

QList<Row> transferRows()
{
    transfer::reset();
    const transfer::State& s = transfer::current();
    return {
        {"registerUpdateWaitMs", s.registerUpdateWaitMs, 5000}, // after the register command
        // The design repeats a refused family-1 user write without end; the program's bound.
        {"userWriteAttempts", s.userWriteAttempts, 3},
    };
}

struct Group {
    const char* name;
    QList<Row> rows;
    std::size_t structSize;
    std::size_t intFields; // the struct's int fields held by the rows
};

QList<Group> groups()
{
    device::reset();
    const device::State& d = device::current();
    const QList<Row> firstGen = firstGenerationRows(d.carrelTimings);
    const QList<Row> secondGen = secondGenerationRows(d.carrel2Timings);
    const QList<Row> memory = memoryToolRows();
    const QList<Row> portTest = portTestRows();
    const QList<Row> lockLink = lockLinkRows();
    return {
        {"locklink::Timings", lockLink, sizeof(locklink::Timings),
         static_cast<std::size_t>(lockLink.size())},
        {"device::CarrelTimings", firstGen, sizeof(device::CarrelTimings),
         static_cast<std::size_t>(firstGen.size())},
        {"device::Carrel2Timings", secondGen, sizeof(device::Carrel2Timings),
         static_cast<std::size_t>(secondGen.size())},
        {"memtool::MemoryLinkTimings", memory, sizeof(memtool::MemoryLinkTimings),
         static_cast<std::size_t>(memory.size())},
        {"memtool::PortTestTimings", portTest, sizeof(memtool::PortTestTimings),
         static_cast<std::size_t>(portTest.size())},
        // transfer::State holds more than its two lengths; they are held below all the same.
        {"transfer::State", transferRows(), 0, 0},
    };
}

} // namespace

class TestShippedTimings : public QObject {
    Q_OBJECT
private slots:
    void shippedAsDesigned_data()
    {
        QTest::addColumn<int>("shipped");
        QTest::addColumn<int>("designed");
        for (const Group& g : groups())
            for (const Row& r : g.rows)
                QTest::addRow("%s %s", g.name, r.name) << r.shipped << r.designed;
    }
    void shippedAsDesigned()
    {
        QFETCH(int, shipped);
        QFETCH(int, designed);
        QCOMPARE(shipped, designed);
    }

    // Every length of the timing structs has its row above: a new field is held from the start.
    void everyFieldHasARow_data()
    {
        QTest::addColumn<qulonglong>("structSize");
        QTest::addColumn<qulonglong>("heldSize");
        for (const Group& g : groups())
            if (g.structSize != 0)
                QTest::newRow(g.name)
                    << qulonglong(g.structSize) << qulonglong(g.intFields * sizeof(int));
    }
    void everyFieldHasARow()
    {
        QFETCH(qulonglong, structSize);
        QFETCH(qulonglong, heldSize);
        QCOMPARE(heldSize, structSize);
    }
};

QTEST_GUILESS_MAIN(TestShippedTimings)
#include "tst_shippedtimings.moc"
