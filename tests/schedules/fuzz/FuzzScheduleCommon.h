#pragma once

#include "schedules/ScheduleDecoders.h"
#include "schedules/ScheduleRecord.h"
#include "schedules/ScheduleViewCompiler.h"
#include "texts/TextTable.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// What every schedule fuzz target checks on a decode: it never crashes, a failure leaves no rows,
// and whatever rows came out compile into an image of the family's size or are refused.
namespace schedulefuzz {

inline void loadTexts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const int numbers[] = {1303, 1488, 1489, 1522, 1570, 1670, 1671, 1672, 1720, 1721,
                           1722, 1723, 1724, 1725, 1726, 1886, 1887, 2260, 2261, 2262,
                           2263, 2264, 2265, 2266, 2267, 2268, 2269, 2270, 2271};
    for (int n : numbers)
        texts::setLangText(n, QStringLiteral("text %1").arg(n));
}

inline void checkDecoded(const schedules::DecodedSchedule& decoded, int family)
{
    if (decoded.failed && !decoded.rows.isEmpty())
        std::abort();
    std::vector<schedules::ScheduleViewTableRow> rows;
    for (int i = 0; i < decoded.rows.size(); ++i)
        rows.push_back({i + 1, decoded.rows[i]});
    schedules::CompileOptions options;
    options.family = datastore::familyOfNumber(family);
    options.firmwareVersion = 27;
    schedules::CollectingMessageSink sink(platform::MsgAnswer::Ok);
    const QByteArray image = schedules::MakeScheduleViewRows(rows, options, sink);
    if (!schedules::isScheduleError(image) &&
        image.size() != schedules::ScheduleImageSize(datastore::familyOfNumber(family)))
        std::abort();
}

inline QByteArray input(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace schedulefuzz
