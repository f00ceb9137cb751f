// A cable pulled at any moment of a transfer (before Start, while the lock is identified, in the
// middle of the data, at the closing command) ends it with the lost-line message at once: the
// window is idle again, the program goes on, and the account database is exactly as it was.

#include "TransferFixture.h"

#include "link/Link.h"
#include "platform/Clock.h"
#include "support/PeerPacedClock.h"

#include <QScopeGuard>

using namespace transfertest;
using transfer::Direction;
using transfer::ui::CommunicationsWindow;

namespace {

enum class Moment { BeforeStart, Identifying, MidData, ClosingCommand };

} // namespace

Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(Direction)

class TestPulledCable : public QObject {
    Q_OBJECT
private slots:
    void pulledCableEndsCleanly_data();
    void pulledCableEndsCleanly();
};

void TestPulledCable::pulledCableEndsCleanly_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<Moment>("moment");
    QTest::addColumn<int>("frames"); // data frames before the pull in the middle of the data
    struct Family {
        const char* model;
        int sendFrames;
        int receiveFrames;
    };
    // Frames count every page or block on the line, the identification's and door check's too.
    const Family families[] = {{"VR2", 4, 30}, {"VR5", 4, 5}, {"VK6", 30, 40}};
    const std::pair<const char*, Moment> moments[] = {{"before Start", Moment::BeforeStart},
                                                      {"identifying", Moment::Identifying},
                                                      {"mid data", Moment::MidData},
                                                      {"closing", Moment::ClosingCommand}};
    for (const Family& f : families) {
        for (Direction d : {Direction::Send, Direction::Receive}) {
            for (const auto& [name, moment] : moments) {
                QTest::addRow("%s %s %s", f.model, d == Direction::Send ? "send" : "receive", name)
                    << QString::fromLatin1(f.model) << d << moment
                    << (d == Direction::Send ? f.sendFrames : f.receiveFrames);
            }
        }
    }
}

void TestPulledCable::pulledCableEndsCleanly()
{
    QFETCH(QString, model);
    QFETCH(Direction, direction);
    QFETCH(Moment, moment);
    QFETCH(int, frames);
    Fixture f(model);
    // The link's waits run on a clock that stands still while the lock owes an answer, and from
    // the pull on: however busy the machine, no wait runs out before the lock has answered, so
    // the transfer always reaches the moment of the pull; and after it only the lost line itself
    // can end a wait, so the transfer ends at once or never (runTransfer gives up).
    testsupport::PeerPacedClock clock([&f] { return f.lock->owesAnswer(); },
                                      [&f] { return f.lock->cablePulled(); });
    platform::setClock(&clock);
    const auto realClockAgain = qScopeGuard([] { platform::setClock(nullptr); });
    f.lock->setEventLog(numberedLog(30));
    f.setCode(3, QStringLiteral("4321"));
    const QMap<QString, QByteArray> before = f.tableDigests();

    CommunicationsWindow w(direction);
    switch (moment) {
    case Moment::BeforeStart:
        f.lock->pullCable();
        QTRY_VERIFY(f.lock->cablePulled());
        break;
    case Moment::Identifying:
        f.lock->pullCableAfterBytes(3);
        break;
    case Moment::MidData:
        f.lock->pullCableAfterFrames(frames);
        break;
    case Moment::ClosingCommand:
        f.lock->pullCableAtEndOfSession();
        break;
    }
    f.prompt.expectMessage(T(locklink::LineLostText));
    QVERIFY(runTransfer(w));
    QVERIFY(!clock.heldTooLong());
    QVERIFY(f.lock->cablePulled());
    QVERIFY(!w.lastResult());
    QVERIFY(!w.busy());
    QVERIFY(w.m_startButton->isEnabled());
    QCOMPARE(w.m_closeButton->text(), T(1012));
    QVERIFY2(f.prompt.allAnswered(), qPrintable(f.prompt.shown().join(QLatin1String(" / ")) +
                                                QLatin1String(" unexpected: ") +
                                                f.prompt.unexpected().join(QLatin1String(" / "))));
    QCOMPARE(f.tableDigests(), before);
}

QTEST_MAIN(TestPulledCable)
#include "tst_pulledcable.moc"
