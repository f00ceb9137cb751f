#pragma once

#include "device/ui/DeviceWindow.h"

#include <QPushButton>
#include <QTest>

// Presses one of the device window's buttons by its object name, as a user would: it must be
// there and enabled.
inline void run(device::ui::DeviceWindow& w, const char* button)
{
    QPushButton* b = w.findChild<QPushButton*>(QString::fromLatin1(button));
    QVERIFY(b && b->isEnabled());
    b->click();
}
