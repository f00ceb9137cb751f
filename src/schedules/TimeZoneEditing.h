#pragma once

#include "platform/Database.h"

#include <QString>
#include <QTime>
#include <QVariant>
#include <QVector>

#include <optional>

// The editing rules of a lock's time zones (TimeZone n): the day rows' numbering, the cycles of
// the Month, DayofMonth and Status cells, the typing of times, deleting a zone, the day presets and
// the zone-wide time commands. The TimeZones window applies them; nothing here shows anything.
namespace schedules {

// "Sun" 1, "Mon" 2, "Tues" 3, "Wed" 4, "Thurs" 5, "Fri" 6, "Sat" 7, "All" 8 (exact spelling and
// case); 0 for anything else.
int dayNumber(const QString& day);

// Rewrites DayNo of every day row of the lock's zones from its Day, in one transaction. A row whose
// Day is none of the eight names keeps its DayNo. Returns the rows changed.
int RenumberDayNo(platform::Database& db, int lockNo);

// The lock's zone numbers in ascending order (one "Sun" row per zone).
QVector<int> zoneIds(platform::Database& db, int lockNo);

// How a zone cell is changed: a click, keypad plus, keypad minus or the space bar.
enum class CellKey { Click, Plus, Minus, Space };

// The next Month of a cycle (1..12, 15 for every month); nothing when the key leaves it alone.
// A value outside the list counts as no value.
std::optional<int> stepMonth(std::optional<int> month, CellKey key);
// The next DayofMonth (0 for every day, 1..31).
std::optional<int> stepDayOfMonth(std::optional<int> day, CellKey key);
// The next Status of a day row; hasTime: its Start or End holds a text.
std::optional<bool> stepStatus(bool status, bool hasTime, CellKey key);

// A day row has a time when its Start or its End is a non-empty text.
bool hasTime(const QVariant& start, const QVariant& end);

// The characters that reach the zone grid: digits, A, a, P, p (Backspace is a key, not a text).
bool zoneGridAccepts(QChar ch);
// A Start or End being typed, after a key was released: two characters get a colon, and a fourth
// character A or P completes the minutes ("08:p" gives "08:00 p").
QString completeTypedTime(const QString& text, bool backspace);
// The shown text of a Start or End: "hh:mm AM/PM" when it reads as a time, else blank.
QString zoneTimeText(const QVariant& value);

// A changed Start or End cell about to be stored in the row.
struct ZoneTimeCommit {
    bool refused = false;     // Start and End would be the same time: texts 1705 and 1706
    QVariant value;           // what is stored: empty when the text was no time
    bool clearStatus = false; // both times are now empty: the row is disabled
};
// column: 1 Start, 2 End; otherStart/otherEnd: the row's values besides the one being changed.
ZoneTimeCommit commitZoneTime(int column, const QVariant& typed, const QVariant& start,
                              const QVariant& end);

enum class DeleteZoneOutcome {
    Deleted,
    OnlyZone,  // the last zone of a lock stays (text 1701)
    ZoneInUse, // a schedule entry names it (text 1702)
};
// Deletes the eight day rows of a zone, unless it is the lock's only zone or an entry names it.
DeleteZoneOutcome deleteTimeZone(platform::Database& db, int lockNo, int zone);

enum class DayPreset { AllWeek, SatSun, MonFri, MonWedFri, TueThu, DisableAll };
// Switches days of one zone on (only the timed rows) or off, in one transaction; the zone's rows
// are read in DayNo order, so "All Week" switches its last row (the "All" row) off.
void applyDayPreset(platform::Database& db, int lockNo, int zone, DayPreset preset);

enum class ZoneTime { Start, End };
// Copies value into the Start (or End) of every row of the zone, unless a row's End (or Start)
// equals it (text 1708: false, nothing written). A Null value is never equal and is copied.
bool setAllZoneTimes(platform::Database& db, int lockNo, int zone, ZoneTime which,
                     const QVariant& value);

// The zone grid's caption: zoneWord, a blank and the zone, then with a time two blanks and the
// time "hh:mm:ss AM/PM" in the system locale's designators.
QString zoneCaption(const QString& zoneWord, const QString& zone,
                    const std::optional<QTime>& time = std::nullopt);

} // namespace schedules
