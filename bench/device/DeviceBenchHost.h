#pragma once

// What the device benchmarks put in place of the device window and the user: a host lending its
// port and the slots of configuration 1, and a prompt that answers every question Yes and every
// box OK.

#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "device/DeviceHost.h"
#include "device/DeviceSlots.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "support/QuietPrompt.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace benchsupport {

class YesPrompt final : public testsupport::QuietPrompt {
public:
    platform::MsgAnswer message(const QString&, platform::MsgButtons buttons, platform::MsgIcon,
                                const QString&) override
    {
        return buttons == platform::MsgButtons::YesNoDefaultNo ? platform::MsgAnswer::Yes
                                                               : platform::MsgAnswer::Ok;
    }
    void processEvents() override { QCoreApplication::processEvents(); }
};

// A fresh second-generation data folder in dir with one account "Bench site", the prompt in force;
// returns the open account database for the caller's locks and slots.
inline platform::Database openSecondGenerationBenchSite(const QTemporaryDir& dir,
                                                        platform::Prompt& prompt)
{
    platform::setPrompt(&prompt);
    auto& s = datastore::current();
    s.DataDir = dir.path() + QStringLiteral("/");
    s.ProgramDir = s.DataDir;
    s.CurPassword = QStringLiteral("pw");
    s.Carrel2Mode = true;
    datastore::CreateIndexDb(s.DataDir);
    datastore::NewAccountFile(QStringLiteral("Bench site"));
    return platform::Database::open(datastore::accountDbPath(), s.CurPassword);
}

class DeviceBenchHost final : public device::DeviceHost {
public:
    platform::CommPort& Comm1() override { return m_port; }
    void setStatusText(int, const QString&) override {}
    void setTransferBusy(bool busy) override { m_busy = busy; }
    bool transferBusy() const override { return m_busy; }
    bool setLockClock() const override { return false; }
    bool secondGeneration() const override { return true; }
    int shownConfiguration() const override { return 1; }
    device::SlotRows shownSlots() override
    {
        platform::Database db =
            platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
        return device::readSlots(db, 1, device::DoorCount);
    }
    int currentSlotRow() const override { return m_row; }
    void setCurrentSlotRow(int row) override { m_row = row; }
    void refreshSlots() override {}
    bool hostVisible() const override { return true; }

private:
    platform::CommPort m_port;
    bool m_busy = false;
    int m_row = -1;
};

} // namespace benchsupport
