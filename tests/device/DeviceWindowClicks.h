#pragma once

#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/ui/DeviceWindow.h"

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
