#include "shell/ui/SendReceiveRunner.h"

#include "datastore/State.h"

#include <QMetaObject>
#include <QWidget>

#include <utility>

namespace shell {

namespace {

SendReceiveRunner& runner()
{
    static SendReceiveRunner r;
    return r;
}

} // namespace

void setSendReceiveRunner(SendReceiveRunner r)
{
    runner() = std::move(r);
}

void runSendReceive(std::optional<bool> send, QWidget* parent)
{
    if (!runner())
        return;
    if (!send) {
        // The request is served now, so that no flag outlives it.
        datastore::State& ds = datastore::current();
        if (ds.SendToLock)
            send = true;
        else if (ds.ReceiveFromLock)
            send = false;
        else
            return;
        ds.SendToLock = false;
        ds.ReceiveFromLock = false;
    }
    QWidget* top = parent ? parent->window() : nullptr;
    if (!top) {
        runner()(send, nullptr);
        return;
    }
    // A receive saved as a new lock closes the lock windows while the Communications window runs.
    // So the window runs over the top-level window, never over the lock window that asked for it,
    // and only once the event that asked (that window's menu or button) is over: nothing of the
    // lock window is then on the stack when it goes.
    QMetaObject::invokeMethod(
        top,
        [send, top] {
            if (runner())
                runner()(send, top);
        },
        Qt::QueuedConnection);
}

} // namespace shell
