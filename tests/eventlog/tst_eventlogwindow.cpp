// The Event Log Viewer and its filter dialog, offscreen: the view per family and limit, the limit's
// load rules, typed and chosen limits, the sort sequence, Default View, Clear Log, printing and
// filing, save and load, the filter, and real receives from the simulated lock.
#include "../lockdata/LockFixture.h"
#include "../transfer/TransferFixture.h"

#include "datastore/CurrentLock.h"
#include "datastore/RecordGridModel.h"
#include "eventlog/LogViewer.h"
#include "eventlog/ui/EventLogWindow.h"
#include "eventlog/ui/LogFilterDialog.h"
#include "shell/ShellState.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/RecordGridView.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>

using eventlog::ui::EventLogWindow;
using eventlog::ui::LogFilterDialog;

namespace {

// Events in rows 1..n of the current lock's log: row k holds user (n - k + 1), event "E<k>".
void fillLog(LockFixture& fx, int n)
{
    platform::Database& db = fx.conn();
    const QString table =
        platform::Database::quoteIdentifier(accounts::logTableName(datastore::current().CurLockNo));
    // All rows are written in one transaction, which is committed after the last of them.
    platform::Transaction tx(db);
    // Updates rows that the log table already holds and adds none. Rows above n keep what they
    // had, which saveAndLoad relies on when it changes a log that is already filled.
    platform::PreparedStatement st = db.prepare(
        QStringLiteral(
            "UPDATE %1 SET [Date] = ?, [Time] = ?, [UserID] = ?, [User] = ?, [Event] = ? "
            "WHERE [LogNo] = ?")
            .arg(table));
    // User names run against the row order, so a sort by user is told apart from table order: with
    // n = 5, row 1 is "User 005" and row 5 is "User 001". The zero padding makes text order equal
    // number order. The minutes wrap at 60, so row 60 is back at 10:00:00, while the user ID is
    // stored without padding.
    for (int k = 1; k <= n; ++k)
        st.execute({QStringLiteral("06/15/24"),
                    QStringLiteral("10:%1:00").arg(k % 60, 2, 10, QLatin1Char('0')),
                    QString::number(k),
                    QStringLiteral("User %1").arg(n - k + 1, 3, 10, QLatin1Char('0')),
                    QStringLiteral("E%1").arg(k), k});
    tx.commit();
}

// Reads straight from the current lock's feature table, so a test sees what was really stored and
// not what the window holds in memory.
QVariant featureValue(LockFixture& fx, const QString& column)
{
    return fx.conn().scalar(QStringLiteral("SELECT %1 FROM %2")
                                .arg(platform::Database::quoteIdentifier(column),
                                     platform::Database::quoteIdentifier(accounts::featureTableName(
                                         datastore::current().CurLockNo))));
}

// Gives one grid column in the order shown. The columns are 0 date, 1 time, 2 user ID, 3 user and
// 4 event; the events E1, E2 and so on reveal which table row stands where.
QStringList column(EventLogWindow& w, int c)
{
    QStringList out;
    for (int r = 0; r < w.model()->rowCount(); ++r)
        out << w.model()->value(r, c).toString();
    return out;
}

// The log as text; rows without an event count as blank whether their fields are Null or empty.
QStringList dumpLog(LockFixture& fx)
{
    QStringList rows;
    platform::Recordset rs =
        fx.conn().query(QStringLiteral("SELECT * FROM %1 ORDER BY LogNo")
                            .arg(platform::Database::quoteIdentifier(
                                accounts::logTableName(datastore::current().CurLockNo))));
    for (; !rs.isEOF(); rs.moveNext()) {
        QStringList cells;
        // Null and empty get different texts, so a load that turned one into the other would show
        // up in any row that has an event.
        for (int c = 0; c < rs.fieldNames().size(); ++c)
            cells << (rs.value(c).isNull() ? QStringLiteral("<null>") : rs.value(c).toString());
        const QString event = rs.value(QStringLiteral("Event")).toString();
        // A blank row still shows its first two columns, so a missing or misplaced row is noticed
        // as well.
        rows << (event.isEmpty() ? cells.mid(0, 2).join('|') + QStringLiteral("|blank")
                                 : cells.join('|'));
    }
    return rows;
}

} // namespace

// Runs the window against a lock database built anew for each test. Prompts are scripted in
// advance through the fixture's prompt object, and cleanup fails the test when an expected one was
// not shown or an unexpected one was.
class TestEventLogWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<LockFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<LockFixture>();
        // The sort specification and its direction flag live outside the window and would
        // otherwise carry over from the test before.
        eventlog::resetViewerState();
        // Each text is set to its own number, so a title or message such as T1574 tells which text
        // the code asked for.
        for (int n : {1214, 1224, 1225, 1226, 1227, 1228, 1229, 1237, 1392, 1574, 1577, 1579, 1581,
                      1582, 1583, 1585, 1656, 1657})
            texts::setLangText(n, QStringLiteral("T%1").arg(n));
        texts::setLangText(1226, QStringLiteral("UserID"));
    }
    void cleanup()
    {
        // This is what gives the tests without a prompt expectation their force: a message that
        // nobody expected ends up in the list printed here.
        QVERIFY2(fx->prompt->allAnswered(), qPrintable(fx->prompt->unexpected().join(" / ")));
        fx.reset();
    }

    void viewPerFamilyAndLimit_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QVariant>("storedAfter");
        QTest::addColumn<QString>("combo");
        // Family 1 has no limit: the stored 60 is neither applied nor changed, all 120 events are
        // shown and the limit box stays empty and disabled.
        QTest::newRow("family 1") << "VR2" << QVariant("60") << 120 << QVariant("60") << "";
        QTest::newRow("null") << "VR5" << QVariant() << 50 << QVariant("50") << "50";
        QTest::newRow("0") << "VK2" << QVariant("0") << 50 << QVariant("50") << "50";
        // The limit has a floor of 50. Null, 0, 49 and a value that is no number all become 50, in
        // the view and in the stored value.
        QTest::newRow("49") << "VK2" << QVariant("49") << 50 << QVariant("50") << "50";
        QTest::newRow("abc") << "VK2" << QVariant("abc") << 50 << QVariant("50") << "50";
        QTest::newRow("100") << "VK2" << QVariant("100") << 100 << QVariant("100") << "100";
        // A limit above the number of events is kept as stored; the view simply ends at the 120
        // events there are.
        QTest::newRow("60000") << "VK2" << QVariant("60000") << 120 << QVariant("60000") << "60000";
    }
    void viewPerFamilyAndLimit()
    {
        QFETCH(QString, model);
        QFETCH(QVariant, stored);
        QFETCH(int, rows);
        QFETCH(QVariant, storedAfter);
        QFETCH(QString, combo);
        fx->addLock(1, model);
        fillLog(*fx, 120);
        // The stored value has to be in place before load, which reads it, corrects it if needed
        // and writes the result back.
        fx->conn().execute(QStringLiteral("UPDATE [Feature1] SET MaxLogLength = ?"), {stored});
        EventLogWindow w;
        QVERIFY(w.load());
        QVERIFY(datastore::current().Form19Open);
        QCOMPARE(w.model()->rowCount(), rows);
        QCOMPARE(w.countLabel()->text(),
                 QStringLiteral("Viewing %1 total event log records.").arg(rows));
        QCOMPARE(featureValue(*fx, "MaxLogLength"), storedAfter);
        QCOMPARE(w.limitBox()->currentText(), combo);
        QCOMPARE(w.limitBox()->isEnabled(), model != "VR2");
        QVERIFY(!w.windowTitle().contains('&'));
        // Only the start of the title is compared, so more text may follow the lock's name.
        QVERIFY(w.windowTitle().startsWith("T1214 " + model + " (Site-Front Door)"));
    }

    void typedLimitAgainstChosenOne()
    {
        fx->addLock(1, "VK2");
        fillLog(*fx, 300);
        {
            // The inner block ends the window's life before the stored limit is read back below.
            EventLogWindow w;
            QVERIFY(w.load());
            QCOMPARE(shell::state().CurMaxLogLength, 50);
            // Typing changes the limit in force at once, not the view.
            w.limitBox()->setEditText(QStringLiteral("250"));
            QCOMPARE(shell::state().CurMaxLogLength, 250);
            QCOMPARE(w.model()->rowCount(), 50);
            // Even a refresh keeps the view at 50 rows: typing sets the limit for later use, but
            // the view has not been run with it.
            w.refreshAndCount();
            QCOMPARE(w.model()->rowCount(), 50);
            // Choosing from the list runs the view with the new limit.
            emit w.limitBox()->activated(w.limitBox()->findText("100"));
            // The activated signal is sent by hand in the line above because Qt emits it only for
            // a user's choice, not when a program changes the box.
            QCOMPARE(w.model()->rowCount(), 100);
            QCOMPARE(w.countLabel()->text(),
                     QStringLiteral("Viewing 100 total event log records."));
            // Typed again because choosing 100 had replaced the earlier 250; the value stored on
            // closing must be the typed one.
            w.limitBox()->setEditText(QStringLiteral("250"));
            w.close();
        }
        // The typed value is stored with the window's close.
        QCOMPARE(featureValue(*fx, "MaxLogLength").toString(), QStringLiteral("250"));
        QVERIFY(!datastore::current().Form19Open);
    }

    void sortSequenceAndDefaultView()
    {
        fx->addLock(1, "VK2");
        fillLog(*fx, 5);
        EventLogWindow w;
        QVERIFY(w.load());
        // The header's sectionClicked signal is emitted directly in the sort tests, in place of a
        // mouse click on the column.
        auto* header = w.grid()->horizontalHeader();
        const QStringList tableOrder{"E1", "E2", "E3", "E4", "E5"};
        QCOMPARE(column(w, 4), tableOrder);
        emit header->sectionClicked(3); // User ascending: "User 001" is E5
        QCOMPARE(column(w, 4).first(), QStringLiteral("E5"));
        // The specification is the column name in brackets, with "desc" added directly behind it
        // for a descending sort.
        QCOMPARE(eventlog::viewerState().SortSpec, QStringLiteral("[User]"));
        emit header->sectionClicked(3); // descending
        QCOMPARE(column(w, 4).first(), QStringLiteral("E1"));
        emit header->sectionClicked(4); // one flag for every column: ascending now
        QCOMPARE(eventlog::viewerState().SortSpec, QStringLiteral("[Event]"));
        QCOMPARE(column(w, 4).first(), QStringLiteral("E1"));
        emit header->sectionClicked(4);
        QCOMPARE(eventlog::viewerState().SortSpec, QStringLiteral("[Event]desc"));
        QCOMPARE(column(w, 4).first(), QStringLiteral("E5"));
        // Default View: table order, the flag kept for the next sort.
        QTest::mouseClick(w.findChild<QPushButton*>("Command4"), Qt::LeftButton);
        QCOMPARE(column(w, 4), tableOrder);
        // The flag holds the direction of the next click and turns with every click. After four
        // clicks it is back at false, and Default View has not touched it.
        QVERIFY(!eventlog::viewerState().SortDescending);
        // The flag outlives the window.
        emit header->sectionClicked(0);
        // The fifth click sorted by date ascending and left the flag at descending for the click
        // after it.
        QVERIFY(eventlog::viewerState().SortDescending);
    }

    // One click on a column, then a click on another: the second column sorts descending, the
    // one flag having been turned by the first click.
    void anotherColumnAfterOneClickSortsDescending()
    {
        fx->addLock(1, "VK2");
        fillLog(*fx, 5);
        EventLogWindow w;
        QVERIFY(w.load());
        auto* header = w.grid()->horizontalHeader();
        emit header->sectionClicked(3);
        QCOMPARE(eventlog::viewerState().SortSpec, QStringLiteral("[User]"));
        QCOMPARE(column(w, 4).first(), QStringLiteral("E5"));
        emit header->sectionClicked(4);
        QCOMPARE(eventlog::viewerState().SortSpec, QStringLiteral("[Event]desc"));
        // Compares the whole column, since the first row alone would not prove that the rest is in
        // descending order.
        QCOMPARE(column(w, 4), (QStringList{"E5", "E4", "E3", "E2", "E1"}));
        // And a further click on yet another column sorts that one ascending.
        emit header->sectionClicked(3);
        QCOMPARE(eventlog::viewerState().SortSpec, QStringLiteral("[User]"));
        QCOMPARE(column(w, 4).first(), QStringLiteral("E5"));
    }

    void clearLog()
    {
        fx->addLock(1, "VR2");
        fillLog(*fx, 30);
        EventLogWindow w;
        QVERIFY(w.load());
        // Answers are queued before the call that asks. With Cancel the log must stay as it was,
        // which the 30 rows confirm.
        fx->prompt->expectMessage("T1574", platform::MsgAnswer::Cancel);
        w.clearLog();
        QCOMPARE(w.model()->rowCount(), 30);
        fx->prompt->expectMessage("T1574", platform::MsgAnswer::Ok);
        w.clearLog();
        QCOMPARE(w.model()->rowCount(), 0);
        // The count line keeps the number from before the clearing, although the grid is already
        // empty.
        QCOMPARE(w.countLabel()->text(), QStringLiteral("Viewing 30 total event log records."));
        // Clearing empties the fields but deletes no row: a family 1 log keeps its 1608 rows,
        // ready to be filled again.
        QCOMPARE(fx->conn()
                     .scalar("SELECT COUNT(*) FROM [Log1] WHERE [Event] IS NULL AND [Date] IS "
                             "NULL AND [User] IS NULL")
                     .toInt(),
                 1608);
    }

    void editedCellIsWrittenOnClose()
    {
        fx->addLock(1, "VR2");
        fillLog(*fx, 3);
        {
            EventLogWindow w;
            QVERIFY(w.load());
            // Index (1, 3) is the second row's user, which is LogNo 2 because the view is still in
            // table order.
            QVERIFY(w.model()->setData(w.model()->index(1, 3), QStringLiteral("Renamed")));
            QTest::mouseClick(w.findChild<QPushButton*>("Command7"), Qt::LeftButton);
        }
        // Read from the database after the window is gone, so the edit must have left the model by
        // then.
        QCOMPARE(fx->conn().scalar("SELECT [User] FROM [Log1] WHERE LogNo = 2").toString(),
                 QStringLiteral("Renamed"));
    }

    // Every view change writes an edited cell first.
    void editedCellIsWrittenBeforeAViewChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("sort") << "sort";
        QTest::newRow("Default View") << "default view";
        QTest::newRow("limit") << "limit";
        QTest::newRow("coming back to the window") << "activate";
    }
    void editedCellIsWrittenBeforeAViewChange()
    {
        QFETCH(QString, change);
        fx->addLock(1, "VK2");
        fillLog(*fx, 5);
        EventLogWindow w;
        QVERIFY(w.load());
        QVERIFY(w.model()->setData(w.model()->index(1, 3), QStringLiteral("Renamed")));
        // Makes sure that the edit is still unwritten at this point; otherwise the checks below
        // would pass without the view change doing anything.
        QVERIFY(w.model()->hasPendingChange());
        if (change == "sort") {
            emit w.grid()->horizontalHeader()->sectionClicked(3);
        } else if (change == "default view") {
            QTest::mouseClick(w.findChild<QPushButton*>("Command4"), Qt::LeftButton);
        } else if (change == "limit") {
            emit w.limitBox()->activated(w.limitBox()->findText("100"));
        } else {
            // The event is sent straight to the window and handled before sendEvent returns, so no
            // real focus change is needed offscreen.
            QEvent activate(QEvent::WindowActivate);
            QApplication::sendEvent(&w, &activate);
        }
        QVERIFY(!w.model()->hasPendingChange());
        QCOMPARE(fx->conn().scalar("SELECT [User] FROM [Log1] WHERE LogNo = 2").toString(),
                 QStringLiteral("Renamed"));
        // Looks for the name anywhere in the column, because the sort case moves the edited row to
        // another place.
        QVERIFY(column(w, 3).contains(QStringLiteral("Renamed")));
    }

    void printAndFile()
    {
        fx->addLock(1, "VK2");
        fillLog(*fx, 120);
        EventLogWindow w;
        QVERIFY(w.load());
        const QString pdf = fx->folders->dataDir() + "log.pdf";
        // Expectations are met in the order in which the user would see them: first the printer
        // choice, then the message that names the written file.
        fx->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf}).expectMessage(pdf);
        w.PrintLog();
        // Offered under the report's name, never another report's (text 1237 is its name).
        QCOMPARE(fx->prompt->printedDocuments().last(),
                 texts::LangText(1237) + " - " + datastore::current().CurAcctDesc.trimmed() +
                     " - " + datastore::current().CurLockDesc);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");
        // Row indexes start at 0, so 49 is the last of the 50 rows that the limit lets through.
        QCOMPARE(w.model()->currentRow(), 49); // left on the last row

        // Print to file: every event row of the table, not only the 50 shown.
        platform::PrinterChoice toFile;
        toFile.printToFile = true;
        const QString log = fx->folders->dataDir() + "Eventlog.Log";
        fx->prompt->expectPrinter(toFile).expectSaveFile(log);
        w.PrintLog();
        QFile text(log);
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = text.readAll().split('\n');
        // Three heading lines, one line for each of the 120 events, and the empty piece that split
        // returns after the final line break: 124 in all.
        QCOMPARE(lines.size(), 3 + 120 + 1);
        QVERIFY(lines[0].startsWith(QByteArray(19, ' ') + "Event Log (Site-Front Door)"));

        // No printer choice at all is how the prompt reports a cancelled dialog, and the user is
        // told so.
        fx->prompt->expectPrinter(std::nullopt).expectMessage("Printing cancelled");
        w.PrintLog();
        // No event left: nothing to print or to file, said before anything is asked.
        fx->conn().execute("UPDATE [Log1] SET [Event] = ''");
        // The view is run again so that it sees the emptied events; rows without an event are not
        // shown.
        w.refreshAndCount();
        // The count is taken before the call and compared after it, because the earlier prints of
        // this test are already in the list.
        const qsizetype asked = fx->prompt->printedDocuments().size();
        fx->prompt->expectMessage("T1577");
        w.PrintLog();
        QCOMPARE(fx->prompt->printedDocuments().size(), asked);
    }

    // A log without a row: nothing to print or to file, said before anything is asked.
    void emptyLogAsksNothing()
    {
        fx->addLock(1, "VK2");
        EventLogWindow w;
        QVERIFY(w.load());
        // A new lock's log has no events, so the view is empty without any clearing.
        QCOMPARE(w.model()->rowCount(), 0);
        // No printer is expected, so a print dialog that opened here would be reported by cleanup.
        fx->prompt->expectMessage("T1577");
        w.PrintLog();
        QVERIFY(fx->prompt->printedDocuments().isEmpty());
    }

    void saveAndLoad()
    {
        fx->addLock(1, "VK2");
        fillLog(*fx, 40);
        // Quotes and a comma inside a field are the characters that could break a comma-separated
        // record, so they must survive saving and loading.
        fx->conn().execute("UPDATE [Log1] SET [User] = 'Say \"hi\", Bob' WHERE LogNo = 3");
        // A Null in a row with an event must come back as Null; dumpLog tells it apart from an
        // empty string.
        fx->conn().execute("UPDATE [Log1] SET [UserID] = NULL WHERE LogNo = 4");
        const QStringList before = dumpLog(*fx);
        EventLogWindow w;
        QVERIFY(w.load());
        const QString sav = fx->folders->dataDir() + "Eventlog.sav";
        fx->prompt->expectSaveFile(sav);
        QVERIFY(w.Savelog());
        // Load it back over a changed log: the table is as it was.
        fillLog(*fx, 60);
        fx->prompt->expectMessage("T1585", platform::MsgAnswer::Ok).expectOpenFile(sav);
        QVERIFY(w.LoadLog());
        // Rows 41 to 60, filled after the save, must be blank again too: a load replaces the whole
        // log and not only the rows that the file covers.
        QCOMPARE(dumpLog(*fx), before);
        QCOMPARE(w.model()->rowCount(), 40);

        // A broken file changes nothing.
        QFile broken(fx->folders->dataDir() + "broken.sav");
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The first record is complete and the second breaks off after two of five fields. The
        // unchanged table shows that the good record ahead of the break is not kept either.
        broken.write("\"a\",\"b\",\"1\",\"u\",\"e\"\r\n\"a\",\"b\"\r\n");
        broken.close();
        fx->prompt->expectMessage("T1585", platform::MsgAnswer::Ok)
            .expectOpenFile(broken.fileName())
            .expectMessage("cut short");
        QVERIFY(!w.LoadLog());
        QCOMPARE(dumpLog(*fx), before);

        // Cancel at the first question ends the load, so no file dialog is expected after it.
        fx->prompt->expectMessage("T1585", platform::MsgAnswer::Cancel);
        QVERIFY(!w.LoadLog());
        // An empty file name means that no file was chosen, which has its own message, different
        // from the one for a file that does not exist.
        fx->prompt->expectMessage("T1585", platform::MsgAnswer::Ok)
            .expectOpenFile(QString())
            .expectMessage("T1581");
        QVERIFY(!w.LoadLog());
        fx->prompt->expectMessage("T1585", platform::MsgAnswer::Ok)
            .expectOpenFile(fx->folders->dataDir() + "none.sav")
            .expectMessage("T1579");
        QVERIFY(!w.LoadLog());
        fx->prompt->expectSaveFile(QString()).expectMessage("T1583");
        QVERIFY(!w.Savelog());
    }

    // The saved log and the text report record who opened which door when: a new one is its
    // owner's alone, whatever the umask.
    void logFilesAreTheOwnersAlone_data()
    {
        QTest::addColumn<bool>("report");
        QTest::newRow("saved log") << false;
        QTest::newRow("text report") << true;
    }
    void logFilesAreTheOwnersAlone()
    {
        QFETCH(bool, report);
        fx->addLock(1, "VK2");
        fillLog(*fx, 5);
        EventLogWindow w;
        QVERIFY(w.load());
        const QString path = fx->folders->dataDir() + (report ? "Eventlog.Log" : "Eventlog.sav");
        // Under this umask a file created in the usual way would be readable by group and others,
        // so the check below passes only if the code restricts the file itself.
        const mode_t oldMask = ::umask(022);
        // The umask belongs to the whole process. The guard puts it back even when a failed check
        // leaves the function early.
        const auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });
        if (report) {
            platform::PrinterChoice toFile;
            toFile.printToFile = true;
            fx->prompt->expectPrinter(toFile).expectSaveFile(path);
            w.PrintLog();
        } else {
            fx->prompt->expectSaveFile(path);
            QVERIFY(w.Savelog());
        }
        QVERIFY(QFile::exists(path));
        // Tests all four group and other bits at once: the masked permissions must be empty.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QVERIFY(QFile::permissions(path) & QFileDevice::ReadOwner);
    }

    void loadIntoASmallerLog()
    {
        // 2000 records into a family-1 lock: its 1608 rows are filled and the rest is not read.
        fx->addLock(1, "VR2");
        QByteArray bytes;
        for (int k = 1; k <= 2000; ++k)
            bytes +=
                QStringLiteral("\"06/15/24\",\"10:00:00\",\"1\",\"u\",\"R%1\"\r\n").arg(k).toUtf8();
        QFile f(fx->folders->dataDir() + "big.sav");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EventLogWindow w;
        QVERIFY(w.load());
        fx->prompt->expectMessage("T1585", platform::MsgAnswer::Ok).expectOpenFile(f.fileName());
        QVERIFY(w.LoadLog());
        // The family has no view limit, so the row count shows every row that was filled.
        QCOMPARE(w.model()->rowCount(), 1608);
        // Record k goes to row k, so the last row holds the 1608th record and not the last one of
        // the file.
        QCOMPARE(fx->conn().scalar("SELECT [Event] FROM [Log1] WHERE LogNo = 1608").toString(),
                 QStringLiteral("R1608"));
    }

    void filterDialog()
    {
        fx->addLock(1, "VK2");
        fillLog(*fx, 20);
        EventLogWindow w;
        QVERIFY(w.load());
        w.showFilterDialog();
        // The dialog is found as a child of the window, which therefore also owns it.
        auto* dialog = w.findChild<LogFilterDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("T1229"));
        // The empty entry takes no text, and OK does nothing.
        QTest::keyClicks(dialog->valueBox(), "12");
        QCOMPARE(dialog->valueBox()->text(), QString());
        // User ID 5 becomes 005; entries are found by position, whatever their captions read.
        texts::setLangText(1226, QStringLiteral("Benutzer"));
        // Fills the list again with the changed caption, so that a lookup by caption text would no
        // longer find the user ID entry.
        dialog->LoadComboLog();
        // Setting the index does not emit activated, so the signal follows by hand. Entry 0 is the
        // empty one, 1 the date, 3 the user ID and 4 the user.
        dialog->fieldBox()->setCurrentIndex(3);
        emit dialog->fieldBox()->activated(3);
        QTest::keyClicks(dialog->valueBox(), "5x");
        // The user ID field accepts digits only, so the x never arrives.
        QCOMPARE(dialog->valueBox()->text(), QStringLiteral("5"));
        // fillLog stores user IDs without padding, so one row gets the padded form that the filter
        // will look for.
        fx->conn().execute("UPDATE [Log1] SET [UserID] = '005' WHERE LogNo = 5");
        dialog->ok();
        QCOMPARE(dialog->valueBox()->text(), QStringLiteral("005"));
        QCOMPARE(column(w, 4), QStringList{"E5"});
        // A bad date is refused with its message; Default View brings every row back.
        dialog->fieldBox()->setCurrentIndex(1);
        emit dialog->fieldBox()->activated(1);
        QTest::keyClicks(dialog->valueBox(), "13/45/24");
        fx->prompt->expectMessage("T1656");
        dialog->ok();
        // The earlier filter on user 005 is gone as well: all 20 rows are shown and not just the
        // single one found before.
        QCOMPARE(w.model()->rowCount(), 20);
        dialog->fieldBox()->setCurrentIndex(4);
        emit dialog->fieldBox()->activated(4);
        QTest::keyClicks(dialog->valueBox(), "User 01*");
        dialog->ok();
        // The star matches any ending, so "User 01*" finds User 010 to User 019, ten of the twenty
        // names.
        QCOMPARE(w.model()->rowCount(), 10);
        QTest::mouseClick(dialog->findChild<QPushButton*>("Command3"), Qt::LeftButton);
        QCOMPARE(w.model()->rowCount(), 20);
    }
};

// Receives from the simulated lock with the viewer closed and open.
class TestEventLogReceive : public QObject {
    Q_OBJECT
private slots:
    void receiveOpensOrRefreshesTheViewer_data()
    {
        QTest::addColumn<bool>("autoLoad");
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("auto load, closed") << true << false;
        QTest::newRow("no auto load, closed") << false << false;
        // The remaining pair, auto load with the viewer already open, is not covered by these
        // rows.
        QTest::newRow("no auto load, open") << false << true;
    }
    void receiveOpensOrRefreshesTheViewer()
    {
        QFETCH(bool, autoLoad);
        QFETCH(bool, openBefore);
        using namespace transfertest;
        Fixture f(QStringLiteral("VK6"));
        // Registered before the first use, so that the main window can create the viewer under the
        // name Form19.
        eventlog::ui::registerEventLogWindow();
        shell::MainWindow main;
        datastore::setLockWindowHost(&main);
        datastore::current().OptLogAutoLoad = autoLoad;
        // Set well above the 40 events, so the limit does not cut the receive short.
        shell::state().CurMaxLogLength = 250;
        f.lock->setEventLog(numberedLog(40));
        EventLogWindow* viewer = nullptr;
        if (openBefore) {
            viewer = qobject_cast<EventLogWindow*>(main.showChild("Form19"));
            QVERIFY(viewer);
            // Opened before the receive, so the log is still empty and the count line reads 0.
            QCOMPARE(viewer->model()->rowCount(), 0);
        }
        transfer::ui::CommunicationsWindow w(transfer::Direction::Receive);
        choose(w, {4});
        QVERIFY(runTransfer(w));
        QVERIFY(w.lastResult());
        // Looked up again after the transfer, since in the auto load case the window did not exist
        // before it.
        viewer = qobject_cast<EventLogWindow*>(main.childWindow("Form19"));
        // The receive opens a viewer only with auto load on. A viewer that was open stays open
        // whatever the option says.
        QCOMPARE(viewer != nullptr, autoLoad || openBefore);
        if (viewer) {
            QCOMPARE(viewer->model()->rowCount(), 40);
            if (openBefore) // a transfer's refresh leaves the count line as it was
                QCOMPARE(viewer->countLabel()->text(),
                         QStringLiteral("Viewing 0 total event log records."));
        }
        // The host is a global pointer to the local main window, so it is taken back before that
        // window is destroyed.
        datastore::setLockWindowHost(nullptr);
    }

    void typedLimitDecidesThePagesRead()
    {
        using namespace transfertest;
        Fixture f(QStringLiteral("VK6"));
        f.lock->setEventLog(numberedLog(400));
        // The viewer is loaded first because typing into its limit box is what sets the limit in
        // force for the transfer.
        EventLogWindow viewer;
        QVERIFY(viewer.load());
        viewer.limitBox()->setEditText(QStringLiteral("50")); // typed, not chosen
        {
            // The block destroys the first transfer window before the second receive starts with a
            // fresh one.
            transfer::ui::CommunicationsWindow w(transfer::Direction::Receive);
            choose(w, {4});
            QVERIFY(runTransfer(w));
        }
        const int few = f.logEvents();
        // The count need not be exactly 50, because the log is read in pages and the last page may
        // go past the limit. It must be below 400, though, or the limit had no effect.
        QVERIFY2(few < 400 && few >= 50, qPrintable(QString::number(few)));
        viewer.limitBox()->setEditText(QStringLiteral("40000"));
        {
            transfer::ui::CommunicationsWindow w(transfer::Direction::Receive);
            choose(w, {4});
            QVERIFY(runTransfer(w));
        }
        // With a limit above the size of the log, the second receive brings in all 400 events.
        QCOMPARE(f.logEvents(), 400);
    }
};

// Written out because one program runs two test classes and the usual Qt Test macro takes only
// one. The application object comes first, as widgets cannot exist without it.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestEventLogWindow t;
        // qExec returns a nonzero value on failure, and joining the results with OR keeps a
        // failure of the first class visible when the second one passes.
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestEventLogReceive t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
#include "tst_eventlogwindow.moc"
