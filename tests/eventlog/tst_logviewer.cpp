// The Event Log Viewer's data without its window: the view (family, limit, sort, filter), the grid
// source's pages and writes, the limit rules, Clear Log, the text report, the save file written
// and read back, and the filter dialog's value rules.
#include "accounts/LockTables.h"
#include "eventlog/LogFiles.h"
#include "eventlog/LogFilter.h"
#include "eventlog/LogTable.h"
#include "eventlog/LogViewer.h"
#include "platform/Database.h"
#include "support/TempFolders.h"

#include <QFile>
#include <QTest>

using namespace eventlog;

namespace {

// The statements below spell the table name out as [Log4], so this number cannot change without
// them.
constexpr int LockNo = 4;

// Gives a test its own database file in its own folders. Members are destroyed in reverse order,
// so db goes before the folders that hold its file; keep folders declared first.
struct LogFixture {
    testsupport::TempFolders folders;
    platform::Database db;

    // Creates the file and the lock's tables for the given family. The Log table already has its
    // rows afterwards, with no events in them, which is why fill() updates and does not insert.
    explicit LogFixture(int family = 3)
    {
        db = platform::Database::create(folders.dataDir() + QStringLiteral("Acct1.mdb"));
        accounts::CreateLockTables(db, LockNo, datastore::familyOfNumber(family));
    }
    // Events in rows 1..n: row k holds user k, event "E<k>".
    void fill(int n, int firstRow = 1)
    {
        // One transaction takes in all the updates, and nothing is kept unless the commit at the
        // end is reached.
        platform::Transaction tx(db);
        // The user names run against LogNo: with n = 6, row 1 gets "User 6" and row 6 gets "User
        // 1", so a sort by User cannot pass by accident in LogNo order. Days stay within 01 to 28
        // and minutes within 00 to 59 through the remainders. firstRow moves only the target rows,
        // not the values.
        for (int k = 0; k < n; ++k)
            db.execute(QStringLiteral("UPDATE [Log4] SET [Date] = ?, [Time] = ?, [UserID] = ?, "
                                      "[User] = ?, [Event] = ? WHERE [LogNo] = ?"),
                       {QStringLiteral("06/%1/24").arg(k % 28 + 1, 2, 10, QLatin1Char('0')),
                        QStringLiteral("10:%1:00").arg(k % 60, 2, 10, QLatin1Char('0')),
                        QString::number(k + 1), QStringLiteral("User %1").arg(n - k),
                        QStringLiteral("E%1").arg(k + 1), firstRow + k});
        tx.commit();
    }
    // Opens the same file by its path instead of handing over db, so the source reads what has
    // been stored in the file. A test can then change rows through db and check how the source
    // sees them.
    std::unique_ptr<LogViewSource> source(LogView view)
    {
        return std::make_unique<LogViewSource>(
            platform::Database::open(folders.dataDir() + QStringLiteral("Acct1.mdb")), LockNo,
            view);
    }
    QVariant at(int logNo, const QString& field)
    {
        // A column name cannot be a bound parameter, so it is quoted into the text; the row number
        // is bound.
        return db.scalar(QStringLiteral("SELECT %1 FROM [Log4] WHERE [LogNo] = ?")
                             .arg(platform::Database::quoteIdentifier(field)),
                         {logNo});
    }
};

// The Log table row by row in LogNo order: rowid, LockID, LogNo and (withTexts) the five texts,
// Null shown as <null>.
QString tableDump(platform::Database& db, bool withTexts)
{
    // The rowid settles the order should two rows share a LogNo, so that two dumps of equal tables
    // are equal as text.
    platform::Recordset rs = db.query(QStringLiteral(
        "SELECT rowid, [LockID], [LogNo], [Date], [Time], [UserID], [User], [Event] FROM [Log4] "
        "ORDER BY [LogNo], rowid"));
    QStringList lines;
    for (; !rs.isEOF(); rs.moveNext()) {
        QStringList fields = {QString::number(rs.value(0).toLongLong()),
                              QString::number(rs.value(1).toInt()),
                              QString::number(rs.value(2).toLongLong())};
        // Without the texts a dump holds only what identifies the rows, which lets a test compare
        // it before and after the texts have changed. Null gets its own mark because toString()
        // would make it look like an empty text.
        if (withTexts) {
            for (int c = 3; c < 8; ++c)
                fields << (rs.value(c).isNull() ? QStringLiteral("<null>")
                                                : rs.value(c).toString());
        }
        lines << fields.join(QLatin1Char('|'));
    }
    return lines.join(QLatin1Char('\n'));
}

// Collects one field over the whole view in view order. The tests use index 3 for User, 4 for
// Event and 5 for LogNo.
QStringList column(LogViewSource& s, int field)
{
    QStringList out;
    for (int i = 0; i < s.count(); ++i)
        out << s.row(i).value(field).toString();
    return out;
}

// Every line gets an end, the last one too, so the result is byte for byte what a file of these
// lines holds; no lines give no bytes.
QByteArray crlf(const QStringList& lines)
{
    QByteArray out;
    for (const QString& l : lines)
        out += l.toUtf8() + "\r\n";
    return out;
}

// Finds the file through the QUILLON_SOURCE_DIR environment variable, which must be set for the
// run. The file is opened without text mode, so its CR LF pairs reach the comparison unchanged. A
// file that cannot be opened ends the whole run through qFatal.
QByteArray golden(const QString& name)
{
    QFile f(qEnvironmentVariable("QUILLON_SOURCE_DIR") + QStringLiteral("/tests/eventlog/golden/") +
            name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing golden file %s", qPrintable(name));
    return f.readAll();
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that need a database build their own LogFixture, so none depends on
// what another left behind.
class TestLogViewer : public QObject {
    Q_OBJECT

private slots:
    void viewPerFamilyAndLimit_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("shown");
        // The test fills 300 events. Family 1 shows them all despite a limit of 50, family 3 stops
        // at 50, and a limit of 40000 still gives 300 because rows without an event do not count.
        QTest::newRow("family 1 ignores the limit") << 1 << 50 << 300;
        QTest::newRow("family 3, 50 newest") << 3 << 50 << 50;
        QTest::newRow("family 3, 40000") << 3 << 40000 << 300;
    }
    void viewPerFamilyAndLimit()
    {
        QFETCH(int, family);
        QFETCH(int, limit);
        QFETCH(int, shown);
        LogFixture fx(family);
        fx.fill(300);
        LogView v;
        v.family = datastore::familyOfNumber(family);
        v.limit = limit;
        auto s = fx.source(v);
        QCOMPARE(s->count(), shown);
        // The newest event is in LogNo 1, so a limit keeps the low numbers: with 50 the view runs
        // from E1 to E50.
        QCOMPARE(s->row(0).value(4).toString(), QStringLiteral("E1"));
        // Rows far down are read when asked for, in view order.
        QCOMPARE(s->row(shown - 1).value(4).toString(), QStringLiteral("E%1").arg(shown));
    }

    void blankRowsAreNoEvents()
    {
        LogFixture fx;
        fx.fill(5);
        // An empty text and a Null must both hide the row. Blanking rows 2 and 3 of five leaves
        // E1, E4 and E5, so a gap does not end the view either.
        fx.db.execute(QStringLiteral("UPDATE [Log4] SET [Event] = '' WHERE [LogNo] = 2"));
        fx.db.execute(QStringLiteral("UPDATE [Log4] SET [Event] = NULL WHERE [LogNo] = 3"));
        auto s = fx.source(LogView{});
        QCOMPARE(column(*s, 4), (QStringList{"E1", "E4", "E5"}));
    }

    void sortAndFilter()
    {
        LogFixture fx;
        fx.fill(6);
        LogView v;
        // Row 1 holds "User 6", so this ascending result is the reverse of LogNo order and proves
        // that the sort took place.
        v.sortField = QStringLiteral("User");
        auto s = fx.source(v);
        QCOMPARE(column(*s, 3),
                 (QStringList{"User 1", "User 2", "User 3", "User 4", "User 5", "User 6"}));
        v.descending = true;
        // The same source takes the new view; setView() must drop the rows it read for the old
        // one.
        s->setView(v);
        QCOMPARE(column(*s, 3).first(), QStringLiteral("User 6"));
        // A sort field from outside the fixed list is never put into the statement.
        v.sortField = QStringLiteral("LogNo] ; DROP TABLE [Log4");
        s->setView(v);
        // All six rows still being there shows that the text was not run as SQL and that an
        // unknown sort field does not empty the view.
        QCOMPARE(s->count(), 6);
        // The filter: "*" any run, the engine's own wildcards and quotes taken literally.
        v = LogView{};
        v.filterField = QStringLiteral("User");
        v.filterPattern = QStringLiteral("User*");
        s->setView(v);
        QCOMPARE(s->count(), 6);
        // The change goes in through db while the source is open, and the next setView() has to
        // see it. The doubled quote is SQL's way of writing one apostrophe, so the stored name is
        // O'Brien_%.
        fx.db.execute(QStringLiteral("UPDATE [Log4] SET [User] = 'O''Brien_%' WHERE [LogNo] = 2"));
        v.filterPattern = QStringLiteral("O'Brien_%");
        s->setView(v);
        QCOMPARE(column(*s, 4), QStringList{"E2"});
        // In a LIKE pattern each underscore stands for any one character, so this would match
        // O'Brien_% if it were passed on as it is. No match proves that the underscore is taken
        // literally.
        v.filterPattern = QStringLiteral("O'Brien__");
        s->setView(v);
        QCOMPARE(s->count(), 0);
    }

    void writesGoBackByRow()
    {
        LogFixture fx;
        fx.fill(400);
        LogView v;
        // The limit lies above the 400 events, so the sort covers all of them. Events sort as
        // text, where E99 comes before E400 going down, and view row 250 is therefore not simply
        // LogNo 251.
        v.limit = 40000;
        v.sortField = QStringLiteral("Event");
        v.descending = true;
        auto s = fx.source(v);
        // The event and LogNo are noted before the write, to find the stored row afterwards
        // without relying on its place in the view.
        const QString event = s->row(250).value(4).toString();
        const int logNo = s->row(250).value(5).toInt();
        s->write(250, {QStringLiteral("User")}, {QStringLiteral("Edited")});
        // The value is checked in the table first and then through the source, which must show the
        // edit at the same view row and still hold the same event there. A write that used the
        // view row as LogNo would fail the first check.
        QCOMPARE(fx.at(logNo, "User").toString(), QStringLiteral("Edited"));
        QCOMPARE(s->row(250).value(3).toString(), QStringLiteral("Edited"));
        QCOMPARE(s->row(250).value(4).toString(), event);
    }

    void maxLogLengthRules_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("rewrite");
        // A stored value that is Null, not a number or below 50 gives the limit 50 and asks for
        // the setting to be rewritten. 50 itself is accepted as it stands, and 60000 passes
        // through without being cut.
        QTest::newRow("null") << QVariant() << 50 << true;
        QTest::newRow("0") << QVariant("0") << 50 << true;
        QTest::newRow("49") << QVariant("49") << 50 << true;
        QTest::newRow("abc") << QVariant("abc") << 50 << true;
        QTest::newRow("50") << QVariant("50") << 50 << false;
        QTest::newRow("60000") << QVariant("60000") << 60000 << false;
    }
    void maxLogLengthRules()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, limit);
        QFETCH(bool, rewrite);
        const MaxLogLengthRule r = maxLogLengthRule(stored);
        QCOMPARE(r.limit, limit);
        QCOMPARE(r.rewrite, rewrite);
        // Digits at the start count and the text after them is ignored; without leading digits the
        // value is 0.
        QCOMPARE(numericValue(QStringLiteral("250 rows")), 250);
        QCOMPARE(numericValue(QStringLiteral("rows")), 0);
    }

    void clearLogEmptiesEveryRow()
    {
        LogFixture fx;
        fx.fill(10);
        clearLog(fx.db, LockNo);
        // Clearing keeps the rows and empties their fields: all 40000 rows must remain after a log
        // of 10 events. Later writes rely on finding these rows, since events are stored by
        // updating them.
        QCOMPARE(fx.db.scalar("SELECT COUNT(*) FROM [Log4]").toInt(), 40000);
        // An empty text would be counted here as well, so the cleared fields must be Null. That
        // differs from replaceLogRows(), which leaves empty texts in the rows after its records.
        QCOMPARE(fx.db
                     .scalar("SELECT COUNT(*) FROM [Log4] WHERE [Event] IS NOT NULL OR [Date] IS "
                             "NOT NULL OR [User] IS NOT NULL")
                     .toInt(),
                 0);
    }

    void reportFileGolden()
    {
        // The first two names are 20 and 21 characters long, which pins the layout on both sides
        // of a 20-character width. The others cover empty fields, Null fields and a row with no
        // event.
        QVector<StoredLogRow> rows = {
            {"06/15/24", "10:01:02", "5", "Twenty chars exactly", "Door opened"},
            {"06/15/24", "10:01:03", "12", "Twenty-one characters", "Door locked"},
            {"", "", "", "", "No fields before me"},
            {QVariant(), "10:01:05", QVariant(), QVariant(), "Null fields"},
            {"06/15/24", "10:01:06", "7", "Not an event", ""},
        };
        // The names carry trailing blanks on purpose, so the golden file also settles how these
        // appear in the title.
        const QStringList lines =
            eventLogReportLines(rows, QStringLiteral("Site  "), QStringLiteral("Front Door "));
        QCOMPARE(crlf(lines), golden(QStringLiteral("Eventlog.Log")));
        // An empty log: title, empty line and heads.
        QCOMPARE(eventLogReportLines({}, "Site", "Door").size(), 3);
    }

    void saveFileGoldenAndBack()
    {
        // The comma and the quotes inside names would break a plain split at commas, and so test
        // the quoting in both directions. The last row has a Null event and must not reach the
        // file, so four rows give three records.
        QVector<StoredLogRow> rows = {
            {"06/15/24", "10:01:02", "5", "Smith, John", "Door opened"},
            {"06/15/24", "10:01:03", "", "", "No user"},
            {QVariant(), "10:01:04", QVariant(), "Say \"hi\"", "Quoted"},
            {"06/15/24", "10:01:06", "7", "Not an event", QVariant()},
        };
        const QStringList lines = saveFileLines(rows);
        QCOMPARE(crlf(lines), golden(QStringLiteral("Eventlog.sav")));
        // The second argument is the number of records the reader may return, here far more than
        // the file holds.
        const SaveFileContent back = readSaveFile(crlf(lines), 1608);
        QVERIFY2(back.error.isEmpty(), qPrintable(back.error));
        QCOMPARE(back.records.size(), 3);
        QCOMPARE(back.records[0].User, QStringLiteral("Smith, John"));
        QCOMPARE(back.records[1].UserID, QString());
        // An empty field must come back as empty and not as Null, so no bit is set for this
        // record.
        QCOMPARE(back.records[1].nullFields, quint8(0));
        QCOMPARE(back.records[2].User, QStringLiteral("Say \"hi\""));
        // Bit 0 stands for Date, bit 1 for Time, bit 2 for UserID, bit 3 for User and bit 4 for
        // Event. 0b00101 therefore says that Date and UserID were Null, as in the third row above.
        QCOMPARE(back.records[2].nullFields, quint8(0b00101));
        // An empty log gives no lines at all, not even a heading, unlike the report.
        QCOMPARE(saveFileLines({}).size(), 0);
    }

    void saveFileReader_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("lastEvent");
        QTest::newRow("empty file") << QByteArray() << 0 << ""
                                    << "";
        // A bare LF ends a line just as CR LF does, and blank lines between records are not taken
        // for empty fields.
        QTest::newRow("LF line ends and blank lines")
            << QByteArray("\"a\",\"b\",\"1\",\"u\",\"e1\"\n\n\n\"a\",\"b\",\"2\",\"u\",\"e2\"\n")
            << 2 << ""
            << "e2";
        // A record is five fields, wherever the line ends fall, so two fields on one line and
        // three on the next make one record.
        QTest::newRow("fields over two lines")
            << QByteArray("\"a\",\"b\"\r\n\"1\",\"u\",\"e\"\r\n") << 1 << ""
            << "e";
        QTest::newRow("unquoted and blanks") << QByteArray("  a , b,1,u, e \r\n") << 1 << ""
                                             << "e";
        // Nothing between two commas is still a field; if it were skipped, the event would land in
        // the wrong column.
        QTest::newRow("empty fields") << QByteArray(",,,,\"e\"\r\n") << 1 << ""
                                      << "e";
        // The complete record before the break is kept and returned together with the error, so a
        // caller can get both.
        QTest::newRow("cut short")
            << QByteArray("\"a\",\"b\",\"1\",\"u\",\"e\"\r\n\"a\",\"b\"\r\n") << 1 << "cut short"
            << "e";
        // Five characters are too many for UserID, and the record is refused instead of having its
        // value cut.
        QTest::newRow("too long for its field")
            << QByteArray("\"a\",\"b\",\"12345\",\"u\",\"e\"\r\n") << 0 << "longer"
            << "";
        // The test allows two records. Reading stops there without an error, so neither the third
        // record nor the incomplete one behind it is reported.
        QTest::newRow("more records than rows")
            << QByteArray("\"a\",\"b\",\"1\",\"u\",\"r1\"\r\n\"a\",\"b\",\"1\",\"u\",\"r2\"\r\n"
                          "\"a\",\"b\",\"1\",\"u\",\"r3\"\r\n\"a\",\"b\"")
            << 2 << ""
            << "r2";
        // The byte FC is ü in windows-1252 and cannot occur in UTF-8. In the literal the escape
        // ends at the l; a hex digit in that place would be read as part of it.
        QTest::newRow("windows-1252")
            << QByteArray("\"a\",\"b\",\"1\",\"M\xfcller\",\"e\"\r\n") << 1 << ""
            << "e";
    }
    void saveFileReader()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, records);
        QFETCH(QString, error);
        QFETCH(QString, lastEvent);
        const SaveFileContent c = readSaveFile(file, 2);
        QCOMPARE(c.records.size(), records);
        // The error column holds a piece of the expected message, not the whole; an empty one
        // demands that there is no error.
        if (error.isEmpty())
            QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        else
            QVERIFY2(c.error.contains(error), qPrintable(c.error));
        // last() must not be called on an empty list, so a data row that expects no records has to
        // leave lastEvent empty.
        if (!lastEvent.isEmpty())
            QCOMPARE(c.records.last().Event, lastEvent);
    }

    // What the table holds before, and the records stored over it: the table must end up exactly
    // as if every row had been written in LogNo order, record k to row k and empty texts after.
    void replacedTableMatchesRowByRowWrites_data()
    {
        QTest::addColumn<int>("before");     // rows filled by fill() first
        QTest::addColumn<int>("firstEvent"); // the records carry events E<firstEvent>...
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("nulls");     // every third record has Null User and Event
        QTest::addColumn<bool>("nullTail");  // rows after the records empty but for a Null Date
        QTest::addColumn<bool>("emptyUser"); // every second record has an empty (not Null) User
        QTest::addColumn<bool>("nullUser");  // the filled rows' User is Null
        QTest::addColumn<bool>("reversed");  // LogNo runs against rowid order
        // With before and records equal and firstEvent 1, the records repeat what fill() wrote, so
        // the table must come out unchanged. The other rows each differ from that in a way that a
        // write skipping equal rows could get wrong.
        QTest::newRow("new table") << 0 << 1 << 30 << false << false << false << false << false;
        QTest::newRow("the same log again")
            << 30 << 1 << 30 << false << false << false << false << false;
        // Records start at E2, so row 1 takes the event that was in row 2, and so on down to E31
        // in row 30.
        QTest::newRow("every row shifted")
            << 30 << 2 << 30 << false << false << false << false << false;
        // Rows 26 to 60 held events and must end up empty.
        QTest::newRow("shorter over longer")
            << 60 << 1 << 25 << false << false << false << false << false;
        QTest::newRow("longer over shorter")
            << 10 << 1 << 50 << false << false << false << false << false;
        QTest::newRow("nothing decoded")
            << 40 << 1 << 0 << false << false << false << false << false;
        QTest::newRow("null fields") << 30 << 1 << 30 << true << false << false << false << false;
        QTest::newRow("null fields over emptied rows")
            << 0 << 1 << 30 << true << true << false << false << false;
        QTest::newRow("empty texts over a new table")
            << 0 << 1 << 30 << false << false << true << false << false;
        QTest::newRow("null date after the records")
            << 0 << 1 << 20 << false << true << false << false << false;
        // Null and empty look alike as strings, yet the empty User has to replace the stored Null.
        QTest::newRow("a Null User under an empty one")
            << 30 << 1 << 30 << false << false << true << true << false;
        QTest::newRow("rows out of LogNo order")
            << 30 << 2 << 40 << true << false << false << false << true;
        QTest::newRow("out of order, nothing decoded")
            << 30 << 1 << 0 << false << false << false << false << true;
        // Only 150 rows exist, so the last 50 records have nowhere to go and must be dropped
        // without adding rows.
        QTest::newRow("more records than rows")
            << 0 << 1 << 200 << false << false << false << false << false;
    }

    void replacedTableMatchesRowByRowWrites()
    {
        QFETCH(int, before);
        QFETCH(int, firstEvent);
        QFETCH(int, records);
        QFETCH(bool, nulls);
        QFETCH(bool, nullTail);
        QFETCH(bool, emptyUser);
        QFETCH(bool, nullUser);
        QFETCH(bool, reversed);
        LogFixture fx(3);
        // A small table keeps the case quick; the last row is 150, so 200 records overflow it.
        fx.db.execute(QStringLiteral("DELETE FROM [Log4] WHERE [LogNo] > 150"));
        if (reversed) {
            // Two steps, so no two rows ever share a LogNo on the way.
            fx.db.execute(QStringLiteral("UPDATE [Log4] SET [LogNo] = [LogNo] + 1000"));
            // Row 1 went to 1001 and now becomes 150, while row 150 went to 1150 and becomes 1.
            fx.db.execute(QStringLiteral("UPDATE [Log4] SET [LogNo] = 1151 - [LogNo]"));
        }
        // Filling after the reversal keeps the events in LogNo order while the rowids run the
        // other way. The Null changes follow because fill() would overwrite them.
        fx.fill(before);
        if (nullUser)
            fx.db.execute(QStringLiteral("UPDATE [Log4] SET [User] = NULL WHERE [LogNo] <= ?"),
                          {before});
        if (nullTail) {
            fx.db.execute(
                QStringLiteral("UPDATE [Log4] SET [Date] = NULL, [Time] = '', [UserID] = '', "
                               "[User] = '', [Event] = '' WHERE [LogNo] > 20"));
        }
        QVector<LogRow> rows;
        for (int k = 0; k < records; ++k) {
            LogRow row;
            // The texts follow the same formulas as fill(), so that equal settings give equal
            // rows. With more records than filled rows the user number drops below zero, which is
            // harmless in a text.
            const int e = firstEvent + k;
            row.Date = QStringLiteral("06/%1/24").arg(k % 28 + 1, 2, 10, QLatin1Char('0'));
            row.Time = QStringLiteral("10:%1:00").arg(k % 60, 2, 10, QLatin1Char('0'));
            row.UserID = QString::number(e);
            row.User = QStringLiteral("User %1").arg(before - k);
            row.Event = QStringLiteral("E%1").arg(e);
            // Marks User and Event as Null but leaves their texts in place, so the bits must win
            // over the texts.
            if (nulls && k % 3 == 0)
                row.nullFields = (1u << 3) | (1u << 4);
            if (emptyUser && k % 2 == 0)
                row.User = QStringLiteral("");
            rows.append(row);
        }
        // Taken after the table has been cut, reversed and filled, so that only the replacement
        // itself lies between the two dumps.
        const QString rowsBefore = tableDump(fx.db, false);
        replaceLogRows(fx.db, QStringLiteral("Log4"), rows);

        // The expected table: record k in the k-th row in LogNo order, empty texts after.
        QStringList expected;
        platform::Recordset all = fx.db.query(
            QStringLiteral("SELECT rowid, [LockID], [LogNo] FROM [Log4] ORDER BY [LogNo], rowid"));
        // Counts rows in LogNo order, not by LogNo value or rowid. Records beyond the last row are
        // never reached, which is how the surplus is expected to vanish.
        int k = 0;
        for (; !all.isEOF(); all.moveNext(), ++k) {
            QStringList texts;
            if (k < rows.size()) {
                const LogRow& r = rows[k];
                // The order must match the bits of nullFields, from Date at bit 0 to Event at bit
                // 4.
                const QString f[] = {r.Date, r.Time, r.UserID, r.User, r.Event};
                for (int c = 0; c < 5; ++c)
                    texts << ((r.nullFields & (1u << c)) ? QStringLiteral("<null>") : f[c]);
            } else {
                texts = QStringList(5, QString());
            }
            expected << QStringLiteral("%1|%2|%3|%4")
                            .arg(all.value(0).toLongLong())
                            .arg(all.value(1).toInt())
                            .arg(all.value(2).toLongLong())
                            .arg(texts.join(QLatin1Char('|')));
        }
        QCOMPARE(tableDump(fx.db, true), expected.join(QLatin1Char('\n')));
        // Rows are never added or removed and keep their rowids.
        QCOMPARE(tableDump(fx.db, false), rowsBefore);
    }

    void loadedRowsReplaceTheLog()
    {
        // A shorter log over a longer one: later rows are emptied, nothing stays from before.
        LogFixture fx(1);
        fx.fill(20);
        // #NULL# without quotes stands for a Null field, as the check on User below shows.
        const SaveFileContent c = readSaveFile("\"a\",\"b\",\"1\",#NULL#,\"new\"\r\n", 1608);
        replaceLogRows(fx.db, QStringLiteral("Log4"), c.records);
        QCOMPARE(fx.at(1, "Event").toString(), QStringLiteral("new"));
        QVERIFY(fx.at(1, "User").isNull());
        QCOMPARE(fx.at(2, "Event").toString(), QString());
        // The values go by position and must follow the order of LogView's fields. Family 1
        // ignores the limit, so an old event left in rows 2 to 20 would raise the count above 1.
        auto s = fx.source(LogView{datastore::LockFamily::One, 50, {}, false, {}, {}});
        QCOMPARE(s->count(), 1);
    }

    void filterRules_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("check");
        QTest::addColumn<QString>("used");
        // A full date is padded to two digits per part, while a value with a wildcard is passed on
        // as typed. A value that fails its check also stays as typed.
        QTest::newRow("date") << int(FilterDate) << "1/2/03" << int(FilterCheck::Ready)
                              << "01/02/03";
        QTest::newRow("date pattern")
            << int(FilterDate) << "06/*" << int(FilterCheck::Ready) << "06/*";
        QTest::newRow("bad date") << int(FilterDate) << "13/40/03" << int(FilterCheck::BadDate)
                                  << "13/40/03";
        QTest::newRow("time") << int(FilterTime) << "1:05 pm" << int(FilterCheck::Ready)
                              << "01:05:00 pm";
        // Times are brought to the 12-hour form with seconds, so 13:05 and 1:05 pm end up as the
        // same text.
        QTest::newRow("24-hour time")
            << int(FilterTime) << "13:05" << int(FilterCheck::Ready) << "01:05:00 pm";
        QTest::newRow("bad time") << int(FilterTime) << "25:61" << int(FilterCheck::BadTime)
                                  << "25:61";
        // User IDs are padded with zeros to three digits; longer ones and patterns are left alone.
        QTest::newRow("user id 5") << int(FilterUserID) << "5" << int(FilterCheck::Ready) << "005";
        QTest::newRow("user id 1234")
            << int(FilterUserID) << "1234" << int(FilterCheck::Ready) << "1234";
        QTest::newRow("user id pattern")
            << int(FilterUserID) << "1*" << int(FilterCheck::Ready) << "1*";
        QTest::newRow("name with apostrophe")
            << int(FilterUser) << "O'Brien" << int(FilterCheck::Ready) << "O'Brien";
        QTest::newRow("no field") << int(FilterNone) << "x" << int(FilterCheck::Nothing) << "x";
        QTest::newRow("no value") << int(FilterEvent) << "" << int(FilterCheck::Nothing) << "";
    }
    void filterRules()
    {
        QFETCH(int, position);
        QFETCH(QString, typed);
        QFETCH(int, check);
        QFETCH(QString, used);
        // prepareFilterValue() changes typed in place, so the text can only be compared after this
        // call.
        QCOMPARE(int(prepareFilterValue(position, typed)), check);
        QCOMPARE(typed, used);
    }

    void filterKeys()
    {
        // Each field accepts the characters its values can contain, plus the wildcard for dates;
        // the p is needed for am and pm.
        QVERIFY(filterKeyAccepted(FilterDate, '/'));
        QVERIFY(filterKeyAccepted(FilterDate, '*'));
        QVERIFY(!filterKeyAccepted(FilterDate, 'a'));
        QVERIFY(filterKeyAccepted(FilterTime, 'p'));
        QVERIFY(filterKeyAccepted(FilterTime, ' '));
        QVERIFY(!filterKeyAccepted(FilterTime, 'x'));
        QVERIFY(!filterKeyAccepted(FilterUserID, ' '));
        QVERIFY(filterKeyAccepted(FilterUserID, '7'));
        QVERIFY(filterKeyAccepted(FilterUser, '#'));
        QVERIFY(!filterKeyAccepted(FilterNone, '1'));
        // Character 8 is backspace. It is accepted even with no field chosen, where a digit is
        // refused.
        QVERIFY(filterKeyAccepted(FilterNone, QChar(8)));
        QCOMPARE(filterFieldName(FilterUserID), QStringLiteral("UserID"));
    }
};

// The main function made here sets up no GUI, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestLogViewer)
#include "tst_logviewer.moc"
