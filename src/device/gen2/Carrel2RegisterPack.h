#pragma once

#include "features/FeatureCodecs.h"

namespace device::carrel2 {

// The register block of a second-generation device send: the current lock's features are patched
// into packet 12 as features::UpdateRegPackCarrel does, and the packet is framed again as this
// device's link frames it; a failure is named "UpdateRegPackCarrel2". A row without an Ambush
// column shows text 1403 through status and goes on with no duress prefix.
features::RegisterWriteResult UpdateRegPackCarrel2(const features::StatusText& status);

} // namespace device::carrel2
