#pragma once

// The files of a lock's event log: the text report "Eventlog.Log" and the save file "Eventlog.sav"
// (written and read back).

#include "eventlog/EventLogRecord.h"
#include "platform/Database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace eventlog {

// One row of the Log table as the files see it: the five fields, Null as an invalid QVariant.
struct StoredLogRow {
    QVariant Date, Time, UserID, User, Event;
    bool isEvent() const
    {
        return Event.isValid() && !Event.isNull() && !Event.toString().isEmpty();
    }
};

// Every row of the lock's Log table in LogNo order. Throws platform::DbError.
QVector<StoredLogRow> readLogTable(platform::Database& db, int lockNo);

// The lines of the text report for the event rows (title, empty line, heads, one line per event
// row; a text that runs past the next column pushes that column's text to a line of its own).
QStringList eventLogReportLines(const QVector<StoredLogRow>& rows, const QString& acctDesc,
                                const QString& lockDesc);

// The save file's lines: one per event row, five quoted fields (a quote inside doubled) or #NULL#.
QStringList saveFileLines(const QVector<StoredLogRow>& rows);

// Reading a save file: the records it holds, at most maxRecords of them. A file whose last record
// is cut short, or with a value longer than its field, is refused with error saying why.
struct SaveFileContent {
    QVector<LogRow> records;
    QString error; // empty when the file was read
};
SaveFileContent readSaveFile(const QByteArray& bytes, int maxRecords);

// Files larger than this are refused before they are read: a full log saves to about 5 MB.
constexpr qint64 MaxSaveFileBytes = 64ll * 1024 * 1024;

} // namespace eventlog
