#pragma once

// Shared set-up of the link tests: fresh state, a scripted prompt, numbered texts ("T1398" for text
// 1398) so status checks name the text, and a host whose port points at a simulated lock.

#include "LockPeer.h"
#include "datastore/State.h"
#include "link/Link.h"
#include "support/ActWhen.h"
#include "support/QuickPauses.h"
#include "support/ScriptedPrompt.h"
#include "texts/TextTable.h"

#include <QTimer>

#include <memory>

namespace linktest {

inline QString T(int n)
{
    return QStringLiteral("T%1").arg(n);
}

inline void numberTexts()
{
    for (int n = 1000; n <= 3000; ++n)
        texts::setLangText(n, T(n));
}

// Short versions of the long waits, so the time-out paths run in a second or two.
inline void shortTimings()
{
    auto& t = locklink::current().timings;
    t.blockOpeningWaitMs = 1500;
    t.blockNakAfterBadMs = 1500;
    t.blockDownloadMs = 1500;
    t.pageNakWaitMs = 1500;
    t.identifyAt28800Ms = 1200;
    t.identifyAt9600Ms = 1200;
    t.identifyPageMs = 4000;
    t.identifyRetryMs = 2000;
    t.packetAckWaitMs = 1500;
    t.pageLimitMs = 4000;
    testsupport::shortenDesignedPauses();
}

struct Session {
    QObject watches; // what a test sets off during the session ends with it
    testsupport::ScriptedPrompt prompt;
    std::unique_ptr<peers::LockPeer> lock;
    locklink::PortHost host;

    // A lock of the given model on the cable and the open lock of the given family, the port open
    // at that family's speed.
    explicit Session(const QString& model, int openFamily = 0, peers::LockPeer::Options opt = {})
    {
        datastore::reset();
        locklink::reset();
        shortTimings();
        texts::resetTextTable();
        numberTexts();
        platform::setPrompt(&prompt);
        opt.model = model;
        lock = std::make_unique<peers::LockPeer>(opt);
        datastore::current().ModelFamily =
            datastore::familyOfNumber(openFamily ? openFamily : lock->family());
        datastore::current().SlotDoorNo = QStringLiteral("1");
        host.Comm1().setDevicePath(lock->devicePath());
    }
    ~Session()
    {
        if (host.Comm1().portOpen())
            host.Comm1().setPortOpen(false);
        platform::setPrompt(nullptr);
    }
    bool open() { return locklink::OpenCommPort(host); }
};

// Sets CommCancel, as the window's Close button does while a transfer runs, on the first turn of
// the event loop on which condition holds: at a point of the exchange, never after a length of
// time. The watch ends with context.
inline void cancelWhen(QObject* context, std::function<bool()> condition)
{
    testsupport::actWhen(context, std::move(condition),
                         [] { locklink::current().CommCancel = -1; });
}

} // namespace linktest
