#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Where the event log of a family-2 or family-3 lock lies: the log pointer page (1975) names the
// newest log page and the offset of its newest record; the log pages 1024 to 1973 form a ring that
// a receive walks backwards from there. Pure functions over the replies, so any bytes are safe.
namespace transfer {

inline constexpr int LogPointerPage = 1975;
inline constexpr int FirstLogPage = 1024;
inline constexpr int LastLogPage = 1973;
inline constexpr int LogRingPages = LastLogPage - FirstLogPage + 1; // 950
inline constexpr int LogPageBytes = 256;                            // reply bytes 2 to 257

struct LogPointer {
    bool found = false; // the pointer names a log page of the ring
    int page = 0;
    int offset = 0;
};

// Scans the pointer page reply's 50 entries of 5 bytes (reply positions 1, 6, ..., 246): the first
// whose marker byte is FF holds the log page (high, low) and the offset (high, low). An offset
// beyond 250 means the pointer has moved on to the next page of the ring.
LogPointer ScanLogPointer(const QByteArray& reply);

// How many log pages a receive reads for the lock's MaxLogLength text: 2 + length / 43, rounded.
// A text that is not a number counts as 50.
int LogPageBudget(const QString& maxLogLength);

// The log pages to read, newest first: from page down to 1024, then from 1973 down, each at most
// once, no more than budget.
QList<int> LogPagesToRead(int page, int budget);

// The used part of the newest log page: the records up to and including the one at offset (reply
// bytes 2 to offset + 7), the whole page at most.
QByteArray NewestLogPagePart(const QByteArray& reply, int offset);

} // namespace transfer
