#pragma once

#include "schedules/ScheduleMessages.h"
#include "schedules/ScheduleRecord.h"

#include <QString>
#include <QVector>

#include <vector>

namespace schedules {

// A compiled record and the inputs (schedule entries or schedule view rows, by their position
// 1, 2, ... in the order read) whose codes it carries.
struct CompiledRecord {
    ScheduleRecord bytes{};
    std::vector<int> sources;
};

// Folding pays only where a lock reads up to three who codes from one record: families 1 and 2
// with firmware above 23.
bool foldsRecords(datastore::LockFamily family, int firmwareVersion);

// Records whose first five bytes (day, month/weekday, hour, minute, action) are equal fold into
// the first of them, which then carries up to three who codes packed without gaps and closed by a
// 0 nibble; further equal records stay in the list. Records without a who fold into one.
void FoldRecords(std::vector<CompiledRecord>& records);

// Bit 1: a month is named; bit 2: a weekday; bit 4: a day of the month.
int recordClass(const ScheduleRecord& record);
// A stable partition from general to specific: no month, weekday or day first, then the classes
// in the order 2, 1, 4, 3, 6, 5, 7.
void OrderRecords(std::vector<CompiledRecord>& records);

// What a cut to limit records would leave out, in words for the limit question: how many records
// and from which inputs (by the numbers the user knows them by, numbers[position - 1]).
QString describeLeftOut(const std::vector<CompiledRecord>& records, int limit,
                        const QVector<int>& numbers, const QString& inputNoun);
// The smallest input position among the records beyond limit, 0 when none.
int firstLeftOutSource(const std::vector<CompiledRecord>& records, int limit);

// Holds records to the family's limit: over it, asks question (OK and Cancel, exclamation icon);
// OK keeps the first records, Cancel shows text 1670 and text 1522 and gives false.
bool ApplyRecordLimit(std::vector<CompiledRecord>& records, datastore::LockFamily family,
                      const QString& question, ScheduleMessageSink& sink);

std::vector<ScheduleRecord> recordBytes(const std::vector<CompiledRecord>& records);

// Numbers as short ranges: "3, 7-9, 12".
QString numberRanges(std::vector<int> numbers);

} // namespace schedules
