/*
 * Turns requests and slot images into 132-byte blocks and interprets the answer to a speed switch.
 * A request's payload is checked, given its door and function bytes, zero-filled and framed as
 * block 0, which MakePacketZeroCarrel2 stores in entry 0 of the shared packet table. Images pass
 * through Makepacket3, which pads them to whole pages and frames them slot by slot into the same
 * table. Uploads send from that table, so headers and cuts must be in place first.
 */
#include "device/gen2/Carrel2Framing.h"

#include "datastore/State.h"
#include "device/DeviceState.h"
#include "link/Framing.h"
#include "link/LinkState.h"
#include "texts/ErrorBox.h"

#include <stdexcept>

namespace device::carrel2 {

namespace {

bool isByte(int v)
{
    return v >= 0 && v <= 255;
}

bool isBaudCode(int code)
{
    return code == 0 || code == 1 || code == 2 || code == 4;
}

// The payload with its slot bytes and zero fill: the 125 bytes after 00, baud code, sub-code.
QByteArray headerPayload(const QByteArray& payload, const HeaderFields& f)
{
    QByteArray p = payload;
    p.append(static_cast<char>(f.doorNo));
    // The family mark is merged into the function byte: function 1 goes out as 5 for a family 3
    // lock.
    p.append(static_cast<char>(f.family3 ? (f.function | 4) : f.function));
    // Needs a payload that passed fieldsValid. A 3-byte one grows to 5 with the slot bytes and
    // takes 120 zeros to reach 125.
    p.append(QByteArray(BlockData - 3 - p.size(), '\0'));
    return p;
}

bool fieldsValid(const QByteArray& payload, const HeaderFields& f)
{
    // The limit is 123 bytes: 128 less the three leading bytes and the two slot bytes.
    return !payload.isEmpty() && payload.size() <= BlockData - 3 - 2 && isBaudCode(f.baudCode) &&
           isByte(f.subCode) && isByte(f.doorNo) && isByte(f.function);
}

} // namespace

QByteArray headerBlock(const QByteArray& payload, const HeaderFields& fields)
{
    if (!fieldsValid(payload, fields))
        return {};
    QByteArray data;
    data.append('\0');
    data.append(static_cast<char>(fields.baudCode));
    data.append(static_cast<char>(fields.subCode));
    data.append(headerPayload(payload, fields));
    return locklink::XmodemBlock(0, data);
}

bool MakePacketZeroCarrel2(QByteArray& payload, int subCode)
{
    const auto& ds = datastore::current();
    bool doorOk = false;
    HeaderFields f;
    f.baudCode = std::max(0, baudCode(device::current()));
    f.subCode = subCode;
    // toInt gives 0 for text that is not a number, which would pass as a door, so doorOk has to be
    // checked as well.
    f.doorNo = ds.SlotDoorNo.trimmed().toInt(&doorOk);
    f.function = locklink::current().SlotFunction;
    f.family3 = ds.ModelFamily == datastore::LockFamily::Three;
    if (!doorOk || !fieldsValid(payload, f)) {
        texts::ShowErrorBox(6, QStringLiteral("MakePacketZeroCarrel2"), QStringLiteral("Overflow"));
        return false;
    }
    locklink::current().PacketTable[0] = headerBlock(payload, f);
    // Extended only after the block is built, because headerBlock adds the slot bytes itself. The
    // array is now 125 bytes long, so passing it in again would fail the 123-byte limit.
    payload = headerPayload(payload, f);
    return true;
}

std::optional<int> imagePageOfSlot(int slot)
{
    if (slot < 1 || slot == SecondAreaHeaderSlot)
        return std::nullopt;
    // Slot 255 carries page 255, slot 257 page 256 and slot 283 page 282.
    return slot < SecondAreaHeaderSlot ? slot : slot - 1;
}

int blockNumberOfSlot(int slot)
{
    return slot & 0xFF;
}

int padToPages(QByteArray& image)
{
    // 1500 bytes leave a rest of 92, so 36 bytes of FF are added to make 12 pages.
    const qsizetype rest = image.size() % BlockData;
    if (rest > 0)
        image.append(QByteArray(BlockData - rest, static_cast<char>(0xFF)));
    return static_cast<int>(image.size() / BlockData);
}

QByteArray slotBlock(const QByteArray& paddedImage, int slot, bool wholeImage)
{
    QByteArray data;
    if (wholeImage) {
        // Here the slot supplies only the block number, so a slot that carries no image page is
        // accepted too.
        data = paddedImage;
    } else {
        const std::optional<int> page = imagePageOfSlot(slot);
        if (!page)
            return {};
        data = paddedImage.mid(static_cast<qsizetype>(*page - 1) * BlockData, BlockData);
    }
    // A block carries exactly one page: a longer whole image would make an oversized frame.
    if (data.size() != BlockData)
        return {};
    return locklink::XmodemBlock(blockNumberOfSlot(slot), data);
}

int Makepacket3(QByteArray& image, int first, int last)
{
    // Padding comes before the range checks, so image is changed even when the call throws.
    const int pages = padToPages(image);
    if (first > last)
        return pages;
    if (first < 0 || last >= locklink::PacketTableSize)
        throw std::out_of_range("packet table slot out of range");
    // A single-slot cut of 256 passes, because it frames the whole image and asks for no numbered
    // page.
    if (first != last && first <= SecondAreaHeaderSlot && last >= SecondAreaHeaderSlot)
        throw std::out_of_range("slot 256 keeps the second area's header");
    // Frame every slot first, so that a short image leaves the table as it was.
    QVector<QByteArray> blocks;
    for (int s = first; s <= last; ++s) {
        QByteArray b = slotBlock(image, s, first == last);
        if (b.isEmpty())
            throw std::invalid_argument("the image has no page for this slot");
        blocks.append(b);
    }
    auto& table = locklink::current().PacketTable;
    for (int s = first; s <= last; ++s)
        table[s] = blocks[s - first];
    return pages;
}

QByteArray speedBlock(int baudCode)
{
    HeaderFields f;
    // An unknown code becomes 0, which keeps the header valid so that a block is still returned.
    f.baudCode = isBaudCode(baudCode) ? baudCode : 0;
    f.doorNo = 254;
    f.function = 1;
    return headerBlock(QByteArray::fromHex("010000"), f);
}

QString speedSettings(int baudCode)
{
    switch (baudCode) {
    case 4:
        return QStringLiteral("57600,N,8,1");
    case 2:
        return QStringLiteral("28800,N,8,1");
    case 1:
        return QStringLiteral("19200,N,8,1");
    default:
        return {};
    }
}

SpeedReply readSpeedReply(const QByteArray& reply)
{
    if (reply.isEmpty())
        return SpeedReply::Nothing;
    // Positions count from 1: the ACK at 133, the ten "G"s at 200 to 209.
    if (reply.size() < 133 || reply[132] != locklink::ACK)
        return SpeedReply::NoAck;
    // The full 265 bytes are not needed: 209 are enough to confirm, while an ACK with only 133 to
    // 208 bytes gives NoConfirm.
    if (reply.size() < 209 || reply.mid(199, 10) != QByteArray(10, 'G'))
        return SpeedReply::NoConfirm;
    return SpeedReply::Confirmed;
}

} // namespace device::carrel2
