#pragma once

#include "DevicePeer.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/ReceiveRun.h"
#include "device/gen1/CarrelSend.h"
#include "device/gen2/Carrel2Receive.h"
#include "device/gen2/Carrel2Send.h"
#include "device/ui/DeviceSlotModel.h"
#include "device/ui/DeviceWindow.h"
#include "users/LockChanges.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <memory>

// Presses one of the device window's buttons by its object name, as a user would: it must be
// there and enabled.
inline void run(device::ui::DeviceWindow& w, const char* button)
{
    QPushButton* b = w.findChild<QPushButton*>(QString::fromLatin1(button));
    QVERIFY(b && b->isEnabled());
    b->click();
}

// The device window of account "Site  " on the simulated device at devicePath, Set Lock Clock
// unticked; a second-generation window at 57600 baud, chosen as a user chooses it.
inline std::unique_ptr<device::ui::DeviceWindow> deviceWindowOn(const QString& devicePath,
                                                                bool secondGeneration)
{
    datastore::current().CurAcctDesc = QStringLiteral("Site  ");
    auto w = std::make_unique<device::ui::DeviceWindow>();
    w->Comm1().setDevicePath(devicePath);
    if (secondGeneration) {
        auto* speeds = w->findChild<QComboBox*>(QStringLiteral("cbBaud"));
        speeds->setCurrentIndex(device::Baud57600);
        emit speeds->activated(device::Baud57600);
    }
    w->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(false);
    return w;
}

// The simulated device of a generation, with the window's generation set to match: the second
// generation says hello every 100 ms, the first answers a quiet line sooner than a real one.
inline std::unique_ptr<peers::DevicePeer> deviceOfGeneration(bool secondGeneration)
{
    datastore::current().Carrel2Mode = secondGeneration;
    peers::DevicePeer::Options o;
    if (secondGeneration) {
        o.generation = 2;
        o.helloIntervalMs = 100;
    } else {
        o.quietBeforeNakMs = 150;
        o.nakIntervalMs = 50;
    }
    return std::make_unique<peers::DevicePeer>(o);
}

// The result column of the row of a door ("no row" when the window has none for it).
inline QString resultOf(device::ui::DeviceWindow& w, int door)
{
    device::ui::DeviceSlotModel* m = w.model();
    for (int row = 0; row < m->rowCount(); ++row)
        if (m->index(row, device::ui::DeviceSlotModel::DoorColumn).data().toInt() == door)
            return m->index(row, device::ui::DeviceSlotModel::ResultColumn).data().toString();
    return QStringLiteral("no row");
}

// Both generations' sends and receives registered as the program registers them, the second
// generation's waits long enough for a busy machine (its notice short), and a receive that shows no
// lock changes window.
inline void prepareTransfersOfBothGenerations()
{
    auto& t2 = device::current().carrel2Timings;
    t2.noticeMs = 50;
    t2.deviceReadyMs = 20000;
    t2.blockLimitMs = 20000;
    t2.headerLimitMs = 20000;
    t2.pageLimitMs = 20000;
    t2.speed.overallMs = 20000;
    device::registerFirstGenerationTransfers();
    device::carrel2::registerSecondGenerationSends();
    device::carrel2::registerSecondGenerationReceives();
    device::CarrelReceiveHooks hooks;
    hooks.showLockChanges = [](int, const QString&) {
        users::clearLockChanges();
        return false;
    };
    device::setCarrelReceiveHooks(hooks);
}
