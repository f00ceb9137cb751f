#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace platform {
class Database;
}

// The event log decoders: a log received from a lock (or fetched through the transfer device)
// becomes the rows of the current lock's Log table, newest first.
namespace eventlog {

struct EventLogState {
    // Set by the device transfers just before they hand a family-1 log that came through the
    // transfer device to LoadEventLog; LoadEventLog clears it on every way out.
    bool CarrelLogFix = false;
};

EventLogState& state();
void resetState();

inline const QString ResultError = QStringLiteral("Error");

// Family 1 (VR1, VR2). image: the lock's memory image (LockImage); year: the transfer device's year
// byte, used while CarrelLogFix is set (the direct link passes an empty one). Returns an empty text
// when the log was decoded, "Error" after telling the user why it was not. The image is checked and
// unrolled before the table is touched, and the table is replaced in one transaction, so a failure
// leaves the previous log in place.
QString LoadEventLog(const QByteArray& image, const QByteArray& year);

// Families 2 and 3. pages: the log pages, newest first; clockPage: the reply to the clock page
// read. Same result and guarantees as LoadEventLog.
QString LoadEventLog4(const QVector<QByteArray>& pages, const QByteArray& clockPage);

// The same on the caller's connection to the account database: the Log table is replaced inside
// the caller's transaction when there is one.
QString LoadEventLog(platform::Database& db, const QByteArray& image, const QByteArray& year);
QString LoadEventLog4(platform::Database& db, const QVector<QByteArray>& pages,
                      const QByteArray& clockPage);

} // namespace eventlog
