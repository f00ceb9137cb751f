#include "shell/ui/SendReceiveRunner.h"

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
    if (runner())
        runner()(send, parent);
}

} // namespace shell
