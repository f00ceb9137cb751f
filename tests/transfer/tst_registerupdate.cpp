// The live family-1 register writer against the simulated lock: block 12 is read, patched with the
// open lock's features, written back as one frame and taken into use by the register-update
// command, whose sub-code follows the lock's firmware.

#include "TransferFixture.h"

#include "features/FeatureRow.h"
#include "features/RegisterBlock.h"
#include "link/Link.h"
#include "link/LinkHost.h"
#include "transfer/Transfer.h"

using namespace transfertest;
namespace B = features::RegisterBlock;

class TestRegisterUpdate : public QObject {
    Q_OBJECT
private slots:
    void writesTheRegistersAndUpdates_data();
    void writesTheRegistersAndUpdates();
    void lockKeepsItsRegistersOnAWrongUpdate();
};

namespace {

struct Line {
    locklink::PortHost host;
    explicit Line(const Fixture& f)
    {
        host.Comm1().setDevicePath(f.lock->devicePath());
        if (!locklink::OpenCommPort(host))
            qFatal("port");
    }
    ~Line()
    {
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
    }
};

// The lock's block 12 with the given firmware byte.
void setFirmware(peers::LockPeer& lock, int firmware)
{
    QByteArray b = lock.block(B::BlockNumber);
    b[B::Firmware - 1] = static_cast<char>(firmware);
    lock.setBlock(B::BlockNumber, b);
}

features::FeatureRow changedFeatures(Fixture& f)
{
    platform::Database d = f.db();
    d.execute(QStringLiteral("UPDATE ") + platform::Database::quoteIdentifier(f.featureTable()) +
                  QStringLiteral(" SET Feature4 = ?, Feature5 = ?, Feature16 = ?"),
              {8, 45, 10});
    return features::loadFeatureRow(d, datastore::current().CurLockNo).row;
}

} // namespace

void TestRegisterUpdate::writesTheRegistersAndUpdates_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("subCode");
    QTest::newRow("firmware 27: new code") << 0x27 << 55;
    QTest::newRow("firmware 24: new code") << 0x24 << 55;
    QTest::newRow("firmware 23: old code") << 0x23 << 148;
    QTest::newRow("firmware 2B reads 2: old code") << 0x2B << 148;
}

void TestRegisterUpdate::writesTheRegistersAndUpdates()
{
    QFETCH(int, firmware);
    QFETCH(int, subCode);
    Fixture f(QStringLiteral("VR2"));
    setFirmware(*f.lock, firmware);
    const QByteArray before = f.lock->block(B::BlockNumber);
    const features::FeatureRow row = changedFeatures(f);
    Line line(f);

    QVERIFY(transfer::UpdateRegPack(line.host));

    QCOMPARE(f.lock->registerUpdateCount(), 1);
    QCOMPARE(f.lock->refusedUpdateCount(), 0);
    const QByteArray update = f.lock->commands().constLast();
    QCOMPARE(update.left(5),
             QByteArray::fromHex("04") + char(subCode) + QByteArray::fromHex("111333"));
    // The lock runs on the patched registers; the bytes the row does not own are as they were.
    const QByteArray after = f.lock->block(B::BlockNumber);
    const QByteArray expected = *features::patchRegisterBlock(before, row, false);
    QByteArray a = after, e = expected;
    const int daylight = B::DayLight - 1;
    a[daylight] = static_cast<char>(a[daylight] & ~(1 << B::DaylightInForceBit));
    e[daylight] = static_cast<char>(e[daylight] & ~(1 << B::DaylightInForceBit));
    QCOMPARE(a.toHex(), e.toHex());
    QVERIFY(after != before);
    const features::FeatureRow back = *features::readRegisterBlock(after, row);
    QCOMPARE(back.Feature4, row.Feature4);
    QCOMPARE(back.Feature5, row.Feature5);
    QCOMPARE(back.Feature16, row.Feature16);
    QVERIFY(f.prompt.allAnswered());
}

void TestRegisterUpdate::lockKeepsItsRegistersOnAWrongUpdate()
{
    Fixture f(QStringLiteral("VR2"));
    setFirmware(*f.lock, 0x27);
    const QByteArray before = f.lock->block(B::BlockNumber);
    Line line(f);
    auto& link = locklink::current();
    // A register write followed by an update with the old code, which this firmware refuses.
    link.PacketLength = locklink::BlockDataLength;
    QByteArray write = B::WriteCommand;
    locklink::MakepacketZero(write);
    QByteArray block = before;
    block[B::LockoutAttempts - 1] = 3;
    QByteArray image = QByteArray((B::BlockNumber - 1) * B::Length, '\0') + block;
    locklink::Makepacket3(image, 1, B::BlockNumber);
    QVERIFY(locklink::UpLdVR2(line.host, 0, 0));
    QVERIFY(locklink::UpLdVR2(line.host, B::BlockNumber, B::BlockNumber));
    QVERIFY(locklink::SendCommandPacket(line.host, features::registerUpdatePayload(23),
                                        QStringLiteral("U")));
    QCOMPARE(f.lock->refusedUpdateCount(), 1);
    QCOMPARE(f.lock->registerUpdateCount(), 0);
    QCOMPARE(f.lock->block(B::BlockNumber).toHex(), before.toHex());
    // Guard bytes other than 17, 19, 51 are refused as well.
    QByteArray wrongGuard = features::registerUpdatePayload(27);
    wrongGuard[4] = 52;
    QVERIFY(locklink::SendCommandPacket(line.host, wrongGuard, QStringLiteral("U")));
    QCOMPARE(f.lock->refusedUpdateCount(), 2);
    QCOMPARE(f.lock->block(B::BlockNumber).toHex(), before.toHex());
    // The right command takes the written registers into use.
    QVERIFY(locklink::SendCommandPacket(line.host, features::registerUpdatePayload(27),
                                        QStringLiteral("U")));
    QCOMPARE(f.lock->registerUpdateCount(), 1);
    QCOMPARE(static_cast<int>(f.lock->block(B::BlockNumber)[B::LockoutAttempts - 1]), 3);
}

QTEST_MAIN(TestRegisterUpdate)
#include "tst_registerupdate.moc"
