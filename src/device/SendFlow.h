#pragma once

// The flow the sends of both device generations share: the question, the port and the account,
// the notice, the slot loop, the clock when asked, the sign-off, and on every way out the open lock
// made current again and the device window idle. What a generation fixes comes in as its
// SendTraits; the steps it takes its own way are the named hooks of SendGeneration; what one run
// keeps is private to the flow.

#include "device/DeviceHost.h"
#include "device/TransferSlot.h"

#include <QDateTime>
#include <QString>

namespace device {

// What a generation fixes for every send it runs.
struct SendTraits {
    // The routine's name in an error box, for Send All and for Send Selected.
    const char* nameAll = "";
    const char* nameSelected = "";
    // The text under 1539 in the question before anything is sent, for Send All and for Send
    // Selected.
    int questionAll = 0;
    int questionSelected = 0;
};

// The steps of a send that each generation takes its own way.
class SendGeneration {
public:
    explicit SendGeneration(const SendTraits& traits) : m_traits(traits) {}
    virtual ~SendGeneration() = default;
    SendGeneration(const SendGeneration&) = delete;
    SendGeneration& operator=(const SendGeneration&) = delete;

    const SendTraits& traits() const { return m_traits; }

    // Forgets what the last conversation left on the device's side: at the start of every
    // transfer and wherever a transfer ends its conversation.
    virtual void forgetConversation() {}
    // Asks the user to put the device into PC communication mode; false when cancelled meanwhile.
    virtual bool startNotice(DeviceHost& host, bool selectedOnly) = 0;
    // The family a slot's lock goes as on this device.
    virtual datastore::LockFamily slotFamily(const SlotLock& lock) const { return lock.family; }
    // Builds and uploads one slot whose lock is current (SlotDoorNo and SlotFunction set).
    virtual SlotOutcome uploadSlot(DeviceHost& host, int function, bool selectedOnly,
                                   SendNotes& notes) = 0;
    virtual bool setClock(DeviceHost& host, const QDateTime& now) = 0;
    // The pause before the sign-off.
    virtual int signOffPauseMs() const = 0;
    virtual void signOff(DeviceHost& host) = 0;

private:
    const SendTraits& m_traits;
};

// Sends every slot of the shown configuration that names a lock and a function (or only the
// selected ones). True only when every slot taken up was sent, the clock (when ticked) set and
// the sign-off made. A slot whose program cannot be built is passed over and the others are sent;
// at its end the send names the doors it did not send and, when it stopped early, those it did not
// try. Reports its own messages; leaves the host idle, the open lock current and, unless a slot or
// the clock failed, the port closed.
bool runSend(DeviceHost& host, bool selectedOnly, SendGeneration& generation);

} // namespace device
