#pragma once

// The speed switch of the second-generation transfer device link. Every conversation with the
// device starts at 9600 baud; the switch moves the device and the exchange's own port to the chosen
// speed. It works on the port it is given, so that an exchange on another window's port (the memory
// page tool) switches its own line and no other.

namespace platform {
class CommPort;
}

namespace device::carrel2 {

// Limits of the switch in milliseconds. The overall limit counts from the start of the switch; the
// reply and echo limits count from the moment each wait begins.
struct SpeedTimings {
    int overallMs = 6000; // no new try after this
    int replyMs = 2000;   // the 265-byte answer of one try
    int echoMs = 1000;    // the echo of the final ACK
    // Designed pauses, which tests shorten too.
    int switchPauseMs = 10; // after the speed block has gone, before the port changes speed
    int settleMs = 250;     // after the port changed speed, and after a try the device refused
    int ackPauseMs = 5;     // before the ACK that confirms the switch
};

inline constexpr int SpeedMaxFailedTries = 6; // tries without ACK before the switch gives up

// Sends the speed block for baudCode (0, 1, 2 or 4) on port, which is open at 9600 baud, and moves
// the port to the new speed. True when the device confirmed the switch; sets CarrelSpeedSet then.
// Returns False at once, sending nothing, while CommCancel is set; after six tries without ACK
// (the port is then back at 9600) or when the overall limit has passed (the port keeps the speed
// the last try left). Port errors (platform::CommError) reach the caller.
bool SetCarrelSpeed(platform::CommPort& port, int baudCode, const SpeedTimings& timings = {});

} // namespace device::carrel2
