#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// What a repair found and did.
struct RepairReport {
    bool damaged =
        false; // the file failed its integrity check and was rebuilt from what could be read
    QString damagedCopy; // the damaged file, kept beside the repaired one
    qint64 rowsLost =
        0; // rows that could not be read (counted where the table's count could be read)
    QStringList losses; // one line per table or index that lost something
};

// Repairs a database file in place. A sound file is rewritten whole; a damaged one is rebuilt table
// by table from the rows that can still be read, and the damaged file is kept beside it as
// "<name>.damaged-<date time>". The new file passes its integrity check before it takes the file's
// name; when any step fails the file is as it was. Throws DbError when the file cannot be opened or
// its table list cannot be read.
RepairReport repairDatabase(const QString& path, const QString& password);

} // namespace platform
