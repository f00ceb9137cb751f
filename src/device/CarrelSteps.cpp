/*
 * Gives the transfers their common steps: the cancel test, status text, event processing, start
 * notice, port handling and the account database. Port and database errors are caught here and
 * mostly turned into return values, so callers test results instead of catching. The only state
 * kept here is the notice function, which the windows supply.
 */
#include "device/CarrelSteps.h"

#include "datastore/State.h"
#include "device/DeviceState.h"
#include "link/LineWait.h"
#include "link/Link.h"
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
    // Created on the first call, so it can be set at any time during startup; it is empty until
    // then.
    static TimedNoticeFunction show;
    return show;
}
} // namespace

void setTimedNotice(TimedNoticeFunction show)
{
    timedNotice() = std::move(show);
}

bool startNotice(DeviceHost& host, bool selectedOnly)
{
    const int ms = current().carrelTimings.startNoticeMs;
    const QString text = selectedOnly
                             ? texts::LangText(1604)
                             : texts::LangText(1592) + QLatin1Char('\r') + texts::LangText(1593);
    // Calling an empty std::function would throw, so without a notice only the pause remains.
    if (timedNotice())
        timedNotice()(text, ms);
    return locklink::pauseYielding(&host.Comm1(), ms);
}

bool preparePort(DeviceHost& host)
{
    platform::CommPort& port = host.Comm1();
    try {
        // Applied to an already open port too; only a newly opened one needs the settling pause.
        port.setSettings(QStringLiteral("9600,N,8,1"));
        port.setInputLen(0);
        port.setRTSEnable(true);
        if (!port.portOpen()) {
            port.setPortOpen(true);
            locklink::DelayMs(locklink::current().timings.portSettleMs);
        }
    } catch (const platform::CommError& e) {
        // Other port errors fall through to true, so true does not prove that the port is open.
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
    // The portOpen query is inside the try as well, so cleanup paths can call this after a port
    // failure.
    try {
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
    } catch (const platform::CommError&) {
    }
}

std::optional<platform::Database> openAccount()
{
    try {
        return platform::Database::open(datastore::accountDbPath(),
                                        datastore::current().CurPassword);
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return std::nullopt;
    }
}

} // namespace device::carrel
