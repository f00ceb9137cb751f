// Faults on the line end a transfer with the designed message and leave the database as it was:
// a lock of another family, a silent lock, a bad page, missing family-1 blocks and an
// end-of-session command that does not go through.

#include "TransferFixture.h"
#include "link/Link.h"
#include "support/ActWhen.h"

#include <algorithm>

using namespace transfertest;
using transfer::Direction;
using transfer::ui::CommunicationsWindow;

namespace {

// How the end-of-session command fails.
enum class EndFailure { Refused, Unanswered, CablePulled };

} // namespace

Q_DECLARE_METATYPE(EndFailure)
Q_DECLARE_METATYPE(Direction)

class TestCommunicationsFaults : public QObject {
    Q_OBJECT
private slots:
    void identificationFailures_data();
    void identificationFailures();
    void wrongModelNamesBothModels_data();
    void wrongModelNamesBothModels();
    void badPageDecodesNothing();
    void missingBlocksDecodeNothing();
    void declinedDoorNumberEndsTheFamilysOwnSession_data();
    void declinedDoorNumberEndsTheFamilysOwnSession();
    void portGoneBeforeStartIsToldOnce_data();
    void portGoneBeforeStartIsToldOnce();
    void failedEndCommandFailsTheTransfer_data();
    void failedEndCommandFailsTheTransfer();
    void unusablePortIsNamed_data();
    void unusablePortIsNamed();
};

void TestCommunicationsFaults::identificationFailures_data()
{
    QTest::addColumn<QString>("openModel");
    QTest::addColumn<QString>("lockModel");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("message");
    QTest::newRow("wrong family") << "VR5"
                                  << "VK6" << false << 1355;
    QTest::newRow("silent lock") << "VK6"
                                 << "VK6" << true << 1354;
}

void TestCommunicationsFaults::identificationFailures()
{
    QFETCH(QString, openModel);
    QFETCH(QString, lockModel);
    QFETCH(bool, silent);
    QFETCH(int, message);
    Fixture f(openModel, lockModel);
    f.lock->setSilent(silent);
    const QStringList before = f.users();
    CommunicationsWindow w(Direction::Receive);
    f.prompt.expectMessage(T(message));
    // A lock that never answers is listened for until the user cancels, once the port is open.
    if (silent)
        testsupport::actWhen(
            &w, [&w] { return w.Comm1().portOpen(); },
            [&w] { QTest::keyClick(&w, Qt::Key_Escape); });
    QVERIFY(runTransfer(w));
    QVERIFY(!w.lastResult());
    QVERIFY(w.m_startButton->isEnabled());
    QCOMPARE(f.lock->pageWriteCount(), 0);
    QCOMPARE(f.users(), before);
    QVERIFY(f.prompt.allAnswered());
}

void TestCommunicationsFaults::wrongModelNamesBothModels_data()
{
    QTest::addColumn<QString>("openModel");
    QTest::addColumn<QString>("lockModel");
    QTest::addColumn<int>("modelCode"); // put into the lock's feature page; 0 leaves its own
    QTest::addColumn<QString>("connected");
    QTest::newRow("family 3 on a family-2 lock") << "VR5"
                                                 << "VK6" << 0 << "VK6";
    QTest::newRow("family 2 on a family-3 lock") << "VK6"
                                                 << "VR5" << 0 << "VR5";
    QTest::newRow("a code that names no model") << "VR5"
                                                << "VK6" << 42 << "unknown (model code 42)";
}

// The wrong-model box names the model of the lock on the cable and that of the open lock, as the
// door-number box names both doors.
void TestCommunicationsFaults::wrongModelNamesBothModels()
{
    QFETCH(QString, openModel);
    QFETCH(QString, lockModel);
    QFETCH(int, modelCode);
    QFETCH(QString, connected);
    Fixture f(openModel, lockModel);
    texts::setLangText(3474, QStringLiteral("Model of the lock connected:"));
    texts::setLangText(3475, QStringLiteral("Model of the open lock:"));
    texts::setLangText(3476, QStringLiteral("unknown (model code %1)"));
    if (modelCode != 0) {
        QByteArray page = f.lock->page(1022);
        page[11] = static_cast<char>(((modelCode / 10) << 4) | (modelCode % 10));
        f.lock->setPage(1022, page);
    }
    CommunicationsWindow w(Direction::Send);
    f.prompt.expectMessage(T(1355) + QStringLiteral("\r\nModel of the lock connected: ") +
                           connected + QStringLiteral("\r\nModel of the open lock: ") + openModel);
    QVERIFY(runTransfer(w));
    QVERIFY(!w.lastResult());
    QVERIFY2(f.prompt.allAnswered(), qPrintable(f.prompt.shown().join(QLatin1Char('\n'))));
    QCOMPARE(f.prompt.shown().size(), 1);
    QCOMPARE(f.lock->pageWriteCount(), 0);
}

void TestCommunicationsFaults::badPageDecodesNothing()
{
    Fixture f(QStringLiteral("VK6"));
    // The bad pages are read again until the page limit ends the read; the retry pause and the
    // limit are cut in the proportion the designed ones have (750 ms to 3 s).
    locklink::current().timings.pageReadRetryPauseMs = 200;
    locklink::current().timings.pageLimitMs = 800;
    f.setCode(9, QStringLiteral("999"));
    {
        CommunicationsWindow w(Direction::Send);
        QVERIFY(runTransfer(w));
        QVERIFY(w.lastResult());
    }
    f.setCode(9, QStringLiteral("111"));
    const QStringList users = f.users();
    const QStringList feature = f.feature();
    const int ends = f.lock->endOfSessionCount();
    CommunicationsWindow w(Direction::Receive);
    // Once the users are read, every reply comes back with a wrong sum.
    const int start = f.lock->pageReadCount();
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (f.lock->pageReadCount() >= start + 100) {
            f.lock->inject(peers::LockFault::BadChecksum, 1000);
            poll.stop();
        }
    });
    poll.start(1);
    QVERIFY(runTransfer(w));
    QVERIFY(!w.lastResult());
    QCOMPARE(w.panelText(1), T(1359));
    QCOMPARE(f.lock->endOfSessionCount(), ends);
    QCOMPARE(f.users(), users); // the users were read whole, but nothing is decoded
    QCOMPARE(f.feature(), feature);
    QVERIFY(!users::current().ShowChanges);
    QVERIFY(f.prompt.allAnswered());
}

void TestCommunicationsFaults::missingBlocksDecodeNothing()
{
    Fixture f(QStringLiteral("VR2"));
    // The short blocks are asked for again until the download gives up; the waits that decide
    // when are cut in the proportion the designed ones have to each other.
    locklink::Timings& t = locklink::current().timings;
    t.blockNakIntervalMs = 150;
    t.blockIdleMs = 300;
    t.blockIdlePauseMs = 150;
    t.blockDownloadMs = 450;
    const QStringList users = f.users();
    CommunicationsWindow w(Direction::Receive);
    // After the door-number read, the blocks of the whole image come back short.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (f.lock->commands().size() >= 2) {
            f.lock->inject(peers::LockFault::DropByte, 100000);
            poll.stop();
        }
    });
    poll.start(1);
    QVERIFY(runTransfer(w));
    QVERIFY(!w.lastResult());
    QCOMPARE(w.panelText(1), T(1359));
    QCOMPARE(f.users(), users);
    QVERIFY(f.prompt.allAnswered());
}

void TestCommunicationsFaults::declinedDoorNumberEndsTheFamilysOwnSession_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("family 1") << "VR2";
    QTest::newRow("family 2") << "VR5";
    QTest::newRow("family 3") << "VK6";
}

void TestCommunicationsFaults::declinedDoorNumberEndsTheFamilysOwnSession()
{
    QFETCH(QString, model);
    Fixture f(model);
    const datastore::LockFamily family = datastore::current().ModelFamily;
    // A lock on the cable that carries another door number than the open lock's.
    peers::LockPeer::Options opt;
    opt.model = model;
    opt.doorNo = datastore::current().CurDoorNo + 1;
    opt.nakIntervalMs = 50;
    f.lock = std::make_unique<peers::LockPeer>(opt);
    platform::ProfileFile::write(datastore::settingsPath(), QStringLiteral("Ports"),
                                 QStringLiteral("Com1"), f.lock->devicePath());
    const QMap<QString, QByteArray> before = f.tableDigests();
    CommunicationsWindow w(Direction::Send);
    f.prompt.expectMessage(T(2280), platform::MsgAnswer::No);
    // The question ends in the send command's caption without its mnemonic marker.
    texts::setLangText(1066, QStringLiteral("&Send to Lock"));
    QVERIFY(runTransfer(w));
    QVERIFY2(f.prompt.shown().last().endsWith(QStringLiteral("\r\n\r\nSend to Lock?")),
             qPrintable(f.prompt.shown().last()));
    QVERIFY(!w.lastResult());
    // Says that nothing was sent (the receive's own text says nothing was received).
    QCOMPARE(w.panelText(1), T(3182));
    // The lock was told the session is over in its own protocol, and nothing was written to it.
    QTRY_COMPARE(f.lock->endOfSessionCount(), 1);
    QCOMPARE(f.lock->pageWriteCount(), 0);
    QCOMPARE(datastore::current().ModelFamily, family);
    // The next Start finds the lock of the open lock's family and sends when the user agrees.
    f.prompt.expectMessage(T(2280), platform::MsgAnswer::Yes);
    QVERIFY(runTransfer(w));
    QVERIFY(w.lastResult());
    QCOMPARE(w.panelText(1), T(1356));
    QVERIFY(f.prompt.allAnswered());
    QCOMPARE(f.tableDigests(), before);
}

void TestCommunicationsFaults::portGoneBeforeStartIsToldOnce_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("goneBeforeWindow");
    QTest::newRow("receive, gone before the window") << int(Direction::Receive) << true;
    QTest::newRow("send, gone before the window") << int(Direction::Send) << true;
    QTest::newRow("receive, gone while the window waits") << int(Direction::Receive) << false;
    QTest::newRow("send, gone while the window waits") << int(Direction::Send) << false;
}

// The window opens the port while it waits for Start. When the port's device is gone (the lock's
// line closed) before the window opens or while it waits, Start says so in one message, and the
// window stays ready for another try.
void TestCommunicationsFaults::portGoneBeforeStartIsToldOnce()
{
    QFETCH(int, direction);
    QFETCH(bool, goneBeforeWindow);
    Fixture f(QStringLiteral("VR5"));
    const QMap<QString, QByteArray> before = f.tableDigests();
    const QString path = f.lock->devicePath();
    const auto closeTheLine = [&f, &path] {
        f.lock.reset();
        QTRY_VERIFY(!QFileInfo::exists(path));
    };
    if (goneBeforeWindow) {
        closeTheLine();
        // The number of a closed pseudo-terminal is soon given to another program's: the port
        // is set to a device name that stays absent instead.
        platform::ProfileFile::write(datastore::settingsPath(), QStringLiteral("Ports"),
                                     QStringLiteral("Com1"),
                                     f.folders->root() + QStringLiteral("/closed-line"));
    }
    CommunicationsWindow w(static_cast<Direction>(direction));
    if (!goneBeforeWindow)
        closeTheLine();
    QVERIFY2(f.prompt.shown().isEmpty(), qPrintable(f.prompt.shown().join(QLatin1Char('\n'))));
    f.prompt.expectMessage(QString());
    QVERIFY(runTransfer(w));
    QVERIFY(!w.lastResult());
    QVERIFY2(f.prompt.allAnswered(), qPrintable(f.prompt.shown().join(QLatin1Char('\n'))));
    QCOMPARE(f.prompt.shown().size(), 1);
    // The absent port, or the line lost when the port had been open.
    const QString told = f.prompt.shown().first().section(QLatin1Char('|'), 1);
    if (goneBeforeWindow)
        QVERIFY2(told.startsWith(T(1425)), qPrintable(told));
    else
        QVERIFY2(told == T(1417) || told.startsWith(T(1425)), qPrintable(told));
    QVERIFY(w.m_startButton->isEnabled());
    QCOMPARE(f.tableDigests(), before);
}

void TestCommunicationsFaults::failedEndCommandFailsTheTransfer_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<EndFailure>("failure");
    // A family-1 lock answers the end command block and so can refuse it or leave it unanswered;
    // families 2 and 3 never answer theirs, so there only a lost line makes it fail.
    const std::pair<const char*, EndFailure> familyOne[] = {
        {"refused", EndFailure::Refused},
        {"unanswered", EndFailure::Unanswered},
        {"cable pulled", EndFailure::CablePulled}};
    for (Direction d : {Direction::Send, Direction::Receive}) {
        const char* dir = d == Direction::Send ? "send" : "receive";
        for (const auto& [name, failure] : familyOne)
            QTest::addRow("VR2 %s, end %s", dir, name) << QStringLiteral("VR2") << d << failure;
        for (const char* model : {"VR5", "VK6"})
            QTest::addRow("%s %s, end cable pulled", model, dir)
                << QString::fromLatin1(model) << d << EndFailure::CablePulled;
    }
}

// Everything went over the line, but the end-of-session command did not go through: the transfer
// has failed and says so. A send claims no success (the lock got its data but never heard the
// session end); a receive stores nothing it read.
void TestCommunicationsFaults::failedEndCommandFailsTheTransfer()
{
    QFETCH(QString, model);
    QFETCH(Direction, direction);
    QFETCH(EndFailure, failure);
    Fixture f(model);
    const datastore::LockFamily family = datastore::current().ModelFamily;
    // A log at the lock that a receive which stored what it read would bring into the Log table.
    f.lock->setEventLog(numberedLog(12));
    f.setCode(3, QStringLiteral("4321"));
    const QMap<QString, QByteArray> before = f.tableDigests();
    const int endsBefore = f.lock->endOfSessionCount();
    const int writesBefore = f.lock->pageWriteCount();
    const int commandsBefore = static_cast<int>(f.lock->commands().size());
    switch (failure) {
    case EndFailure::Refused:
        f.lock->answerEndOfSession(peers::EndOfSession::Refused);
        break;
    case EndFailure::Unanswered:
        f.lock->answerEndOfSession(peers::EndOfSession::Unanswered);
        break;
    case EndFailure::CablePulled:
        f.lock->pullCableAtEndOfSession();
        f.prompt.expectMessage(T(locklink::LineLostText));
        break;
    }
    CommunicationsWindow w(direction);
    // A receive of the log and the schedule: no user is read, so the decoding has no cancel test
    // of its own, and only the failed end keeps what was read out of the tables.
    if (direction == Direction::Receive)
        choose(w, {3, 4});
    QVERIFY(runTransfer(w));
    QVERIFY(!w.lastResult());
    // The transfer's failure text, or the lost line's, which says why.
    QCOMPARE(w.panelText(1), failure == EndFailure::CablePulled
                                 ? T(locklink::LineLostText)
                                 : T(direction == Direction::Send ? 1357 : 1359));
    QVERIFY(w.m_startButton->isEnabled());
    QCOMPARE(w.m_closeButton->text(), T(1012));
    QVERIFY2(f.prompt.allAnswered(), qPrintable(f.prompt.shown().join(QLatin1String(" / ")) +
                                                QLatin1String(" unexpected: ") +
                                                f.prompt.unexpected().join(QLatin1String(" / "))));
    // The lock never took the end of the session.
    QCOMPARE(f.lock->endOfSessionCount(), endsBefore);
    if (direction == Direction::Send) {
        // The data went over before the end failed.
        if (family == datastore::LockFamily::One) {
            const QList<QByteArray> commands = f.lock->commands().mid(commandsBefore);
            QVERIFY(std::any_of(commands.begin(), commands.end(), [](const QByteArray& c) {
                return c.startsWith(QByteArrayLiteral("\x02\x01\x0C"));
            }));
        } else {
            QVERIFY(f.lock->pageWriteCount() > writesBefore);
        }
    }
    QCOMPARE(f.tableDigests(), before);
}

void TestCommunicationsFaults::unusablePortIsNamed_data()
{
    QTest::addColumn<bool>("absent"); // no such device, or a file that is no serial port
    QTest::newRow("absent device") << true;
    QTest::newRow("not a serial port") << false;
}

// A port that cannot be opened is named with the device it stands for, so that the user knows
// which setting to check.
void TestCommunicationsFaults::unusablePortIsNamed()
{
    QFETCH(bool, absent);
    Fixture f(QStringLiteral("VR5"));
    texts::setLangText(3181, QStringLiteral("Port: Com%1, device %2"));
    const QString path = f.folders->root() +
                         (absent ? QStringLiteral("/no-such-port") : QStringLiteral("/not-a-port"));
    if (!absent) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    datastore::current().CommPortNo = 3;
    platform::ProfileFile::write(datastore::settingsPath(), QStringLiteral("Ports"),
                                 QStringLiteral("Com3"), path);
    CommunicationsWindow w(Direction::Send);
    QVERIFY(f.prompt.shown().isEmpty()); // the open while the window waits tells nothing
    f.prompt.expectMessage(QStringLiteral("Port: Com3, device ") + path);
    QVERIFY(runTransfer(w));
    QVERIFY(!w.lastResult());
    QVERIFY2(f.prompt.allAnswered(), qPrintable(f.prompt.shown().join(QLatin1Char('\n'))));
    QCOMPARE(f.prompt.shown().size(), 1);
    const QString told = f.prompt.shown().first();
    QVERIFY2(told.startsWith(T(1303) + QLatin1Char('|')), qPrintable(told));
    if (absent)
        QVERIFY2(told.section(QLatin1Char('|'), 1).startsWith(T(1425)), qPrintable(told));
    QVERIFY(w.m_startButton->isEnabled());
    QCOMPARE(f.lock->pageReadCount(), 0);
}

QTEST_MAIN(TestCommunicationsFaults)
#include "tst_communicationsfaults.moc"
