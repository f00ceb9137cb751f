// Finding out what is on the cable: the lock's NAK at 28800 or 9600 baud, then for the page
// families the feature page with the model code and firmware.

#include "link/Link.h"
#include "link/LinkWait.h"
#include "link/ReplyParse.h"

#include "datastore/Models.h"
#include "datastore/State.h"
#include "texts/TextTable.h"

namespace locklink {

using namespace detail;

QString ModelOfCode(int code)
{
    const datastore::ModelInfo* m = datastore::modelOfCode(code);
    return m ? QString::fromLatin1(m->name) : QString();
}

namespace {

enum class Listen { Heard, Deadline, Cancelled };

// Listens for the lock's NAK until the deadline (monotonic). Waiting input is dropped first.
Listen listenForNak(platform::CommPort& port, qint64 deadline)
{
    State& st = current();
    // Only the first byte of each read is compared with NAK, and noise leads to another wait
    // against the same deadline, so a chattering line cannot stretch the listening time.
    port.setInBufferCount(0);
    while (st.LinkReady == 0) {
        const WaitEnd w = waitForBytes(port, 1, deadline, true);
        if (w == WaitEnd::Cancelled)
            return Listen::Cancelled;
        if (w == WaitEnd::Deadline)
            return Listen::Deadline;
        const QByteArray in = port.input();
        // This flag also ends the caller's search loop. If it is already nonzero on entry, the
        // function returns Heard without waiting.
        if (in.at(0) == NAK)
            st.LinkReady = -1;
        if (cancelled())
            return Listen::Cancelled;
    }
    return Listen::Heard;
}

} // namespace

// Runs in two stages: alternate between 28800 and 9600 baud until a NAK sets LinkReady, then read
// the feature page, which a family-1 lock found at 9600 skips. ModelFamily is borrowed on the way,
// because OpenCommPort and MakepacketZero choose speed and framing by it. Each exit after that
// leaves it at SavedFamily again, so the caller learns the outcome from the returned text.
QString IdentifyLock(LinkHost& host)
{
    State& st = current();
    datastore::State& ds = datastore::current();
    platform::CommPort& port = host.Comm1();
    ds.ModelIsVRX = false;
    QString savedSettings = port.settings();
    st.SavedFamily = ds.ModelFamily;

    // Shared way out for each failure. The port is closed before the saved settings go back, and
    // the text "False" is what callers must test for.
    const auto fail = [&]() -> QString {
        host.transferFailed();
        if (port.portOpen())
            port.setPortOpen(false);
        ds.ModelFamily = st.SavedFamily;
        port.setSettings(savedSettings);
        return QStringLiteral("False");
    };
    if (cancelled())
        return fail();
    st.PacketTable[0].clear();

    bool heardAt9600 = false;
    // Only a port already set to exactly this string gets a first listen at 28800. With any other
    // setting the first pass goes straight to 9600.
    bool at28800 = port.settings() == QLatin1String("28800,n,8,1");
    while (st.LinkReady == 0) {
        if (at28800) {
            status(host, 1447);
            const Listen l = listenForNak(port, now() + st.timings.identifyAt28800Ms);
            if (l == Listen::Cancelled)
                return fail();
            if (l == Listen::Heard)
                break;
        }
        // Nothing at 28800: listen at 9600.
        if (port.portOpen())
            port.setPortOpen(false);
        if (!OpenCommPort(host, QStringLiteral("9600")))
            return fail();
        st.PacketLength = BlockDataLength;
        if (!port.portOpen()) {
            // The error is swallowed because the portOpen test below decides, so a refused open
            // leaves through fail() like the other failures.
            try {
                port.setPortOpen(true);
            } catch (const platform::CommError&) {
            }
            if (!port.portOpen())
                return fail();
        }
        status(host, 1448);
        // listenForNak empties the input when it starts, so whatever arrives during this pause is
        // not taken for the lock's NAK.
        DelayMs(st.timings.identifySettleMs);
        const Listen l = listenForNak(port, now() + st.timings.identifyAt9600Ms);
        if (l == Listen::Cancelled)
            return fail();
        if (l == Listen::Heard) {
            heardAt9600 = true;
            break;
        }
        if (!OpenCommPort(host, QStringLiteral("28800")))
            return fail();
        // Borrowed for the 28800 pass only; SavedFamily still holds the family of the open lock.
        ds.ModelFamily = datastore::LockFamily::Three;
        at28800 = true;
    }

    // The open lock's own family decides, not the family borrowed while listening at 28800, so a
    // family-1 lock plugged in late is still found.
    if (heardAt9600 && st.SavedFamily == datastore::LockFamily::One) {
        ds.ModelFamily = datastore::LockFamily::One;
        status(host, 1450);
        st.IdentifiedModel = ds.ModelIsVR1 ? QStringLiteral("VR1") : QStringLiteral("VR2");
        host.setLabel(LinkLabel::Model,
                      texts::LangText(1320) + QLatin1Char(' ') + st.IdentifiedModel, true);
        host.setLabel(LinkLabel::Firmware, texts::LangText(1321) + QLatin1Char(' '), true);
        return QStringLiteral("1");
    }

    // Page identification: read the feature page.
    st.PacketTable[0].clear();
    st.PacketLength = 5;
    // 03 FE is the page number, 3 * 256 + 254 = 1022, which is FeaturePage. MakepacketZero adds
    // the 8-bit sum 06 + 03 + FE = 107 hex, cut to 07, so entry 0 becomes 06 03 FE 00 00 07. The
    // explicit length keeps the zero bytes.
    QByteArray payload("\x06\x03\xFE\x00\x00", 5);
    const datastore::LockFamily familyForFrame = ds.ModelFamily;
    ds.ModelFamily = datastore::LockFamily::Three; // the page command framing
    MakepacketZero(payload);
    ds.ModelFamily = familyForFrame;
    status(host, 1322);
    // Must change after the command is built: GetDataRev10 returns at most PacketLength + 8 bytes,
    // here 271, which leaves room for the 265-byte page frame.
    st.PacketLength = PageDataLength;
    QString result;
    const qint64 deadline = now() + st.timings.identifyPageMs;
    port.setInBufferCount(0);
    int timeouts = 0;
    bool good = false;
    while (!good) {
        LinkReply reply = GetDataRev10(host);
        if (reply.kind == LinkReply::Kind::CommFailed)
            return fail();
        // After a time-out the command is repeated at once while replies come back empty. The
        // count runs over the whole identification, so from the fourth time-out on this inner loop
        // makes a single attempt. Another time-out inside it only returns control to the outer
        // loop.
        if (reply.kind == LinkReply::Kind::TimeOut) {
            ++timeouts;
            const qint64 retryDeadline = now() + st.timings.identifyRetryMs;
            do {
                if (now() > retryDeadline)
                    return fail();
                reply = GetDataRev10(host);
                if (reply.kind == LinkReply::Kind::CommFailed)
                    return fail();
                DelayMs(st.timings.identifyRetryPauseMs);
            } while (reply.isData() && reply.bytes.isEmpty() && timeouts < 4);
        }
        // The sum is checked before decoding, so a damaged page never reaches the labels or the
        // shared state.
        good = reply.isData() && CheckPageRev10(reply.bytes);
        if (good) {
            const FeatureInfo info = DecodeFeaturePage(reply.bytes);
            st.ModelCode = info.modelCode;
            st.IdentifiedModel = info.model;
            result = info.result;
            ds.ModelIsVRX = info.vrx;
            st.LinkReady = info.linkReady;
            host.setLabel(LinkLabel::Model, texts::LangText(1320) + QLatin1Char(' ') + info.model,
                          true);
            host.setLabel(LinkLabel::Firmware,
                          texts::LangText(1321) + QLatin1Char(' ') + info.firmware,
                          !info.model.isEmpty());
        }
        if (cancelled())
            return fail();
        if (now() >= deadline) {
            status(host, 1323);
            return fail();
        }
        DelayMs(st.timings.identifySettleMs);
    }
    host.setStatusText(1, texts::LangText(1324) + QLatin1Char(' ') + st.IdentifiedModel);
    ds.ModelFamily = st.SavedFamily;
    return result;
}

// 0 doubles as the failure result, so callers cannot tell a failed read from a stored door number
// of 0.
int GetLockDoorNo(LinkHost& host)
{
    State& st = current();
    switch (datastore::current().ModelFamily) {
    case datastore::LockFamily::None:
        return 0;
    case datastore::LockFamily::Two:
    case datastore::LockFamily::Three: {
        status(host, 2283);
        host.setStatusText(2, stepCaption(1));
        const LinkReply reply = ReceivePage(host, FeaturePage);
        if (cancelled())
            return 0;
        if (reply.isData()) {
            const FeatureInfo info = DecodeFeaturePage(reply.bytes);
            if (info.intact)
                return info.doorNo;
        }
        status(host, 2279);
        return 0;
    }
    case datastore::LockFamily::One: {
        // A payload starting with 01 is a read, so MakepacketZero lengthens it in place with
        // SlotDoorNo and SlotFunction. The second byte, 0C, is the block 12 that DnLdVR2 is asked
        // for below.
        QByteArray payload("\x01\x0C\x0D", 3);
        st.PacketLength = BlockDataLength;
        MakepacketZero(payload);
        host.setStatusText(2, stepCaption(18));
        // The range 0 to 0 sends the command entry alone; the receive starts only once the lock
        // has acknowledged it.
        if (UpLdVR2(host, 0, 0)) {
            const LinkReply data = DnLdVR2(host, 12);
            if (cancelled())
                return 0;
            // Index 108 is byte 109 of block 12, hence the size test. The cast keeps values above
            // 127 positive where char is signed: C8 gives 200, not -56.
            if (data.isData() && data.bytes.size() >= 109)
                return static_cast<uint8_t>(data.bytes.at(108));
        }
        status(host, 2279);
        return 0;
    }
    }
    return 0;
}

} // namespace locklink
