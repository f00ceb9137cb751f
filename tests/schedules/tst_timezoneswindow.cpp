/*
 * Runs the TimeZones window over a lock database made for each test, using its own buttons, menu
 * actions and grid keys. A test builds the fixture first and the window second, mostly through
 * open(), queues the answers the scripted prompt will give, and then clicks. Results are read from
 * the grids and from the database tables, because several tests turn on the moment at which an
 * edit is written. The current lock, the clock and the lock window host are process-wide, so tests
 * that change the last two have to undo it. cleanup() closes the window before the fixture and
 * fails a test that left queued prompts unused.
 */
#include "ScheduleLockFixture.h"

#include "datastore/CurrentLock.h"
#include "platform/Clock.h"
#include "schedules/ui/ScheduleViewWindow.h"
#include "schedules/ui/TimeZonesWindow.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/RecordGridView.h"
#include "support/PdfText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <algorithm>

using schedules::ui::TimeZonesWindow;
using shell::RecordGridView;

namespace {

// Stands still at the value a test puts into now, so a caption that contains the time can be
// compared exactly. Sleeping returns at once.
class FixedClock final : public platform::Clock {
public:
    QDateTime now;
    qint64 nowMs() const override { return 0; }
    QDateTime currentDateTime() const override { return now; }
    void sleepMs(int) override {}
};

// Column numbers of the zone grid. clicksAndKeysCycleCells() also indexes its list of field names
// with them, so the order here and there has to match.
enum { Day, Start, End, Month, DayOfMonth, Status };

} // namespace

// The TimeZones window, driven offscreen through its controls and the scripted prompt.
class TestTimeZonesWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<ScheduleLockFixture> f;
    // Declared after the fixture so that it is destroyed before it, which keeps the database alive
    // as long as the window.
    std::unique_ptr<TimeZonesWindow> w;
    // Has an effect only after platform::setClock(&clock); cleanup() takes it out again.
    FixedClock clock;

    // Controls are looked up by object name at each call, because w is a new window in each test.
    // A renamed control gives nullptr here.
    RecordGridView* zoneGrid() { return w->findChild<RecordGridView*>("tzGrid"); }
    RecordGridView* entryGrid() { return w->findChild<RecordGridView*>("SchGrid"); }
    QComboBox* zoneList() { return w->findChild<QComboBox*>("lstZone"); }
    QPushButton* button(const char* name) { return w->findChild<QPushButton*>(name); }
    QAction* action(const char* name) { return w->findChild<QAction*>(name); }

    // The usual start of a test. The fixture comes first because load() reads the lock that it
    // sets up, and further zones are added before load() so that the zone list contains them. Zone
    // 1 is there without being asked for.
    void open(const QString& model = QStringLiteral("VK2"), QList<int> moreZones = {})
    {
        f = std::make_unique<ScheduleLockFixture>(model);
        f->addZones(moreZones);
        w = std::make_unique<TimeZonesWindow>();
        QVERIFY(w->load());
        w->show();
        w->activateWindow();
        // Keys after the first are sent to QApplication::focusWidget(), which needs an active
        // window to return the cell editor.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    QStringList listTexts()
    {
        QStringList out;
        for (int i = 0; i < zoneList()->count(); ++i)
            out << zoneList()->itemText(i);
        return out;
    }
    // Reads the table, not the grid, so a test sees what has really been written. The brackets are
    // needed because End is an SQL keyword.
    QVariant zoneValue(int zone, const char* day, const char* field)
    {
        return f->scalar(QStringLiteral("SELECT [%1] FROM %2 WHERE ZoneID = ? AND Day = ?")
                             .arg(QLatin1String(field), f->zoneTable()),
                         {zone, QString::fromLatin1(day)});
    }
    // EventNo counts from 1 and grid rows from 0: row 5 of the entry grid is entry 6 here.
    QVariant entryValue(int eventNo, const char* field)
    {
        return f->scalar(QStringLiteral("SELECT [%1] FROM %2 WHERE EventNo = ?")
                             .arg(QLatin1String(field), f->entryTable()),
                         {eventNo});
    }
    void clickCell(RecordGridView* grid, int row, int column)
    {
        // visualRect() answers in viewport coordinates, so the click has to go to the viewport and
        // not to the grid itself.
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Types into a cell as a user would: the first key begins the edit, the rest go to the editor.
    void typeInto(RecordGridView* grid, int row, int column, const QString& keys)
    {
        // Needs at least one key. The first goes to the grid, which opens the editor and gives it
        // the focus; a single key such as "A" never enters the loop.
        grid->setFocus();
        QVERIFY(grid->moveTo(row, column));
        QTest::keyClick(grid, keys.at(0).toLatin1());
        for (int i = 1; i < keys.size(); ++i)
            QTest::keyClick(QApplication::focusWidget(), keys.at(i).toLatin1());
    }
    // Returns a marker instead of failing on a null pointer, so a comparison reports that no
    // editor was open.
    QString editorText()
    {
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return editor ? editor->text() : QStringLiteral("<no editor>");
    }

private slots:
    // Runs once before the tests. The C locale keeps AM, PM and number texts independent of the
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // Runs after each test and each data row. The window goes first, while its database still
    // exists, and so prompts raised on closing are still counted by the check that follows.
    void cleanup()
    {
        w.reset();
        if (f)
            QVERIFY2(f->prompt->allAnswered(), qPrintable(f->prompt->unexpected().join('\n')));
        f.reset();
        // The clock is process-wide, so without this the next data row or test would go on with
        // the fixed time.
        platform::setClock(nullptr);
    }

    void loadShowsZonesAndRenumbers()
    {
        f = std::make_unique<ScheduleLockFixture>();
        // Added out of order, 7 before 3, to show that the list is sorted by zone number.
        f->addZone(7);
        f->addZone(3);
        // Wipes the day numbers so that the count below can reach 24, three zones of eight days,
        // only if load() numbers the rows again.
        f->db().execute(QStringLiteral("UPDATE %1 SET DayNo = 0").arg(f->zoneTable()));
        w = std::make_unique<TimeZonesWindow>();
        QVERIFY(w->load());
        QVERIFY(datastore::current().SchedTimeOpen);
        QCOMPARE(listTexts(), QStringList({"TimeZone 1", "TimeZone 3", "TimeZone 7"}));
        QStringList days;
        for (int r = 0; r < zoneGrid()->model()->rowCount(); ++r)
            days << zoneGrid()->model()->index(r, Day).data().toString();
        QCOMPARE(days, QStringList({"Sun", "Mon", "Tues", "Wed", "Thurs", "Fri", "Sat", "All"}));
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE DayNo BETWEEN 1 AND 8")
                               .arg(f->zoneTable()))
                     .toInt(),
                 24);
        // The cell shows text for the stored month: the value 15 appears as All.
        QCOMPARE(zoneGrid()->model()->index(1, Month).data().toString(), QString("All"));
        QCOMPARE(zoneGrid()->model()->index(1, Start).data().toString(), QString("08:00 AM"));
        // The grid has one row per entry. This model has 494; the VR2 used in
        // entriesTopUpAndClear() has 144.
        QCOMPARE(entryGrid()->model()->rowCount(), 494);
        QVERIFY(w->windowTitle().startsWith("TimeZones   VK2 (Site-Front Door)"));
        // Destroying the window has to clear the flag as well, not only the Close menu item.
        w.reset();
        QVERIFY(!datastore::current().SchedTimeOpen);
    }

    // Tables of other windows or releases: no zone at all, a wrong password.
    void lockWithoutZones()
    {
        f = std::make_unique<ScheduleLockFixture>();
        f->db().execute(QStringLiteral("DELETE FROM %1").arg(f->zoneTable()));
        w = std::make_unique<TimeZonesWindow>();
        QVERIFY(w->load());
        QCOMPARE(zoneList()->count(), 0);
        QCOMPARE(zoneGrid()->model()->rowCount(), 0);
        // Prompts are queued before the click, because the click runs the whole handler and needs
        // its answer at once.
        f->prompt->expectMessage("No time zone shown");
        button("cmdDelTZ")->click();
        QVERIFY(f->prompt->shown().last().startsWith("Delete|"));
        // With no zone shown both menu items must do nothing: no prompt is queued for them, and
        // the table must still be empty afterwards.
        action("MnuEnableAll")->trigger();
        action("MnuStartAll")->trigger();
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(f->zoneTable())).toInt(),
                 0);
        // No zone and no schedule entry with an event: each report says there is nothing to
        // print before it asks anything.
        for (const char* command : {"Mnuprint", "MnuprintAll", "cmdSchPrint", "cmdPrintTime"}) {
            f->prompt->expectMessage("No records");
            // The names starting with cmd are buttons, the others menu actions, and each kind is
            // found and fired differently.
            if (QByteArray(command).startsWith("cmd"))
                button(command)->click();
            else
                action(command)->trigger();
        }
        QVERIFY(f->prompt->printedDocuments().isEmpty());
        // Its first zone can be added.
        button("cmdAddTZ")->click();
        QCOMPARE(listTexts(), QStringList({"TimeZone 1"}));
    }

    // Sets a wrong password after the fixture has made its lock, so load() has to return false and
    // leave SchedTimeOpen unset. The window is a local and so is gone before cleanup() drops the
    // fixture.
    void failedLoadGivesNoWindow()
    {
        f = std::make_unique<ScheduleLockFixture>();
        datastore::current().CurPassword = QStringLiteral("wrong");
        f->prompt->expectMessage("");
        TimeZonesWindow window;
        QVERIFY(!window.load());
        QVERIFY(!datastore::current().SchedTimeOpen);
    }

    // Opened by the main window: the compile brings the Schedule View to the front with the new
    // rows; a failed load gives no window.
    void inTheMainWindow()
    {
        f = std::make_unique<ScheduleLockFixture>();
        // Event '2' is the stored code that the Schedule View shows as Lock. One entry with a zone
        // is enough for the compile to produce rows.
        f->db().execute(QStringLiteral("UPDATE %1 SET Event = '2', Tzone = 1 WHERE EventNo = 1")
                            .arg(f->entryTable()));
        shell::MainWindow main;
        datastore::setLockWindowHost(&main); // as its load does
        // Both windows are registered before showChild(), which finds them by the names SchedTime
        // and Form20.
        schedules::ui::registerTimeZonesWindow();
        schedules::ui::registerScheduleViewWindow();
        auto* zones = qobject_cast<TimeZonesWindow*>(main.showChild("SchedTime"));
        QVERIFY(zones);
        QVERIFY(datastore::current().SchedTimeOpen);
        // The parent of the shown window is its MDI sub-window, so this checks the place inside
        // the main window.
        QCOMPARE(zones->parentWidget()->pos(), QPoint(0, 0));
        // The view is not open yet. After the click it must exist, be the active child and hold
        // the new row, which shows that the compile button opened it.
        QVERIFY(!main.childWindow("Form20"));
        f->prompt->expectMessage("Compile the schedule", platform::MsgAnswer::Yes);
        zones->findChild<QPushButton*>("cmdSwitch2View")->click();
        auto* view = qobject_cast<schedules::ui::ScheduleViewWindow*>(main.childWindow("Form20"));
        QVERIFY(view);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), view);
        QCOMPARE(view->model()->index(0, 5).data().toString(), QString("Lock"));
        // Unloaded explicitly, so that both open flags can be seen to clear before the failing
        // loads begin.
        main.unloadChildren({"SchedTime", "Form20"});
        QVERIFY(!datastore::current().SchedTimeOpen);
        QVERIFY(!datastore::current().Form20Open);

        datastore::current().CurPassword = QStringLiteral("wrong");
        // One message for each of the two windows that fail to load. showChild() then returns null
        // and leaves no empty child behind.
        f->prompt->expectMessage("").expectMessage("");
        QVERIFY(!main.showChild("SchedTime"));
        QVERIFY(!main.showChild("Form20"));
        QVERIFY(!main.childWindow("SchedTime"));
        // main is a local, so the process-wide pointer to it is cleared before it goes out of
        // scope.
        datastore::setLockWindowHost(nullptr);
    }

    // editor is the text while typing, stored the table value after the row is left, and shown the
    // text in the grid. They differ on purpose: 08p becomes "08:00 p" in the editor and in the
    // table, but the grid shows "08:00 PM".
    void typingTimes_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        QTest::newRow("0 8 p") << int(Start) << "08p"
                               << "08:00 p"
                               << "08:00 p"
                               << "08:00 PM"
                               << "";
        QTest::newRow("0 8 3 0 p") << int(Start) << "0830p"
                                   << "08:30p"
                                   << "08:30p"
                                   << "08:30 PM"
                                   << "";
        QTest::newRow("letters dropped") << int(End) << "0x6:15p"
                                         << "06:15p"
                                         << "06:15p"
                                         << "06:15 PM"
                                         << "";
        // An A alone empties the time, so both the stored and the shown text are empty.
        QTest::newRow("A is no time") << int(End) << "A"
                                      << "A"
                                      << ""
                                      << ""
                                      << "";
        // Monday ends at 05:00 PM, so typing 05p as its start would make both times equal. The
        // change is refused with a message and 08:00 AM stays.
        QTest::newRow("same as stop") << int(Start) << "05p"
                                      << "05:00 p"
                                      << "08:00 AM"
                                      << "08:00 AM"
                                      << "the same time";
    }
    void typingTimes()
    {
        QFETCH(int, column);
        QFETCH(QString, keys);
        QFETCH(QString, editor);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        open();
        typeInto(zoneGrid(), 1, column, keys);
        QCOMPARE(editorText(), editor);
        // Has to be queued before Return, since committing the editor can already raise the
        // message.
        if (!message.isEmpty())
            f->prompt->expectMessage(message);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(zoneGrid()->moveTo(2, column)); // leaving the row writes it
        const char* field = column == Start ? "Start" : "End";
        QCOMPARE(zoneValue(1, "Mon", field).toString(), stored);
        QCOMPARE(zoneGrid()->model()->index(1, column).data().toString(), shown);
    }

    void emptiedTimesDisableTheDay()
    {
        open();
        // Writes behind the window's back, so selectZone(0) has to follow to bring the grid up to
        // date. With Start already empty, emptying End leaves Monday without any time.
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Start = '' WHERE Day = 'Mon'").arg(f->zoneTable()));
        w->selectZone(0);
        typeInto(zoneGrid(), 1, End, "A");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(zoneGrid()->moveTo(3, End));
        QCOMPARE(zoneValue(1, "Mon", "End").toString(), QString(""));
        // A day that has lost both times is switched off, without the user touching its Status.
        QCOMPARE(zoneValue(1, "Mon", "Status").toInt(), 0);
    }

    // Months run 1 to 12, then 15 for All, and back to 1: two clicks from 15 give 2, and minus
    // from 15 gives 12. Days put 0 for All between 31 and 1. An empty month or day becomes 15 on
    // the first step. Status toggles between -1 and 0.
    void clicksAndKeysCycleCells_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("input"); // c click, + keypad plus, - keypad minus, s space
        QTest::addColumn<QVariant>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("month 12 click") << int(Month) << "c" << QVariant(12) << "15";
        QTest::newRow("month All click click") << int(Month) << "cc" << QVariant(15) << "2";
        QTest::newRow("month All minus") << int(Month) << "-" << QVariant(15) << "12";
        QTest::newRow("month none plus") << int(Month) << "+" << QVariant() << "15";
        QTest::newRow("day 31 click") << int(DayOfMonth) << "c" << QVariant(31) << "0";
        QTest::newRow("day All minus") << int(DayOfMonth) << "-" << QVariant(0) << "31";
        QTest::newRow("day none click") << int(DayOfMonth) << "c" << QVariant() << "15";
        QTest::newRow("status click") << int(Status) << "c" << QVariant(-1) << "0";
        QTest::newRow("status space space") << int(Status) << "ss" << QVariant(-1) << "-1";
        QTest::newRow("month typed digit") << int(Month) << "7" << QVariant(3) << "3";
    }
    void clicksAndKeysCycleCells()
    {
        QFETCH(int, column);
        QFETCH(QString, input);
        QFETCH(QVariant, before);
        QFETCH(QString, after);
        open();
        const char* fields[] = {"Day", "Start", "End", "Month", "DayofMonth", "Status"};
        // Puts the starting value straight into the table, and selectZone(0) then reads it into
        // the grid. Row 2 is Tues.
        f->db().execute(QStringLiteral("UPDATE %1 SET [%2] = ? WHERE Day = 'Tues'")
                            .arg(f->zoneTable(), QLatin1String(fields[column])),
                        {before});
        w->selectZone(0);
        zoneGrid()->setFocus();
        QVERIFY(zoneGrid()->moveTo(2, column));
        for (QChar c : input) {
            if (c == 'c')
                clickCell(zoneGrid(), 2, column);
            else if (c == '+')
                QTest::keyClick(zoneGrid(), Qt::Key_Plus, Qt::KeypadModifier);
            else if (c == '-')
                QTest::keyClick(zoneGrid(), Qt::Key_Minus, Qt::KeypadModifier);
            else if (c == 's')
                QTest::keyClick(zoneGrid(), Qt::Key_Space);
            else
                QTest::keyClick(zoneGrid(), c.toLatin1());
        }
        // Read without leaving the row first: a cycled cell is written at once, unlike a typed
        // time, which waits until the row is left.
        QCOMPARE(zoneValue(1, "Tues", fields[column]).toString(), after);
        // Also covers the typed digit: in these columns a key must not open a text editor, so
        // month 3 stays 3 after a 7.
        QVERIFY(!qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    }

    // Return on Status, the last column, goes back to Start in the same row. It skips Day and does
    // not move on to the next row.
    void enterMovesAlongTheRow()
    {
        open();
        zoneGrid()->setFocus();
        QVERIFY(zoneGrid()->moveTo(4, Status));
        QTest::keyClick(zoneGrid(), Qt::Key_Return);
        QCOMPARE(zoneGrid()->currentIndex(), zoneGrid()->model()->index(4, Start));
        QTest::keyClick(zoneGrid(), Qt::Key_Return);
        QCOMPARE(zoneGrid()->currentIndex().column(), int(End));
    }

    // A new zone takes the lowest free number: 3 after 1 and 2, but 2 when 1 and 3, or 1, 3 and 7,
    // exist. Zone 1 comes with the fixture and is not in the lists.
    void addingZones_data()
    {
        QTest::addColumn<QList<int>>("zones");
        QTest::addColumn<int>("added");
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("after 1 and 2") << QList<int>{2} << 3 << false;
        QTest::newRow("between 1 and 3") << QList<int>{3} << 2 << false;
        QTest::newRow("from the File menu") << QList<int>{3, 7} << 2 << true;
    }
    void addingZones()
    {
        QFETCH(QList<int>, zones);
        QFETCH(int, added);
        QFETCH(bool, fromMenu);
        open(QStringLiteral("VK2"), zones);
        if (fromMenu)
            action("NewTzMnu")->trigger();
        else
            button("cmdAddTZ")->click();
        QCOMPARE(zoneList()->currentText(), QString("TimeZone %1").arg(added));
        // The list is rebuilt in ascending order, the new zone in its place.
        QList<int> ascending = zones;
        ascending << 1 << added;
        std::sort(ascending.begin(), ascending.end());
        QStringList expected;
        for (int z : ascending)
            expected << QString("TimeZone %1").arg(z);
        QStringList listed;
        for (int i = 0; i < zoneList()->count(); ++i)
            listed << zoneList()->itemText(i);
        QCOMPARE(listed, expected);
        // A new zone arrives complete, with rows for the seven days and All.
        QCOMPARE(zoneGrid()->model()->rowCount(), 8);
        QCOMPARE(w->zoneModel()->value(0, "ZoneID").toInt(), added);
        QCOMPARE(w->currentZone(), QString::number(added));
        // The entries' zone list offers the new zone at once.
        const auto& tz = w->entryModel()->columns().at(4).values;
        // Column 4 of the entry grid is the zone, and its list holds one item more than there are
        // zones, so the new one must come after index 0.
        QVERIFY(tz.indexOfValue(added) > 0);
        QVERIFY(button("cmdAddTZ")->isEnabled());
    }

    void noFreeZone()
    {
        open();
        QList<int> zones;
        for (int z = 2; z <= 99; ++z)
            zones.append(z);
        // These zones are added while the window is open, so the refusal has to come from what the
        // table holds and not from the list read at load. With zone 1 they fill all numbers from 1
        // to 99.
        f->addZones(zones);
        f->prompt->expectMessage("All 99 time zones are used");
        button("cmdAddTZ")->click();
        QCOMPARE(f->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(f->zoneTable())).toInt(),
                 99 * 8);
    }

    // After a delete the zone before it is shown, or the next one if the first was deleted: of 1,
    // 3 and 7, deleting 3 shows 1, deleting 7 shows 3 and deleting 1 shows 3. Where the delete is
    // declined or refused, the selected zone stays on show.
    void deletingZones_data()
    {
        QTest::addColumn<QList<int>>("zones");
        QTest::addColumn<int>("selected"); // list index
        QTest::addColumn<bool>("usedByEntry");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("listAfter");
        QTest::addColumn<QString>("shownAfter");
        const QStringList z137 = {"TimeZone 1", "TimeZone 3", "TimeZone 7"};
        QTest::newRow("zone 3") << QList<int>{3, 7} << 1 << false << "yes"
                                << "" << QStringList{"TimeZone 1", "TimeZone 7"} << "1";
        QTest::newRow("zone 1 shows 3") << QList<int>{3, 7} << 0 << false << "yes"
                                        << "" << QStringList{"TimeZone 3", "TimeZone 7"} << "3";
        QTest::newRow("zone 7") << QList<int>{3, 7} << 2 << false << "yes"
                                << "" << QStringList{"TimeZone 1", "TimeZone 3"} << "3";
        QTest::newRow("answered No") << QList<int>{3, 7} << 1 << false << "no"
                                     << "" << z137 << "3";
        QTest::newRow("used by an entry") << QList<int>{3, 7} << 1 << true << "yes"
                                          << "A schedule entry uses this zone" << z137 << "3";
        QTest::newRow("the only zone")
            << QList<int>{} << 0 << false << "yes"
            << "The last time zone stays" << QStringList{"TimeZone 1"} << "1";
    }
    void deletingZones()
    {
        QFETCH(QList<int>, zones);
        QFETCH(int, selected);
        QFETCH(bool, usedByEntry);
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(QStringList, listAfter);
        QFETCH(QString, shownAfter);
        open(QStringLiteral("VK2"), zones);
        const int zone = zoneList()->itemData(selected).toInt();
        // Any entry that names the zone blocks the delete; entry 9 has no special meaning.
        if (usedByEntry)
            f->db().execute(
                QStringLiteral("UPDATE %1 SET Tzone = ? WHERE EventNo = 9").arg(f->entryTable()),
                {zone});
        // Setting the index from code emits no activated() signal, unlike a user's choice, so
        // selectZone() is called as well to load the zone.
        zoneList()->setCurrentIndex(selected);
        w->selectZone(selected);
        f->prompt->expectMessage("Delete this time zone?", answer == "yes"
                                                               ? platform::MsgAnswer::Yes
                                                               : platform::MsgAnswer::No);
        // The order of the queue is the order of the prompts: the question comes first, and a
        // refusal follows only after Yes.
        if (!message.isEmpty())
            f->prompt->expectMessage(message);
        button("cmdDelTZ")->click();
        QCOMPARE(listTexts(), listAfter);
        QCOMPARE(w->zoneModel()->value(0, "ZoneID").toString(), shownAfter);
        QCOMPARE(zoneList()->currentText(), "TimeZone " + shownAfter);
        // The entries' zone list follows.
        const auto& tz = w->entryModel()->columns().at(4).values;
        // One item more than there are zones, as the entries' list can also be left without a
        // zone.
        QCOMPARE(tz.items.size(), listAfter.size() + 1);
    }

    void presetsAndZoneTimes()
    {
        open(QStringLiteral("VK2"), {2});
        zoneList()->setCurrentIndex(1);
        w->selectZone(1);
        zoneGrid()->setFocus();
        // Row 7 is the All row. The preset has to switch off this row too, or the sum below would
        // not be 0.
        QVERIFY(zoneGrid()->moveTo(7, Status));
        action("MnuDisableAll")->trigger();
        QCOMPARE(
            f->scalar(
                 QStringLiteral("SELECT SUM(Status) FROM %1 WHERE ZoneID = 2").arg(f->zoneTable()))
                .toInt(),
            0);
        // Mon is row 1 and Tues row 2. Checking one of each shows that the preset sets the named
        // days and leaves the others off.
        action("MnuEnableMWF")->trigger();
        QCOMPARE(zoneGrid()->model()->index(1, Status).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        QCOMPARE(zoneGrid()->model()->index(2, Status).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Unchecked));
        // Set All As Current Start from the All row; a start equal to a stop is refused.
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Start = '07:00 AM' WHERE ZoneID = 2 AND Day = 'All'")
                .arg(f->zoneTable()));
        w->selectZone(1);
        QVERIFY(zoneGrid()->moveTo(7, Start));
        // Copies the start of the current row to the other days of the shown zone. Zone 1 keeps
        // 08:00 AM, so the update must be limited to zone 2.
        action("MnuStartAll")->trigger();
        QCOMPARE(zoneValue(2, "Sun", "Start").toString(), QString("07:00 AM"));
        QCOMPARE(zoneValue(1, "Sun", "Start").toString(), QString("08:00 AM"));
        f->prompt->expectMessage("A stop time equals that start");
        // 05:00 PM on Saturday equals the stop time of the other days. Copying it would turn them
        // into one-day windows, so the whole command is refused and Sunday keeps 07:00 AM.
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Start = '05:00 PM' WHERE ZoneID = 2 AND Day = 'Sat'")
                .arg(f->zoneTable()));
        w->selectZone(1);
        QVERIFY(zoneGrid()->moveTo(6, Start));
        action("MnuStartAll")->trigger();
        QCOMPARE(zoneValue(2, "Sun", "Start").toString(), QString("07:00 AM"));
    }

    void clockCaption()
    {
        clock.now = QDateTime(QDate(2026, 12, 17), QTime(14, 5, 9));
        // Installed before open() makes the window, so that no caption can be built from the real
        // time.
        platform::setClock(&clock);
        open(QStringLiteral("VK2"), {3});
        w->selectZone(1);
        // Selecting a zone gives the bare name; the time appears with the next tick. 14:05:09 is
        // then shown in 12-hour form with leading zeros.
        QCOMPARE(w->zoneCaptionText(), QString("TimeZone 3"));
        w->tick();
        QCOMPARE(w->zoneCaptionText(), QString("TimeZone 3  02:05:09 PM"));
        QCOMPARE(w->findChild<QLabel*>("tzGridCaption")->text(), w->zoneCaptionText());
    }

    // The limits on the ID depend on the event, so they are tried from both sides: a new ID under
    // a stored event, and a new event over a stored ID. Group 4 is the highest that passes, and
    // Unlock accepts an ID that no group event would.
    void entryRules_data()
    {
        QTest::addColumn<QString>("event"); // stored before
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("column"); // changed through its list: 2 ID, 3 Event
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("message");
        QTest::newRow("ID 1 for disable user") << "5"
                                               << "" << 2 << "1"
                                               << "User 1 is the master code";
        QTest::newRow("enable user for ID 1") << ""
                                              << "1" << 3 << "Enable User"
                                              << "User 1 is the master code";
        QTest::newRow("group 5") << "3"
                                 << "" << 2 << "5"
                                 << "Groups are 1 to 4";
        QTest::newRow("group 300") << ""
                                   << "300" << 3 << "Enable Group"
                                   << "Groups are 1 to 4";
        QTest::newRow("group 4") << "4"
                                 << "" << 2 << "4"
                                 << "";
        QTest::newRow("unlock any ID") << ""
                                       << "100" << 3 << "Unlock"
                                       << "";
    }
    void entryRules()
    {
        QFETCH(QString, event);
        QFETCH(QString, id);
        QFETCH(int, column);
        QFETCH(QString, chosen);
        QFETCH(QString, message);
        open();
        // An empty id is stored as Null, not as 0, so the row starts without any ID. EventNo 4 is
        // grid row 3.
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Event = ?, ID = ?, Tzone = 1 WHERE EventNo = 4")
                .arg(f->entryTable()),
            {event, id.isEmpty() ? QVariant() : QVariant(id.toInt())});
        // Reads the entries again, since the row was changed directly in the table.
        w->SchedLoad();
        entryGrid()->setFocus();
        QVERIFY(entryGrid()->moveTo(3, column));
        // A typed digit starts no edit in a list column.
        QTest::keyClick(entryGrid(), '5');
        QVERIFY(!QApplication::focusWidget()->inherits("QComboBox"));
        // A double click opens the list; choosing an entry commits it.
        entryGrid()->edit(entryGrid()->model()->index(3, column));
        auto* list = entryGrid()->findChild<QComboBox*>("gridList");
        QVERIFY(list);
        if (!message.isEmpty())
            f->prompt->expectMessage(message);
        list->setCurrentIndex(list->findText(chosen));
        // A change of index from code does not count as a user's choice, so activated() is emitted
        // by hand to commit it.
        emit list->activated(list->currentIndex());
        const QString shown = entryGrid()->model()->index(3, column).data().toString();
        // One line for both outcomes: the cell shows the chosen text exactly when no message was
        // expected, and a refused choice must not remain in the cell.
        QCOMPARE(shown == chosen, message.isEmpty());
    }

    // Leaving a row tidies or clears it. Unlock needs no ID, so 17 becomes 0 and the rest stays. A
    // group event without an ID, or a passage event without a zone, is incomplete and the whole
    // entry is emptied.
    void rowCheckOnLeavingARow_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("eventAfter");
        QTest::addColumn<QString>("idAfter");
        QTest::newRow("unlock keeps zone, ID 0") << "Unlock"
                                                 << "1"
                                                 << "17"
                                                 << "1"
                                                 << "0";
        QTest::newRow("group without ID cleared") << "Disable Group"
                                                  << "1"
                                                  << ""
                                                  << ""
                                                  << "0";
        QTest::newRow("passage without zone cleared") << "Passage Mode by Grp1-Open Window"
                                                      << ""
                                                      << ""
                                                      << ""
                                                      << "0";
    }
    void rowCheckOnLeavingARow()
    {
        QFETCH(QString, event);
        QFETCH(QString, zone);
        QFETCH(QString, id);
        QFETCH(QString, eventAfter);
        QFETCH(QString, idAfter);
        open();
        auto* model = w->entryModel();
        entryGrid()->setFocus();
        QVERIFY(entryGrid()->moveTo(5, 3));
        QVERIFY(model->setData(model->index(5, 3), event));
        // Skipped when empty, so the zone or ID is really missing from the row instead of being
        // set to an empty text.
        if (!zone.isEmpty())
            QVERIFY(model->setData(model->index(5, 4), zone));
        if (!id.isEmpty())
            QVERIFY(model->setData(model->index(5, 2), id));
        // The description is valid in every case; it is there to show whether the whole row was
        // cleared or only the ID changed.
        QVERIFY(model->setData(model->index(5, 1), "Door"));
        QVERIFY(entryGrid()->moveTo(9, 1)); // writes entry 6, then checks it
        // The grid takes the event's name but the table holds its code: Unlock is stored as 1.
        QCOMPARE(entryValue(6, "Event").toString(), eventAfter);
        QCOMPARE(entryValue(6, "ID").toString(), idAfter);
        QCOMPARE(entryValue(6, "Description").toString(),
                 QString(eventAfter.isEmpty() ? "" : "Door"));
    }

    void entriesTopUpAndClear()
    {
        f = std::make_unique<ScheduleLockFixture>(QStringLiteral("VR2"));
        // Leaves 100 of the 144 entries, so load() has to add 101 to 144. The check of entry 144
        // shows that added rows get Priority 0.
        f->db().execute(QStringLiteral("DELETE FROM %1 WHERE EventNo > 100").arg(f->entryTable()));
        w = std::make_unique<TimeZonesWindow>();
        QVERIFY(w->load());
        QCOMPARE(entryGrid()->model()->rowCount(), 144);
        QCOMPARE(w->entryModel()->columns().at(2).values.items.size(), 301);
        QCOMPARE(entryValue(144, "Priority").toInt(), 0);
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Event = '1', Tzone = 1").arg(f->entryTable()));
        // The update went past the model, so it has to be reloaded before the grid shows the
        // events.
        w->entryModel()->reload();
        // Clear Entry asks nothing and moves on.
        QVERIFY(entryGrid()->moveTo(10, 1));
        button("cmdCrlEnt")->click();
        // A cleared entry has an empty event but a Null zone, which is why the count at the end
        // looks for '' and not for Null.
        QCOMPARE(entryValue(11, "Event").toString(), QString(""));
        QVERIFY(entryValue(11, "Tzone").isNull());
        QCOMPARE(entryGrid()->currentIndex().row(), 11);
        // The question is answered with Cancel first, to show that nothing is cleared without an
        // Ok.
        f->prompt->expectMessage("Clear every entry?", platform::MsgAnswer::Cancel);
        button("cmdClrAll")->click();
        QCOMPARE(entryValue(1, "Event").toString(), QString("1"));
        // A write the database refuses is told and leaves the entries and the grid as they were.
        f->refuseEmptyingEvents(f->entryTable(), true);
        f->prompt->expectMessage("Clear every entry?", platform::MsgAnswer::Ok);
        f->prompt->expectMessage("not successful"); // the engine's description
        button("cmdClrAll")->click();
        // The refused write must leave no half-cleared table: entry 1 still has its event, and the
        // grid still shows it as Unlock.
        QCOMPARE(entryValue(1, "Event").toString(), QString("1"));
        QCOMPARE(entryGrid()->model()->index(0, 3).data().toString(), QString("Unlock"));
        f->refuseEmptyingEvents(f->entryTable(), false);
        f->prompt->expectMessage("Clear every entry?", platform::MsgAnswer::Ok);
        button("cmdClrAll")->click();
        QCOMPARE(
            f->scalar(
                 QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Event = ''").arg(f->entryTable()))
                .toInt(),
            144);
        QCOMPARE(entryGrid()->model()->index(0, 3).data().toString(), QString());
    }

    // Both compile buttons have to give the same result, and so do models with different numbers
    // of entries, though the view table has 494 rows in each case.
    void compileButtons_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("zoneButton");
        QTest::newRow("family 1, entry frame") << "VR2" << false;
        QTest::newRow("family 1, zone frame") << "VR2" << true;
        QTest::newRow("family 2, entry frame") << "VR5" << false;
        QTest::newRow("family 3, zone frame") << "VK2" << true;
    }
    void compileButtons()
    {
        QFETCH(QString, model);
        QFETCH(bool, zoneButton);
        f = std::make_unique<ScheduleLockFixture>(model);
        f->db().execute(QStringLiteral("UPDATE %1 SET Event = '1', Tzone = 1 WHERE EventNo = 1")
                            .arg(f->entryTable()));
        // A view that holds 494 rows with old actions in all of them.
        schedules::ui::ScheduleViewWindow view;
        QVERIFY(view.load());
        // Fills the table after the view has loaded, so a row that the compile does not rewrite is
        // easy to count and the open view is out of date until it is refreshed.
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Event = 'Lock', Time = '01:00 AM'").arg(f->viewTable()));
        w = std::make_unique<TimeZonesWindow>();
        QVERIFY(w->load());
        const char* name = zoneButton ? "cmdSwitch2View" : "cmdSchSwtch";
        // The answer No must leave the old rows alone: still 494 of Lock.
        f->prompt->expectMessage("Compile the schedule", platform::MsgAnswer::No);
        button(name)->click();
        QCOMPARE(
            f->scalar(
                 QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Event = 'Lock'").arg(f->viewTable()))
                .toInt(),
            494);
        f->prompt->expectMessage("Compile the schedule", platform::MsgAnswer::Yes);
        button(name)->click();
        // Every row is rewritten: decoded rows first, the rest cleared (also past 144 on family 1).
        const int unlocks =
            f->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Event = 'Unlock'")
                          .arg(f->viewTable()))
                .toInt();
        // The zone's seven days fold into one every-day pair.
        QCOMPARE(unlocks, 1);
        // One opening and one closing are expected from the fold. Any old row left over would make
        // this count larger than 1.
        QCOMPARE(
            f->scalar(
                 QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Event = 'Lock'").arg(f->viewTable()))
                .toInt(),
            unlocks);
        // SchedNo 1 holds the first decoded row. The day reads All because the seven equal days
        // were folded.
        QCOMPARE(f->scalar(QStringLiteral("SELECT Event || ' ' || Time || ' ' || DayofWeek FROM %1 "
                                          "WHERE SchedNo = 1")
                               .arg(f->viewTable()))
                     .toString(),
                 QString("Unlock 08:00 AM All"));
        QVERIFY(f->scalar(
                     QStringLiteral("SELECT Event FROM %1 WHERE SchedNo = 494").arg(f->viewTable()))
                    .isNull());
        // The open Schedule View shows the new rows.
        QCOMPARE(view.model()->index(0, 5).data().toString(), QString("Unlock"));
    }

    // Leaving the entry grid for its compile button keeps the typed entry; the compile writes it.
    void entryEditSurvivesLeavingTheGrid()
    {
        open();
        auto* model = w->entryModel();
        entryGrid()->setFocus();
        QVERIFY(entryGrid()->moveTo(0, 3));
        QVERIFY(model->setData(model->index(0, 3), "Unlock"));
        QVERIFY(model->setData(model->index(0, 4), "1"));
        // Moves the focus as a click on the button would; click() alone leaves it in the grid.
        button("cmdSchSwtch")->setFocus();
        // The entry must still be pending here, otherwise the following checks would not show that
        // the compile itself writes it.
        QVERIFY(model->hasPendingChange());
        f->prompt->expectMessage("Compile the schedule", platform::MsgAnswer::Yes);
        button("cmdSchSwtch")->click();
        QCOMPARE(entryValue(1, "Event").toString(), QString("1"));
        QCOMPARE(
            f->scalar(QStringLiteral("SELECT Event FROM %1 WHERE SchedNo = 1").arg(f->viewTable()))
                .toString(),
            QString("Unlock"));
    }

    // Add and Delete reload the entry grid: an entry typed there is written first.
    void entryEditSurvivesAddAndDelete_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("Add") << "cmdAddTZ";
        QTest::newRow("Delete") << "cmdDelTZ";
    }
    void entryEditSurvivesAddAndDelete()
    {
        QFETCH(QString, buttonName);
        open(QStringLiteral("VK2"), {3});
        auto* model = w->entryModel();
        entryGrid()->setFocus();
        QVERIFY(entryGrid()->moveTo(0, 3));
        QVERIFY(model->setData(model->index(0, 3), "Unlock"));
        QVERIFY(model->setData(model->index(0, 4), "1"));
        QVERIFY(model->setData(model->index(0, 1), "Kept"));
        QVERIFY(model->hasPendingChange());
        // Zone 3 is deleted because the typed entry uses zone 1; a zone in use would be refused.
        if (buttonName == "cmdDelTZ") {
            zoneList()->setCurrentIndex(1);
            w->selectZone(1);
            f->prompt->expectMessage("Delete this time zone?", platform::MsgAnswer::Yes);
        }
        button(qPrintable(buttonName))->click();
        QVERIFY(f->prompt->allAnswered());
        QCOMPARE(entryValue(1, "Event").toString(), QString("1"));
        QCOMPARE(entryValue(1, "Tzone").toInt(), 1);
        QCOMPARE(entryValue(1, "Description").toString(), QString("Kept"));
        // The table and the reloaded model are both checked, since a reload before the write would
        // lose the text.
        QCOMPARE(model->value(0, "Description").toString(), QString("Kept"));
    }

    void compileWithoutZones()
    {
        open();
        // The zones vanish after the window has loaded, so the entry names a zone that no longer
        // exists when the compile runs.
        f->db().execute(QStringLiteral("DELETE FROM %1").arg(f->zoneTable()));
        f->db().execute(QStringLiteral("UPDATE %1 SET Event = '1', Tzone = 1 WHERE EventNo = 1")
                            .arg(f->entryTable()));
        // Three prompts in this order: the question, the report of the failure, and the note that
        // the view was left alone.
        f->prompt->expectMessage("Compile the schedule", platform::MsgAnswer::Yes)
            .expectMessage("")
            .expectMessage("The view was not changed.");
        button("cmdSwitch2View")->click();
        QCOMPARE(f->scalar(QStringLiteral(
                               "SELECT COUNT(*) FROM %1 WHERE Event IS NOT NULL AND Event <> ''")
                               .arg(f->viewTable()))
                     .toInt(),
                 0);
    }

    void reports()
    {
        open(QStringLiteral("VK2"), {3});
        // Entries without an event are not printed, so two are filled in to avoid the "No records"
        // message.
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Event = '2', Tzone = 1, ID = 0 WHERE EventNo IN (3, 5)")
                .arg(f->entryTable()));
        const QString pdf = f->folders->dataDir() + "entries.pdf";
        // A printer choice with a path writes a PDF to it, and the message afterwards has to name
        // that path.
        f->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf, false})
            .expectMessage(pdf); // where the report was written
        button("cmdSchPrint")->click();
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QVERIFY(printed.read(5) == "%PDF-");

        // Every zone's table, one after the other, in one job.
        const QString zonesPdf = f->folders->dataDir() + "zones.pdf";
        f->prompt->expectPrinter(platform::PrinterChoice{QString(), zonesPdf, false})
            .expectMessage(zonesPdf);
        action("MnuprintAll")->trigger();
        QFile zonesPrinted(zonesPdf);
        QVERIFY(zonesPrinted.open(QIODevice::ReadOnly));
        QVERIFY(zonesPrinted.size() > printed.size());

        const QString log = f->folders->dataDir() + "TZoneAll.Log";
        // With the last value true the report goes to a text file instead, whose name is asked for
        // in a save prompt.
        f->prompt->expectPrinter(platform::PrinterChoice{QString(), QString(), true})
            .expectSaveFile(log);
        button("cmdPrintTime")->click();
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The log has lines ending in CR LF, so it is compared as bytes, without text mode. Both
        // zones must be in the one file.
        QVERIFY(text.contains("TimeZone 1 (Site - Front Door) \r\n"));
        QVERIFY(text.contains("TimeZone 3 (Site - Front Door) \r\n"));

        // No printer choice at all is a cancel. The second run picks a file but gives no name, and
        // neither may leave a log behind.
        f->prompt->expectPrinter(std::nullopt).expectMessage("Printing cancelled");
        action("Mnuprint")->trigger();
        f->prompt->expectPrinter(platform::PrinterChoice{QString(), QString(), true})
            .expectSaveFile(QString())
            .expectMessage("No file chosen");
        action("Mnuprint")->trigger();
        QVERIFY(!QFile::exists(f->folders->dataDir() + "TZone.Log"));
    }

    // The zone reports as PDF files: the title in bold (and underlined) as every report's title,
    // and the displayed zone's table under the caption as the window shows it, its time included.
    void zoneReportsTitleAndCaption()
    {
        clock.now = QDateTime(QDate(2026, 12, 17), QTime(14, 5, 9));
        // Set before open(), and the clock stands still, so the caption read below is the same one
        // that the report prints.
        platform::setClock(&clock);
        open(QStringLiteral("VK2"), {3});
        w->tick();
        const QString caption = w->zoneCaptionText();
        QCOMPARE(caption, QString("TimeZone 1  02:05:09 PM"));
        const QString title = QStringLiteral("TimeZone (Site)-Front Door)");
        // SchPrint is no action name but marks the entry report, which is started by the button
        // cmdSchPrint.
        for (const char* command : {"Mnuprint", "MnuprintAll", "SchPrint"}) {
            const QString pdf = f->folders->dataDir() + QString::fromLatin1(command) + ".pdf";
            f->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf, false})
                .expectMessage(pdf);
            if (QByteArray(command) == "SchPrint") {
                // The entry report needs an entry with an event. It is written only for this last
                // round, after the two zone reports are done.
                f->db().execute(QStringLiteral("UPDATE %1 SET Event = '2', Tzone = 1, ID = 0 "
                                               "WHERE EventNo = 3")
                                    .arg(f->entryTable()));
                button("cmdSchPrint")->click();
            } else {
                action(command)->trigger();
            }
            const QList<testsupport::PdfTextRun> runs = testsupport::pdfTextRuns(pdf);
            const QString wanted = QByteArray(command) == "SchPrint"
                                       ? QStringLiteral("Schedule Entries (Site)-Front Door)")
                                       : title;
            // A title may be drawn with blanks around it, so the run is compared trimmed. If it is
            // not found, the failure prints the text of the whole PDF.
            const auto titleRun = std::find_if(runs.begin(), runs.end(), [&](const auto& r) {
                return r.text.trimmed() == wanted;
            });
            QVERIFY2(titleRun != runs.end(), qPrintable(testsupport::pdfText(pdf)));
            QVERIFY2(titleRun->face.contains(QLatin1String("Bold")), qPrintable(titleRun->face));
            // Holds for Mnuprint and also for MnuprintAll, where two zones have to fit on the same
            // page.
            QCOMPARE(testsupport::pdfPageCount(pdf), 1);
            if (QByteArray(command) == "Mnuprint") {
                QVERIFY2(std::any_of(runs.begin(), runs.end(),
                                     [&](const auto& r) { return r.text == caption; }),
                         qPrintable(testsupport::pdfText(pdf)));
            }
        }
    }

    void closeDropsZoneEditKeepsEntryEdit()
    {
        open();
        // Typed and still in the row: Close drops it.
        typeInto(zoneGrid(), 1, Start, "09a");
        // Shows that the edit is really open and holds a new time, otherwise the unchanged table
        // below would prove nothing.
        QCOMPARE(editorText(), QString("09:00 a"));
        // Entry edits go through the model and stay pending in row 0. Close has to write them,
        // while the zone edit in the other grid is thrown away.
        QVERIFY(w->entryModel()->setData(w->entryModel()->index(0, 3), "Unlock"));
        QVERIFY(w->entryModel()->setData(w->entryModel()->index(0, 4), "1"));
        QVERIFY(w->entryModel()->setData(w->entryModel()->index(0, 1), "Kept"));
        action("MnuClose")->trigger();
        QCOMPARE(zoneValue(1, "Mon", "Start").toString(), QString("08:00 AM"));
        QCOMPARE(entryValue(1, "Description").toString(), QString("Kept"));
        QVERIFY(!datastore::current().SchedTimeOpen);
    }
};

// Widgets need a QApplication, so the full main is used. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestTimeZonesWindow)
#include "tst_timezoneswindow.moc"
