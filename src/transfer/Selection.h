#pragma once

#include "datastore/LockFamily.h"

#include <array>

// What a transfer was asked to move, taken from the Communications window's boxes. The window is
// told its direction explicitly; the same boxes mean different parts in each direction.
namespace transfer {

enum class Direction { Send, Receive };

// The six boxes (index 1 to 6; index 0 unused) and the "save as a new lock" choice.
struct Boxes {
    std::array<bool, 7> ticked{};
    bool saveAsNewLock = false;

    bool operator[](int n) const { return ticked[static_cast<std::size_t>(n)]; }
    bool any() const;
};

// A send: box 1 "All" stands for users, schedule and features (with the group status); box 5 is
// the clock, which "All" does not include.
struct SendSelection {
    bool users = false;
    bool schedule = false;
    bool features = false;
    bool groupInFeatures = false; // the feature page carries the group-enable bits
    bool groupOnly = false;       // families 2 and 3: the group bits alone, in the feature page
    bool clock = false;

    static SendSelection fromBoxes(const Boxes& boxes, datastore::LockFamily family);
};

// A receive: box 1 "All" reads everything; for family 1 as one whole image.
struct ReceiveSelection {
    bool wholeImage = false; // family 1 and "All"
    bool users = false;
    bool eventLog = false;
    bool schedule = false;
    bool features = false;        // decode the features
    bool groupStatus = false;     // families 2 and 3: decode the group-enable bits
    bool readFeaturePage = false; // read the feature page (or family-1 register block)
    bool saveAsNewLock = false;

    static ReceiveSelection fromBoxes(const Boxes& boxes, datastore::LockFamily family);
};

} // namespace transfer
