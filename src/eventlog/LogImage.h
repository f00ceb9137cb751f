#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The containers in which a lock's event log arrives, turned into one run of 6-byte records:
// family 1's memory image with its two-area ring, and the log pages of families 2 and 3.
namespace eventlog {

// Family-1 memory image, positions counted from 1.
namespace Family1Image {
constexpr int MaxSize = 14542;    // longer images are refused
constexpr int PointerHigh = 1509; // log pointer, high byte first
constexpr int PointerLow = 1510;
constexpr int AreaFlag = 1514; // bit 0x20: the pointer lies in the second area
constexpr int ClockDay = 1521;
constexpr int ClockMonth = 1522;
constexpr int ClockYear = 1523;
constexpr int FirstAreaStart = 1537;
constexpr int FirstAreaEnd = 6336; // 800 records
constexpr int SecondAreaStart = 8193;
constexpr int SecondAreaEnd = 13040; // 808 records
constexpr int Records = 1608;
} // namespace Family1Image

enum class ImageFault {
    None,
    TooLong,           // more than Family1Image::MaxSize bytes
    TooShort,          // the image ends before the second log area does
    ZeroPointer,       // the lock reports no log pointer
    PointerOutsideArea // the pointer names no record of the area that the flag names
};

struct Family1Log {
    ImageFault fault = ImageFault::None;
    QByteArray run;    // the ring unrolled, oldest record first (1608 records)
    QString clockDate; // the lock's clock date, "MM/DD/YY"
};

// Checks the image and unrolls its ring. Pure: reads nothing but the image.
Family1Log unrollFamily1(const QByteArray& image);

enum class PagesFault {
    None,
    NoNewestPage, // the first page is missing or empty
    ShortPage     // a page of one to three bytes, too short for its head
};

struct PageRun {
    PagesFault fault = PagesFault::None;
    QByteArray run; // the records of the pages, newest first
};

// Joins the log pages (newest page first; within a page records stand oldest first after a 3-byte
// head, and the last byte is no part of them). An empty or erased page (FF FF FF head) ends the
// log.
PageRun joinLogPages(const QVector<QByteArray>& pages);

// The lock's clock date from the clock page: bytes 2, 3 and 4 are month, day and year.
QString clockPageDate(const QByteArray& clockPage);

} // namespace eventlog
