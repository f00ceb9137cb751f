// A lost line (the device gone from under an open port) at the link level: every wait ends at once
// and marks the loss, and opening the port again turns every port error into the open's failure.

#include "LinkFixture.h"

#include "link/LineWait.h"
#include "link/LinkState.h"
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QtTest>

#include <chrono>
#include <thread>

using namespace linktest;

namespace {

// Pulls the cable and waits for it to be out without letting any event run, so the program has
// not noticed the loss yet: its port is still open on a hung-up line.
void pullUnnoticed(Session& s)
{
    s.lock->pullCable();
    while (!s.lock->cablePulled())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

class TestLineLoss : public QObject {
    Q_OBJECT
private slots:
    void openOnAHungUpPortFailsCleanly_data();
    void openOnAHungUpPortFailsCleanly();
    void waitsEndAtOnce_data();
    void waitsEndAtOnce();
};

void TestLineLoss::openOnAHungUpPortFailsCleanly_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("speed");
    QTest::newRow("family 1 at its speed") << "VR2" << QString();
    QTest::newRow("family 1 to 9600") << "VR2"
                                      << "9600";
    QTest::newRow("family 2 to 28800") << "VR5"
                                       << "28800";
    QTest::newRow("family 3 to 9600") << "VK6"
                                      << "9600";
}

void TestLineLoss::openOnAHungUpPortFailsCleanly()
{
    QFETCH(QString, model);
    QFETCH(QString, speed);
    Session s(model);
    QVERIFY(s.open());
    QVERIFY(s.host.Comm1().portOpen());
    pullUnnoticed(s);
    QVERIFY(s.host.Comm1().portOpen()); // nothing has told the program yet
    s.prompt.expectMessage(T(locklink::LineLostText));
    bool opened = true;
    try {
        opened = locklink::OpenCommPort(s.host, speed);
    } catch (const std::exception& e) {
        QFAIL(e.what());
    }
    QVERIFY(!opened);
    QVERIFY(!s.host.Comm1().portOpen());
    QCOMPARE(locklink::current().LineLost, -1);
    QVERIFY(s.prompt.allAnswered());
    // Closing what is left is quiet too.
    QVERIFY(locklink::CloseCommPort(s.host));
}

void TestLineLoss::waitsEndAtOnce_data()
{
    QTest::addColumn<bool>("yields");
    QTest::newRow("letting window events run") << true;
    QTest::newRow("without window events") << false;
}

void TestLineLoss::waitsEndAtOnce()
{
    QFETCH(bool, yields);
    Session s(QStringLiteral("VK6"));
    QVERIFY(s.open());
    s.lock->setSilent(true);
    // Pulled from another thread: a wait without window events runs no timer.
    std::thread puller([&s] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        s.lock->pullCable();
    });
    QElapsedTimer t;
    t.start();
    // More bytes than the lock ever sends: only the deadline or the loss can end the wait.
    const locklink::WaitEnd end =
        locklink::waitForBytes(s.host.Comm1(), 100000, platform::clock().nowMs() + 20000, yields);
    const qint64 took = t.elapsed();
    puller.join();
    QCOMPARE(int(end), int(locklink::WaitEnd::Cancelled));
    QCOMPARE(locklink::current().LineLost, -1);
    QCOMPARE(locklink::current().CommCancel, -1);
    // At once: the 20 s deadline is nowhere near.
    QVERIFY2(took < 5000, qPrintable(QString::number(took)));
    QVERIFY(s.host.Comm1().lineLost());
    QVERIFY(s.prompt.allAnswered());
}

QTEST_GUILESS_MAIN(TestLineLoss)
#include "tst_lineloss.moc"
