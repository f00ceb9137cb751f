#include "device/ReceiveRun.h"

#include "device/CarrelSteps.h"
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

bool failSlot(DeviceHost& host, int textNo)
{
    carrel::status(host, textNo);
    host.setStatusText(2, QString());
    return false;
}

void showLockChanges(int doorNo, const QString& lockName, bool* changesShown)
{
    const bool shown = hooks().showLockChanges && hooks().showLockChanges(doorNo, lockName);
    if (changesShown)
        *changesShown = *changesShown || shown;
}

void ReceiveTally::showBusy()
{
    if (!busyShown)
        platform::prompt().setBusy(true);
    busyShown = true;
}

void ReceiveTally::endBusy()
{
    if (busyShown)
        platform::prompt().setBusy(false);
    busyShown = false;
}

void ReceiveTally::failed(int doorNo)
{
    ++failures;
    failedDoors += QStringLiteral("%1,").arg(doorNo, 2, 10, QLatin1Char('0'));
}

void ReceiveTally::tellFailedDoors() const
{
    if (failures > 0)
        platform::prompt().message(failedDoorsMessage(selectedOnly, failedDoors),
                                   platform::MsgButtons::Ok, platform::MsgIcon::Exclamation, {});
}

void ReceiveTally::refreshOpenLock() const
{
    if (openLockProgram && hooks().programChanged)
        hooks().programChanged();
    if (openLockLog && hooks().logChanged)
        hooks().logChanged();
}

} // namespace device
