#pragma once

#include "device/DeviceSlots.h"
#include "link/LinkHost.h"

#include <functional>

// What the device transfers of both generations need of the transfer device window, and how they
// make themselves known to it.
namespace device {

// What a transfer did with one door's slot, for the window to show against the door.
enum class SlotResult {
    None,        // not taken up (or not reached)
    Sent,        // its program or master code went to the device
    Received,    // what the device collected at the door was filed
    Failed,      // it was taken up and did not succeed
    NothingToDo, // taken up, but this transfer has nothing to move for its function
    NotVisited,  // a receive found that the device has not been to the door's lock yet
};

// The window that runs a device transfer: its port and status bar (LinkHost), its busy state, the
// options the user chose and the configuration it shows.
class DeviceHost : public locklink::LinkHost {
public:
    // Busy: Close becomes Cancel (text 1248) and the transfer buttons (and, on the second
    // generation, the baud list) are disabled. Idle gives them back.
    virtual void setTransferBusy(bool busy) = 0;
    virtual bool transferBusy() const = 0;
    // The Set Lock Clock box.
    virtual bool setLockClock() const = 0;
    // The second-generation device is in use (slots 1 to 96).
    virtual bool secondGeneration() const = 0;
    // The configuration shown and its slots as the transfers read them: doors 1 to 48 (96 on the
    // second generation) in ascending door number, read afresh from the database.
    virtual int shownConfiguration() const = 0;
    virtual SlotRows shownSlots() = 0;
    // The grid's current row (an index into shownSlots()), which a transfer moves to the slot it
    // works on; -1 for none.
    virtual int currentSlotRow() const = 0;
    virtual void setCurrentSlotRow(int row) = 0;
    // Reads the shown slots again into the grid.
    virtual void refreshSlots() = 0;
    // Whether the window is visible (a window closed during a transfer is only hidden).
    virtual bool hostVisible() const = 0;
    // Shows a notice that closes itself after ms milliseconds (the request to put the device into
    // PC communication mode, which carrel::startNotice shows for both generations); returns at
    // once.
    virtual void showTimedNotice(const QString& text, int ms)
    {
        Q_UNUSED(text);
        Q_UNUSED(ms);
    }
    // What the running transfer did with the slot of a door; a new transfer starts with none.
    virtual void setSlotResult(int doorNo, SlotResult result)
    {
        Q_UNUSED(doorNo);
        Q_UNUSED(result);
    }
};

enum class TransferKind { SendAll, SendSelected, ReceiveAll, ReceiveSelected };

constexpr bool isReceive(TransferKind kind)
{
    return kind == TransferKind::ReceiveAll || kind == TransferKind::ReceiveSelected;
}
constexpr bool selectedOnly(TransferKind kind)
{
    return kind == TransferKind::SendSelected || kind == TransferKind::ReceiveSelected;
}

// A transfer of one generation: true when it ended successfully, false when it failed or was
// cancelled. It reports its own messages and leaves the host idle on every way out.
using TransferFunction = std::function<bool(DeviceHost& host, TransferKind kind)>;

// Each generation's transfer code registers itself here; the window's transfer buttons stay
// disabled while the generation in force has none. An empty function removes the registration.
void registerTransfer(bool secondGeneration, TransferFunction transfer);
// Registers one half of a generation's transfers (its sends, or its receives when receives is
// set), keeping the other half: the generation's transfer then runs the half the kind names, and
// gives false for a kind whose half is missing. Replaces what registerTransfer put there.
void registerTransferHalf(bool secondGeneration, bool receives, TransferFunction transfer);
const TransferFunction& transferOf(bool secondGeneration);

} // namespace device
