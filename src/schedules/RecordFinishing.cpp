/*
 * Turns a raw list of compiled records into one that a lock can take, by folding equal records,
 * cutting the list to the family's limit and regrouping it by how specific the dates are. The
 * steps change one vector in place, and the sources kept beside the bytes let the limit question
 * name the inputs that a cut would lose. The cut goes by list position, so the order in which a
 * caller runs these steps decides which records survive.
 */
#include "schedules/RecordFinishing.h"

#include "texts/TextTable.h"

#include <algorithm>
#include <set>

namespace schedules {

using datastore::LockFamily;

bool foldsRecords(LockFamily family, int firmwareVersion)
{
    return family != LockFamily::Three && firmwareVersion > 23;
}

void FoldRecords(std::vector<CompiledRecord>& records)
{
    const auto sameKey = [](const ScheduleRecord& a, const ScheduleRecord& b) {
        return std::equal(a.begin(), a.begin() + 5, b.begin());
    };
    for (size_t i = 0; i < records.size(); ++i) {
        int folded = 0;
        // This reference stays valid through the loop because only records behind i are erased and
        // the vector never grows.
        ScheduleRecord& a = records[i].bytes;
        size_t j = i + 1;
        while (j < records.size()) {
            const ScheduleRecord& b = records[j].bytes;
            // At most two records join the first. A fourth equal one stays and starts its own fold
            // when i reaches it, so five equal records become one of three codes and one of two.
            if (folded < 2 && sameKey(a, b)) {
                if (folded == 0) {
                    // A who code is three nibbles: byte 5 and the high half of byte 6. With codes
                    // 12 30, 45 60 and 78 90, the first fold gives 12 34 56 00 00 and the second
                    // fills the last two bytes to 12 34 56 78 90. The addition relies on the low
                    // nibble of a[6] being 0 beforehand.
                    a[6] = static_cast<quint8>(a[6] + (b[5] >> 4));
                    a[7] = static_cast<quint8>((b[5] & 0x0F) << 4 | b[6] >> 4);
                    a[8] = 0;
                    a[9] = 0;
                } else {
                    a[8] = b[5];
                    a[9] = b[6];
                }
                ++folded;
                // The sources must be copied before the erase, which overwrites or destroys record
                // j.
                records[i].sources.insert(records[i].sources.end(), records[j].sources.begin(),
                                          records[j].sources.end());
                records.erase(records.begin() + static_cast<std::ptrdiff_t>(j));
                continue; // the record that moved up is examined next
            }
            ++j;
        }
    }
}

int recordClass(const ScheduleRecord& r)
{
    const int month = r[1] >> 4;
    const int weekday = r[1] & 0x0F;
    int c = 0;
    // Each field has two values that mean "not named". Day 0x0A with month/weekday byte 0x3A names
    // only month 3 and gives class 1; day 0x00 with 0x32 gives 1 + 2 = 3.
    if (month != 0x0 && month != 0xF)
        c |= 1;
    if (weekday != 0x0 && weekday != 0xA)
        c |= 2;
    if (r[0] != 0x00 && r[0] != 0x0A)
        c |= 4;
    return c;
}

void OrderRecords(std::vector<CompiledRecord>& records)
{
    // Each of the eight classes must appear here exactly once: the list is refilled from these
    // buckets alone, so a class left out would lose its records.
    static constexpr int order[] = {0, 2, 1, 4, 3, 6, 5, 7};
    std::array<std::vector<CompiledRecord>, 8> byClass;
    for (CompiledRecord& r : records)
        byClass[recordClass(r.bytes)].push_back(std::move(r));
    records.clear();
    for (int c : order) {
        for (CompiledRecord& r : byClass[c])
            records.push_back(std::move(r));
    }
}

QString numberRanges(std::vector<int> numbers)
{
    // Sorting and removing duplicates first lets a run show as neighbours differing by 1: 8, 7, 3,
    // 7 becomes 3, 7, 8 and then "3, 7-8".
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QStringList parts;
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        parts.append(j == i ? QString::number(numbers[i])
                            : QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

int firstLeftOutSource(const std::vector<CompiledRecord>& records, int limit)
{
    // Positions start at 1, which leaves 0 free to mean that nothing lies beyond the limit.
    int first = 0;
    for (size_t i = static_cast<size_t>(std::max(limit, 0)); i < records.size(); ++i) {
        for (int s : records[i].sources) {
            if (first == 0 || s < first)
                first = s;
        }
    }
    return first;
}

QString describeLeftOut(const std::vector<CompiledRecord>& records, int limit,
                        const QVector<int>& numbers, const QString& inputNoun)
{
    if (static_cast<int>(records.size()) <= limit)
        return {};
    std::vector<int> shown;
    for (size_t i = static_cast<size_t>(limit); i < records.size(); ++i) {
        // A position without an entry in numbers is shown as it is. An input can be named here
        // although some of its records are kept, since one input may have made several.
        for (int s : records[i].sources)
            shown.push_back(s >= 1 && s <= numbers.size() ? numbers[s - 1] : s);
    }
    const int dropped = static_cast<int>(records.size()) - limit;
    return QStringLiteral("%1 of %2 records would be left out (%3 %4).")
        .arg(dropped)
        .arg(records.size())
        .arg(inputNoun, numberRanges(shown));
}

bool ApplyRecordLimit(std::vector<CompiledRecord>& records, LockFamily family,
                      const QString& question, ScheduleMessageSink& sink)
{
    const int limit = MaxScheduleRecords(family);
    if (static_cast<int>(records.size()) <= limit)
        return true;
    const platform::MsgAnswer answer = sink.message(question, platform::MsgButtons::OkCancel,
                                                    platform::MsgIcon::Exclamation, QString());
    if (answer != platform::MsgAnswer::Ok) {
        sink.tell(texts::LangText(1670) + QLatin1Char('\r') + texts::LangText(1522));
        return false;
    }
    // Reached only when the list is too long, so this always shortens it; after Cancel the list is
    // unchanged.
    records.resize(static_cast<size_t>(limit));
    return true;
}

std::vector<ScheduleRecord> recordBytes(const std::vector<CompiledRecord>& records)
{
    std::vector<ScheduleRecord> out;
    out.reserve(records.size());
    for (const CompiledRecord& r : records)
        out.push_back(r.bytes);
    return out;
}

} // namespace schedules
