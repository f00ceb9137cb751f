/*
 * Carries out the steps around a transfer: show the notice and pause, get the serial port ready,
 * sort failures into quiet and shown ones, close the port. Cancelling runs through the shared link
 * state, where a CommCancel of -1 means the transfer is to end; cancelled reads it and
 * quietPortFailure sets it. A transfer's error handler is meant to ask quietPortFailure first and
 * call showError when that gives false.
 */
#include "device/TransferSteps.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "link/LineWait.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace device::carrel {

bool cancelled()
{
    return locklink::current().CommCancel == -1;
}

void status(DeviceHost& host, int textNo)
{
    host.setStatusText(1, texts::LangText(textNo));
}

void yield()
{
    platform::prompt().processEvents();
}

namespace {
TimedNoticeFunction& timedNotice()
{
    // A function-local static, so the hook is built at first use and stays empty until
    // setTimedNotice fills it.
    static TimedNoticeFunction show;
    return show;
}
} // namespace

void setTimedNotice(TimedNoticeFunction show)
{
    timedNotice() = std::move(show);
}

bool startNotice(DeviceHost& host, const QString& text, int shownMs, int pauseMs)
{
    if (timedNotice())
        timedNotice()(text, shownMs);
    else
        host.showTimedNotice(text, shownMs);
    return locklink::pauseYielding(&host.Comm1(), pauseMs);
}

bool startNotice(DeviceHost& host, bool selectedOnly)
{
    const int ms = current().carrelTimings.startNoticeMs;
    const QString text = selectedOnly
                             ? texts::LangText(1604)
                             : texts::LangText(1592) + QLatin1Char('\r') + texts::LangText(1593);
    return startNotice(host, text, ms, ms);
}

bool preparePort(DeviceHost& host)
{
    platform::CommPort& port = host.Comm1();
    try {
        port.setSettings(QStringLiteral("9600,N,8,1"));
        port.setInputLen(0);
        port.setRTSEnable(true);
        // The settle wait is spent when the port was closed; one that is already open goes on at
        // once.
        if (!port.portOpen()) {
            port.setPortOpen(true);
            locklink::DelayMs(locklink::current().timings.portSettleMs);
        }
    } catch (const platform::CommError& e) {
        // Any other CommError falls through to the true below, so true does not prove that the
        // port is open.
        if (e.number() == 8006) {
            platform::prompt().message(texts::LangText(1533), platform::MsgButtons::Ok,
                                       platform::MsgIcon::None, texts::LangText(1303));
            return false;
        }
    }
    return true;
}

void closePort(DeviceHost& host)
{
    try {
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
    } catch (const platform::CommError&) {
    }
}

bool quietPortFailure(platform::CommPort& port, const std::exception& e)
{
    if (locklink::noteLineLost(port))
        return true;
    const auto* ce = dynamic_cast<const platform::CommError*>(&e);
    if (!ce || ce->number() != 8018)
        return false;
    // The port was closed under the exchange: the line went away earlier (reopening it cleared
    // the port's own note) or the link gave up on the device. Either has been said already.
    locklink::State& link = locklink::current();
    // With neither a lost line nor a cancel on record, nothing has explained the closed port yet,
    // so the error is left to be shown.
    if (link.LineLost == 0 && link.CommCancel != -1)
        return false;
    link.CommCancel = -1;
    return true;
}

void showError(const std::exception& e, const QString& where)
{
    const auto* dbe = dynamic_cast<const platform::DbError*>(&e);
    texts::ShowErrorBox(dbe ? dbe->number() : 9, where,
                        dbe ? dbe->description() : QString::fromLocal8Bit(e.what()));
}

QString doorLine(int doorNo, const QString& lockName)
{
    return texts::LangText(1151) + QLatin1Char(' ') + QString::number(doorNo) +
           QStringLiteral(": ") + lockName;
}

void unreadableFunction(const SlotRow& row)
{
    platform::prompt().message(
        doorLine(row.doorNo, row.lockName()) + QLatin1Char('\r') + texts::LangText(3021) +
            QStringLiteral(" \"") + row.command.toString() + QStringLiteral("\"\r") +
            texts::LangText(3022),
        platform::MsgButtons::Ok, platform::MsgIcon::Exclamation, texts::LangText(1303));
}

} // namespace device::carrel
