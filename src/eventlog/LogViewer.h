#pragma once

// The Event Log Viewer's data: which rows of a lock's Log table it shows (its view), a grid source
// that reads them in pages as they are shown, the limit on the number of rows, and Clear Log.

#include "datastore/LockFamily.h"
#include "datastore/RecordGridModel.h"
#include "platform/Database.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

namespace eventlog {

// The view's fields, in the grid's column order.
const QStringList& logViewFields();

struct LogView {
    datastore::LockFamily family = datastore::LockFamily::Three;
    int limit = 50; // families 2 and 3: only rows with LogNo up to this number
    // Sorting: a field of logViewFields(), or empty for the table's order (LogNo).
    QString sortField;
    bool descending = false;
    // Narrowing (the filter dialog): rows whose field matches pattern, "*" standing for any run of
    // characters. Empty field: no narrowing.
    QString filterField;
    QString filterPattern;
};

// The LIKE pattern for a filter value: "*" any run, every other character itself.
QString likePattern(const QString& value);

// A grid source over a lock's Log table: the view's row identities are read in one query (which
// also counts them); the rows themselves are read a page at a time as the grid asks for them, and
// an edited row is written back by its identity.
class LogViewSource final : public datastore::RecordSource {
public:
    // Throws platform::DbError (a missing table, a bad lock number).
    LogViewSource(platform::Database db, int lockNo, LogView view);

    const LogView& view() const { return m_view; }
    // Runs another view (or the same one again).
    void setView(const LogView& view);

    QStringList fields() const override;
    int count() const override;
    QVariantList row(int index) override;
    void write(int index, const QStringList& fields, const QVariantList& values) override;
    void reload() override;

    platform::Database& database() { return m_db; }
    QString tableName() const { return m_table; }

private:
    void readPage(int page);

    platform::Database m_db;
    QString m_table;
    LogView m_view;
    QVector<qint64> m_ids;
    QHash<int, QVector<QVariantList>> m_pages;
};

// The limit a stored MaxLogLength gives (families 2 and 3): Null, no whole number, or below 50 give
// 50 and ask for the row to be rewritten; anything from 50 up is kept, however large.
struct MaxLogLengthRule {
    int limit = 50;
    bool rewrite = false;
};
MaxLogLengthRule maxLogLengthRule(const QVariant& stored);

// The numeric value of a text as the combo's rules read it: the whole number it begins with, 0 for
// none.
int numericValue(const QString& text);

// What the viewer keeps for the program's whole run, however often it is closed and opened: the
// direction of the next column sort (one flag for every column) and the last sort made.
struct ViewerState {
    bool SortDescending = false;
    QString SortSpec;
};
ViewerState& viewerState();
void resetViewerState();

// Empties the five text fields of every row of the lock's log (Null), in one statement and one
// transaction. Rows are kept.
void clearLog(platform::Database& db, int lockNo);

} // namespace eventlog
