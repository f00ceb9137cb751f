#pragma once

#include "features/FeatureCodecs.h"

#include <QByteArray>

#include <functional>

namespace features {

// Device path of a family-1 send: patches the current lock's features into block 12 that the device
// send has already framed as packet 12 of the packet table, and frames it again. The packet is left
// as it was unless the result is Written; callers must not upload it otherwise.
RegisterWriteResult UpdateRegPackCarrel(const StatusText& status);

// Patches the features into the register block framed in packet 12 and frames it again with frame;
// the packet is left as it was unless the result is Written. A failure is named moduleName. The
// second device generation frames with its own link (device::carrel2::UpdateRegPackCarrel2).
RegisterWriteResult patchPacket12(const StatusText& status, const QString& moduleName,
                                  const std::function<void(QByteArray&)>& frame);

} // namespace features
