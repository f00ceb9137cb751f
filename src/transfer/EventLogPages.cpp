/*
 * Finds the newest page of the log ring from the pointer reply, then works out which pages to read
 * and how much of the newest one is in use. Replies carry one leading byte before their data.
 */
#include "transfer/EventLogPages.h"

#include <QtMath>

#include <algorithm>

namespace transfer {

namespace {

// The cast keeps bytes from 0x80 up from turning negative. A position past the end reads as 0.
int byteAt(const QByteArray& b, int i)
{
    return i < b.size() ? static_cast<uint8_t>(b.at(i)) : 0;
}

} // namespace

LogPointer ScanLogPointer(const QByteArray& reply)
{
    LogPointer p;
    for (int entry = 0; entry < 50; ++entry) {
        const int at = entry * 5;
        if (at + 5 > reply.size())
            break;
        if (byteAt(reply, at) != 0xFF)
            continue;
        p.page = byteAt(reply, at + 1) * 256 + byteAt(reply, at + 2);
        p.offset = byteAt(reply, at + 3) * 256 + byteAt(reply, at + 4);
        // Page 1973 with offset 251 becomes 1974 and wraps to 1024. The offset stays above 250, by
        // which the receive recognises this case.
        if (p.offset > 250) {
            ++p.page;
            if (p.page == LastLogPage + 1)
                p.page = FirstLogPage;
        }
        p.found = p.page >= FirstLogPage && p.page <= LastLogPage;
        return p;
    }
    return p;
}

int LogPageBudget(const QString& maxLogLength)
{
    bool ok = false;
    double length = maxLogLength.trimmed().toDouble(&ok);
    if (!ok || length < 0)
        length = 50;
    // A length of 50 gives 3.16, so 3 pages.
    return qRound(2.0 + length / 43.0);
}

QList<int> LogPagesToRead(int page, int budget)
{
    QList<int> pages;
    if (page < FirstLogPage || page > LastLogPage)
        return pages;
    // The cap stops a large budget from going round the ring twice; a budget of zero or less gives
    // no pages.
    const int count = std::min(budget, LogRingPages);
    int p = page;
    for (int k = 0; k < count; ++k) {
        pages.append(p);
        p = p == FirstLogPage ? LastLogPage : p - 1;
    }
    return pages;
}

QByteArray NewestLogPagePart(const QByteArray& reply, int offset)
{
    // Records are 6 bytes; the newest starts at offset, so the used part ends at offset + 6. The
    // offset of a full page (245 to 250) still takes every record on it.
    const int length = std::clamp(offset + 6, 0, LogPageBytes);
    return reply.mid(1, length);
}

} // namespace transfer
