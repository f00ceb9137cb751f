#pragma once

#include "schedules/ScheduleRecord.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace schedules {

// One enabled day row of a time zone (TimeZone n), as read: a Null column is nothing.
struct TimeZoneDayRow {
    std::optional<QString> day; // "Sun" .. "Sat", "All", "Holiday"
    std::optional<QString> start;
    std::optional<QString> end;
    std::optional<int> month;      // 1..12 a month; anything else every month
    std::optional<int> dayOfMonth; // 1..31 a day; anything else every day
};

// A zone holds at most this many enabled rows (day slots 1..9).
constexpr int ZoneDaySlots = 9;

// The opening and closing record heads of one zone by day slot 1..9 (slot 0 is always empty).
struct ZoneHeads {
    std::array<std::optional<RecordHead>, ZoneDaySlots + 1> start{};
    std::array<std::optional<RecordHead>, ZoneDaySlots + 1> end{};
};

enum class ExpandError {
    None,
    DateError,   // a one-day window's closing date does not exist in the year
    BadTime,     // a Start or End text that is no time of day
    TooManyRows, // more than nine enabled rows
};

struct ExpandResult {
    ExpandError error = ExpandError::None;
    QString detail; // the text that could not be read, for the error box
    ZoneHeads heads;
};

// Weekday code of a Day text, compared exactly: 1 "Sun" .. 7 "Sat", 10 anything else.
int weekdayCode(const std::optional<QString>& day);

// Turns a zone's enabled rows (in table order) into opening and closing heads: each row opens its
// window at Start and closes it at End on its own day codes (no crossing of midnight is worked
// out); a row whose Start equals End is a one-day window that closes at the same time on the
// following day, dated in the given year. Rows that open, or close, at the same moment on Saturday
// and Sunday, on Monday to Friday, or on every day are then folded into one head with the weekday
// code 9, 8 or 10.
ExpandResult ExpandTimeZone(const std::vector<TimeZoneDayRow>& rows, int year);

} // namespace schedules
