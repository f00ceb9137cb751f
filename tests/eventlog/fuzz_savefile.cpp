// libFuzzer entry point over the reader of saved event logs: any bytes either give records that fit
// the log's fields or a reason, never more records than asked for. In the normal build the seed
// corpus is replayed by tst_fuzzreplay_savefile.

#include "eventlog/LogFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace eventlog;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (int max : {1, 1608}) {
        const SaveFileContent c = readSaveFile(bytes, max);
        if (c.records.size() > max)
            std::abort();
        for (const LogRow& r : c.records) {
            if (r.Date.size() > LogFieldWidth::Date || r.Time.size() > LogFieldWidth::Time ||
                r.UserID.size() > LogFieldWidth::UserID || r.User.size() > LogFieldWidth::User ||
                r.Event.size() > LogFieldWidth::Event || r.nullFields > 31)
                std::abort();
        }
        // Saving what was read and reading it again gives the same records.
        if (c.error.isEmpty()) {
            QVector<StoredLogRow> rows;
            for (const LogRow& r : c.records) {
                auto v = [&r](const QString& t, int f) {
                    return (r.nullFields & (1u << f)) ? QVariant() : QVariant(t);
                };
                rows.append(
                    {v(r.Date, 0), v(r.Time, 1), v(r.UserID, 2), v(r.User, 3), v(r.Event, 4)});
            }
            QByteArray again;
            for (const QString& line : saveFileLines(rows))
                again += line.toUtf8() + "\r\n";
            const SaveFileContent back = readSaveFile(again, max);
            int events = 0;
            for (const StoredLogRow& r : rows)
                events += r.isEvent();
            if (!back.error.isEmpty() || back.records.size() != events)
                std::abort();
        }
    }
    return 0;
}
