#pragma once

// The rules of the log filter dialog: which keys each field takes and how a typed value is checked
// and rewritten before the viewer narrows its rows to it.

#include <QChar>
#include <QString>

namespace eventlog {

// Positions of the dialog's field list: 0 none, then the five log fields.
enum FilterPosition {
    FilterNone = 0,
    FilterDate,
    FilterTime,
    FilterUserID,
    FilterUser,
    FilterEvent
};

// The field a position filters on; empty for position 0.
QString filterFieldName(int position);
// The value box's length limit for a position (0: no text at all for position 0, -1: no limit).
int filterMaxLength(int position);
// Whether a typed character is taken for the position (control characters always are).
bool filterKeyAccepted(int position, QChar key);

enum class FilterCheck { Ready, Nothing, BadDate, BadTime };
// Checks and rewrites a value for its position: dates as mm/dd/yy, times as hh:mm:ss am/pm, user
// numbers with three (or four) digits; a value with "*" is a pattern and left as typed. Nothing
// when the position or the value is empty.
FilterCheck prepareFilterValue(int position, QString& value);

} // namespace eventlog
