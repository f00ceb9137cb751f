/*
 * Turns the ticked boxes and the lock's family into the flags that a send or a receive then
 * follows.
 */
#include "transfer/Selection.h"

#include <algorithm>

namespace transfer {

bool Boxes::any() const
{
    // The scan starts at index 1, so the unused slot 0 can never count as a choice.
    return std::any_of(ticked.begin() + 1, ticked.end(), [](bool b) { return b; });
}

SendSelection SendSelection::fromBoxes(const Boxes& b, datastore::LockFamily family)
{
    SendSelection s;
    s.users = b[1] || b[2];
    s.schedule = b[1] || b[3];
    s.features = b[1] || b[4];
    s.groupInFeatures = b[1] || b[6];
    // With boxes 4 and 6 both ticked this stays false, because groupInFeatures already puts the
    // group bits into the feature page.
    s.groupOnly = b[6] && !b[4] && !b[1] && datastore::pagedFamily(family);
    s.clock = b[5];
    return s;
}

ReceiveSelection ReceiveSelection::fromBoxes(const Boxes& b, datastore::LockFamily family)
{
    ReceiveSelection s;
    s.wholeImage = b[1] && family == datastore::LockFamily::One;
    s.users = b[1] || b[2];
    s.eventLog = b[1] || b[4];
    s.schedule = b[1] || b[3];
    s.features = b[1] || b[5];
    s.groupStatus = (b[1] || b[6]) && datastore::pagedFamily(family);
    s.readFeaturePage = b[1] || b[5] || b[6];
    // A new lock takes the users; the choice is offered only while they are part of the receive.
    s.saveAsNewLock = b.saveAsNewLock && s.users;
    return s;
}

} // namespace transfer
