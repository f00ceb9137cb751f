#include "link/Link.h"
#include "link/LinkWait.h"

#include "datastore/State.h"
#include "platform/Clock.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"

#include <algorithm>

namespace locklink {
namespace detail {

qint64 now()
{
    return platform::clock().nowMs();
}

bool cancelled()
{
    return current().CommCancel == -1;
}

void yield()
{
    platform::prompt().processEvents();
}

void drain(platform::CommPort& port, int byteCount)
{
    // 10 bits per byte at the slowest speed of the link, plus slack: a port that never empties
    // (a stuck driver) ends the wait instead of hanging the program.
    const qint64 limit = now() + DrainSlackMs + static_cast<qint64>(byteCount) * 10 * 1000 / 9600;
    for (;;) {
        const int queued = port.outBufferCount();
        if (queued <= 0 || now() > limit)
            return;
        // Sleep for the time the queued bytes take on the line (10 bits a byte) instead of asking
        // the driver again and again.
        const qint64 lineMs =
            static_cast<qint64>(queued) * 10 * 1000 / std::max(port.baudRate(), 1);
        port.waitForOutput(static_cast<int>(std::clamp<qint64>(lineMs, 1, limit - now() + 1)));
    }
}

void send(platform::CommPort& port, const QByteArray& bytes)
{
    // A lost line takes nothing: the wait that follows ends the exchange as a cancel.
    if (noteLineLost(port))
        return;
    port.output(bytes);
    drain(port, static_cast<int>(bytes.size()));
}

QByteArray take(platform::CommPort& port, int n)
{
    const int saved = port.inputLen();
    port.setInputLen(n);
    QByteArray got = port.inBufferCount() > 0 ? port.input() : QByteArray();
    port.setInputLen(saved);
    return got;
}

void status(LinkHost& host, int textNo)
{
    host.setStatusText(1, texts::LangText(textNo));
}

} // namespace detail

using namespace detail;

QString LinkReply::text() const
{
    switch (kind) {
    case Kind::TimeOut:
        return QStringLiteral("TimeOut");
    case Kind::CommFailed:
        return QStringLiteral("Comm Failed");
    case Kind::Error:
        return QStringLiteral("Error");
    case Kind::Data:
        break;
    }
    return QString::fromLatin1(bytes);
}

namespace {

void portFailure(const platform::CommPort& port, const platform::CommError& e)
{
    // The absent port gets the program's own text; any other refusal (busy, no permission) the
    // system's reason, so that the user sees why the port could not be used. Either names the
    // port and the device it stands for, which is what the user checks or changes next.
    QString text = e.number() == 8006 ? texts::LangText(1425) : e.description();
    const QString where = texts::LangText(3181);
    if (!where.isEmpty())
        text += QStringLiteral("\r\n\r\n") + where.arg(port.commPort()).arg(port.devicePath());
    platform::prompt().message(text, platform::MsgButtons::Ok, platform::MsgIcon::None,
                               texts::LangText(1303));
}

void followPortNumber(platform::CommPort& port)
{
    const int wanted = datastore::current().CommPortNo;
    if (wanted >= 1 && port.commPort() != wanted) {
        if (port.portOpen())
            port.setPortOpen(false);
        port.setCommPort(wanted);
    }
}

} // namespace

namespace {

bool openPort(LinkHost& host, const QString& speed, bool tellFailure)
{
    platform::CommPort& port = host.Comm1();
    bool lost = port.lineLost();
    // Every step can meet a port whose device has gone (settings on a hung-up line are refused):
    // each failure ends as the open's own failure, with the port closed and the user told why.
    try {
        followPortNumber(port);
        if (speed.isEmpty())
            port.setSettings(datastore::current().ModelFamily == datastore::LockFamily::One
                                 ? QStringLiteral("9600,N,8,1")
                                 : QStringLiteral("28800,N,8,1"));
        else
            port.setSettings(speed + QStringLiteral(",N,8,1"));
        port.setRTSEnable(true);
        port.setRThreshold(0);
        port.setInputLen(0);
        port.setInBufferCount(0);
        if (port.portOpen() && !port.lineLost())
            return true;
        if (port.portOpen())
            port.setPortOpen(false);
        port.setPortOpen(true);
    } catch (const platform::CommError& e) {
        lost = lost || port.lineLost();
        if (lost)
            current().LineLost = -1;
        try {
            if (port.portOpen())
                port.setPortOpen(false);
        } catch (const platform::CommError&) {
        }
        DelayMs(current().timings.portSettleMs);
        if (!tellFailure)
            return false;
        if (lost)
            platform::prompt().message(texts::LangText(LineLostText), platform::MsgButtons::Ok,
                                       platform::MsgIcon::None, texts::LangText(1303));
        else
            portFailure(port, e);
        return false;
    }
    DelayMs(current().timings.portSettleMs);
    return true;
}

} // namespace

bool OpenCommPort(LinkHost& host, const QString& speed)
{
    return openPort(host, speed, true);
}

bool OpenCommPortQuietly(LinkHost& host, const QString& speed)
{
    return openPort(host, speed, false);
}

bool CloseCommPort(LinkHost& host)
{
    platform::CommPort& port = host.Comm1();
    try {
        if (datastore::current().CommPortNo >= 1 &&
            port.commPort() != datastore::current().CommPortNo && !port.portOpen())
            port.setCommPort(datastore::current().CommPortNo);
        port.setRTSEnable(false);
        port.setRThreshold(0);
        port.setInputLen(0);
        port.setInBufferCount(0);
        if (!port.portOpen())
            return true;
        port.setPortOpen(false);
    } catch (const platform::CommError& e) {
        DelayMs(current().timings.portSettleMs);
        portFailure(port, e);
        return false;
    }
    DelayMs(current().timings.portSettleMs);
    // The number chosen in the port dialog takes effect at this release too.
    if (datastore::current().CommPortNo >= 1 && port.commPort() != datastore::current().CommPortNo)
        port.setCommPort(datastore::current().CommPortNo);
    return true;
}

void DelayMs(int ms)
{
    platform::DelayMs(ms);
}

QString stepCaption(int step)
{
    return texts::LangTextWith(3477, QString::number(step));
}

QString pageCaption(int page)
{
    return texts::LangTextWith(3478, QString::number(page));
}

QString blockCaption(int block)
{
    return texts::LangTextWith(1427, QString::number(block));
}

QString progressFigure(ProgressUnit unit, int done, int total)
{
    const QString figure = texts::LangText(unit == ProgressUnit::Page    ? 1418
                                           : unit == ProgressUnit::Block ? 1419
                                                                         : 1420);
    return figure.contains(QLatin1String("%2"))
               ? figure.arg(done).arg(total)
               : figure + QStringLiteral(" %1/%2").arg(done).arg(total);
}

std::optional<QByteArray> GetByte(LinkHost& host)
{
    platform::CommPort& port = host.Comm1();
    current().LinkDeadline = now() + current().timings.byteWaitMs;
    if (waitForBytes(port, 1, current().LinkDeadline, true) == WaitEnd::Cancelled)
        return std::nullopt;
    const QByteArray in = port.input();
    return in.left(1);
}

} // namespace locklink
