/*
 * Builds log memory byte for byte as test input, so that a decoder's output can be checked against
 * the sequence numbers that went in. Records made from a number are appended either to a
 * fixed-size ring image, where each append also rewrites pointer and flag, or to a plain run that
 * is cut into pages only when asked for. Offsets from Family1Image count from 1, hence the - 1 at
 * each access to the image.
 */
#include "LockLogMemory.h"

#include "eventlog/LogImage.h"

namespace testlog {
namespace {

// Takes 0 to 99: 59 becomes 0x59.
char bcd(int value)
{
    return static_cast<char>(((value / 10) << 4) | (value % 10));
}

int slotStart(int slot)
{
    using namespace eventlog::Family1Image;
    return slot < 800 ? FirstAreaStart + 6 * slot : SecondAreaStart + 6 * (slot - 800);
}

} // namespace

QByteArray numberedRecord(int k)
{
    // k = 3725 gives 01 02 05, event 1 and user 1726 as 06 BE, high byte first.
    const int user = numberedUser(k);
    QByteArray r;
    r.append(bcd(k / 3600 % 24));
    r.append(bcd(k / 60 % 60));
    r.append(bcd(k % 60));
    r.append(char(1));
    r.append(static_cast<char>(user >> 8));
    r.append(static_cast<char>(user & 0xFF));
    return r;
}

QString numberedTime(int k)
{
    return QStringLiteral("%1:%2:%3")
        .arg(k / 3600 % 24, 2, 10, QLatin1Char('0'))
        .arg(k / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(k % 60, 2, 10, QLatin1Char('0'));
}

int numberedUser(int k)
{
    return k % 2000 + 1;
}

Family1Memory::Family1Memory() : m_image(13185, '\0') {}

void Family1Memory::append(const QByteArray& record)
{
    // The record needs six bytes; a shorter one would shrink the image and shift what lies behind
    // it.
    m_image.replace(slotStart(m_next) - 1, 6, record.left(6));
    m_last = m_next;
    m_next = (m_next + 1) % eventlog::Family1Image::Records;
    writePointer();
}

void Family1Memory::writePointer()
{
    // Before the first append there is no record to point to, so setPointerTopBit leaves the image
    // untouched.
    if (m_last < 0)
        return;
    using namespace eventlog::Family1Image;
    const int start = slotStart(m_last);
    int pointer = 0;
    unsigned char flag = static_cast<unsigned char>(m_image[AreaFlag - 1]);
    if (m_last < 800) {
        pointer = start + 5 + (m_topBit ? 0x8000 : 0x4000); // the record's last byte
        flag &= ~0x20;
    } else {
        pointer = start - 1 - 8192 + 1504; // just before the record
        flag |= 0x20;
    }
    m_image[PointerHigh - 1] = static_cast<char>(pointer >> 8);
    m_image[PointerLow - 1] = static_cast<char>(pointer & 0xFF);
    m_image[AreaFlag - 1] = static_cast<char>(flag);
}

void Family1Memory::setClock(unsigned char month, unsigned char day, unsigned char year)
{
    using namespace eventlog::Family1Image;
    m_image[ClockMonth - 1] = static_cast<char>(month);
    m_image[ClockDay - 1] = static_cast<char>(day);
    m_image[ClockYear - 1] = static_cast<char>(year);
}

void PagedMemory::append(const QByteArray& record)
{
    m_records += record.left(6);
}

QVector<QByteArray> PagedMemory::pagesNewestFirst(int count) const
{
    QVector<QByteArray> pages;
    const int total = records();
    // 84 records make page 1 the newest, full, with no empty page 2 after it; 89 make page 2 with
    // 5 records.
    int newestPage = total == 0 ? 0 : (total - 1) / RecordsPerPage;
    for (int p = newestPage; p >= 0 && pages.size() < count; --p) {
        const int first = p * RecordsPerPage;
        const int n = std::min(RecordsPerPage, total - first);
        // The explicit length keeps the zero bytes, which would end a C string.
        QByteArray page("\x00\x00\x01", 3);
        page += m_records.mid(first * 6, n * 6);
        page.append('\x5A'); // the byte after the records, no part of them
        pages.append(page);
    }
    if (pages.size() < count)
        pages.append(QByteArray(256, '\xFF'));
    return pages;
}

QByteArray clockPage(unsigned char month, unsigned char day, unsigned char year)
{
    QByteArray page(263, '\0');
    page[1] = static_cast<char>(month);
    page[2] = static_cast<char>(day);
    page[3] = static_cast<char>(year);
    return page;
}

} // namespace testlog
