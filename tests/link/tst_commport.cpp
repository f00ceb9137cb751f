/*
 * Checks the serial port class and the link functions that open, close and read it. Some tests use
 * a bare CommPort for settings, device paths and error numbers; the others go through a Session,
 * whose simulated lock reports the speed the line really has and echoes what is sent. CommPort
 * reports misuse by throwing a CommError with a number, while OpenCommPort turns a failure into a
 * prompt and false.
 */
#include "LinkFixture.h"
#include "platform/ProfileFile.h"
#include "support/TempFolders.h"

#include <QFile>
#include <QTest>

using namespace locklink;
using namespace linktest;

class TestCommPort : public QObject {
    Q_OBJECT
private slots:
    void settingsReadBackInLowerCase_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("28800") << "28800,N,8,1"
                               << "28800,n,8,1";
        QTest::newRow("9600") << "9600,N,8,1"
                              << "9600,n,8,1";
        // Blanks around the fields are dropped as well as the case being lowered.
        QTest::newRow("even parity, blanks") << " 4800 , e , 7 , 2 "
                                             << "4800,e,7,2";
    }
    void settingsReadBackInLowerCase()
    {
        QFETCH(QString, written);
        QFETCH(QString, readBack);
        // The port is never opened: settings can be written and read back while it is closed.
        platform::CommPort port;
        port.setSettings(written);
        QCOMPARE(port.settings(), readBack);
    }

    void badSettingsAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no parity") << "9600,8,1";
        QTest::newRow("parity X") << "9600,X,8,1";
        QTest::newRow("speed text") << "fast,N,8,1";
        QTest::newRow("nine data bits") << "9600,N,9,1";
    }
    void badSettingsAreRefused()
    {
        QFETCH(QString, text);
        platform::CommPort port;
        // Good settings go in first, so the last check can show that a refused text leaves them
        // untouched.
        port.setSettings(QStringLiteral("9600,N,8,1"));
        try {
            port.setSettings(text);
            // QFAIL records the failure and returns from the test, so the check after the try
            // block is reached only through the refusal.
            QFAIL("accepted");
        } catch (const platform::CommError& e) {
            QCOMPARE(e.number(), 380);
        }
        QCOMPARE(port.settings(), QStringLiteral("9600,n,8,1"));
    }

    // 28800 is no POSIX rate: the line must really run at it, also after a change of speed on the
    // open port.
    void customSpeedSticksOnTheLine()
    {
        Session s(QStringLiteral("VR5"));
        QVERIFY(s.open());
        QCOMPARE(s.lock->lineBaud(), 28800);
        // The speed is read at the lock's end of the line, not from the port's own settings. Going
        // down to 9600 and back shows that the custom speed can be both left and set again on an
        // open port.
        s.host.Comm1().setSettings(QStringLiteral("9600,N,8,1"));
        QCOMPARE(s.lock->lineBaud(), 9600);
        s.host.Comm1().setSettings(QStringLiteral("28800,N,8,1"));
        QCOMPARE(s.lock->lineBaud(), 28800);
    }

    void openFollowsFamilySpeedAndKeepsOpenPort()
    {
        Session s(QStringLiteral("VR2"));
        QVERIFY(s.open());
        // No speed was passed, so 9600 comes from the family of the VR2 lock; the VR5 sessions in
        // this class open at 28800.
        QCOMPARE(s.host.Comm1().settings(), QStringLiteral("9600,n,8,1"));
        QVERIFY(s.host.Comm1().rtsEnable());
        // Already open: settings change in place, no reopening.
        QVERIFY(OpenCommPort(s.host, QStringLiteral("28800")));
        QVERIFY(s.host.Comm1().portOpen());
        QCOMPARE(s.lock->lineBaud(), 28800);
        QVERIFY(CloseCommPort(s.host));
        QVERIFY(!s.host.Comm1().portOpen());
        // Closing also drops RTS, which opening had raised.
        QVERIFY(!s.host.Comm1().rtsEnable());
        QVERIFY(CloseCommPort(s.host)); // closing a closed port is fine
    }

    void absentPortGivesTextAndFalse()
    {
        Session s(QStringLiteral("VR5"));
        s.host.Comm1().setDevicePath(QStringLiteral("/dev/does-not-exist-quillon"));
        // The answer must be scripted before open(), because the prompt comes up inside that call.
        s.prompt.expectMessage(T(1425));
        QVERIFY(!s.open());
        QVERIFY(!s.host.Comm1().portOpen());
        QVERIFY(s.prompt.allAnswered());
        QVERIFY(s.prompt.shown().first().startsWith(T(1303) + QLatin1Char('|')));
    }

    // A port that exists but cannot be used is reported, not taken for open.
    void forbiddenPortIsReported()
    {
        testsupport::TempFolders folders;
        const QString path = folders.root() + QStringLiteral("/ttyForbidden");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The file exists but nobody has permission to read or write it, which sets this case
        // apart from an absent device.
        QFile::setPermissions(path, QFileDevice::Permissions());
        platform::CommPort port;
        port.setDevicePath(path);
        try {
            port.setPortOpen(true);
            QFAIL("opened");
        } catch (const platform::CommError& e) {
            QCOMPARE(e.number(), 8010);
        }
        QVERIFY(!port.portOpen());

        // The same path through OpenCommPort: the error becomes a message and false. The message
        // must not be text 1425, which belongs to a port that does not exist.
        Session s(QStringLiteral("VR5"));
        s.host.Comm1().setDevicePath(path);
        s.prompt.expectMessage(QString());
        QVERIFY(!s.open());
        QVERIFY(!s.prompt.shown().first().contains(T(1425)));
    }

    void portNumberMapsToDevicePath()
    {
        testsupport::TempFolders folders;
        datastore::reset();
        datastore::current().ProgramDir = folders.programDir();
        platform::CommPort port;
        // Port numbers count from 1 and the ttyS devices from 0, so port 3 is /dev/ttyS2 by
        // default.
        port.setCommPort(3);
        QCOMPARE(port.devicePath(), QStringLiteral("/dev/ttyS2"));
        QVERIFY(platform::ProfileFile::write(datastore::settingsPath(), QStringLiteral("Ports"),
                                             QStringLiteral("Com3"),
                                             QStringLiteral("/dev/ttyUSB0")));
        // The Com3 entry replaces the default without setCommPort being called again, so the path
        // is looked up when it is asked for.
        QCOMPARE(port.devicePath(), QStringLiteral("/dev/ttyUSB0"));
        try {
            port.setCommPort(0);
            QFAIL("accepted");
        } catch (const platform::CommError& e) {
            QCOMPARE(e.number(), 8002);
        }
    }

    void changedPortNumberReopensThePort()
    {
        Session s(QStringLiteral("VR5"));
        datastore::current().CommPortNo = 1;
        QVERIFY(s.open());
        QCOMPARE(s.host.Comm1().commPort(), 1);
        datastore::current().CommPortNo = 2;
        // The device path given by the test stays; the number follows CommPortNo.
        QVERIFY(s.open());
        // setCommPort throws 8005 on an open port, as checked below, so OpenCommPort has to close
        // the port before it can take the new number.
        QCOMPARE(s.host.Comm1().commPort(), 2);
        QVERIFY(s.host.Comm1().portOpen());
        try {
            s.host.Comm1().setCommPort(3);
            QFAIL("changed while open");
        } catch (const platform::CommError& e) {
            QCOMPARE(e.number(), 8005);
        }
    }

    void buffersAndGetByte()
    {
        peers::LockPeer::Options quiet;
        // The interval of 1000 seconds keeps the lock's own NAKs out of the buffer, where they
        // would upset the exact byte counts below.
        quiet.nakIntervalMs = 1000000;
        Session s(QStringLiteral("VR5"), 0, quiet);
        QVERIFY(s.open());
        platform::CommPort& port = s.host.Comm1();
        port.output(QByteArray("abc"));
        QTRY_COMPARE(port.inBufferCount(), 3); // the line's echo
        QCOMPARE(port.outBufferCount(), 0);
        const auto b = GetByte(s.host);
        QVERIFY(b.has_value());
        QCOMPARE(*b, QByteArray("a"));
        // GetByte returns the first byte and discards the rest: of "abc" it gives "a", and "bc" is
        // gone.
        QCOMPARE(port.inBufferCount(), 0);

        port.output(QByteArray("xyz"));
        QTRY_COMPARE(port.inBufferCount(), 3);
        // Setting the count to 0 throws away what has been received.
        port.setInBufferCount(0);
        QCOMPARE(port.inBufferCount(), 0);

        port.output(QByteArray("12345"));
        QTRY_COMPARE(port.inBufferCount(), 5);
        // A length of 2 takes two bytes and leaves the rest waiting; a length of 0 takes
        // everything that is left.
        port.setInputLen(2);
        QCOMPARE(port.input(), QByteArray("12"));
        port.setInputLen(0);
        QCOMPARE(port.input(), QByteArray("345"));

        // Nothing arrives: an empty byte after 800 ms.
        const auto none = GetByte(s.host);
        QVERIFY(none.has_value());
        QVERIFY(none->isEmpty());

        // GetByte has three results: a byte, an empty byte on time-out, and no value on cancel.
        // The cancel comes last because CommCancel stays set afterwards.
        cancelWhen(&s.watches, [] { return true; });
        QVERIFY(!GetByte(s.host).has_value());
    }
};

QTEST_GUILESS_MAIN(TestCommPort)
#include "tst_commport.moc"
