/*
 * Builds the packets the link sends and checks the sums of received pages. MakepacketZero puts the
 * command in entry 0 of the shared PacketTable; Makepacket3 and MakePageRev10 put data in the
 * entries they are given, and the upload then sends entries by index. The lock's family picks the
 * layout: bare data with a sum behind it, or a numbered SOH block. ModelFamily and PacketLength
 * must therefore be set before a packet is built.
 */
#include "link/Framing.h"

#include "datastore/State.h"
#include "link/LinkState.h"
#include "texts/ErrorBox.h"

#include <stdexcept>

namespace locklink {

// The second modulo keeps the sum in 0 to 255 for negative input too: value -1 on sum 0 gives 255.
int AddCheckSum(int value, int& sum)
{
    sum = ((value + sum) % 256 + 256) % 256;
    return sum;
}

uint8_t Sum8(const QByteArray& bytes, int count)
{
    // A negative or too large count means the whole array.
    const qsizetype n = (count < 0 || count > bytes.size()) ? bytes.size() : count;
    unsigned s = 0;
    for (qsizetype i = 0; i < n; ++i)
        s += static_cast<uint8_t>(bytes[i]);
    return static_cast<uint8_t>(s & 0xFF);
}

uint16_t Sum16(const QByteArray& bytes, int count)
{
    const qsizetype n = (count < 0 || count > bytes.size()) ? bytes.size() : count;
    unsigned s = 0;
    for (qsizetype i = 0; i < n; ++i)
        s += static_cast<uint8_t>(bytes[i]);
    return static_cast<uint16_t>(s & 0xFFFF);
}

namespace {

bool pageFamily()
{
    return datastore::pagedFamily(datastore::current().ModelFamily);
}

void appendSum16(QByteArray& out, uint16_t s)
{
    // High byte first: 0x06F8 goes out as 06 F8.
    out.append(static_cast<char>(s >> 8));
    out.append(static_cast<char>(s & 0xFF));
}

void checkIndex(int i)
{
    if (i < 0 || i >= PacketTableSize)
        throw std::out_of_range("packet table index out of range");
}

} // namespace

// Extends the caller's payload in place. Each failure shows an error box and leaves entry 0 as it
// was.
void MakepacketZero(QByteArray& payload)
{
    State& st = current();
    if (payload.isEmpty()) {
        texts::ShowErrorBox(5, QStringLiteral("MakepacketZero"),
                            QStringLiteral("Invalid procedure call or argument"));
        return;
    }
    const uint8_t op = static_cast<uint8_t>(payload[0]);
    // These two commands also carry door and function, one byte each, so a door text that is no
    // number or a value above 255 is refused.
    if (op == 0x01 || op == 0x02) {
        bool ok = false;
        const int door = datastore::current().SlotDoorNo.trimmed().toInt(&ok);
        const int function = st.SlotFunction;
        if (!ok || door < 0 || door > 255 || function < 0 || function > 255) {
            texts::ShowErrorBox(6, QStringLiteral("MakepacketZero"), QStringLiteral("Overflow"));
            return;
        }
        payload.append(static_cast<char>(door));
        payload.append(static_cast<char>(function));
    }
    // Taken before the padding, so the length byte counts only real payload.
    const int length = static_cast<int>(payload.size());
    if (length > 255) {
        texts::ShowErrorBox(6, QStringLiteral("MakepacketZero"), QStringLiteral("Overflow"));
        return;
    }
    // The 3 is the room for the header bytes below: with PacketLength 128, a 5-byte payload gets
    // 120 zeros, and 3 + 5 + 120 makes 128.
    const int fill = st.PacketLength - length - 3;
    if (fill > 0)
        payload.append(QByteArray(fill, '\0'));

    QByteArray entry;
    if (pageFamily()) {
        entry = payload;
    } else {
        // With SOH and the number pair in front, this header puts the third payload byte at index
        // 8, where LastBlock is read: 10 there gives 9.
        entry.append(static_cast<char>(length));
        entry.append('\0');
        entry.append('\0');
        entry.append(payload);
    }
    const uint8_t s = Sum8(entry, st.PacketLength);
    if (pageFamily()) {
        entry.append(static_cast<char>(s));
        st.PacketTable[0] = entry;
    } else {
        QByteArray block;
        block.append(SOH);
        block.append('\0');
        block.append(static_cast<char>(0xFF));
        block.append(entry);
        block.append(static_cast<char>(s));
        st.PacketTable[0] = block;
        // Byte 9 of the block is the third payload byte: one past the last block of a read. Only
        // a family-1 read sets it; block framing for any other family leaves it as it was.
        if (datastore::current().ModelFamily == datastore::LockFamily::One)
            st.LastBlock =
                static_cast<int16_t>(block.size() >= 9 ? static_cast<uint8_t>(block[8]) - 1 : -1);
    }
}

// Pads the image in place and returns how many packets the whole image needs, whatever range was
// asked for.
int Makepacket3(QByteArray& image, int first, int last)
{
    State& st = current();
    const int len = st.PacketLength;
    if (len <= 0) {
        texts::ShowErrorBox(11, QStringLiteral("Makepacket3"), QStringLiteral("Division by zero"));
        return 0;
    }
    // Rounds up: 300 bytes at length 128 give 3, and the padding then adds 84 bytes of 0xFF.
    const int count = static_cast<int>((image.size() + len - 1) / len);
    if (image.size() % len != 0)
        image.append(QByteArray(len - image.size() % len, static_cast<char>(0xFF)));
    for (int i = first; i <= last; ++i) {
        checkIndex(i);
        // A single packet takes the whole image, whatever its number. In a range, packet 1 starts
        // at byte 0 and packet 2 at byte len.
        const QByteArray d =
            (first == last) ? image : image.mid(static_cast<qsizetype>(i - 1) * len, len);
        if (d.isEmpty())
            throw std::invalid_argument("no image data for this packet");
        if (pageFamily()) {
            QByteArray e = d;
            appendSum16(e, Sum16(d, len));
            st.PacketTable[i] = e;
        } else {
            // The block number has one byte on the line; 256 would go out as 0.
            if (i > 255)
                throw std::out_of_range("family-1 block number above 255");
            st.PacketTable[i] = XmodemBlock(i, d);
        }
    }
    return count;
}

int MakePageRev10(QByteArray& data, int page)
{
    State& st = current();
    const int len = st.PacketLength;
    const qsizetype missing = len - data.size();
    // Empty data is not padded, so it reaches the throw below instead of becoming a blank page.
    if (missing >= 1 && missing <= len - 1)
        data.append(QByteArray(missing, static_cast<char>(0xFF)));
    // Pages count from 0 and entry 0 holds the command, so page 0 goes to entry 1.
    const int i = page + 1;
    checkIndex(i);
    if (data.isEmpty())
        throw std::invalid_argument("empty page data");
    QByteArray e = data;
    appendSum16(e, Sum16(data, len));
    st.PacketTable[i] = e;
    return i;
}

bool CheckPageRev10(const QByteArray& reply)
{
    if (reply.size() < PageFrameLength)
        return false;
    const uint16_t s = Sum16(reply, PageDataLength);
    // The casts matter: where char is signed, a byte of 0x80 or more would never equal the sum's
    // half.
    return static_cast<uint8_t>(reply[263]) == (s >> 8) &&
           static_cast<uint8_t>(reply[264]) == (s & 0xFF);
}

// Page 300 is sent as 01 2C; with op 0x10 the closing sum is 0x3D.
QByteArray PageCommand(uint8_t op, int page)
{
    QByteArray c;
    c.append(static_cast<char>(op));
    c.append(static_cast<char>((page >> 8) & 0xFF));
    c.append(static_cast<char>(page & 0xFF));
    c.append('\0');
    c.append('\0');
    c.append(static_cast<char>(Sum8(c)));
    return c;
}

QByteArray PageFrame(const QByteArray& pageData)
{
    // Longer data is cut and shorter data filled before summing, so the sum covers the fill.
    QByteArray d = pageData.left(PageDataLength);
    if (d.size() < PageDataLength)
        d.append(QByteArray(PageDataLength - d.size(), static_cast<char>(0xFF)));
    appendSum16(d, Sum16(d));
    return d;
}

// The number is followed by its complement, 05 by FA. The sum leaves out the header, and data is
// not padded here.
QByteArray XmodemBlock(int number, const QByteArray& data)
{
    QByteArray b;
    b.append(SOH);
    b.append(static_cast<char>(number & 0xFF));
    b.append(static_cast<char>((number & 0xFF) ^ 0xFF));
    b.append(data);
    b.append(static_cast<char>(Sum8(data, BlockDataLength)));
    return b;
}

QList<uint8_t> StrToBytes(const QByteArray& text)
{
    QList<uint8_t> out;
    out.reserve(text.size());
    for (char c : text)
        out.append(static_cast<uint8_t>(c));
    return out;
}

QList<uint8_t> StrToBytes4(const QVariant& value)
{
    // Raw bytes are copied directly, because toString would decode them as UTF-8.
    if (value.typeId() == QMetaType::QByteArray)
        return StrToBytes(value.toByteArray());
    QList<uint8_t> out;
    const QString s = value.toString();
    out.reserve(s.size());
    // Only the low 8 bits of each character survive: U+0141 becomes 0x41.
    for (QChar c : s)
        out.append(static_cast<uint8_t>(c.unicode() & 0xFF));
    return out;
}

} // namespace locklink
