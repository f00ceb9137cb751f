/*
 * Turns the raw bytes read from a lock into one continuous run of records, and formats the lock's
 * clock date. A memory image is cut at its log pointer and its two areas are rejoined, which gives
 * the oldest record first. Log pages are walked backwards instead, which gives the newest record
 * first, so a consumer must know which of the two functions made the run.
 */
#include "eventlog/LogImage.h"

#include "eventlog/EventLogRecord.h"

namespace eventlog {
namespace {

// Does no bounds check, so the caller must have checked the size. The cast keeps bytes from 0x80
// up from turning negative when they are shifted or compared.
unsigned char byteAt(const QByteArray& bytes, int position)
{
    return static_cast<unsigned char>(bytes[position - 1]);
}

// Bytes first to last (positions from 1, both included); empty when last < first.
QByteArray span(const QByteArray& bytes, int first, int last)
{
    return last < first ? QByteArray() : bytes.mid(first - 1, last - first + 1);
}

// Two hex digits of the byte at position, or nothing when the text is shorter.
QString digitsAt(const QByteArray& bytes, int position)
{
    return position <= bytes.size() ? hexDigits(byteAt(bytes, position)) : QString();
}

} // namespace

Family1Log unrollFamily1(const QByteArray& image)
{
    using namespace Family1Image;
    Family1Log log;
    if (image.size() > MaxSize) {
        log.fault = ImageFault::TooLong;
        return log;
    }
    // Past this check each fixed position used below lies inside the image, the highest being
    // SecondAreaEnd.
    if (image.size() < SecondAreaEnd) {
        log.fault = ImageFault::TooShort;
        return log;
    }
    int pointer = (byteAt(image, PointerHigh) << 8) | byteAt(image, PointerLow);
    if (pointer == 0) {
        log.fault = ImageFault::ZeroPointer;
        return log;
    }
    // Pointers from 0x8000 up are moved down by 0x4000, so 0x8000 counts as 0x4000 in the range
    // checks below.
    if (pointer >= 0x8000)
        pointer -= 0x4000;

    const QByteArray firstArea = span(image, FirstAreaStart, FirstAreaEnd);
    const QByteArray secondArea = span(image, SecondAreaStart, SecondAreaEnd);
    if (byteAt(image, AreaFlag) & 0x20) {
        // Second area: the pointer, moved into image positions, lies just before the newest record.
        const int before = pointer - 1504 + 8192;
        // Pointer 1504 gives before = 8192: the newest record is bytes 8193 to 8198, and the run
        // starts at 8199 and ends with those six. The upper bound leaves room for one whole record
        // after the pointer.
        if (before < SecondAreaStart - 1 || before > SecondAreaEnd - RecordSize) {
            log.fault = ImageFault::PointerOutsideArea;
            return log;
        }
        log.run = span(image, before + RecordSize + 1, SecondAreaEnd) + firstArea +
                  span(image, SecondAreaStart, before + RecordSize);
    } else {
        // First area: the pointer names the last byte of the newest record.
        const int last = pointer - 0x4000;
        // A value of 1536, just before the area, is allowed: the last span is then empty and the
        // run ends with the second area. Either branch yields 4800 + 4848 = 9648 bytes, which is
        // 1608 records.
        if (last < FirstAreaStart - 1 || last > FirstAreaEnd) {
            log.fault = ImageFault::PointerOutsideArea;
            return log;
        }
        log.run =
            span(image, last + 1, FirstAreaEnd) + secondArea + span(image, FirstAreaStart, last);
    }
    // The bytes are shown as their hex digits without conversion, so a month byte of 0x12 reads
    // 12.
    log.clockDate = hexDigits(byteAt(image, ClockMonth)) + QLatin1Char('/') +
                    hexDigits(byteAt(image, ClockDay)) + QLatin1Char('/') +
                    hexDigits(byteAt(image, ClockYear));
    return log;
}

PageRun joinLogPages(const QVector<QByteArray>& pages)
{
    PageRun joined;
    if (pages.isEmpty() || pages.first().isEmpty()) {
        joined.fault = PagesFault::NoNewestPage;
        return joined;
    }
    static const QByteArray erased("\xFF\xFF\xFF", 3);
    for (const QByteArray& page : pages) {
        // Tested before the length, so a page of just FF FF FF ends the log and is no ShortPage.
        // If the first page is erased, the run is empty and there is no fault.
        if (page.isEmpty() || page.startsWith(erased))
            break;
        if (page.size() < 4) {
            joined.fault = PagesFault::ShortPage;
            joined.run.clear();
            return joined;
        }
        // Three head bytes and the last byte are taken off, then any partial record. A 20-byte
        // page leaves 16, cut to 12: two records, of which the one at offset 9 is appended before
        // the one at offset 3.
        qsizetype length = page.size() - 4;
        length -= length % RecordSize;
        const char* records = page.constData() + 3;
        for (qsizetype pos = length - RecordSize; pos >= 0; pos -= RecordSize)
            joined.run.append(records + pos, RecordSize);
    }
    return joined;
}

QString clockPageDate(const QByteArray& clockPage)
{
    // A page too short for a part leaves that part blank, so an empty page gives just the two
    // slashes.
    return digitsAt(clockPage, 2) + QLatin1Char('/') + digitsAt(clockPage, 3) + QLatin1Char('/') +
           digitsAt(clockPage, 4);
}

} // namespace eventlog
