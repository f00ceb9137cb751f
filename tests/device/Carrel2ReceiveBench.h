#pragma once

// The bench of the second-generation receive tests: an account with its locks, the simulated
// second-generation device on a pseudo-terminal, the device window on it, and what the Lock
// Changes window would list.

#include "DeviceFixture.h"
#include "DevicePeer.h"
#include "DeviceWindowClicks.h"
#include "LockPeer.h"
#include "device/TransferSteps.h"
#include "device/gen1/CarrelReceive.h"
#include "device/gen2/Carrel2Receive.h"
#include "device/gen2/Carrel2Send.h"
#include "device/ui/DeviceWindow.h"
#include "eventlog/EventLog.h"
#include "link/Framing.h"
#include "link/Link.h"
#include "shell/ui/TimedNotice.h"
#include "users/LockChanges.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace device;
using device::ui::DeviceWindow;
using peers::DeviceFault;
using peers::DevicePeer;
using peers::LockPeer;

namespace carrel2bench {

inline constexpr int Door = 9;
inline const QString LockName = QStringLiteral("Back");

class Carrel2ReceiveBench : public QObject {
protected:
    std::unique_ptr<DeviceFixture> f;
    std::unique_ptr<DevicePeer> dev;
    QStringList listed; // the Lock Changes window's part: door, lock and count per slot

    void setFunction(int door, const QVariant& command)
    {
        f->setSlot(1, door, QStringLiteral("Command"), command);
    }
    QString codes(int lock)
    {
        return f->db()
            .scalar(QStringLiteral("SELECT group_concat([User Number] || ':' || Code, ',') FROM "
                                   "[User Data %1] WHERE Code <> ''")
                        .arg(lock))
            .toString();
    }
    int logRows(int lock, const QString& time)
    {
        return f->db()
            .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE Date = '06/15/24' AND Time "
                                   "LIKE ?")
                        .arg(platform::Database::quoteIdentifier(accounts::logTableName(lock))),
                    {time + QLatin1Char('%')})
            .toInt();
    }
    std::unique_ptr<DeviceWindow> window(int speedChoice = Baud57600)
    {
        datastore::current().CurAcctDesc = QStringLiteral("Site  ");
        auto w = std::make_unique<DeviceWindow>();
        w->Comm1().setDevicePath(dev->devicePath());
        w->findChild<QComboBox*>(QStringLiteral("cbBaud"))->setCurrentIndex(speedChoice);
        return w;
    }
    // A Receive All, with the notice of programs received when a program is stored.
    void receiveAll(DeviceWindow& w, bool programNotice = true)
    {
        if (programNotice)
            f->prompt->expectMessage(texts::LangText(1541));
        run(w, "Command2");
    }
    // Where the simulated page-family lock keeps what a family-2 slot carries.
    static QList<int> family2Pages() { return {0, 1, 2, 3, 4, 5}; }
    static QList<int> schedulePages() { return {832, 833, 834, 835, 836, 837}; }

    // Sends the lock's program to the door through the window, programs the simulated lock from
    // the slot and puts what the device then collects at the door where a receive reads it.
    void sendAndCollect(LockPeer& lock)
    {
        setFunction(Door, QStringLiteral("Send Program to Lock"));
        {
            auto w = window();
            f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
            run(*w, "Command5");
            QCOMPARE(w->panelText(1), texts::LangText(1461));
        }
        if (lock.family() == 1) {
            QVERIFY(dev->programFamily1Lock(Door, lock));
        } else if (lock.family() == 2) {
            QVERIFY(dev->programPageLock(Door, lock, family2Pages(), schedulePages(),
                                         locklink::FeaturePage));
        } else {
            QVERIFY(dev->programFamily3Lock(Door, lock));
        }
        collect(lock);
    }
    // What the device collects from the lock at the door.
    void collect(const LockPeer& lock)
    {
        if (lock.family() == 1)
            dev->setReadImage(Door, 1, DevicePeer::programImageOf(lock));
        else if (lock.family() == 2)
            dev->setReadImage(Door, 1,
                              DevicePeer::pageProgramImageOf(lock, family2Pages(), schedulePages(),
                                                             locklink::FeaturePage));
        else
            dev->setFamily3ReadAreas(Door, 1, DevicePeer::family3ProgramAreasOf(lock));
    }
    // The device; a conversation it hears nothing in for idleMs ends.
    void newDevice(int idleMs = 1500)
    {
        DevicePeer::Options o;
        o.generation = 2;
        o.helloIntervalMs = 100;
        o.conversationIdleMs = idleMs;
        dev = std::make_unique<DevicePeer>(o);
    }
    static LockPeer::Options lockAtDoor(const QString& model)
    {
        LockPeer::Options o;
        o.model = model;
        o.doorNo = Door;
        o.firmware = 0x25;
        return o;
    }

    // Receive All of a family-3 program slot at Door with a fault the test sets up: the receive
    // fails, the slot is listed as failed and nothing is filed. A lost line is named once.
    void failingReceive(std::unique_ptr<DeviceWindow>& w, const std::function<void()>& fault,
                        bool lineLost = false)
    {
        f->addFullLock(3, LockName, QStringLiteral("VK6"), Door);
        setFunction(Door, QStringLiteral("1"));
        LockPeer lock(lockAtDoor(QStringLiteral("VK6")));
        dev->setFamily3ReadAreas(Door, 1, DevicePeer::family3ProgramAreasOf(lock));
        fault();
        w = window();
        const auto before = f->tableRows();
        f->prompt->expectMessage(QStringLiteral(" \r09,"));
        if (lineLost) {
            texts::setLangText(locklink::LineLostText, QStringLiteral("The line was lost."));
            f->prompt->expectMessage(QStringLiteral("The line was lost."));
        }
        run(*w, "Command2");
        QCOMPARE(w->panelText(1),
                 lineLost ? texts::LangText(locklink::LineLostText) : texts::LangText(1462));
        QCOMPARE(changedRows(before, f->tableRows()), QStringList());
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
    }

    void setUp()
    {
        f = std::make_unique<DeviceFixture>();
        datastore::current().Carrel2Mode = true;
        auto& t = device::current().carrel2Timings;
        t.noticeMs = 50;
        t.deviceReadyMs = 4000;
        t.blockLimitMs = 2000;
        t.headerLimitMs = 1500;
        t.pageLimitMs = 1500;
        t.speed.overallMs = 1500;
        newDevice();
        carrel2::registerSecondGenerationSends();
        carrel2::registerSecondGenerationReceives();
        listed.clear();
        CarrelReceiveHooks hooks;
        hooks.showLockChanges = [this](int door, const QString& name) {
            const int n = static_cast<int>(users::listedLockChanges().size());
            listed << QStringLiteral("%1 %2: %3").arg(door).arg(name).arg(n);
            users::clearLockChanges();
            return n > 0;
        };
        setCarrelReceiveHooks(hooks);
        f->addLock(1, QStringLiteral("Front"), 3, QStringLiteral("1050"));
        f->addLock(2, QStringLiteral("Side"), 17, QStringLiteral("123456"));
    }
    void tearDown()
    {
        QByteArray why;
        QVERIFY2(f->promptsAnswered(why), why.constData());
        registerTransfer(true, {});
        setCarrelReceiveHooks({});
        dev.reset();
        f.reset();
    }
};

} // namespace carrel2bench
