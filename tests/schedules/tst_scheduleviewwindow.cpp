/*
 * Builds a scripted database fixture, opens the real window on it and drives grid, buttons and
 * menu as a user would, then compares what the database holds with what the grid shows. Most tests
 * call open(), put known cells into a row with setRow(), act through choose(), key presses or
 * button clicks, and read the result with stored(). Messages and file choices are scripted on the
 * fixture's prompt before the action that raises them, and cleanup() fails a test whose script was
 * not fully used. A chosen cell value stays pending in the window's model until the current cell
 * moves, so several tests move before they read the table.
 */
#include "ScheduleLockFixture.h"

#include "schedules/ui/ScheduleViewWindow.h"
#include "shell/ui/RecordGridView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using schedules::ui::ScheduleViewWindow;
using shell::RecordGridView;

namespace {
// Grid column numbers, which also index kFields, so both lists must keep the same order. SchedNo
// is 0, which puts the six editable columns at 1 to 6.
enum { SchedNo, DayOfMonth, Month, DayOfWeek, Time, Event, Who };
// Database field names by grid column. The spelling is the table's own and differs from the enum,
// for example UserorGroup for Who.
const char* const kFields[] = {"SchedNo", "DayofMonth", "Month",      "DayofWeek",
                               "Time",    "Event",      "UserorGroup"};
} // namespace

// The Schedule View window driven offscreen through its controls and the scripted prompt.
class TestScheduleViewWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<ScheduleLockFixture> f;
    // Declared after the fixture so that it is destroyed first: the window works on the database
    // the fixture owns.
    std::unique_ptr<ScheduleViewWindow> w;

    RecordGridView* grid() { return w->findChild<RecordGridView*>("DBGrid1"); }
    QPushButton* button(const char* name) { return w->findChild<QPushButton*>(name); }

    // The read-only flag is set before the window is built and loaded, so the load already sees
    // it. A failed QVERIFY in here returns from this helper only; the calling test is marked as
    // failed but runs on.
    void open(const QString& model = QStringLiteral("VK2"), bool readOnly = false)
    {
        f = std::make_unique<ScheduleLockFixture>(model);
        datastore::current().OptionROFlag = readOnly;
        w = std::make_unique<ScheduleViewWindow>();
        QVERIFY(w->load());
        w->show();
        w->activateWindow();
        // QApplication::focusWidget() returns null while no window of the application is active,
        // and the editing tests depend on it.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    // Writes the row straight to the table, past the window's own checks, so a test can start from
    // values the grid would not accept. The cells are the six columns after SchedNo, in grid
    // order. Row schedNo of the table is row schedNo - 1 of the grid.
    void setRow(int schedNo, const QStringList& cells)
    {
        f->db().execute(
            QStringLiteral("UPDATE %1 SET DayofMonth = ?, Month = ?, DayofWeek = ?, Time = ?, "
                           "Event = ?, UserorGroup = ? WHERE SchedNo = ?")
                .arg(f->viewTable()),
            {cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], schedNo});
        // The table was changed behind the window's back, so the grid has to read it again.
        w->refreshFromTable();
    }
    // Reads the table and not the grid's model, so a change that is still pending does not show
    // here. Null comes back as "<null>" to keep it apart from an empty text, which some tests need
    // to tell apart.
    QString stored(int schedNo, int column)
    {
        const QVariant v = f->scalar(QStringLiteral("SELECT [%1] FROM %2 WHERE SchedNo = ?")
                                         .arg(QLatin1String(kFields[column]), f->viewTable()),
                                     {schedNo});
        return v.isNull() ? QStringLiteral("<null>") : v.toString();
    }
    // Opens a cell's list (as a click on it does) and chooses an entry.
    void choose(int row, int column, const QString& text)
    {
        grid()->setFocus();
        QVERIFY(grid()->moveTo(row, column));
        grid()->edit(grid()->model()->index(row, column));
        auto* list = grid()->findChild<QComboBox*>("gridList");
        QVERIFY(list);
        // An entry that is not in the list leaves the current index alone, and the comparison
        // below then fails with both texts.
        for (int i = 0; i < list->count(); ++i)
            if (list->itemText(i) == text)
                list->setCurrentIndex(i);
        QCOMPARE(list->currentText(), text);
        // Setting the index from code does not send activated(), which Qt keeps for a choice by
        // the user, so it is sent by hand.
        emit list->activated(list->currentIndex());
        // Without an event loop run the closed list would stay a child of the grid, and the next
        // search for "gridList" could find it again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed list
    }

private slots:
    // The C locale keeps the texts of times and numbers the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void cleanup()
    {
        // The window goes before the prompt check and before the fixture, so anything it asks
        // while closing still counts, and its database is still there.
        w.reset();
        if (f)
            QVERIFY2(f->prompt->allAnswered(), qPrintable(f->prompt->unexpected().join('\n')));
        f.reset();
    }

    // The length of the user or group list depends on the model: 301 entries for VR2 and 2001 for
    // VK2, while the grid has 494 rows for both.
    void loadKeeps494Rows_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("whoItems");
        QTest::newRow("family 1 with 144 rows") << "VR2" << 301;
        QTest::newRow("family 3") << "VK2" << 2001;
    }
    void loadKeeps494Rows()
    {
        QFETCH(QString, model);
        QFETCH(int, whoItems);
        f = std::make_unique<ScheduleLockFixture>(model);
        // Number 700 lies beyond the 494 rows of the grid. After the load the table counts 495
        // rows, so the extra row is neither shown nor deleted.
        f->db().execute(QStringLiteral("INSERT INTO %1 (SchedNo, Event) VALUES (700, 'Lock')")
                            .arg(f->viewTable()));
        w = std::make_unique<ScheduleViewWindow>();
        // Building the window does not mark it as open; only a successful load does. Destroying it
        // clears both the flag and openInstance().
        QVERIFY(!datastore::current().Form20Open);
        QVERIFY(w->load());
        QVERIFY(datastore::current().Form20Open);
        QCOMPARE(ScheduleViewWindow::openInstance(), w.get());
        QCOMPARE(grid()->model()->rowCount(), 494);
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(f->viewTable())).toInt(),
                 495);
        QCOMPARE(w->model()->columns().at(Who).values.items.size(), whoItems);
        QCOMPARE(w->windowTitle(), "Schedule View " + model + " (Site-Front Door) (Editable)");
        w.reset();
        QVERIFY(!datastore::current().Form20Open);
        QVERIFY(!ScheduleViewWindow::openInstance());
    }

    void failedLoadSaysSoAtOnce()
    {
        f = std::make_unique<ScheduleLockFixture>();
        datastore::current().CurPassword = QStringLiteral("wrong");
        // Scripted before the load, because load() shows its message before it returns false.
        f->prompt->expectMessage("");
        ScheduleViewWindow view;
        QVERIFY(!view.load());
        QVERIFY(!datastore::current().Form20Open);
    }

    // Plus walks backwards through a column's list and minus forwards: April with "++" ends at
    // Feb, and Sept with "-" at Oct. The empty entry belongs to the Event ring, so plus on Unlock
    // gives empty and plus on empty wraps to the last event. An empty weekday stays empty, and the
    // Time column ignores both keys.
    void keypadRings_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys"); // + and -
        QTest::addColumn<QString>("after");
        QTest::newRow("event minus from empty") << int(Event) << ""
                                                << "-"
                                                << "Unlock";
        QTest::newRow("event plus from empty") << int(Event) << ""
                                               << "+"
                                               << "Passage Mode by Grp1-Close Window";
        QTest::newRow("event plus Unlock") << int(Event) << "Unlock"
                                           << "+"
                                           << "";
        QTest::newRow("month minus Sept") << int(Month) << "Sept"
                                          << "-"
                                          << "Oct";
        QTest::newRow("month plus April twice") << int(Month) << "April"
                                                << "++"
                                                << "Feb";
        QTest::newRow("weekday plus All") << int(DayOfWeek) << "All"
                                          << "+"
                                          << "Mon-Fri";
        QTest::newRow("weekday empty unchanged") << int(DayOfWeek) << ""
                                                 << "-"
                                                 << "";
        QTest::newRow("time column unchanged") << int(Time) << "08:00 AM"
                                               << "+"
                                               << "08:00 AM";
    }
    void keypadRings()
    {
        QFETCH(int, column);
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        open();
        QStringList cells = {"1", "All", "All", "08:00 AM", "Lock", "0"};
        // The list has no SchedNo, hence the - 1: Event is column 5 and replaces cells[4].
        cells[column - 1] = before;
        setRow(3, cells);
        grid()->setFocus();
        QVERIFY(grid()->moveTo(2, column));
        for (QChar k : keys)
            QTest::keyClick(grid(), k == '+' ? Qt::Key_Plus : Qt::Key_Minus, Qt::KeypadModifier);
        // Read without leaving the cell, so the keypad step must reach the table at once, unlike a
        // choice from the list.
        QCOMPARE(stored(3, column), after);
        // The key must not have opened a text editor in the cell.
        QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    }

    // Covers both modes in one window: first loaded read-only, then switched to editable without a
    // new load.
    void readOnlyMode()
    {
        open(QStringLiteral("VK2"), true);
        setRow(1, {"1", "Jan", "Mon", "08:00 AM", "Unlock", "0"});
        QVERIFY(w->windowTitle().endsWith("(Read Only)"));
        QVERIFY(!button("Command4")->isEnabled());
        QVERIFY(!button("Command5")->isEnabled());
        grid()->setFocus();
        QVERIFY(grid()->moveTo(0, Month));
        // The same key that steps Jan to Feb further down must do nothing here.
        QTest::keyClick(grid(), Qt::Key_Minus, Qt::KeypadModifier);
        QCOMPARE(stored(1, Month), QString("Jan"));
        QVERIFY(!(grid()->model()->flags(grid()->model()->index(0, Time)) & Qt::ItemIsEditable));
        // The Options window switches the mode of the loaded window.
        datastore::current().OptionROFlag = false;
        // The slot is called by its name as text, so renaming it breaks this line at run time and
        // not at compile time. Both sides live in one thread, so the call has finished when the
        // title is checked.
        QVERIFY(QMetaObject::invokeMethod(w.get(), "optionsChanged"));
        // After the switch the title is expected without the model name, unlike the title right
        // after a load.
        QCOMPARE(w->windowTitle(), QString("Schedule View (Site-Front Door) (Editable)"));
        QVERIFY(button("Command5")->isEnabled());
        QTest::keyClick(grid(), Qt::Key_Minus, Qt::KeypadModifier);
        QCOMPARE(stored(1, Month), QString("Feb"));
    }

    // The table keeps a time as it was typed, and only the grid turns it into the "08:05 PM" form.
    // Text that is no time, such as "soon", is shown as empty.
    void typingAndShowingTimes()
    {
        open();
        setRow(2, {"1", "All", "All", "20:05", "Lock", "0"});
        setRow(3, {"1", "All", "All", "soon", "Lock", "0"});
        QCOMPARE(grid()->model()->index(1, Time).data().toString(), QString("08:05 PM"));
        QCOMPARE(grid()->model()->index(2, Time).data().toString(), QString());
        grid()->setFocus();
        QVERIFY(grid()->moveTo(0, Time));
        // The first key goes to the grid and opens the editor. The rest must go to the widget that
        // now has the focus.
        QTest::keyClick(grid(), '8');
        QTest::keyClicks(QApplication::focusWidget(), ":30 pm");
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // The typed space is dropped, so "8" followed by ":30 pm" leaves "8:30pm".
        QCOMPARE(editor->text(), QString("8:30pm"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Moves to another row so that the edit is written before the table is read.
        QVERIFY(grid()->moveTo(1, Time));
        QCOMPARE(stored(1, Time), QString("8:30pm"));
        QCOMPARE(grid()->model()->index(0, Time).data().toString(), QString("08:30 PM"));
        // A letter typed into an Event cell begins no edit.
        QVERIFY(grid()->moveTo(1, Event));
        QTest::keyClick(grid(), 'u');
        QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QVERIFY(!grid()->findChild<QComboBox*>("gridList"));
    }

    // Enter skips the number column: from the last column it returns to DayOfMonth, not to
    // SchedNo, and it stays in the same row.
    void enterMovesAlongTheRow_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("user or group") << int(Who) << int(DayOfMonth);
        QTest::newRow("number") << int(SchedNo) << int(DayOfMonth);
        QTest::newRow("time") << int(Time) << int(Event);
    }
    void enterMovesAlongTheRow()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        open();
        grid()->setFocus();
        QVERIFY(grid()->moveTo(5, from));
        QTest::keyClick(grid(), Qt::Key_Return);
        QCOMPARE(grid()->currentIndex(), grid()->model()->index(5, to));
    }

    // An empty message marks a choice that must be accepted. The event already in the row decides
    // which check applies: 5 is refused for a group event, while 7 passes for a user event.
    void groupAndMasterChecks_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("chosen"); // user or group
        QTest::addColumn<QString>("message");
        QTest::newRow("group 2") << "Disable Group"
                                 << "2"
                                 << "";
        QTest::newRow("all groups") << "Enable Group"
                                    << "301"
                                    << "";
        QTest::newRow("group 5") << "Disable Group"
                                 << "5"
                                 << "Groups are 1 to 4 or 301";
        QTest::newRow("group 40") << "Enable Group"
                                  << "40"
                                  << "Groups are 1 to 4 or 301";
        QTest::newRow("master user") << "Disable User"
                                     << "1"
                                     << "User 1 is the master code";
        QTest::newRow("user 7") << "Enable User"
                                << "7"
                                << "";
    }
    void groupAndMasterChecks()
    {
        QFETCH(QString, event);
        QFETCH(QString, chosen);
        QFETCH(QString, message);
        open();
        setRow(4, {"1", "All", "All", "08:00 AM", event, "0"});
        if (!message.isEmpty())
            f->prompt->expectMessage(message);
        // The choice is only pending after this. Moving to the next row starts the check, so the
        // message has to be scripted before.
        choose(3, Who, chosen);
        QVERIFY(grid()->moveTo(4, Who));
        // A refused choice leaves the 0 that setRow() wrote.
        QCOMPARE(stored(4, Who), message.isEmpty() ? chosen : QString("0"));
    }

    // What happens to an emptied cell depends on where the current cell goes next: within the row
    // the old value returns, to another row the empty value is written.
    void emptiedCellRestoredWithinTheRow()
    {
        open();
        setRow(6, {"5", "Mar", "Mon", "08:00 AM", "Lock", "0"});
        choose(5, DayOfMonth, " ");
        QVERIFY(grid()->moveTo(5, Month)); // next column of the same row: the day comes back
        QCOMPARE(stored(6, DayOfMonth), QString("5"));
        choose(5, Month, "");
        QVERIFY(grid()->moveTo(6, Month)); // another row: the emptied month is written as chosen
        QCOMPARE(stored(6, Month), QString(""));
        // Only passing into row 7 must not write to it, so its month is still Null and not an
        // empty text.
        QCOMPARE(stored(7, Month), QString("<null>"));
    }

    void clearCommands()
    {
        open();
        setRow(1, {"1", "All", "All", "08:00 AM", "Unlock", "0"});
        setRow(2, {"2", "All", "All", "09:00 AM", "Lock", "0"});
        grid()->setFocus();
        QVERIFY(grid()->moveTo(1, Event));
        // Clears the current row only, here SchedNo 2 in grid row 1. Its six cells become empty
        // texts, not Null.
        button("Command4")->click();
        for (int c = DayOfMonth; c <= Who; ++c)
            QCOMPARE(stored(2, c), QString(""));
        QCOMPARE(stored(1, Event), QString("Unlock"));
        // Cancel must leave the table as it was.
        f->prompt->expectMessage("Clear the whole view?", platform::MsgAnswer::Cancel);
        button("Command5")->click();
        QCOMPARE(stored(1, Event), QString("Unlock"));
        // A write the database refuses is told and leaves the view and the grid as they were.
        f->refuseEmptyingEvents(f->viewTable(), true);
        f->prompt->expectMessage("Clear the whole view?", platform::MsgAnswer::Ok);
        f->prompt->expectMessage("not successful"); // the engine's description
        button("Command5")->click();
        QCOMPARE(stored(1, Event), QString("Unlock"));
        QCOMPARE(grid()->model()->index(0, Event).data().toString(), QString("Unlock"));
        f->refuseEmptyingEvents(f->viewTable(), false);
        // This row is added without a refresh and its number is beyond the grid's rows. It must be
        // emptied too, so clearing works on the whole table and not on the rows shown.
        f->db().execute(QStringLiteral("INSERT INTO %1 (SchedNo, Event) VALUES (600, 'Lock')")
                            .arg(f->viewTable()));
        f->prompt->expectMessage("Clear the whole view?", platform::MsgAnswer::Ok);
        button("Command5")->click();
        QCOMPARE(stored(1, Event), QString(""));
        QCOMPARE(stored(600, Event), QString(""));
        // Clearing empties the cells but keeps the rows and their numbers.
        QCOMPARE(stored(1, SchedNo), QString("1"));
        QCOMPARE(grid()->model()->index(0, Event).data().toString(), QString());
    }

    // Moving the focus out of the grid discards a pending choice, whereas moving to another cell
    // commits it.
    void leavingTheGridDropsTheChange()
    {
        open();
        setRow(1, {"1", "All", "All", "08:00 AM", "Unlock", "0"});
        choose(0, Month, "Feb");
        QVERIFY(w->model()->hasPendingChange());
        button("Command2")->setFocus(); // the focus leaves the grid
        QVERIFY(!w->model()->hasPendingChange());
        QCOMPARE(stored(1, Month), QString("All"));
    }

    // Runs the report three ways: with an empty view, to a PDF and to a log file. The first goes
    // through the menu action, the others through the button.
    void report()
    {
        open();
        const QString pdf = f->folders->dataDir() + "view.pdf";
        // Nothing to print: said before anything is asked, and no file is written.
        f->prompt->expectMessage("Nothing to print");
        w->findChild<QAction*>("MnuPrint")->trigger();
        QVERIFY(f->prompt->printedDocuments().isEmpty());
        QVERIFY(!QFile::exists(pdf));
        // One filled row is enough for the report to have something to print.
        setRow(1, {"1", "All", "All", "08:00 AM", "Unlock", "0"});
        f->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf, false})
            .expectMessage(pdf); // where the report was written
        button("Command2")->click();
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        // A PDF file begins with these five bytes, so this checks the format without depending on
        // the layout.
        QVERIFY(printed.read(5) == "%PDF-");
        const QString log = f->folders->dataDir() + "SchedV.Log";
        // With the last field true the report asks for a file name next, so the two answers are
        // scripted in that order.
        f->prompt->expectPrinter(platform::PrinterChoice{QString(), QString(), true})
            .expectSaveFile(log);
        button("Command2")->click();
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("Schedule View (Site)-Front Door)\r\n"));
    }
};

// Creates a QApplication, which the widgets need. The moc file has to be included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestScheduleViewWindow)
#include "tst_scheduleviewwindow.moc"
