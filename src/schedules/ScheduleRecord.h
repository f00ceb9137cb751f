#pragma once

#include "datastore/LockFamily.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

// The lock's schedule table: fixed-size 10-byte records, the action and event codes that fill them,
// and the image that carries a whole table to the lock. Every schedule writer and decoder uses
// these definitions and nothing else for the layout.
//
// Record bytes (0-based here, 1-based in messages and comments that say "byte n"):
//   0  day of month in BCD (0x01..0x31), 0x0A every day, 0x00 none
//   1  month (high nibble: 1..12, 0xF every month, 0 none) and weekday (low nibble: 1 Sunday .. 7
//      Saturday, 8 Monday to Friday, 9 Saturday and Sunday, 0xA every day, 0 none)
//   2  hour in BCD, 3 minute in BCD
//   4  action (ScheduleAction)
//   5..9 who: the user or group the action applies to, or zeros
namespace schedules {

constexpr int RecordSize = 10;
using ScheduleRecord = std::array<quint8, RecordSize>;
// Day, month/weekday, hour and minute: the first four bytes of a record.
using RecordHead = std::array<quint8, 4>;

// Byte 5 of a record.
namespace ScheduleAction {
constexpr quint8 None = 0x00; // zero record; ends a list on the lock
constexpr quint8 Disable = 0x01;
constexpr quint8 Enable = 0x02;
constexpr quint8 Lock = 0x03;
constexpr quint8 Unlock = 0x04;
constexpr quint8 RelayOpen = 0x05;
constexpr quint8 RelayClose = 0x06;
constexpr quint8 Group4Open = 0x07;
constexpr quint8 Group4Close = 0x08;
constexpr quint8 PassageOpen = 0x09;
constexpr quint8 PassageClose = 0x10; // sixteen, not ten
constexpr quint8 Lock17 = 0x17;       // never written by the program; read back from a lock
constexpr quint8 Lock18 = 0x18;
constexpr quint8 FixedFirst = 0x46; // first fixed record of every image
constexpr quint8 FixedOther = 0x50; // fixed records 2 to 6
constexpr quint8 EndMarker = 0xFF;
} // namespace ScheduleAction

// The event of a schedule entry or schedule view row.
enum class ScheduleEvent : int {
    None = 0,
    UnLock = 1,
    Lock = 2,
    DisableGroup = 3,
    EnableGroup = 4,
    DisableUser = 5,
    EnableUser = 6,
    PassageOpen = 7,
    RelayOpen = 8,
    Group4Open = 9,
    PassageClose = 10,
    RelayClose = 11,
    Group4Close = 12,
};
constexpr int LastScheduleEvent = 12;

enum class WhoKind { Nobody, User, Group };

struct EventInfo {
    int code;
    const char* englishName; // the name older databases stored in Schedule n's Event column
    int textNo;              // display text in the text table
    quint8 startAction;
    quint8 endAction;
    WhoKind who;
};

// Codes 0 to 12; any other code gives the entry of code 0.
const EventInfo& eventInfo(int code);
// The display text of an event in the current language (empty for code 0 and unknown codes).
QString eventText(int code);
// The event named by text: the current language's display text or the English name, letter case
// and surrounding blanks ignored. Nothing for an empty or unknown text.
std::optional<int> eventFromText(const QString& text);

// Compiled records a family's image holds besides the six fixed records: 144 or 494.
int MaxScheduleRecords(datastore::LockFamily family);
// Bytes of a family's image: 1500 or 5000.
int ScheduleImageSize(datastore::LockFamily family);
constexpr int FixedRecordCount = 6;

// What a compiler or decoder returns instead of an image or rows when it fails; callers compare
// with it exactly.
inline const QByteArray ScheduleError = QByteArrayLiteral("Error");
inline bool isScheduleError(const QByteArray& result)
{
    return result == ScheduleError;
}
inline const QString ScheduleErrorText = QStringLiteral("Error");

// The two BCD digits of 0..99 as one byte (23 gives 0x23).
quint8 toBcd(int value);
// The byte read back as the number its hex digits spell (0x23 gives 23); nothing when a nibble is
// not a decimal digit.
std::optional<int> fromBcd(quint8 byte);

// Who bytes 6 and 7 for a user: family 3 four digits, families 1 and 2 three digits and a 0 nibble,
// each digit 0 written as the nibble 0xB. user must lie in 0..9999 (family 3) or 0..999.
std::array<quint8, 2> userWho(int user, datastore::LockFamily family);
// 0x10, 0x20, 0x40 or 0x80 for groups 1 to 4; 0xF0 for all four; 0 for anything else.
quint8 groupMask(int group);
constexpr int AllGroupsViewNumber = 301; // how the schedule view names all four groups
constexpr int LowestUser = 1;
// The family's last user slot: 300, or 2000 in family 3.
int HighestUser(datastore::LockFamily family);

ScheduleRecord makeRecord(const RecordHead& head, quint8 action, quint8 who1 = 0, quint8 who2 = 0);
ScheduleRecord fixedRecord(int index); // index 0..5
bool isZeroRecord(const ScheduleRecord& record);
ScheduleRecord recordAt(const QByteArray& bytes, qsizetype offset); // missing bytes read as 0

// The six fixed records, the records (at most MaxScheduleRecords of the family) and zero records
// up to the family's image size.
QByteArray AssembleScheduleImage(const std::vector<ScheduleRecord>& records,
                                 datastore::LockFamily family);

// A time of day as the windows write it ("08:00 AM") or in the other common forms ("8:00 am",
// "17:30", "5:30:00 PM", "8 AM"): hour 0..23 and minute. Nothing when the text is no time of day.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
};
std::optional<TimeOfDay> parseTimeOfDay(const QString& text);
// "hh:mm AM/PM": 0:00 gives "12:00 AM", 13:05 "01:05 PM".
QString formatTimeOfDay(int hour, int minute);
// The time of a record's hour and minute bytes; "?" when they are not a valid BCD time of day.
QString formatRecordTime(quint8 hourBcd, quint8 minuteBcd);

// Two upper-case hex digits (family-3 rows) and hex without a leading zero (families 1 and 2).
QString hex2(quint8 byte);
QString hexNoLeadingZero(quint8 byte);

} // namespace schedules
