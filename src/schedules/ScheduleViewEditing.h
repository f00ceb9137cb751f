#pragma once

#include "platform/Database.h"

#include <QString>
#include <QStringList>

#include <optional>

// The rules of the schedule view (Scheduleb n) as its window edits it: the rows kept at 494, the
// keypad rings of the Month, Day-of-week and Event cells, the typed-character filter, the check of
// a row's event against its user or group, and Clear All.
namespace schedules {

constexpr int ScheduleViewRows = 494;

// Makes the rows numbered 1 to 494 exactly 494: adds the missing SchedNo (only SchedNo set) and
// removes surplus rows among them (duplicated numbers); rows above 494 are left alone. One
// transaction. Returns rows added minus rows removed.
int keepScheduleViewRows(platform::Database& db, int lockNo);

// Empties the six fields of every row of the view (also rows above 494), in one transaction.
void clearAllScheduleView(platform::Database& db, int lockNo);

enum class KeypadStep { Plus, Minus };
// The next value of a cell under keypad plus or minus; nothing when the value is not on the ring.
// Months compare by their first three letters and are written as three letters; events are
// recognised as the compiler recognises them and written as the event list shows them.
std::optional<QString> stepViewMonth(const QString& value, KeypadStep step);
std::optional<QString> stepViewDayOfWeek(const QString& value, KeypadStep step);
std::optional<QString> stepViewEvent(const QString& value, KeypadStep step);

// The characters typed into the view's grid that reach a cell (column 4 is Time).
bool viewGridAccepts(int column, QChar ch);

// The texts of the view's value lists.
QStringList viewDayOfMonthList(); // " ", "All", "1" .. "31"
QStringList viewMonthList();      // "", "All", "Jan", ... "Dec"
QStringList viewDayOfWeekList();  // "", "All", "Sun" ... "Sat", "Sat-Sun", "Mon-Fri"
QStringList viewEventList();      // "", then the event texts in list order

// The refusal of a row's event and user or group: 1647 when a group event names anything but a
// group 1 to 4 or 301 (an empty or 0 value, nothing chosen yet, passes), 1696 when it disables or
// enables user 1; 0 when allowed.
int viewRowRefusal(const QString& event, const QString& userOrGroup);

} // namespace schedules
