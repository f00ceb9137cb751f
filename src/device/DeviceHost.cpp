#include "device/DeviceHost.h"

namespace device {
namespace {

TransferFunction& slotOf(bool secondGeneration)
{
    static TransferFunction first;
    static TransferFunction second;
    return secondGeneration ? second : first;
}

} // namespace

void registerTransfer(bool secondGeneration, TransferFunction transfer)
{
    slotOf(secondGeneration) = std::move(transfer);
}

const TransferFunction& transferOf(bool secondGeneration)
{
    return slotOf(secondGeneration);
}

} // namespace device
