/*
 * Drives the memory tool's packet path against a simulated lock, and the saving of bytes to disk.
 * A packet is first put into PacketTable, then UpLdPacket sends the entry with the given index,
 * and GetByte fetches an answer still waiting. UpLdPacket has three outcomes: no value when the
 * family does not use this path, false when the lock's answer does not come or the wait is
 * cancelled, true when the packet is acknowledged.
 */
#include "LinkFixture.h"
#include "support/TempFolders.h"

#include <QFile>
#include <QTest>

using namespace locklink;
using namespace linktest;

class TestMemToolLink : public QObject {
    Q_OBJECT
private slots:
    // The tool's Clear Lock Page: the page-write command and the frame sent as two packets, the
    // lock's answer read with GetByte. The answer arrives right behind the frame's echo and is
    // kept.
    void clearPageThroughPackets()
    {
        Session s(QStringLiteral("VR5"));
        QVERIFY(s.open());
        current().PacketTable[0] = PageCommand(PageOpWrite, 30);
        // PacketLength must be set before MakePageRev10, which fills the page up to it. Page index
        // 0 lands in entry 1, right behind the command; the page really written, 30, is named only
        // in the command.
        current().PacketLength = 263;
        QByteArray cleared(263, char(0xFF));
        MakePageRev10(cleared, 0);
        const auto first = UpLdPacket(s.host, 0);
        // The value must be tested for presence first, since reading an empty optional is
        // undefined.
        QVERIFY(first.has_value() && *first);
        QCOMPARE(current().AckSeen, -1);
        const auto second = UpLdPacket(s.host, 1);
        QVERIFY(second.has_value() && *second);
        const auto answer = GetByte(s.host);
        QVERIFY(answer.has_value());
        QCOMPARE(*answer, QByteArray(1, ACK));
        QCOMPARE(s.lock->page(30), cleared);
        QCOMPARE(current().PacketLength, 263);
    }

    void familyThreeSendsNothing()
    {
        Session s(QStringLiteral("VK6"));
        current().PacketTable[0] = PageCommand(PageOpWrite, 30);
        // The missing value, not false, tells the caller that nothing was tried.
        QVERIFY(!UpLdPacket(s.host, 0).has_value());
        QCOMPARE(s.lock->bytesReceived(), 0);
    }

    void silentLockTimesOut()
    {
        Session s(QStringLiteral("VR5"));
        s.lock->setSilent(true);
        current().PacketTable[0] = PageCommand(PageOpWrite, 30);
        const auto r = UpLdPacket(s.host, 0);
        QVERIFY(r.has_value() && !*r);
        QCOMPARE(s.host.panel1(), T(1398));
    }

    void cancelClearsAckSeen()
    {
        Session s(QStringLiteral("VR5"));
        // The wait is made far longer than the test should take, so that the cancel ends it and
        // not the time limit.
        current().timings.packetAckWaitMs = 30000;
        s.lock->setSilent(true);
        current().AckSeen = 0;
        current().PacketTable[0] = PageCommand(PageOpWrite, 30);
        // The first turn of the event loop comes inside the wait for the lock's answer.
        cancelWhen(&s.watches, [] { return true; });
        const auto r = UpLdPacket(s.host, 0);
        QVERIFY(r.has_value() && !*r);
        // An acknowledged packet leaves -1 here; a cancelled one must leave 0.
        QCOMPARE(current().AckSeen, 0);
    }

    void saveBytesToFile()
    {
        testsupport::TempFolders folders;
        testsupport::ScriptedPrompt prompt;
        platform::setPrompt(&prompt);
        texts::setLangText(1699, QStringLiteral("nothing to save"));
        const QString path = folders.dataDir() + QStringLiteral("page.bin");

        prompt.expectMessage(QStringLiteral("nothing to save"));
        // Empty data counts as success: the user gets the message and no file is created.
        QVERIFY(SaveBytesToFile(path, QByteArray()));
        QVERIFY(!QFile::exists(path));

        QVERIFY(SaveBytesToFile(path, QByteArray(1000, 'a')));
        // The six bytes replace a file of 1000, so a leftover tail would show in the comparison.
        // Zero, CR, LF and 1A are bytes that a text-mode write could change or stop at.
        const QByteArray bytes = QByteArray::fromHex("00FF0D0A1A80");
        QVERIFY(SaveBytesToFile(path, bytes));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        // The lock's memory holds user codes: the new file is its owner's alone.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(f.permissions() & others, QFileDevice::Permissions());
        QVERIFY(
            !SaveBytesToFile(folders.dataDir() + QStringLiteral("no/such/folder/x.bin"), bytes));
        QVERIFY(prompt.allAnswered());
        platform::setPrompt(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestMemToolLink)
#include "tst_memtoollink.moc"
