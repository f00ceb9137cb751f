#pragma once

#include <QString>
#include <QVector>

namespace schedules {

// One row of the schedule view (table Scheduleb n) as the decoders make it and the schedule view
// compiler reads it. A null QString is a cell without value (Null in the table); an empty one is
// the empty text.
struct SchedViewRow {
    QString dayOfMonth; // "All", or the day in decimal digits
    QString month; // "Jan" .. "Dec" (families 1 and 3) or full names (family 2), "All", "" or "?"
    QString dayOfWeek;   // "Sun" .. "Sat", "Mon-Fri", "Sat-Sun", "All", "" or "?"
    QString time;        // "hh:mm AM/PM"
    QString event;       // the event's display text
    QString userOrGroup; // user number, group number 1..4, 301 for all groups, " -- " for nobody

    bool operator==(const SchedViewRow&) const = default;
};

// What a decoder gives back: its rows in order, or a failure (its message already shown).
struct DecodedSchedule {
    bool failed = false;
    QVector<SchedViewRow> rows;

    // The result text of the decoders: empty, or "Error".
    QString result() const { return failed ? QStringLiteral("Error") : QString(); }
};

} // namespace schedules
