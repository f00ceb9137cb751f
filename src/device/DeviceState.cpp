#include "device/DeviceState.h"

namespace device {

State& current()
{
    static State s;
    return s;
}

void reset()
{
    current() = State{};
}

int baudCode(const State& s)
{
    static constexpr int codes[4] = {0, 1, 2, 4};
    // The fastest flagged speed decides: 57600 is tested first, 9600 last.
    for (int i = 3; i >= 0; --i) {
        if (s.CarrelBaud[static_cast<size_t>(i)])
            return codes[i];
    }
    return -1;
}

} // namespace device
