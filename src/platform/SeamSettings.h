#pragma once

// What the setters only tests call (TestSeams.cpp) change, read where it is used. The setters are
// kept in a file of their own so that a program that calls none of them links none of them.

#include <atomic>

namespace platform::seams {

// Whether the program's flushes reach the disk (DiskFlush.cpp): always, as the program ships.
extern std::atomic<bool> g_flushesToDisk;
// The PBKDF2 rounds of keyed files' cipher keys (DatabaseConnection.cpp): the shipped strength.
extern std::atomic<int> g_keyRounds;
// Called on the deriving thread as each derivation of the key cache begins
// (DatabaseConnection.cpp); none as the program ships.
extern std::atomic<void (*)()> g_keyDerivationWatch;

} // namespace platform::seams
