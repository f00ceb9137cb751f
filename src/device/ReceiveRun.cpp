/*
 * Supplies the message texts, the door line in front of prompts and the tally that the receives
 * use. While a DoorMessages object lives, it stands in as the process-wide prompt and passes calls
 * on to the prompt it replaced. The tally collects doors during a run, and its tell methods show
 * them afterwards, each staying silent when it has nothing to show. Changes to locks, programs and
 * logs are passed on through one shared set of hooks, where an unset hook is skipped.
 */
#include "device/ReceiveRun.h"

#include "device/TransferSteps.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"

namespace device {

using texts::LangText;

namespace {

CarrelReceiveHooks& hooks()
{
    static CarrelReceiveHooks h;
    return h;
}

} // namespace

// Replaces the whole set at once, so a hook left empty in h is unset afterwards, even if it was
// set before.
void setCarrelReceiveHooks(CarrelReceiveHooks h)
{
    hooks() = std::move(h);
}

const CarrelReceiveHooks& carrelReceiveHooks()
{
    return hooks();
}

QString failedDoorsMessage(bool selectedOnly, const QString& failedDoors)
{
    return LangText(selectedOnly ? 1544 : 1538) + QLatin1Char('\r') + LangText(1545) +
           QStringLiteral(" \r") + failedDoors;
}

QString programReceivedNotice(bool selectedOnly)
{
    return selectedOnly ? LangText(1534) + QLatin1Char('\r') + LangText(1535) + QLatin1Char('\r') +
                              LangText(1536) + LangText(1537)
                        : LangText(1541) + QLatin1Char('\r') + LangText(1542) + QLatin1Char('\r') +
                              LangText(1543) + LangText(1537);
}

// Always returns false, so that a failing step can show its status and return in one statement.
bool failSlot(DeviceHost& host, int textNo)
{
    carrel::status(host, textNo);
    host.setStatusText(2, QString());
    return false;
}

// Borrows failSlot for its status texts and drops its false, since this outcome is not a failure.
ReceiveOutcome slotNotVisited(DeviceHost& host)
{
    failSlot(host, NotVisitedStatusText);
    return ReceiveOutcome::NotVisited;
}

QString notVisitedMessage(const QStringList& doorLines)
{
    // One door is named first, as the messages about a single door are; several are listed after
    // the text, a line apart from it.
    if (doorLines.size() == 1)
        return doorLines.first() + QLatin1Char('\r') + LangText(3372);
    // Doors A and B give the text, an empty line, then A and B on lines of their own. An empty
    // list would leave the text alone, which tellNotVisited prevents.
    return LangText(3373) + QStringLiteral("\r\r") + doorLines.join(QLatin1Char('\r'));
}

void showLockChanges(int doorNo, const QString& lockName, bool* changesShown)
{
    // The hook is called first and its answer merged afterwards, so a true from an earlier slot
    // neither suppresses the call nor gets lost. changesShown may be null when the caller does not
    // need the answer.
    const bool shown = hooks().showLockChanges && hooks().showLockChanges(doorNo, lockName);
    if (changesShown)
        *changesShown = *changesShown || shown;
}

// The base class takes the prompt in force before the body installs this object, so the door line
// is put in front and the call goes on to the former prompt.
DoorMessages::DoorMessages(int doorNo, const QString& lockName)
    : ForwardingPrompt(platform::prompt()),
      m_door(carrel::doorLine(doorNo, lockName) + QLatin1Char('\r'))
{
    platform::setPrompt(this);
}

DoorMessages::~DoorMessages()
{
    // Puts back the prompt found at construction. Nested objects must therefore end in reverse
    // order, as scoped variables do.
    platform::setPrompt(&inner());
}

platform::MsgAnswer DoorMessages::message(const QString& text, platform::MsgButtons buttons,
                                          platform::MsgIcon icon, const QString& title)
{
    return inner().message(m_door + text, buttons, icon, title);
}

platform::MsgAnswer DoorMessages::messageWithDetails(const QString& summary, const QString& details,
                                                     platform::MsgButtons buttons,
                                                     platform::MsgIcon icon, const QString& title)
{
    return inner().messageWithDetails(m_door + summary, details, buttons, icon, title);
}

std::optional<QString> DoorMessages::input(const QString& text, const QString& title,
                                           const QString& defaultText)
{
    return inner().input(m_door + text, title, defaultText);
}

// May be called for each slot: the flag lets just the first call reach the prompt, so a single
// endBusy is enough to undo it.
void ReceiveTally::showBusy()
{
    if (!busyShown)
        platform::prompt().setBusy(true);
    busyShown = true;
}

// Does nothing unless showBusy came first, so it can be called on any way out and more than once.
void ReceiveTally::endBusy()
{
    if (busyShown)
        platform::prompt().setBusy(false);
    busyShown = false;
}

void ReceiveTally::failed(int doorNo)
{
    ++failures;
    // Doors are padded to two digits and each is followed by a comma: doors 3 and 12 give
    // "03,12,", and 105 would stay "105,".
    failedDoors += QStringLiteral("%1,").arg(doorNo, 2, 10, QLatin1Char('0'));
}

void ReceiveTally::notVisited(int doorNo, const QString& lockName)
{
    notVisitedDoors << carrel::doorLine(doorNo, lockName);
}

void ReceiveTally::programFiled(int doorNo)
{
    ++programsFiled;
    filedProgramDoors += QStringLiteral("%1,").arg(doorNo, 2, 10, QLatin1Char('0'));
}

void ReceiveTally::tellProgramsReceived(bool selectedTexts) const
{
    // The caller picks the wording through selectedTexts, independently of the tally's own
    // selectedOnly.
    if (programsFiled > 0)
        platform::prompt().message(programReceivedNotice(selectedTexts) + QStringLiteral("\r\r") +
                                       LangText(1545) + QStringLiteral(" \r") + filedProgramDoors,
                                   platform::MsgButtons::Ok, platform::MsgIcon::Exclamation, {});
}

void ReceiveTally::tellFailedDoors() const
{
    if (failures > 0)
        platform::prompt().message(failedDoorsMessage(selectedOnly, failedDoors),
                                   platform::MsgButtons::Ok, platform::MsgIcon::Exclamation, {});
}

void ReceiveTally::tellNotVisited() const
{
    if (!notVisitedDoors.isEmpty())
        platform::prompt().message(notVisitedMessage(notVisitedDoors), platform::MsgButtons::Ok,
                                   platform::MsgIcon::Information, {});
}

void ReceiveTally::refreshOpenLock() const
{
    // The two flags are handled separately, so a run that received both the open lock's program
    // and its log calls both hooks, the program's first.
    if (openLockProgram && hooks().programChanged)
        hooks().programChanged();
    if (openLockLog && hooks().logChanged)
        hooks().logChanged();
}

} // namespace device
