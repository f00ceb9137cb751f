// The serial port shared by the transfer device and the Global Users window's card reader: real
// windows in one window area, the simulated device and the simulated reader on pseudo-terminals
// reached through one port number, as one cable moved from the device to the reader.

#include "DeviceFixture.h"
#include "DevicePeer.h"
#include "ReaderPeer.h"
#include "datastore/Settings.h"
#include "device/DeviceHost.h"
#include "device/gen1/CarrelSend.h"
#include "device/ui/DeviceWindow.h"
#include "platform/ProfileFile.h"
#include "reader/Tagwell.h"
#include "users/ui/GlobalUsersWindow.h"

#include <QComboBox>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

using device::ui::DeviceWindow;
using users::GlobalUsersWindow;

class TestReaderHandOver : public QObject {
    Q_OBJECT
    std::unique_ptr<DeviceFixture> f;
    std::unique_ptr<peers::DevicePeer> dev;
    std::unique_ptr<peers::ReaderPeer> reader;
    std::unique_ptr<QMdiArea> area;
    QString cable; // port 1's device path: a link that points at the device or at the reader

    void plugInto(const QString& target)
    {
        QFile::remove(cable);
        QVERIFY(QFile::link(target, cable));
    }
    QMdiSubWindow* addWindow(QWidget* w)
    {
        QMdiSubWindow* sub = area->addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        return sub;
    }
    // Global Users with the search by card chosen, so that its reader listens on port 1.
    GlobalUsersWindow* openGlobalUsers(QMdiSubWindow*& sub)
    {
        auto* users = new GlobalUsersWindow;
        sub = addWindow(users);
        auto* kind = users->findChild<QComboBox*>(QStringLiteral("cbSearch"));
        kind->setCurrentIndex(1);
        emit kind->activated(1);
        return users;
    }
    struct Windows {
        GlobalUsersWindow* users = nullptr;
        QMdiSubWindow* usersSub = nullptr;
        DeviceWindow* device = nullptr;
        QMdiSubWindow* deviceSub = nullptr;
    };
    // The cable on the reader, Global Users searching by card, then the device window made the
    // active window; the reader has let go of the port.
    Windows openBothOnTheReader()
    {
        Windows w;
        plugInto(reader->devicePath());
        w.users = openGlobalUsers(w.usersSub);
        w.device = new DeviceWindow;
        w.deviceSub = addWindow(w.device);
        area->setActiveSubWindow(w.deviceSub);
        return w;
    }
    // The card of user 17 goes onto the reader; the Global Users window must hear it.
    void readerFindsUser17(GlobalUsersWindow* users)
    {
        QTRY_VERIFY(users->reader()->isPortOpen());
        reader->present(peers::ReaderCard::wiegand26(12, 345));
        QTRY_COMPARE_WITH_TIMEOUT(users->shownUserId(), 17, 10000);
    }

private slots:
    void init()
    {
        f = std::make_unique<DeviceFixture>();
        dev = std::make_unique<peers::DevicePeer>();
        reader = std::make_unique<peers::ReaderPeer>();
        area = std::make_unique<QMdiArea>();
        area->resize(1200, 900);
        area->show();
        datastore::State& s = datastore::current();
        s.CurAcctDesc = QStringLiteral("Site  ");
        s.CommPortNo = 1;
        cable = s.ProgramDir + QStringLiteral("com1");
        plugInto(dev->devicePath());
        QVERIFY(platform::ProfileFile::write(datastore::settingsPath(), QStringLiteral("Ports"),
                                             QStringLiteral("Com1"), cable));
        Tagwell::setDevicePathMapping(
            [](int portNo) { return datastore::serialDevicePath(portNo).trimmed(); });
        device::registerFirstGenerationTransfers();
        f->addLock(1, QStringLiteral("Front"), 3, QStringLiteral("1050"));
        f->db().execute(
            QStringLiteral("UPDATE Vorm SET Command = '1' WHERE VormID = 1 AND DoorNo = 3"));
        f->db().execute(
            QStringLiteral("UPDATE Users SET RawCardData = '0000000C0159' WHERE UserID = 17"));
    }
    void cleanup()
    {
        area.reset(); // the windows close with it
        QByteArray why;
        QVERIFY2(f->promptsAnswered(why), why.constData());
        device::registerTransfer(false, {});
        Tagwell::setDevicePathMapping({});
        reader.reset();
        dev.reset();
        f.reset();
    }

    void transferWithGlobalUsersOpen()
    {
        QMdiSubWindow* usersSub = nullptr;
        GlobalUsersWindow* users = openGlobalUsers(usersSub);
        QVERIFY(users->reader()->isPortOpen());

        auto* device = new DeviceWindow;
        QVERIFY(!users->reader()->isPortOpen()); // the device window took the port on loading
        QMdiSubWindow* deviceSub = addWindow(device);
        area->setActiveSubWindow(deviceSub);

        f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        device->findChild<QPushButton*>(QStringLiteral("Command5"))->click();
        QCOMPARE(device->panelText(1), texts::LangText(1461));
        QCOMPARE(dev->writtenSlots().size(), size_t(1));
        QTRY_COMPARE(dev->signOffCount(), 1);
        QVERIFY(!users->reader()->isPortOpen());

        // The cable goes to the reader; Global Users becomes the active window and hears cards.
        plugInto(reader->devicePath());
        area->setActiveSubWindow(usersSub);
        readerFindsUser17(users);

        // Back to the device window: the reader lets go of the port again.
        area->setActiveSubWindow(deviceSub);
        QVERIFY(!users->reader()->isPortOpen());
    }

    void closingTheDeviceWindowGivesThePortBack()
    {
        const Windows w = openBothOnTheReader();
        QVERIFY(!w.users->reader()->isPortOpen());
        w.deviceSub->close();
        readerFindsUser17(w.users);
    }

    // Another window made active while a transfer holds the port: the reader waits for the
    // transfer to end instead of finding the port busy and staying deaf.
    void readerWaitsForARunningTransfer()
    {
        const Windows w = openBothOnTheReader();
        bool portHeldDuringTransfer = true;
        device::registerTransfer(false, [&](device::DeviceHost& host, device::TransferKind) {
            host.setTransferBusy(true);
            area->setActiveSubWindow(w.usersSub);
            portHeldDuringTransfer = !w.users->reader()->isPortOpen();
            host.setSlotResult(3, device::SlotResult::Sent); // as a real send of door 3
            host.setTransferBusy(false);
            return true;
        });
        w.device->findChild<QPushButton*>(QStringLiteral("Command5"))->click();
        QVERIFY(portHeldDuringTransfer);
        readerFindsUser17(w.users);
    }
};

QTEST_MAIN(TestReaderHandOver)
#include "tst_readerhandover.moc"
