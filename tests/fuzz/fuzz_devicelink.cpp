// What a transfer device or a lock sends back over the line, taken in by the link routines that
// read it: the first-generation device link (download, upload, sign-off), the second-generation
// link (download with its speed switch, upload) and the memory page tool's own exchanges (page
// read and write, block upload, device download). The routines run for real on a pseudo-terminal;
// a peer on its far end answers every burst the program writes with the next scripted reply.
//
// Input: byte 0 chooses the routine, byte 1 its page range; the rest are replies, each a flag
// byte, a 16-bit length (high byte first) and its bytes. Bit 0 of the flags puts the echo of what
// the program wrote in front. The first reply goes out at once (the device's or the lock's opening
// NAK), every later one after the next burst the program writes; once the script is used up the
// line stays silent. Every wait that can be shortened is cut short; the fixed ones (a second for a
// lock page's answer, the speed switch's settle) make the slow inputs.
#include "FuzzRequire.h"
#include "Pty.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/gen1/CarrelLink.h"
#include "device/gen2/Carrel2Framing.h"
#include "device/gen2/Carrel2Link.h"
#include "link/Framing.h"
#include "link/Link.h"
#include "link/LinkHost.h"
#include "link/LinkState.h"
#include "memtool/MemoryLink.h"
#include "texts/TextTable.h"

#include <QCoreApplication>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>

#include <poll.h>
#include <unistd.h>

using fuzz::require;

namespace {

// The far end of the line: after each burst the program writes, the next scripted reply.
class ScriptPeer {
public:
    ScriptPeer(peers::Pty& pty, QByteArray script) : m_pty(pty), m_script(std::move(script))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptPeer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run()
    {
        qsizetype at = 0;
        bool first = true;
        while (!m_stop && at < m_script.size()) {
            QByteArray written;
            if (!first) {
                pollfd p{m_pty.master(), POLLIN, 0};
                if (poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN))
                    continue;
                // Let the rest of the burst arrive, then take it whole.
                ::usleep(1000);
                char buffer[4096];
                const ssize_t n = ::read(m_pty.master(), buffer, sizeof buffer);
                if (n <= 0)
                    continue;
                written = QByteArray(buffer, n);
            }
            first = false;
            const auto flags = static_cast<uint8_t>(m_script.at(at));
            const QByteArray size = m_script.mid(at + 1, 2).leftJustified(2, '\0');
            const int length =
                static_cast<uint8_t>(size.at(0)) << 8 | static_cast<uint8_t>(size.at(1));
            QByteArray reply = (flags & 1) ? written : QByteArray();
            reply.append(m_script.mid(at + 3, length));
            at += 3 + length;
            for (qsizetype done = 0; done < reply.size();) {
                const ssize_t w = ::write(m_pty.master(), reply.constData() + done,
                                          static_cast<size_t>(reply.size() - done));
                if (w <= 0)
                    break;
                done += w;
            }
        }
        // Whatever else the program writes is taken off the line unanswered.
        while (!m_stop) {
            pollfd p{m_pty.master(), POLLIN, 0};
            if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
                char buffer[4096];
                if (::read(m_pty.master(), buffer, sizeof buffer) <= 0)
                    ::usleep(1000);
            }
        }
    }

    peers::Pty& m_pty;
    QByteArray m_script;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void shortenWaits()
{
    device::CarrelTimings& c = device::current().carrelTimings;
    c = {40, 60, 30, 0, 60, 60, 10, 0};
    device::Carrel2Timings& c2 = device::current().carrel2Timings;
    c2.deviceReadyMs = 40;
    c2.helloPauseMs = 0;
    c2.helloEchoMs = 20;
    c2.blockLimitMs = 60;
    c2.answerWaitMs = 30;
    c2.headerLimitMs = 60;
    c2.pageLimitMs = 60;
    c2.pageNakMs = 10;
    c2.registerPauseMs = 0;
    c2.noticeMs = 0;
    c2.speed = {60, 30, 20};
    memtool::MemoryLinkTimings& m = memtool::linkTimings();
    m.startWaitMs = 40;
    m.echoWaitMs = 20;
    m.answerWaitMs = 10;
    m.eotAnswerMs = 10;
    m.pageLimitMs = 60;
    m.pageRetryPauseMs = 0;
    m.carrel = c;
    locklink::Timings& l = locklink::current().timings;
    l.blockOpeningWaitMs = 40;
    l.blockNakAfterBadMs = 40;
    l.blockDownloadMs = 60;
    l.pageNakWaitMs = 40;
    l.pageLimitMs = 60;
}

QByteArray page(int n, int seed)
{
    QByteArray b(128, '\0');
    for (int i = 0; i < b.size(); ++i)
        b[i] = static_cast<char>((i * 7 + seed + n) & 0xFF);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_devicelink";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static std::unique_ptr<peers::Pty> pty = std::make_unique<peers::Pty>();
    if (size < 2)
        return 0;
    const int routine = data[0] % 8;
    const int last = 1 + data[1] % 4;
    const QByteArray script(reinterpret_cast<const char*>(data + 2),
                            static_cast<qsizetype>(size - 2));

    datastore::reset();
    locklink::reset();
    device::reset();
    texts::resetTextTable();
    shortenWaits();
    datastore::current().ModelFamily = datastore::LockFamily::One;
    datastore::current().SlotDoorNo = QStringLiteral("1");

    locklink::PortHost host;
    host.Comm1().setDevicePath(QString::fromStdString(pty->slavePath()));
    host.Comm1().setSettings(QStringLiteral("9600,N,8,1"));
    host.Comm1().setPortOpen(true);
    {
        ScriptPeer peer(*pty, script);
        QVector<QByteArray>& table = locklink::current().PacketTable;
        switch (routine) {
        case 0: { // first generation: a read of pages 1 to last
            device::CarrelHeader(device::CarrelReadPayload(1, last));
            const locklink::LinkReply r = device::DownLoadCarrel(host);
            require(!r.isData() || r.bytes.size() == last * 128);
            break;
        }
        case 1: // first generation: an upload of blocks 1 to last
            device::CarrelHeader(device::CarrelWritePayload(1, last));
            for (int b = 1; b <= last; ++b)
                table[b] = locklink::XmodemBlock(b, page(b, data[1]));
            device::Up_loadCarrel(host, 0, last);
            device::SignOffCarrel(host);
            break;
        case 2: { // second generation: a read of area 0, after the speed switch
            device::current().CarrelBaud[1] = true;
            QByteArray payload = device::CarrelReadPayload(1, last);
            require(device::carrel2::MakePacketZeroCarrel2(payload, 0));
            const locklink::LinkReply r = device::carrel2::DownLoadCarrel2(host, 0);
            require(!r.isData() || r.bytes.size() == last * 128);
            break;
        }
        case 3: { // second generation: an upload of pages 1 to last
            QByteArray payload = device::CarrelWritePayload(1, last);
            require(device::carrel2::MakePacketZeroCarrel2(payload, 0));
            QByteArray image;
            for (int b = 1; b <= last; ++b)
                image.append(page(b, data[1]));
            device::carrel2::Makepacket3(image, 1, last);
            device::carrel2::Up_loadCarrel2(host, 0, last);
            break;
        }
        case 4: { // memory tool: one page of a family-2 lock
            datastore::current().ModelFamily = datastore::LockFamily::Two;
            host.Comm1().setSettings(QStringLiteral("28800,N,8,1"));
            const QByteArray r = memtool::ReceivePage(host, data[1]);
            require(r.isEmpty() || locklink::CheckPageRev10(r));
            break;
        }
        case 5: { // memory tool: a page write to a family-3 lock
            datastore::current().ModelFamily = datastore::LockFamily::Three;
            host.Comm1().setSettings(QStringLiteral("28800,N,8,1"));
            QByteArray frame = page(0, data[1]).repeated(2);
            table[data[1] + 1] = locklink::PageFrame(frame);
            memtool::SendPage(host, data[1]);
            break;
        }
        case 6: // memory tool: blocks over the direct cable
            for (int b = 0; b <= last; ++b)
                table[b] = locklink::XmodemBlock(b, page(b, data[1]));
            memtool::UpLdVR2000(host, 0, last);
            break;
        default: { // memory tool: a first-generation device read
            device::CarrelHeader(device::CarrelReadPayload(1, last));
            const locklink::LinkReply r = memtool::DownLoadCarrel(host);
            require(!r.isData() || r.bytes.size() == last * 128);
            break;
        }
        }
    }
    if (host.Comm1().portOpen())
        host.Comm1().setPortOpen(false);
    return 0;
}
