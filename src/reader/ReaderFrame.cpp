/*
 * Decodes a batch of received bytes without keeping state between calls. decodeReceived cuts out
 * the frame and takes its fields only once FrameOk passes the hex text; rawData26 then reshapes
 * the data of 26-bit cards. A failed check still yields a reading, unlike a missing frame.
 */
#include "reader/ReaderFrame.h"

#include "common/HexConvert.h"

namespace reader {

bool FrameOk(const QString& frameText)
{
    if (frameText.size() < 19)
        return false;
    const QString check = frameText.mid(18, 2);
    int sum = 0;
    for (int digit = 2; digit < 18; digit += 2) {
        const int hi = hexconvert::digitValue(frameText[digit]);
        const int lo = hexconvert::digitValue(frameText[digit + 1]);
        if (hi < 0 || lo < 0)
            return false;
        sum += hi * 16 + lo;
    }
    // Eight bytes sum to at most 2040 (7F8), so dropping one leading digit is enough: 1A5 becomes
    // A5.
    QString sumText = QString::number(sum, 16).toUpper();
    if (sumText.size() == 3)
        sumText = sumText.right(2);
    return sumText == check;
}

QString rawData26(const QString& dataHex)
{
    // Offset 23 counts from 0: the card's 26 bits end the 48, with parity at offsets 22 and 47.
    const QString bits = hexconvert::hexToBits(dataHex).mid(23, 24);
    QString digits;
    for (int group = 0; group < 6; ++group) {
        const QStringView four = QStringView(bits).mid(group * 4, 4);
        const auto digit = hexconvert::bitGroupDigit(four);
        digits += digit ? QString(*digit) : four.toString();
    }
    return QStringLiteral("000000") + digits;
}

std::optional<FrameReading> decodeReceived(const QByteArray& received)
{
    if (received.size() < FrameBytes)
        return std::nullopt;
    const qsizetype start = received.indexOf(StartByte);
    if (start < 0)
        return std::nullopt;
    // A start byte at index 3 of 10 leaves 7 bytes, 14 digits: FrameOk refuses them before
    // frame[8] is read.
    const QByteArray frame = received.mid(start, FrameBytes);
    const QString text = hexconvert::bytesToHex(frame);
    FrameReading reading;
    if (!FrameOk(text))
        return reading;
    reading.valid = true;
    reading.cardType = QString::number(static_cast<unsigned char>(frame[7]));
    const auto battery = static_cast<unsigned char>(frame[8]);
    if (battery == BatteryGoodByte)
        reading.batteryCell = 1;
    else if (battery == BatteryLowByte)
        reading.batteryCell = 2;
    reading.rawCardData = text.mid(2, 12);
    if (reading.cardType == QLatin1String("26"))
        reading.rawCardData = rawData26(reading.rawCardData);
    return reading;
}

} // namespace reader
