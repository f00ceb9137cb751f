#pragma once

// The PC clock as the lock link uses it: clock command payloads and the clock page built from one
// reading, the date and time questions, and the fixed daylight-saving rule.

#include <QByteArray>
#include <QDateTime>

#include <functional>

namespace locklink {

// Packed decimal: tens in the high nibble (12 -> 0x12, 5 -> 0x05). value must be 0 to 99.
uint8_t ToBcd(int value);
// Like ToBcd, but a digit 0 is sent as the nibble B (the year digits of the family-1 date command).
uint8_t ToBcdZeroAsB(int value);

// Family-1 clock command payloads (04 38 MM DD YY 00, 04 4B W0 00 00 00 00, 04 39 HH MM 00 00),
// built from the given reading. A transfer takes one reading and passes it to all three.
QByteArray DateCommandPayload(const QDateTime& now);
QByteArray WeekdayCommandPayload(const QDateTime& now);
QByteArray TimeCommandPayload(const QDateTime& now);
// Weekday 1 (Sunday) to 7 (Saturday).
int LockWeekday(const QDate& date);

// The 263-byte clock page of families 2 and 3 (page 1021): month, day, year, weekday, hour,
// minute, second (BCD), then 256 bytes FF.
QByteArray MakeClockData4(const QDateTime& now);
QByteArray MakeClockData4(); // from platform::clock().currentDateTime()

// The fixed daylight-saving rule: from 2:00 on the first Sunday of April to 2:00 on the last Sunday
// of October of the date's own year. The PC's time-zone settings are not consulted.
bool IsDaylightSaving(const QDateTime& when);
bool IsDaylightSaving(); // for platform::clock().currentDateTime()
QDate DaylightSavingStart(int year);
QDate DaylightSavingEnd(int year);

// The pattern the date question shows and reads back ("MM/dd/yy"), and the time question's.
QString PcDatePattern();
QString PcTimePattern();
// Reads an answer to the date or time question; invalid when it cannot be read.
QDate ReadPcDate(const QString& text);
QTime ReadPcTime(const QString& text);

// Sets the PC clock; returns false when the system refuses. The default runs the system's
// date-setting command; tests install their own.
using PcClockSetter = std::function<bool(const QDateTime&)>;
void setPcClockSetter(PcClockSetter setter); // empty: back to the default
bool SetPcClock(const QDateTime& when);

// Ask for a new PC time / date (texts 1311-1313 / 1308-1310) until an empty answer or a change that
// the system accepts.
void ChangeTime();
void ChangeDate();

} // namespace locklink
