#pragma once

#include "features/FeatureCodecs.h"

namespace features {

// Device path of a family-1 send: patches the current lock's features into block 12 that the device
// send has already framed as packet 12 of the packet table, and frames it again. The packet is left
// as it was unless the result is Written; callers must not upload it otherwise.
RegisterWriteResult UpdateRegPackCarrel(const StatusText& status);

// The same for a second-generation device send: packet 12 is framed again as that device's link
// frames it, and a failure is named "UpdateRegPackCarrel2". A row without an Ambush column shows
// text 1403 through status and goes on with no duress prefix.
RegisterWriteResult UpdateRegPackCarrel2(const StatusText& status);

} // namespace features
