#pragma once

#include <QString>

#include <array>

namespace device {

// Baud choices of the second-generation device link, in the order of the window's baud list.
enum BaudChoice { Baud9600 = 0, Baud19200 = 1, Baud28800 = 2, Baud57600 = 3 };

// Process-wide state of the transfer device window and its transfers. The window writes the baud
// flags and CommFlag; the transfers write CarrelSpeedSet, TempDb and TempTz. CarrelConfigIdx and
// Form21Open live in datastore::State.
struct State {
    bool CommFlag = false;               // a device transfer runs
    std::array<bool, 4> CarrelBaud = {}; // exactly one set once the window has loaded
    bool CarrelSpeedSet = false;         // the second-generation link already switched speed
    QString TempDb;                      // the open lock's user table, kept during a transfer
    int TempTz = 0;                      // the open lock's number, kept during a transfer
};

State& current();
// Back to the start values; tests call it between cases.
void reset();

// The baud code the second-generation link sends for the flagged speed (0, 1, 2 or 4), -1 when
// no speed is flagged.
int baudCode(const State& s);

} // namespace device
