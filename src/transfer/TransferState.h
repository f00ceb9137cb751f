#pragma once

#include <QByteArray>

#include <cstdint>

// The lock transfer's own process-wide state: what the last receive was saved into, which areas of
// the family-1 image have been read, and the lengths of the transfer's own waits.
namespace transfer {

struct State {
    // The running receive is being saved into a new lock; cleared when the receive returns.
    bool SaveAsNewLock = false;
    // Areas of the family-1 image read so far: 1 users, 2 schedule, 4 event log, 8 features. Never
    // cleared by a receive, only added to.
    uint8_t ImageParts = 0;
    // The family-1 memory image of the last receive (blocks 1 to 103, zero where nothing was read,
    // followed by the ImageParts byte once the reading has ended).
    QByteArray LockImage;
    // The family-1 lock takes this long to apply its registers after the register-update command.
    int registerUpdateWaitMs = 5000;
    // A family-1 user write (command and twelve blocks) is tried this many times at most.
    int userWriteAttempts = 3;
};

State& current();
// Back to the start values; tests call it between cases.
void reset();

// Size of the family-1 image: blocks 1 to 103 of 128 bytes.
inline constexpr int LockImageSize = 13184;

} // namespace transfer
