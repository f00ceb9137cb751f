// The second-generation send transfers through the real device window, against the simulated
// second-generation device on a pseudo-terminal.

#include "DeviceFixture.h"
#include "DevicePeer.h"
#include "accounts/LockTables.h"
#include "datastore/Models.h"
#include "device/Carrel2Framing.h"
#include "device/Carrel2ProgramImage.h"
#include "device/Carrel2Send.h"
#include "device/CarrelImages.h"
#include "device/CarrelSend.h"
#include "device/ui/DeviceWindow.h"
#include "features/FeatureCodecs.h"
#include "link/Framing.h"
#include "users/UserImageFamily1.h"
#include "users/UserImageFamily2.h"
#include "users/UserImageFamily3.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace device;
using device::ui::DeviceWindow;
using peers::DeviceFault;
using peers::DevicePeer;

namespace {

// The blocks of one area of a written slot, joined in block order.
QByteArray joined(const std::map<int, QByteArray>& blocks)
{
    QByteArray out;
    for (const auto& [n, data] : blocks)
        out += data;
    return out;
}

} // namespace

class TestCarrel2Send : public QObject {
    Q_OBJECT
    std::unique_ptr<DeviceFixture> f;
    std::unique_ptr<DevicePeer> dev;

    void setFunction(int door, const QVariant& command)
    {
        f->db().execute(
            QStringLiteral("UPDATE Vorm SET Command = ? WHERE VormID = 1 AND DoorNo = ?"),
            {command, door});
    }
    // Lock n at door with all its tables, user 1 coded, user 299 ready for a send.
    void addFullLock(int n, const QString& name, const QString& model, int door)
    {
        platform::Database& d = f->db();
        accounts::CreateLockTables(d, n, datastore::familyOfModel(model), {});
        d.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, Version, "
                                 "Model, DoorNo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {name, accounts::userTableName(n), n, n, datastore::ProgramVersion, model, door});
        d.execute(QStringLiteral("UPDATE %1 SET DoorNo = ?")
                      .arg(platform::Database::quoteIdentifier(accounts::featureTableName(n))),
                  {door});
        f->setUser(n, 1, QStringLiteral("Code"), QStringLiteral("4711"));
        f->setUser(n, 2, QStringLiteral("Code"), QStringLiteral("2468"));
        f->setUser(n, 299, QStringLiteral("Code"), QStringLiteral("638"));
        f->setUser(n, 299, QStringLiteral("Status1"), true);
    }
    // Makes lock n current as the send does for its slot.
    void makeCurrent(int n, const QString& model)
    {
        SlotLock lock;
        lock.file = accounts::userTableName(n);
        lock.lockNo = n;
        lock.model = model;
        lock.family = datastore::familyOfModel(model);
        makeSlotLockCurrent(lock);
    }
    // What a Send Program slot of a family-2/3 lock n must carry, from the same builders' inputs.
    QByteArray expectedPageImage(int n, const QString& model)
    {
        const int openFamily = datastore::current().ModelFamily;
        makeCurrent(n, model);
        const bool family2 = datastore::current().ModelFamily == 2;
        const QVector<QByteArray> pages =
            family2 ? users::VR5::MakeAllPages() : users::MakeAllPagesVK();
        const QByteArray schedule = compileSchedule(0, false);
        locklink::current().PacketLength = locklink::PageDataLength;
        QByteArray page(locklink::PageDataLength, char(0xFF));
        const QByteArray features = features::UpdateRegPack4(page, true).value_or(QByteArray());
        locklink::current().PacketLength = 128;
        datastore::current().CurLockFile.clear();
        datastore::current().ModelFamily = openFamily;
        const auto plan = family2 ? carrel2::family2ProgramImage(pages, schedule, features)
                                  : carrel2::family3ProgramImage(pages, schedule, features);
        return plan ? plan->image : QByteArray();
    }
    std::unique_ptr<DeviceWindow> window(int speedChoice = Baud57600)
    {
        datastore::current().CurAcctDesc = QStringLiteral("Site  ");
        datastore::current().Carrel2Mode = true;
        auto w = std::make_unique<DeviceWindow>();
        w->Comm1().setDevicePath(dev->devicePath());
        w->findChild<QComboBox*>(QStringLiteral("cbBaud"))->setCurrentIndex(speedChoice);
        return w;
    }
    static void run(DeviceWindow& w, const char* button)
    {
        QPushButton* b = w.findChild<QPushButton*>(QString::fromLatin1(button));
        QVERIFY(b && b->isEnabled());
        b->click();
    }
    void newDevice(DevicePeer::Options o = {})
    {
        o.generation = 2;
        o.helloIntervalMs = 100;
        dev = std::make_unique<DevicePeer>(o);
    }
    // A send the user confirms.
    void send(DeviceWindow& w, const char* button = "Command5")
    {
        f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        run(w, button);
    }

private slots:
    void init()
    {
        f = std::make_unique<DeviceFixture>();
        datastore::current().Carrel2Mode = true;
        auto& t = device::current().carrel2Timings;
        t.noticeMs = 50;
        t.deviceReadyMs = 4000;
        t.blockLimitMs = 2000;
        t.speed.overallMs = 1500;
        newDevice();
        carrel2::registerSecondGenerationSends();
        f->addLock(1, QStringLiteral("Front"), 3, QStringLiteral("1050"));
        f->addLock(2, QStringLiteral("Side"), 17, QStringLiteral("123456"));
    }
    void cleanup()
    {
        QByteArray why;
        QVERIFY2(f->promptsAnswered(why), why.constData());
        registerTransferHalf(true, false, {});
        dev.reset();
        f.reset();
    }

    // Master-code slots and a family-3 program over two areas, then the clock and the sign-off;
    // Send Selected with every slot selected sends the same blocks.
    void sendCarriesEverySlot_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Send All") << QStringLiteral("Command5");
        QTest::newRow("Send Selected") << QStringLiteral("Command6");
    }
    void sendCarriesEverySlot()
    {
        QFETCH(QString, button);
        addFullLock(3, QStringLiteral("Vault"), QStringLiteral("VK6"), 90);
        setFunction(3, QStringLiteral("1"));
        setFunction(17, QStringLiteral("Receive Log"));
        setFunction(90, QStringLiteral("Send Program to Lock"));
        f->db().execute(QStringLiteral("UPDATE Vorm SET Enabled = -1 WHERE Command <> ''"));
        const QByteArray expected = expectedPageImage(3, QStringLiteral("VK6"));
        QCOMPARE(expected.size(), carrel2::Family3ImageSize);
        auto w = window();
        w->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(true);
        send(*w, button.toLatin1().constData());
        QCOMPARE(w->panelText(1), texts::LangText(1461));

        const auto written = dev->writtenSlots();
        QCOMPARE(written.size(), size_t(3));
        QCOMPARE(written.at({3, 1}).functionByte, 0x11);
        QCOMPARE(written.at({17, 3}).functionByte, 0x13);
        QCOMPARE(dev->writtenBlock(3, 1, 1), MasterCodeImage(QStringLiteral("1050")).left(128));
        QCOMPARE(dev->writtenBlock(17, 3, 1), MasterCodeImage(QStringLiteral("123456")).left(128));
        QCOMPARE(written.at({3, 1}).blocks.size(), size_t(1));

        // The family-3 program: area 0's header with pages 1 to 255, then area 1's with 1 to 27.
        const DevicePeer::WrittenSlot& vault = written.at({90, 2});
        QCOMPARE(vault.functionByte, 0x16);
        QCOMPARE(vault.headerFirst, 1);
        QCOMPARE(vault.headerLast, 255);
        QCOMPARE(vault.areaHeaders.at(1), std::make_pair(1, 27));
        QCOMPARE(joined(vault.blocks), expected.left(255 * 128));
        QCOMPARE(joined(vault.areaBlocks.at(1)), expected.mid(255 * 128, 27 * 128));
        QStringList heard;
        for (const QByteArray& h : dev->headers())
            heard << QString::fromLatin1(h.left(8).toHex());
        const int area0 = static_cast<int>(heard.indexOf(QStringLiteral("0004000201ff5a16")));
        QVERIFY2(area0 >= 0, qPrintable(heard.join(QLatin1Char(' '))));
        QCOMPARE(heard.value(area0 + 1), QStringLiteral("00040102011b5a16"));

        // The clock after the last slot, with that slot's door and function; then the sign-off.
        QCOMPARE(dev->clockRegisters().size(), size_t(3));
        QCOMPARE(heard.last(), QStringLiteral("0004000400000100"));
        QTRY_COMPARE(dev->signOffCount(), 1);
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
        QCOMPARE(datastore::current().SlotDoorNo, QStringLiteral("1"));
        QVERIFY(!device::current().CarrelSpeedSet);
        QCOMPARE(locklink::current().LinkReady, 0);
    }
};

QTEST_MAIN(TestCarrel2Send)
#include "tst_carrel2send.moc"
