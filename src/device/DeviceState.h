#pragma once

#include "device/gen2/Carrel2Speed.h"

#include <QString>

#include <array>

namespace device {

// Baud choices of the second-generation device link, in the order of the window's baud list.
enum BaudChoice { Baud9600 = 0, Baud19200 = 1, Baud28800 = 2, Baud57600 = 3 };

// Process-wide state of the transfer device window and its transfers. The window writes the baud
// flags and CommFlag; the transfers write CarrelSpeedSet, TempDb and TempTz. CarrelConfigIdx and
// Form21Open live in datastore::State.
// Lengths of the first-generation device link's waits, in milliseconds. They hold the designed
// values; tests shorten them to run the time-out paths quickly.
struct CarrelTimings {
    int deviceReadyMs = 30000; // the device's NAK before an upload or a download
    int blockLimitMs = 6000;   // one upload block, all its attempts
    int answerWaitMs = 1000;   // the echo and answer of one upload block or read header
    int retryPauseMs = 250;    // between upload attempts and between clock writes
    int headerLimitMs = 6000;  // the read header's exchange
    int pageLimitMs = 6000;    // one page of a download
    int pageNakMs = 250;       // the download's NAK while no page comes
    int startNoticeMs = 2000;  // the notice at the start of a transfer, and the pause after it
    int clockPauseMs = 500;    // a receive: before the clock is set
    int signOffPauseMs = 250;  // before the sign-off
};

// Lengths of the second-generation device link's waits, in milliseconds; designed values, which
// tests shorten.
struct Carrel2Timings {
    int deviceReadyMs = 30000; // the device's NAK before the first exchange of a conversation
    int helloPauseMs = 10;     // after a hello, before the header goes out in answer
    int helloEchoMs = 1000;    // the echo of the header sent in answer to a hello
    int blockLimitMs = 6000;   // one upload block, all its tries
    int answerWaitMs = 1000;   // the echo and answer of one upload try or read header
    int headerLimitMs = 6000;  // a download's header exchange
    int pageLimitMs = 6000;    // one page of a download
    int pageNakMs = 250;       // the download's NAK while no page comes
    int registerPauseMs = 250; // between the clock register writes, and before the sign-off
    int noticeMs = 2000;       // the notice to put the device into PC communication mode
    int clockPauseMs = 500;    // a receive: before the clock is set
    carrel2::SpeedTimings speed;
};

struct State {
    bool CommFlag = false;               // a device transfer runs
    std::array<bool, 4> CarrelBaud = {}; // exactly one set once the window has loaded
    bool CarrelSpeedSet = false;         // the second-generation link already switched speed
    QString TempDb;                      // the open lock's user table, kept during a transfer
    int TempTz = 0;                      // the open lock's number, kept during a transfer
    CarrelTimings carrelTimings;
    Carrel2Timings carrel2Timings;
};

State& current();
// Back to the start values; tests call it between cases.
void reset();

// The baud code the second-generation link sends for the flagged speed (0, 1, 2 or 4), -1 when
// no speed is flagged.
int baudCode(const State& s);

} // namespace device
