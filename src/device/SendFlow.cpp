#include "device/SendFlow.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/SlotFunction.h"
#include "device/TransferSteps.h"
#include "link/Link.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace device {

using carrel::cancelled;
using carrel::status;
using carrel::yield;
using texts::LangText;

namespace {

void message(const QString& text, platform::MsgIcon icon = platform::MsgIcon::None,
             const QString& title = {})
{
    platform::prompt().message(text, platform::MsgButtons::Ok, icon, title);
}

enum class Exit { Normal, SlotFailure, ClockFailure, Cancel, Error };

// A door as the closing message names it: its number and its lock.
QString doorNamed(const SlotRow& row)
{
    return LangText(3816).arg(QString::number(row.doorNo), row.lockName().trimmed());
}

// What the send tells about the doors it did not send, once it has ended: the doors whose program
// could not be built, each with why, and, when it stopped before the last door, the doors after
// the one it stopped at that it would have sent. Nothing when every door was tried and sent.
void tellUnsent(const SendNotes& notes, const SlotRows& rows, int stoppedAt, bool selectedOnly)
{
    QStringList parts;
    if (!notes.notSent.isEmpty())
        parts << LangText(3813) + QStringLiteral("\r\r") +
                     notes.notSent.join(QStringLiteral("\r\r"));
    if (stoppedAt >= 0 && stoppedAt < rows.size()) {
        QStringList untried;
        for (int j = stoppedAt + 1; j < rows.size(); ++j) {
            const SlotRow& row = rows[j];
            if (row.hasLockName() && slotFunction(row.command) != NoFunction &&
                (!selectedOnly || row.selected()))
                untried << doorNamed(row);
        }
        if (!untried.isEmpty())
            parts << LangText(3815).arg(rows[stoppedAt].doorNo) + QLatin1Char('\r') +
                         untried.join(QLatin1Char('\r'));
    }
    if (!parts.isEmpty())
        message(parts.join(QStringLiteral("\r\r")), platform::MsgIcon::Exclamation);
}

struct SendRun {
    DeviceHost& host;
    SendGeneration& generation;
    QString savedLockFile;
    int savedLockNo = 0;
    datastore::LockFamily savedFamily = datastore::LockFamily::None;

    void restoreOpenLock()
    {
        datastore::State& ds = datastore::current();
        ds.CurLockFile = savedLockFile;
        ds.CurLockNo = savedLockNo;
        ds.ModelFamily = savedFamily;
    }

    void restore(Exit exit)
    {
        datastore::State& ds = datastore::current();
        host.setTransferBusy(false);
        if (exit != Exit::Cancel)
            locklink::current().CommCancel = 0;
        ds.SlotDoorNo = QStringLiteral("1");
        locklink::current().SlotFunction = 0;
        locklink::current().PacketLength = locklink::BlockDataLength;
        ds.KeepModelFlags = false;
        restoreOpenLock();
        // A failed slot leaves the conversation open (the next transfer starts it again); after a
        // failed clock the sign-off that follows ends it.
        if (exit != Exit::SlotFailure && exit != Exit::ClockFailure) {
            locklink::current().LinkReady = 0;
            generation.forgetConversation();
        }
        if (exit == Exit::Cancel || exit == Exit::Normal || exit == Exit::Error)
            carrel::closePort(host);
        platform::prompt().setBusy(false);
    }
};

} // namespace

bool runSend(DeviceHost& host, bool selectedOnly, SendGeneration& generation)
{
    datastore::State& ds = datastore::current();
    platform::prompt().setBusy(true);
    locklink::current().FirmwareVersion = 27;
    ds.SlotDoorNo = QStringLiteral("1");
    locklink::current().SlotFunction = 0;
    locklink::current().PacketLength = locklink::BlockDataLength;
    locklink::current().CommCancel = 0;
    generation.forgetConversation();
    const QString question = LangText(1539) + QStringLiteral("\r\r") +
                             LangText(selectedOnly ? generation.traits().questionSelected
                                                   : generation.traits().questionAll);
    if (platform::prompt().message(question, platform::MsgButtons::YesNoDefaultNo,
                                   platform::MsgIcon::Question, {}) != platform::MsgAnswer::Yes) {
        platform::prompt().setBusy(false);
        return false;
    }
    if (!carrel::preparePort(host)) {
        platform::prompt().setBusy(false);
        return false;
    }
    std::optional<platform::Database> db = datastore::openAccountDbOrShow();
    if (!db) {
        platform::prompt().setBusy(false);
        return false;
    }
    // A lock whose user 299 has no code or is not active was warned about when the window
    // loaded, when its slot got its function and by the Change-All commands; the send still
    // carries every slot it takes up, so that one lock never holds back the other doors.

    host.setTransferBusy(true);
    locklink::current().CommCancel = 0;
    ds.RetryTotal = 0;
    // The open lock, made current again on every way out.
    State& dev = current();
    dev.TempDb = ds.CurLockFile;
    dev.TempTz = ds.CurLockNo;
    ds.PrevLockFile = ds.CurLockFile;
    ds.PrevLockNo = ds.CurLockNo;
    SendRun run{host, generation, ds.CurLockFile, ds.CurLockNo, ds.ModelFamily};
    SendNotes notes;
    int workingDoor = 0; // the door whose slot is being sent
    SlotRows rows;
    int reached = -1; // the row the loop is at

    try {
        rows = host.shownSlots();
        host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);
        if (!generation.startNotice(host, selectedOnly)) {
            run.restore(Exit::Cancel);
            return false;
        }
        locklink::current().LinkReady = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const SlotRow& row = rows[i];
            reached = i;
            host.setCurrentSlotRow(i);
            const int function = slotFunction(row.command);
            if (!row.hasLockName() || function == NoFunction || (selectedOnly && !row.selected()))
                continue;
            if (function == UnreadableFunction) {
                // Nothing is sent to a door whose function cannot be read, and the send says so.
                // This ends the send as an error does: the conversation is over and the port is
                // closed.
                host.setSlotResult(row.doorNo, SlotResult::Failed);
                run.restore(Exit::Error);
                carrel::unreadableFunction(row);
                tellUnsent(notes, rows, i, selectedOnly);
                return false;
            }
            ds.SlotDoorNo = QString::number(row.doorNo);
            locklink::current().SlotFunction =
                carrelFunctionByte(function, host.setLockClock(), ds.CarrelSecurity);
            std::optional<SlotLock> lock = findSlotLock(*db, row.lockName());
            if (!lock) {
                // Sending another lock's program to this door would program the wrong lock.
                host.setSlotResult(row.doorNo, SlotResult::Failed);
                run.restore(Exit::SlotFailure);
                message(LangText(1151) + QLatin1Char(' ') + QString::number(row.doorNo) +
                            QStringLiteral(": ") + row.lockName(),
                        platform::MsgIcon::Exclamation, LangText(1303));
                tellUnsent(notes, rows, i, selectedOnly);
                return false;
            }
            lock->family = generation.slotFamily(*lock);
            makeSlotLockCurrent(*lock);
            workingDoor = row.doorNo;
            status(host, 1436);
            yield();
            const SlotOutcome outcome = generation.uploadSlot(host, function, selectedOnly, notes);
            host.setSlotResult(row.doorNo, outcome == SlotOutcome::Done ? SlotResult::Sent
                                                                        : SlotResult::Failed);
            workingDoor = 0;
            if (outcome == SlotOutcome::Cancelled) {
                // Cancel takes the window out of its transfer state at once; a link that gave up
                // on the device leaves it there, and then the doors after this one go untried.
                const bool byUser = !current().CommFlag;
                run.restore(Exit::Cancel);
                tellUnsent(notes, rows, byUser ? -1 : i, selectedOnly);
                return false;
            }
            if (outcome == SlotOutcome::NotBuilt) {
                // Nothing of this door went to the device: the other doors are sent all the same,
                // and the end of the send says why this one was not.
                notes.notSent << doorNamed(row) + QStringLiteral(": ") +
                                     (notes.notBuiltWhy.isEmpty() ? LangText(3814)
                                                                  : notes.notBuiltWhy);
                notes.notBuiltWhy.clear();
            }
            if (outcome == SlotOutcome::Failed) {
                run.restore(Exit::SlotFailure);
                tellUnsent(notes, rows, i, selectedOnly);
                return false;
            }
            yield();
        }
        reached = -1;
        host.setCurrentSlotRow(rows.isEmpty() ? -1 : 0);

        if (host.setLockClock()) {
            const bool clockSet = generation.setClock(host, platform::clock().currentDateTime());
            if (cancelled()) {
                run.restore(Exit::Cancel);
                tellUnsent(notes, rows, -1, selectedOnly);
                return false;
            }
            ds.ModelFamily = run.savedFamily;
            yield();
            if (!clockSet) {
                run.restore(Exit::ClockFailure);
                generation.signOff(host);
                run.restoreOpenLock();
                tellUnsent(notes, rows, -1, selectedOnly);
                return false;
            }
        }

        locklink::current().CommCancel = 0;
        ds.SlotDoorNo = QStringLiteral("1");
        locklink::current().SlotFunction = 0;
        run.restoreOpenLock();
        locklink::DelayMs(generation.signOffPauseMs());
        generation.signOff(host);
        if (cancelled()) {
            run.restore(Exit::Cancel);
            tellUnsent(notes, rows, -1, selectedOnly);
            return false;
        }
        run.restore(Exit::Normal);
        if (!notes.lostSchedules.isEmpty())
            message(LangText(1151) + QStringLiteral(": ") +
                        notes.lostSchedules.join(QStringLiteral(", ")),
                    platform::MsgIcon::Exclamation);
        tellUnsent(notes, rows, -1, selectedOnly);
        return notes.notSent.isEmpty();
    } catch (const std::exception& e) {
        if (workingDoor != 0)
            host.setSlotResult(workingDoor, SlotResult::Failed);
        const bool quiet = carrel::quietPortFailure(host.Comm1(), e);
        run.restore(quiet ? Exit::Cancel : Exit::Error);
        if (!quiet)
            carrel::showError(e, QString::fromLatin1(selectedOnly ? generation.traits().nameSelected
                                                                  : generation.traits().nameAll));
        tellUnsent(notes, rows, reached, selectedOnly);
        return false;
    }
}

} // namespace device
