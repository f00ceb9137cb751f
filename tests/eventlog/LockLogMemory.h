#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Event logs written the way the locks keep them, for the decoder tests and benchmarks: a family-1
// memory image with its two-area ring, log pointer and area flag, and the log pages of families 2
// and 3 as the transfer hands them over.
namespace testlog {

// A record whose time (HH:MM:SS in BCD) counts sequence number k, event code 1 and user number
// k % 2000 + 1 (never a group pattern).
QByteArray numberedRecord(int k);
QString numberedTime(int k);
int numberedUser(int k);

class Family1Memory {
public:
    Family1Memory();
    // Writes the record into the next slot of the ring and moves the log pointer and area flag.
    void append(const QByteArray& record);
    // The lock's clock date, BCD bytes.
    void setClock(unsigned char month, unsigned char day, unsigned char year);
    // Locks may mark a first-area pointer with its top bit instead of bit 14; the decoder reads
    // both.
    void setPointerTopBit(bool on)
    {
        m_topBit = on;
        writePointer();
    }
    const QByteArray& image() const { return m_image; }
    QByteArray& image() { return m_image; }

private:
    void writePointer();
    QByteArray m_image;
    int m_next = 0;  // the slot the next record goes to (0 to 1607)
    int m_last = -1; // the slot of the newest record
    bool m_topBit = false;
};

class PagedMemory {
public:
    static constexpr int RecordsPerPage = 42;
    void append(const QByteArray& record);
    // The log pages newest first, as the transfer reads them: count pages at most (an erased page
    // after the oldest one when there is room), the newest cut after its newest record and one
    // byte.
    QVector<QByteArray> pagesNewestFirst(int count) const;
    int records() const { return static_cast<int>(m_records.size() / 6); }

private:
    QByteArray m_records;
};

// The clock page reply: lead byte, then month, day and year.
QByteArray clockPage(unsigned char month, unsigned char day, unsigned char year);

} // namespace testlog
