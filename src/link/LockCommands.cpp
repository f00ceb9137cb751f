// Family-1 lock commands: end of session and the clock commands, each one command block sent alone.

#include "link/Link.h"
#include "link/LinkWait.h"
#include "link/PcClock.h"

#include "datastore/State.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace locklink {

using namespace detail;

// Sets family One and the block data length before the command is built, because a transfer for
// another family may have left other values. Both stay set afterwards. A cancel returns before
// either is touched.
bool EndCommand(LinkHost& host, bool normalEnd)
{
    if (cancelled())
        return false;
    datastore::current().ModelFamily = datastore::LockFamily::One;
    current().PacketLength = BlockDataLength;
    // The explicit length 3 is needed: without it QByteArray would stop at the first zero byte and
    // keep only 04.
    QByteArray payload("\x04\x00\x00", 3);
    MakepacketZero(payload);
    if (UpLdVR2(host, 0, 0)) {
        status(host, normalEnd ? 1422 : 1423);
        return true;
    }
    status(host, 1423);
    yield();
    return false;
}

// Sends a ready-made payload as entry 0. On failure the caller still gets doneText on the status
// bar, with text 1401 added behind it.
bool SendCommandPacket(LinkHost& host, const QByteArray& payload, const QString& doneText)
{
    QByteArray copy = payload;
    MakepacketZero(copy);
    status(host, 1346);
    yield();
    const bool ok = UpLdVR2(host, 0, 0);
    host.setStatusText(1, ok ? doneText : doneText + QLatin1Char(' ') + texts::LangText(1401));
    yield();
    return ok;
}

namespace {

// Unlike EndCommand, leaves ModelFamily and PacketLength as they are, so both must already suit
// family 1 when a clock command is sent.
bool clockCommand(LinkHost& host, QByteArray payload, int successText, int failureText)
{
    MakepacketZero(payload);
    status(host, 1346);
    if (UpLdVR2(host, 0, 0)) {
        status(host, successText);
        return true;
    }
    status(host, failureText);
    yield();
    return false;
}

} // namespace

bool UpDateDateKey(LinkHost& host, const QDateTime& now)
{
    return clockCommand(host, DateCommandPayload(now), 1415, 1416);
}

bool UpdateDayKey(LinkHost& host, const QDateTime& now)
{
    return clockCommand(host, WeekdayCommandPayload(now), 1413, 1414);
}

bool UpdateTimeKey(LinkHost& host, const QDateTime& now)
{
    return clockCommand(host, TimeCommandPayload(now), 1405, 1406);
}

} // namespace locklink
