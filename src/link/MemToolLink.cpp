// The memory page tool's own link operations: one packet sent without waiting for its answer, and
// raw memory saved to a file.

#include "link/Link.h"
#include "link/LinkWait.h"

#include "datastore/State.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace locklink {

using namespace detail;

std::optional<bool> UpLdPacket(LinkHost& host, int n)
{
    State& st = current();
    const auto cancelExit = [&] {
        st.AckSeen = 0;
        return false;
    };
    try {
        platform::CommPort& port = host.Comm1();
        OpenCommPort(host, QStringLiteral("28800"));
        if (cancelled())
            return cancelExit();
        if (datastore::current().ModelFamily == datastore::LockFamily::Three)
            return std::nullopt;
        if (st.AckSeen == 0) {
            st.LinkDeadline = now() + st.timings.packetAckWaitMs;
            while (st.AckSeen == 0) {
                const WaitEnd w = waitForBytes(port, 1, st.LinkDeadline, true);
                if (w == WaitEnd::Cancelled)
                    return cancelExit();
                if (w == WaitEnd::Deadline) {
                    status(host, 1398);
                    yield();
                    return false;
                }
                const QByteArray in = port.input();
                if (in.at(0) == NAK || in.at(0) == ACK)
                    st.AckSeen = -1;
            }
        }
        status(host, 1346);
        yield();
        if (cancelled())
            return cancelExit();
        const QByteArray packet = st.PacketTable[n];
        send(port, packet);
        st.LinkDeadline = now() + st.timings.packetEchoWaitMs;
        waitForBytes(port, static_cast<int>(packet.size()), st.LinkDeadline, false);
        DelayMs(st.timings.packetEchoPauseMs);
        // Take the echo off; an answer of the lock that came with it stays for GetByte.
        take(port, static_cast<int>(packet.size()));
        st.PacketLength = PageDataLength;
        return !cancelled();
    } catch (const std::exception& e) {
        const auto* ce = dynamic_cast<const platform::CommError*>(&e);
        texts::ShowErrorBox(ce ? ce->number() : 9, QStringLiteral("UL"),
                            ce ? ce->description() : QString::fromLocal8Bit(e.what()));
        return false;
    }
}

bool SaveBytesToFile(const QString& path, const QByteArray& data)
{
    if (data.isEmpty()) {
        platform::prompt().message(texts::LangText(1699), platform::MsgButtons::Ok,
                                   platform::MsgIcon::Exclamation, {});
        return true;
    }
    // A lock's memory holds its user codes: a new file is its owner's alone.
    return platform::saveFileAtomically(path, data, platform::FileAccess::SiteData).isEmpty();
}

} // namespace locklink
