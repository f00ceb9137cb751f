/*
 * Keeps one transfer function per device generation for the lifetime of the process, registered
 * whole or as separate send and receive halves.
 */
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

void registerTransferHalf(bool secondGeneration, bool receives, TransferFunction transfer)
{
    // Both halves are remembered between calls, so they can be registered in either order.
    static TransferFunction halves[2][2]; // [generation][receives]
    TransferFunction(&mine)[2] = halves[secondGeneration ? 1 : 0];
    mine[receives ? 1 : 0] = std::move(transfer);
    if (!mine[0] && !mine[1]) {
        registerTransfer(secondGeneration, {});
        return;
    }
    // The function holds copies of the halves, so each call here builds and registers a new one.
    registerTransfer(secondGeneration,
                     [sends = mine[0], receiving = mine[1]](DeviceHost& host, TransferKind kind) {
                         const TransferFunction& half = isReceive(kind) ? receiving : sends;
                         return half ? half(host, kind) : false;
                     });
}

const TransferFunction& transferOf(bool secondGeneration)
{
    return slotOf(secondGeneration);
}

} // namespace device
