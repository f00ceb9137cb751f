/*
 * Turns raw bytes received from a lock into checked, typed results without touching the port. A
 * feature page must pass the page check before its fields are read, and a family-1 frame is judged
 * by length, then block number, then sum. No state is kept between calls, so the caller supplies
 * the expected block number.
 */
#include "link/ReplyParse.h"

#include "datastore/Models.h"
#include "link/Framing.h"
#include "link/Link.h"

namespace locklink {

QByteArray PageReplyAfterEcho(const QByteArray& input, int packetLength)
{
    if (input.size() <= PageCommandLength || packetLength < 0)
        return {};
    return input.mid(PageCommandLength, packetLength + 8);
}

int LeadingNumber(const QString& text)
{
    int n = 0;
    for (QChar c : text) {
        // The cap stops long digit runs before n can overflow. "1F" gives 1 and "A0" gives 0.
        if (!c.isDigit() || n > 100000)
            break;
        n = n * 10 + c.digitValue();
    }
    return n;
}

namespace {

int bcdValue(uint8_t b)
{
    const int hi = b >> 4;
    const int lo = b & 0x0F;
    if (hi > 9 || lo > 9)
        return 0;
    return hi * 10 + lo;
}

} // namespace

FeatureInfo DecodeFeaturePage(const QByteArray& reply)
{
    FeatureInfo f;
    f.intact = CheckPageRev10(reply);
    if (!f.intact)
        return f;
    f.doorNo = static_cast<uint8_t>(reply.at(4));
    f.modelCode = bcdValue(static_cast<uint8_t>(reply.at(12)));
    const datastore::ModelInfo* model = datastore::modelOfCode(f.modelCode);
    f.firmware = QString::number(static_cast<uint8_t>(reply.at(11)), 16)
                     .toUpper()
                     .rightJustified(2, QLatin1Char('0'));
    if (model) {
        f.model = QString::fromLatin1(model->name);
        f.result = QString::number(datastore::familyNumber(model->family));
        f.vrx = model->isVrx();
    }
    // The hex text is compared as a decimal number: byte 0x10 gives 10, while 0x0A gives "0A" and
    // so 0.
    f.linkReady = (model && LeadingNumber(f.firmware) < model->naksAgainBelowFirmware) ? 0 : -1;
    return f;
}

BlockCheck CheckBlockFrame(const QByteArray& frame, int expected, QByteArray* data)
{
    if (frame.size() != BlockFrameLength)
        return BlockCheck::Bad;
    const int number = static_cast<uint8_t>(frame.at(1));
    const int complement = static_cast<uint8_t>(frame.at(2));
    const bool sumGood = Sum8(frame.mid(3, BlockDataLength)) == static_cast<uint8_t>(frame.at(131));
    // Numbers wrap at 256: when block 256 is expected the frame carries 0, and a repeat carries
    // 255. A previous number with a bad sum stays BadPacketNumber.
    if (number + complement != 255 || number != (expected & 0xFF)) {
        if (number + complement == 255 && number == ((expected - 1) & 0xFF) && sumGood)
            return BlockCheck::Repeat;
        return BlockCheck::BadPacketNumber;
    }
    if (!sumGood)
        return BlockCheck::Bad;
    if (data)
        *data = frame.mid(3, BlockDataLength);
    return BlockCheck::Good;
}

RegisterInfo Family1ModelOfFirmware(uint8_t firmwareByte)
{
    RegisterInfo r;
    r.firmware = QString::number(firmwareByte, 16).toUpper();
    const int number = LeadingNumber(r.firmware);
    // 0x31 reads as 31 and gives VR2, 0x33 gives VR1, and 0x3A reads as 3 and gives VR2.
    r.model = (number % 2 == 0 || number <= 31) ? QStringLiteral("VR2") : QStringLiteral("VR1");
    return r;
}

} // namespace locklink
