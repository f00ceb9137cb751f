#pragma once

// What the receives of both device generations share: the hooks to the windows above the core,
// a slot's failure, and the bookkeeping of one run with what it tells the user at its end.

#include "device/DeviceHost.h"
#include "platform/Prompt.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace device {

// What a receive needs of the windows above the core: the Lock Changes window of a program slot
// and the refresh of the open lock's windows.
struct CarrelReceiveHooks {
    // Lists the collected lock changes of a slot; true when a window with changes was shown.
    std::function<bool(int doorNo, const QString& lockName)> showLockChanges;
    // The open lock's program (users, features, schedule) or its event log changed.
    std::function<void()> programChanged;
    std::function<void()> logChanged;
};
void setCarrelReceiveHooks(CarrelReceiveHooks hooks);
// The hooks in force, for the receives of both generations.
const CarrelReceiveHooks& carrelReceiveHooks();

// The box listing the doors a receive could not file, the same for both generations: text 1538
// (Receive Selected: 1544), a carriage return, text 1545, a blank, a carriage return and the list.
QString failedDoorsMessage(bool selectedOnly, const QString& failedDoors);
// The notice after a receive that took up a program slot: texts 1541 to 1543 and 1537 (Receive
// Selected: 1534 to 1536 and 1537).
QString programReceivedNotice(bool selectedOnly);

// A slot that could not be fetched or filed: text n in panel 1, panel 2 emptied; false.
bool failSlot(DeviceHost& host, int textNo);

// What became of one slot a receive took up.
enum class ReceiveOutcome {
    Filed,      // what the device collected at the door is in the lock's tables
    Failed,     // it could not be fetched or filed (the door is listed as failed)
    NotVisited, // the device has not been to the lock yet: nothing filed, nothing failed
};
// The status text of a slot the device has not been to.
inline constexpr int NotVisitedStatusText = 3371;
// A slot the device has not been to: NotVisitedStatusText in panel 1, panel 2 emptied.
ReceiveOutcome slotNotVisited(DeviceHost& host);
// The box naming the doors and locks the device has not been to yet (doorLines: one
// carrel::doorLine each).
QString notVisitedMessage(const QStringList& doorLines);

// A program slot was filed: the Lock Changes window of its door; changesShown is set when a
// window with changes was shown.
void showLockChanges(int doorNo, const QString& lockName, bool* changesShown);

// While a door's slot is fetched and filed, every message shown (the log or schedule decoders',
// an error box) begins with the door and its lock, so the user knows which door it is about. The
// prompt in force before is put back when the object goes.
class DoorMessages final : public platform::ForwardingPrompt {
public:
    DoorMessages(int doorNo, const QString& lockName);
    ~DoorMessages() override;
    DoorMessages(const DoorMessages&) = delete;
    DoorMessages& operator=(const DoorMessages&) = delete;

    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override;
    platform::MsgAnswer messageWithDetails(const QString& summary, const QString& details,
                                           platform::MsgButtons buttons, platform::MsgIcon icon,
                                           const QString& title) override;
    std::optional<QString> input(const QString& text, const QString& title,
                                 const QString& defaultText) override;

private:
    QString m_door;
};

// One receive run's bookkeeping: the hourglass, the doors that failed and whether the open lock's
// program or log was filed.
struct ReceiveTally {
    explicit ReceiveTally(bool selected) : selectedOnly(selected) {}
    ~ReceiveTally() = default;
    ReceiveTally(const ReceiveTally&) = delete;
    ReceiveTally& operator=(const ReceiveTally&) = delete;

    bool selectedOnly = false;
    int failures = 0;
    QString failedDoors;
    QStringList notVisitedDoors;  // the doors the device has not been to, with their locks
    int programsFiled = 0;        // Receive Program slots whose program was stored
    QString filedProgramDoors;    // their doors, as the failed doors are listed
    bool openLockProgram = false; // a program of the open lock was (or is being) filed
    bool openLockLog = false;     // a log of the open lock was (or is being) filed
    bool busyShown = false;       // the hourglass, from the first slot taken up to the end

    void showBusy();
    void endBusy();
    // Adds a door to the list of failed doors.
    void failed(int doorNo);
    // Adds a door whose lock the device has not been to yet.
    void notVisited(int doorNo, const QString& lockName);
    // Adds a door whose program was stored.
    void programFiled(int doorNo);
    // When a program was stored: the notice that programs were received (the texts of Receive
    // Selected when selectedTexts), naming their doors.
    void tellProgramsReceived(bool selectedTexts) const;
    // The box listing the failed doors, when there are any.
    void tellFailedDoors() const;
    // The box naming the doors the device has not been to, when there are any.
    void tellNotVisited() const;
    // The open lock's windows show what was filed.
    void refreshOpenLock() const;
};

} // namespace device
