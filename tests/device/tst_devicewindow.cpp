/*
 * Qt tests that drive the device window through its buttons, lists, grid and menus, then compare
 * the database slots, the shared state structs, the status panels and the prompts with what was
 * expected. Each test starts from a new fixture, so locks, slots, mode and the window's start
 * position are set before the window is built, because it reads them as it loads. Expected prompts
 * are queued before the action that raises them and checked in cleanup. Transfers are scripted
 * functions that run to their end inside the button click, with a hook that lets a test look at
 * the window or act on it halfway.
 */
#include "DeviceFixture.h"
#include "support/EnglishTexts.h"

#include "device/DeviceHost.h"
#include "device/DeviceState.h"
#include "device/DeviceUpkeep.h"
#include "device/TransferSteps.h"
#include "device/ui/DeviceSlotModel.h"
#include "device/ui/DeviceWindow.h"
#include "platform/ProfileFile.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/TimedNotice.h"
#include "support/DesktopFont.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTimer>

using namespace device;
using device::ui::DeviceSlotModel;
using device::ui::DeviceWindow;

// Answers like the scripted prompt, but shows each message as a real modal box first, closed
// from its own event loop as a user would close it.
class ModalPrompt final : public platform::ForwardingPrompt {
public:
    // Only the scripted prompt's reference is handed on, so that prompt must outlive this object.
    // In the test that uses it, the fixture owns the scripted prompt and this one is a local.
    explicit ModalPrompt(testsupport::ScriptedPrompt& scripted) : ForwardingPrompt(scripted) {}
    int shown = 0;

    // The box runs first and the scripted prompt is asked afterwards, so an expected message
    // counts as answered only once the box has closed. The caller gets the scripted answer, not
    // the box's result.
    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon icon, const QString& title) override
    {
        ++shown;
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
        // The timer has to be set before exec(), which does not return until the box closes. With
        // the box as context object the call is dropped if the box is destroyed first, so the
        // captured reference cannot be used after its end.
        QTimer::singleShot(50, &box, [&box] { box.accept(); });
        box.exec();
        return ForwardingPrompt::message(text, buttons, icon, title);
    }
};

// Qt Test finds the tests through the private slots: initTestCase runs once, init and cleanup run
// around each test row, and a slot ending in _data fills the rows of the test it is named after.
// Helpers stay above that section so that they are not run as tests.
class TestDeviceWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<DeviceFixture> f;
    std::function<void()> during; // what a scripted transfer does while it runs
    // The kinds in the order they ran. A test can thus tell that a click started the right
    // transfer, and that it started just one.
    QList<TransferKind> transfersRun;

    void registerScriptedTransfer(bool secondGeneration, bool result = true)
    {
        registerTransfer(secondGeneration, [this, result](DeviceHost& host, TransferKind kind) {
            transfersRun.append(kind);
            host.setTransferBusy(true);
            if (during)
                during();
            // Read after the hook, because the hook is where a test presses Cancel or closes the
            // window. Read any earlier, the request would be missed and the transfer would count
            // as completed.
            const bool cancelled = locklink::current().CommCancel == -1;
            // It takes up door 1, as a real transfer takes up the doors it works on.
            if (result && !cancelled)
                host.setSlotResult(1, isReceive(kind) ? SlotResult::Received : SlotResult::Sent);
            host.setTransferBusy(false);
            return result && !cancelled;
        });
    }

    // Locks at doors 1 to 3 (Front, O'Brien's, Side) and 50 (Annex).
    void standardLocks()
    {
        // The first number is the lock's own and the third argument its door, so lock 4 sits at
        // door 50. That is above the 48 rows of the first generation, and a first-generation
        // window warns about it while loading; a test that combines the two must expect that
        // message.
        f->addLock(1, QStringLiteral("Front"), 1, QStringLiteral("111111"));
        f->addLock(2, QStringLiteral("O'Brien's"), 2, QStringLiteral("222222"));
        f->addLock(3, QStringLiteral("Side"), 3, QStringLiteral("333333"));
        f->addLock(4, QStringLiteral("Annex"), 50, QStringLiteral("505050"));
    }

    static int rowOfDoor(DeviceWindow& w, int door)
    {
        // The row is looked up because a door number cannot be turned into a row by taking off 1:
        // a configuration with door 7 deleted has 95 rows. A door without a row gives -1.
        const SlotRows& rows = w.model()->slotRows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].doorNo == door)
                return i;
        return -1;
    }
    static QModelIndex cell(DeviceWindow& w, int door, int column)
    {
        return w.model()->index(rowOfDoor(w, door), column);
    }
    static void click(DeviceWindow& w, int door, int column)
    {
        const QModelIndex i = cell(w, door, column);
        // visualRect() is in viewport coordinates, so a row that is scrolled out of view would be
        // clicked outside the visible area. Scrolling comes first for that reason, and the click
        // goes to the viewport, the widget in which an item view receives its mouse events.
        w.m_grid->scrollTo(i);
        QTest::mouseClick(w.m_grid->viewport(), Qt::LeftButton, {},
                          w.m_grid->visualRect(i).center());
    }
    // The main window with the device window registered; its start values leave the account and
    // texts of the fixture as they are.
    static std::unique_ptr<shell::MainWindow> makeMainWindow()
    {
        // These are copies, not references, so what the main window's constructor writes to the
        // shared state cannot reach them. They are put back before a device window is created.
        const datastore::State saved = datastore::current();
        const texts::TextTableState savedTexts = texts::textTable();
        auto main = std::make_unique<shell::MainWindow>();
        datastore::current() = saved;
        texts::textTable() = savedTexts;
        // After this registration the main window's showChild() can create the device window under
        // the name Form21.
        ui::registerDeviceWindow();
        return main;
    }
    // The controls of the window a user reads or presses, where they are in the window.
    static QList<QWidget*> controlsOf(DeviceWindow& w)
    {
        QList<QWidget*> controls;
        for (QWidget* c : w.findChildren<QWidget*>()) {
            // The search goes through all levels of children, so it also meets the inner parts of
            // a table, such as its corner button, which is a QAbstractButton too. Direct children
            // of a table are dropped below, as the table itself stands for them. Labels without
            // text are left out because there is nothing in them to cover.
            const bool control =
                qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                qobject_cast<QTableView*>(c) ||
                (qobject_cast<QLabel*>(c) && !qobject_cast<QLabel*>(c)->text().isEmpty());
            if (control && c->isVisibleTo(&w) && c->window() == &w &&
                !qobject_cast<QTableView*>(c->parentWidget()) && !c->inherits("QHeaderView"))
                controls << c;
        }
        return controls;
    }
    // Global coordinates make widgets with different parents comparable, and also a control with a
    // notice that is a top-level window of its own.
    static QRect placeOf(QWidget* c) { return QRect(c->mapToGlobal(QPoint(0, 0)), c->size()); }
    // Runs a menu command without opening its pop-up menu. A disabled action does nothing when
    // triggered, so the effect has to be checked by the caller. If the name is not found the test
    // is marked as failed, but the return leaves only this helper.
    void triggerAction(DeviceWindow& w, const char* name)
    {
        QAction* a = w.findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY2(a, name);
        a->trigger();
    }

private slots:
    // A failure here keeps all the tests from running. Several of them measure widgets whose size
    // follows from the font, so without a usable desktop font their results would mean nothing.
    void initTestCase()
    {
        const QString font = testsupport::desktopFontProblem();
        QVERIFY2(font.isEmpty(), qPrintable(font));
    }
    void init()
    {
        f = std::make_unique<DeviceFixture>();
        // A hook captures the local variables of its test by reference. It must be gone before the
        // next test registers a transfer, or that transfer would reach into variables that no
        // longer exist.
        during = nullptr;
        transfersRun.clear();
        // An empty function means that no transfer is registered, and the transfer buttons then
        // stay disabled. A test that presses them has to register one before it builds its window.
        registerTransfer(false, {});
        registerTransfer(true, {});
    }
    void cleanup()
    {
        QByteArray why;
        QVERIFY2(f->promptsAnswered(why), why.constData());
        // Registrations live outside the fixture and would outlast the test. The registered
        // functions refer to this object or to locals of a test, so both generations are emptied
        // before the fixture goes.
        registerTransfer(false, {});
        registerTransfer(true, {});
        f.reset();
    }

    // The flag column is the position in CarrelBaud that is to be true, and rows is the number of
    // doors in the grid. The second generation offers four speeds and starts with 57600, the last
    // of them; the first generation has 9600 alone and a disabled list.
    void loadByGeneration_data()
    {
        QTest::addColumn<bool>("second");
        QTest::addColumn<QStringList>("bauds");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("rows");
        QTest::newRow("first generation") << false << QStringList{"9600"} << int(Baud9600) << 48;
        QTest::newRow("second generation")
            << true << QStringList{"9600", "19200", "28800", "57600"} << int(Baud57600) << 96;
    }
    void loadByGeneration()
    {
        QFETCH(bool, second);
        QFETCH(QStringList, bauds);
        QFETCH(int, flag);
        QFETCH(int, rows);
        standardLocks();
        datastore::current().Carrel2Mode = second;
        // The trailing spaces are there on purpose: the title must end in "(Site)", which shows
        // that the name is trimmed before it is put there.
        datastore::current().CurAcctDesc = QStringLiteral("Site  ");
        if (!second)
            f->prompt->expectMessage(QStringLiteral("[Door No. 50, Door Descriptoin Annex]"));
        DeviceWindow w;
        QVERIFY(datastore::current().Form21Open);
        QCOMPARE(w.m_baudList->isEnabled(), second);
        QStringList shown;
        for (int i = 0; i < w.m_baudList->count(); ++i)
            shown << w.m_baudList->itemText(i);
        QCOMPARE(shown, bauds);
        // All four flags are compared, so the test fails as well if a second speed is left
        // switched on beside the chosen one.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(device::current().CarrelBaud[static_cast<size_t>(i)], i == flag);
        QCOMPARE(w.model()->rowCount(), rows);
        QCOMPARE(w.model()->slotRows().first().doorNo, 1);
        QCOMPARE(w.model()->slotRows().last().doorNo, rows);
        QCOMPARE(w.model()->slotRows()[1].lockName(), QStringLiteral("O'Brien's"));
        QCOMPARE(w.windowTitle(), (second ? QStringLiteral("Transfer Device 2")
                                          : QStringLiteral("Transfer Device")) +
                                      QStringLiteral("(Site)"));
        QCOMPARE(w.m_configList->itemText(0), QStringLiteral("Configuration 1"));
        // No transfer code is registered: the buttons stay off.
        QVERIFY(!w.m_sendAllButton->isEnabled());
        // The options are stored as chosen.
        w.m_retentionList->setCurrentIndex(3);
        // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by
        // the user. The test emits it by hand to reach the code that stores the choice. Entry 3
        // must then appear as 40 both in the shared state and in the settings file.
        emit w.m_retentionList->activated(3);
        QCOMPARE(datastore::current().CarrelSecurity, uint8_t(40));
        QCOMPARE(platform::ProfileFile::read(datastore::settingsPath(), QStringLiteral("Carrel"),
                                             QStringLiteral("Security"), QString()),
                 QStringLiteral("40"));
        // One click turns the box off, so it must have been on after loading, and the slot's
        // SetTime has to become 0.
        w.m_setClockBox->click();
        QCOMPARE(f->slot(1, 1, QStringLiteral("SetTime")).toInt(), 0);
    }

    // Typing on a name cell must not open an editor, which would take the focus from the grid. The
    // current cell is checked as well, because an item view's keyboard search can move it when
    // letters are typed.
    void typedCharacterIsRefused()
    {
        standardLocks();
        datastore::current().Carrel2Mode = true;
        DeviceWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.m_grid->setFocus();
        w.m_grid->setCurrentIndex(cell(w, 1, DeviceSlotModel::NameColumn));
        QTest::keyClicks(w.m_grid, QStringLiteral("xy"));
        QCOMPARE(QApplication::focusWidget(), w.m_grid);
        QCOMPARE(f->slot(1, 1, QStringLiteral("Description")).toString(), QStringLiteral("Front"));
        QCOMPARE(w.m_grid->currentIndex(), cell(w, 1, DeviceSlotModel::NameColumn));
    }

    // The first name holds apostrophes, the character that ends a text in SQL, so the lookup must
    // treat it as data. The second matches no lock.
    void namesTypedIntoASlot_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::newRow("apostrophe found")
            << QStringLiteral("O'Brien's") << QStringLiteral("O'Brien's")
            << QStringLiteral("222222");
        QTest::newRow("unknown name blanks the slot")
            << QStringLiteral("Nobody") << QString() << QString();
    }
    void namesTypedIntoASlot()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(QString, code);
        standardLocks();
        datastore::current().Carrel2Mode = true;
        // Door 10 gets a function but has no lock of its own. The test can then tell the two
        // outcomes apart: O'Brien's brings the code 222222 and keeps the function "1", while an
        // unknown name empties name, code and function together.
        f->setSlot(1, 10, QStringLiteral("Command"), QStringLiteral("1"));
        DeviceWindow w;
        const QModelIndex nameCell = cell(w, 10, DeviceSlotModel::NameColumn);
        QVERIFY(w.model()->flags(nameCell) & Qt::ItemIsEditable);
        QVERIFY(w.model()->setData(nameCell, typed));
        QCOMPARE(f->slot(1, 10, QStringLiteral("Description")).toString(), name);
        QCOMPARE(w.model()->slotRows()[rowOfDoor(w, 10)].lockName(), name);
        QCOMPARE(cell(w, 10, DeviceSlotModel::CodeColumn).data().toString(), code);
        QCOMPARE(f->slot(1, 10, QStringLiteral("Command")).toString(),
                 name.isEmpty() ? QString() : QStringLiteral("1"));
    }

    void functionFromTheListAndWithoutALock()
    {
        standardLocks();
        datastore::current().Carrel2Mode = true;
        DeviceWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The list's entries: empty, then the three functions; choosing one stores its number.
        const QModelIndex functionCell = cell(w, 3, DeviceSlotModel::FunctionColumn);
        w.m_grid->setCurrentIndex(functionCell);
        w.m_grid->edit(functionCell);
        auto* list = w.m_grid->findChild<QComboBox*>(QStringLiteral("FunctionList"));
        QVERIFY(list);
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->itemText(3), QStringLiteral("Receive Log"));
        list->setCurrentIndex(3);
        QTest::keyClick(list, Qt::Key_Return);
        // The list commits its choice through the event loop, so the slot is polled instead of
        // being read once. What is stored is the entry's position, 3, and the cell turns it back
        // into the text "Receive Log".
        QTRY_COMPARE(f->slot(1, 3, QStringLiteral("Command")).toString(), QStringLiteral("3"));
        QCOMPARE(functionCell.data().toString(), QStringLiteral("Receive Log"));
        // A slot without lock and code takes no function.
        QVERIFY(
            w.model()->setData(cell(w, 20, DeviceSlotModel::FunctionColumn), QStringLiteral("2")));
        // setData() returned true although nothing was stored. Its result therefore says nothing
        // about whether the slot took the function; only the slot does.
        QCOMPARE(f->slot(1, 20, QStringLiteral("Command")).toString(), QString());
    }

    // A Send Program function whose lock's user 299 has no code is stored and warned about. The
    // warning is a real modal box here (its own event loop, focus taken from the list): the list
    // that was being committed must not be used after it, and the program must go on working.
    void warningAfterAFunctionIsChosenWithAModalBox()
    {
        // The last argument leaves user 299 without a code in both locks. No function is set yet,
        // so loading the window raises no warning; it comes when Send Program is chosen.
        f->addLock(1, QStringLiteral("Front"), 1, QStringLiteral("111111"), QString());
        f->addLock(2, QStringLiteral("Back"), 2, QStringLiteral("222222"), QString());
        datastore::current().Carrel2Mode = true;
        ModalPrompt modal(*f->prompt);
        platform::setPrompt(&modal);
        // The modal prompt is a local variable, so the fixture's prompt has to be put back before
        // it ends. The guard is declared after it and therefore runs first, also when a failed
        // check returns early. The window is declared later still and is gone before either.
        const auto restore = qScopeGuard([this] { platform::setPrompt(f->prompt.get()); });
        DeviceWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.m_grid->setFocus();
        for (const int door : {1, 2}) {
            f->prompt->expectMessage(QStringLiteral("User 299 has no code."));
            const QModelIndex functionCell = cell(w, door, DeviceSlotModel::FunctionColumn);
            w.m_grid->setCurrentIndex(functionCell);
            w.m_grid->edit(functionCell);
            // On the second door the list of the first may still be a child of the grid, because a
            // closed editor is deleted only when control returns to the event loop. The visible
            // one is the list that was just opened.
            QComboBox* list = nullptr;
            for (auto* box : w.m_grid->findChildren<QComboBox*>(QStringLiteral("FunctionList")))
                if (box->isVisible())
                    list = box;
            QVERIFY(list);
            list->setCurrentIndex(2);
            // Return in the list: the list's own commit is queued, and the grid moves to the next
            // cell, which commits the list at once.
            QTest::keyClick(list, Qt::Key_Return);
            QTRY_COMPARE(f->slot(1, door, QStringLiteral("Command")).toString(),
                         QStringLiteral("2"));
            QTRY_VERIFY(f->prompt->allAnswered());
            // A further Return goes to the grid after the warning has closed. It shows that the
            // grid still takes keys, and that the next door can be edited after it.
            QTest::keyClick(w.m_grid, Qt::Key_Return);
        }
        // One box for each of the two doors. Each choice is committed by two routes, the queued
        // one and the one caused by leaving the cell, and yet the user must be warned only once.
        QCOMPARE(modal.shown, 2);
    }

    void selectionByClickAndKeys()
    {
        standardLocks();
        datastore::current().Carrel2Mode = true;
        f->setSlot(1, 1, QStringLiteral("Command"), QStringLiteral("1"));
        f->setSlot(1, 2, QStringLiteral("Command"), QStringLiteral("2"));
        DeviceWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Reads the stored slot, not the grid. Selected means any value other than 0, so the test
        // does not depend on which number the database uses for true.
        auto selected = [&](int door) {
            return f->slot(1, door, QStringLiteral("Enabled")).toInt() != 0;
        };
        click(w, 1, DeviceSlotModel::SelectedColumn);
        QVERIFY(selected(1));
        QCOMPARE(cell(w, 1, DeviceSlotModel::SelectedColumn).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        click(w, 1, DeviceSlotModel::SelectedColumn);
        QVERIFY(!selected(1));
        // A slot without a function: the user is told, nothing changes.
        f->prompt->expectMessage(QStringLiteral("Please choose a function first."));
        click(w, 3, DeviceSlotModel::SelectedColumn);
        QVERIFY(!selected(3));
        // Keys on the selected column of door 2.
        w.m_grid->setFocus();
        w.m_grid->setCurrentIndex(cell(w, 2, DeviceSlotModel::SelectedColumn));
        // Space toggles, while the keypad's plus and minus set a fixed state. Door 2 goes on with
        // Space, stays on with the ordinary minus, goes off with the keypad minus, on with the
        // keypad plus and off with the last Space.
        QTest::keyClick(w.m_grid, Qt::Key_Space);
        QVERIFY(selected(2));
        QTest::keyClick(w.m_grid, Qt::Key_Minus); // the main keyboard's minus does nothing
        QVERIFY(selected(2));
        QTest::keyClick(w.m_grid, Qt::Key_Minus, Qt::KeypadModifier);
        QVERIFY(!selected(2));
        QTest::keyClick(w.m_grid, Qt::Key_Plus, Qt::KeypadModifier);
        QVERIFY(selected(2));
        QTest::keyClick(w.m_grid, Qt::Key_Space);
        QVERIFY(!selected(2));
        // Enter: from the selected column back to the name, from the name to the function.
        QTest::keyClick(w.m_grid, Qt::Key_Return);
        QCOMPARE(w.m_grid->currentIndex(), cell(w, 2, DeviceSlotModel::NameColumn));
        QTest::keyClick(w.m_grid, Qt::Key_Return);
        QCOMPARE(w.m_grid->currentIndex(), cell(w, 2, DeviceSlotModel::FunctionColumn));
    }

    // A door's function set with keys only: Tab reaches the grid, the arrows the function cell,
    // F2 or Alt+Down opens the function list, Down and Return choose in it; the menu key and
    // Shift+F10 open the column's pop-up menu; Space selects the door.
    void functionWithKeysOnly()
    {
        standardLocks();
        datastore::current().Carrel2Mode = true;
        DeviceWindow w;
        w.show();
        // The window has to be active, not just exposed, because Qt reports a focus widget only
        // for the active window and all the keys below go to that widget.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.m_configList->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), w.m_configList);
        // Keys go to whatever has the focus, not to a widget named by the test. A step that loses
        // the focus therefore makes the following steps fail, as it would stop a real user.
        const auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, mods);
        };
        // The limit of ten turns "Tab does not reach the grid" into a failed comparison below
        // instead of an endless loop.
        for (int tabs = 0; QApplication::focusWidget() != w.m_grid && tabs < 10; ++tabs)
            press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.m_grid);
        // Ctrl+Home goes to the first cell of the grid, so one Down leads to door 2, whatever cell
        // was current before.
        press(Qt::Key_Home, Qt::ControlModifier);
        press(Qt::Key_Down);
        while (w.m_grid->currentIndex().column() < DeviceSlotModel::FunctionColumn)
            press(Qt::Key_Right);
        QCOMPARE(w.m_grid->currentIndex(), cell(w, 2, DeviceSlotModel::FunctionColumn));
        // Opens the function list with the given keys and moves down from the empty entry, so the
        // number of Downs equals the number that gets stored: one Down stores "1", three store
        // "3". While the list is open, the keys must go to its view and not to the combo box.
        const auto chooseInList = [&](Qt::Key opener, Qt::KeyboardModifiers mods, int downs) {
            press(opener, mods);
            QComboBox* list = nullptr;
            for (auto* box : w.m_grid->findChildren<QComboBox*>(QStringLiteral("FunctionList")))
                if (box->isVisible())
                    list = box;
            QVERIFY(list);
            QTRY_VERIFY(list->view()->isVisible()); // the list is open
            for (int i = 0; i < downs; ++i)
                QTest::keyClick(list->view(), Qt::Key_Down);
            QTest::keyClick(list->view(), Qt::Key_Return);
            QTRY_VERIFY(!list->view()->isVisible());
            // The first Return only picked the entry and closed the drop-down. This second one
            // goes to the combo box itself and commits the choice to the slot.
            QTest::keyClick(list, Qt::Key_Return);
        };
        chooseInList(Qt::Key_F2, {}, 1);
        QTRY_COMPARE(f->slot(1, 2, QStringLiteral("Command")).toString(), QStringLiteral("1"));
        // The grid keeps the focus; Return moves on, so the cell below is reached with Down.
        QTRY_COMPARE(QApplication::focusWidget(), w.m_grid);
        w.m_grid->setCurrentIndex(cell(w, 3, DeviceSlotModel::FunctionColumn));
        chooseInList(Qt::Key_Down, Qt::AltModifier, 3);
        QTRY_COMPARE(f->slot(1, 3, QStringLiteral("Command")).toString(), QStringLiteral("3"));
        QTRY_COMPARE(QApplication::focusWidget(), w.m_grid);
        // The menu keys open the function column's menu.
        w.m_grid->setCurrentIndex(cell(w, 3, DeviceSlotModel::FunctionColumn));
        for (int way = 0; way < 2; ++way) {
            if (way == 0) {
                // The menu key reaches a widget as a context menu event with the reason Keyboard,
                // so that event is sent directly. Its position is the grid's corner and not the
                // function cell, and still the function column's menu must open: the current cell
                // decides.
                QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(),
                                          w.m_grid->mapToGlobal(QPoint()));
                QApplication::sendEvent(w.m_grid, &menuKey);
            } else {
                press(Qt::Key_F10, Qt::ShiftModifier);
            }
            QTRY_VERIFY(QApplication::activePopupWidget());
            QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("MnuPopup2"));
            // The menu has to be closed again before the second round. Otherwise the check for an
            // open menu would be met by the one left from the first.
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
        // Space on the selected column selects the door that now has a function.
        press(Qt::Key_Right);
        press(Qt::Key_Space);
        QVERIFY(f->slot(1, 3, QStringLiteral("Enabled")).toInt() != 0);
    }

    void popUpCommands_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariantList>("expected"); // doors 1, 2, 3, 60
        // The starting state is: door 1 has a function and is not selected, door 2 has one and is
        // selected, door 3 has none, door 60 has one and is not selected. Select all therefore
        // skips door 3, and invert gives on, off, off, on. The -1 stands for any value other than
        // 0.
        QTest::newRow("select all") << QByteArray("MnuSelectAll") << QStringLiteral("Enabled")
                                    << QVariantList{-1, -1, 0, -1};
        QTest::newRow("unselect all")
            << QByteArray("MnuUnselect") << QStringLiteral("Enabled") << QVariantList{0, 0, 0, 0};
        QTest::newRow("invert") << QByteArray("MnuInvertSelect") << QStringLiteral("Enabled")
                                << QVariantList{-1, 0, 0, -1};
        // The commands for all doors also give a function to door 3, which had none. They store
        // the function's caption, whereas a choice in the list stores its number, so code that
        // reads Command must accept both "Receive Log" and "3".
        QTest::newRow("all receive log")
            << QByteArray("MnuChangeLog") << QStringLiteral("Command")
            << QVariantList{"Receive Log", "Receive Log", "Receive Log", "Receive Log"};
        QTest::newRow("all receive program")
            << QByteArray("MnuRecProgram") << QStringLiteral("Command")
            << QVariantList{"Receive Program from Lock", "Receive Program from Lock",
                            "Receive Program from Lock", "Receive Program from Lock"};
        QTest::newRow("all send program")
            << QByteArray("ChangeSendProgram") << QStringLiteral("Command")
            << QVariantList{"Send Program to Lock", "Send Program to Lock", "Send Program to Lock",
                            "Send Program to Lock"};
        // Only door 2 is selected, so the commands for the selection change that door alone: doors
        // 1 and 60 keep "1" and "3", and door 3 stays empty.
        QTest::newRow("selected receive log")
            << QByteArray("MnuChangeLogSelected") << QStringLiteral("Command")
            << QVariantList{"1", "Receive Log", "", "3"};
        QTest::newRow("selected receive program")
            << QByteArray("MnuRecSel") << QStringLiteral("Command")
            << QVariantList{"1", "Receive Program from Lock", "", "3"};
        QTest::newRow("selected send program")
            << QByteArray("MnuSendSel") << QStringLiteral("Command")
            << QVariantList{"1", "Send Program to Lock", "", "3"};
    }
    void popUpCommands()
    {
        QFETCH(QByteArray, action);
        QFETCH(QString, column);
        QFETCH(QVariantList, expected);
        // First generation: the commands reach door 60 all the same.
        f->addLock(1, QStringLiteral("Front"), 1, QStringLiteral("111111"));
        f->addLock(2, QStringLiteral("Back"), 2, QStringLiteral("222222"));
        f->addLock(3, QStringLiteral("Side"), 3, QStringLiteral("333333"));
        f->addLock(4, QStringLiteral("Annex"), 60, QStringLiteral("606060"));
        // Upkeep is run for 96 doors before the functions are set, twice what a first-generation
        // window shows. Door 60 has no row in the grid, so its result can be checked only in the
        // stored slot.
        runUpkeep(f->db(), 0, 96);
        f->setSlot(1, 1, QStringLiteral("Command"), QStringLiteral("1"));
        f->setSlot(1, 2, QStringLiteral("Command"), QStringLiteral("2"));
        f->setSlot(1, 2, QStringLiteral("Enabled"), true);
        f->setSlot(1, 3, QStringLiteral("Command"), QString());
        f->setSlot(1, 60, QStringLiteral("Command"), QStringLiteral("3"));
        f->prompt->expectMessage(QStringLiteral("[Door No. 60, Door Descriptoin Annex]"));
        DeviceWindow w;
        triggerAction(w, action.constData());
        const int doors[] = {1, 2, 3, 60};
        for (int i = 0; i < 4; ++i) {
            const QVariant v = f->slot(1, doors[i], column);
            // Selections are compared as on or off, and functions as exact text, since both forms
            // a function can be stored in have to be told apart.
            if (column == QStringLiteral("Enabled"))
                QCOMPARE(v.toInt() != 0, expected[i].toInt() != 0);
            else
                QCOMPARE(v.toString(), expected[i].toString());
        }
        // The grid shows what was stored.
        QCOMPARE(w.model()->slotRows()[rowOfDoor(w, 2)].command.toString(),
                 f->slot(1, 2, QStringLiteral("Command")).toString());
    }

    // The user-299 warning has one form whether the window's load or a Send Program command finds
    // the slots: one line a door, naming the lock, and the design's sentence on one line.
    void user299WarningNamesEachDoorsLock()
    {
        // Two different reasons lead to the same warning. Front has the code 638 but false as its
        // last argument; Store Room has true there but no code. The third lock, Ready, uses the
        // defaults and must not be listed.
        f->addLock(1, QStringLiteral("Front"), 3, QStringLiteral("111111"), QStringLiteral("638"),
                   false);
        f->addLock(2, QStringLiteral("Store Room"), 4, QStringLiteral("222222"), QVariant(), true);
        f->addLock(3, QStringLiteral("Ready"), 5);
        f->addConfiguration(2);
        runUpkeep(f->db(), 0, 48);
        runUpkeep(f->db(), 2, 48);
        for (const int door : {3, 4, 5})
            f->setSlot(1, door, QStringLiteral("Command"), QStringLiteral("Send Program to Lock"));
        // A second configuration also sends to door 3. The warning goes through the slots of both
        // configurations, and the door must still be named only once.
        f->setSlot(2, 3, QStringLiteral("Command"), QStringLiteral("Send Program to Lock"));
        const QString doors = QStringLiteral(
            "Warning: user 299 is not ready at these doors:\rDoor 3: Front\rDoor 4: Store "
            "Room\rSending needs user 299 to have a code.\r\r");
        // Door 3 of both configurations is one line.
        f->prompt->expectMessage(doors + QStringLiteral("Please set user 299."));
        DeviceWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(f->prompt->allAnswered());
        QCOMPARE(f->prompt->shown().size(), 1);
        // The prompt records a message as its title, a bar and the text. The whole string is
        // compared here, so an additional door or a changed line break fails the test.
        QCOMPARE(f->prompt->shown().last(), QStringLiteral("Carrel Support|") + doors +
                                                QStringLiteral("Please set user 299."));

        // The command gives Send Program to the other slots too, but the list of doors stays the
        // same: slots without a lock and the ready lock at door 5 add no line.
        f->prompt->expectMessage(doors + QStringLiteral("Sending needs user 299 in each lock."));
        triggerAction(w, "ChangeSendProgram");
        QVERIFY(f->prompt->allAnswered());
        QCOMPARE(f->prompt->shown().size(), 2);
        QVERIFY2(f->prompt->shown().last().endsWith(
                     doors + QStringLiteral("Sending needs user 299 in each lock.")),
                 qPrintable(f->prompt->shown().last()));
    }

    // In a main window of its least size with the account tree shown, the device window fits the
    // work area and no control lies over another or is cut: where the window is too narrow, the
    // title goes above the configuration buttons and the grid scrolls to its last columns.
    void narrowWindowCoversNoControl_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::newRow("first generation") << false;
        QTest::newRow("second generation") << true;
    }
    void narrowWindowCoversNoControl()
    {
        QFETCH(bool, secondGeneration);
        const std::unique_ptr<shell::MainWindow> mainWindow = makeMainWindow();
        shell::MainWindow& main = *mainWindow;
        standardLocks();
        datastore::current().Carrel2Mode = secondGeneration;
        // The qualified name calls QWidget's own show(), not one that the main window class might
        // declare itself.
        main.QWidget::show();
        // The main window is shrunk first and then gives part of its width to the tree, which
        // leaves the device window the narrowest work area it can get.
        main.resize(main.minimumSize());
        main.showTreePanel();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        if (!secondGeneration)
            f->prompt->expectMessage(QStringLiteral("Annex")); // door 50: above the 48 slots
        auto* device = qobject_cast<DeviceWindow*>(main.showChild(QStringLiteral("Form21")));
        QVERIFY(device);
        DeviceWindow& w = *device;
        auto* sub = qobject_cast<QMdiSubWindow*>(w.parentWidget());
        QVERIFY(sub);
        sub->showMaximized();
        QTRY_VERIFY(w.isVisible());
        // Resizing and maximising leave layout work in the event queue. It is carried out here so
        // that the sizes read below are the final ones.
        QApplication::processEvents();
        // The whole window shows in the work area beside the tree: no control lies beyond it.
        QVERIFY2(main.mdiArea()->viewport()->rect().contains(sub->geometry()),
                 qPrintable(QStringLiteral("%1 wide in %2")
                                .arg(sub->width())
                                .arg(main.mdiArea()->viewport()->width())));
        const QList<QWidget*> controls = controlsOf(w);
        QStringList problems;
        for (QWidget* a : controls) {
            if (!qobject_cast<QTableView*>(a) && a->width() < a->minimumSizeHint().width())
                problems << a->objectName() + QStringLiteral(" is cut");
            if (!w.rect().contains(QRect(a->mapTo(&w, QPoint(0, 0)), a->size())))
                problems << a->objectName() + QStringLiteral(" lies outside the window");
            for (QWidget* b : controls)
                if (a < b && !a->isAncestorOf(b) && !b->isAncestorOf(a) &&
                    placeOf(a).intersects(placeOf(b)))
                    problems << a->objectName() + QStringLiteral(" and ") + b->objectName() +
                                    QStringLiteral(" overlap");
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The notice at the start of a transfer lies over the grid's rows, not over a button or list
    // of the window (Cancel among them), also when the window is small.
    void transferNoticeLiesOverTheGrid()
    {
        standardLocks();
        datastore::current().Carrel2Mode = true;
        registerScriptedTransfer(true);
        DeviceWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Shrunk, the window may put its title and options on rows of their own, which lowers its
        // minimum again: shrink it until it goes no further.
        QTRY_VERIFY(
            (w.resize(w.layout()->totalMinimumSize()), w.size() == w.layout()->totalMinimumSize()));
        QRect notice;
        // The notice is measured inside the transfer, at the moment a user would see it beside the
        // Cancel button. Its rectangle is kept in a local variable because the checks run after
        // the click has returned.
        during = [&] {
            device::carrel::startNotice(w, QStringLiteral("Put the device into PC mode."), 60000,
                                        0);
            // The notice is a top-level window and not a child control of the device window, so it
            // is looked for among the application's top-level widgets.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* n = qobject_cast<shell::TimedNotice*>(top); n && n->isVisible())
                    notice = placeOf(n);
        };
        w.m_sendAllButton->click();
        QVERIFY(!notice.isEmpty());
        // The visible rows are the grid's viewport, cut to the window itself. An empty rectangle
        // before this line would mean that no visible notice was found.
        const QRect rows = placeOf(w.m_grid->viewport()).intersected(placeOf(&w));
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        QVERIFY2(
            rows.contains(notice),
            qPrintable(text(notice) + QStringLiteral(" is not within the rows ") + text(rows)));
        for (QWidget* c : controlsOf(w))
            if (c != w.m_grid)
                QVERIFY2(!placeOf(c).intersects(notice), qPrintable(c->objectName()));
        // The notice outlives the transfer that raised it. It is closed here so that it does not
        // stay on the screen during later tests.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<shell::TimedNotice*>(top))
                top->close();
    }

    void addWithIdsOneTwoAndFourTaken()
    {
        f->addConfiguration(2);
        f->addConfiguration(4);
        f->addLock(1, QStringLiteral("Front"), 1, QStringLiteral("111111"));
        DeviceWindow w;
        // The fixture brings configuration 1, so 1, 2 and 4 are taken. The new one must take the
        // lowest free number, 3, and be placed between 2 and 4, not at the end.
        w.m_addButton->click();
        QStringList entries;
        for (int i = 0; i < w.m_configList->count(); ++i)
            entries << w.m_configList->itemText(i);
        QCOMPARE(entries, (QStringList{"Configuration 1", "Configuration 2", "Configuration 3",
                                       "Configuration 4"}));
        QCOMPARE(w.m_configList->currentIndex(), 2);
        QCOMPARE(w.CarrelConfig(), 3);
        // The stored index is the position in the list, not the number: configuration 3 stands at
        // position 2. Mixing up the two would open another configuration at the next load.
        QCOMPARE(datastore::current().CarrelConfigIdx, 2);
        // The new configuration is shown with its slots filled.
        QCOMPARE(f->slot(3, 1, QStringLiteral("Description")).toString(), QStringLiteral("Front"));
        QCOMPARE(w.model()->slotRows().first().vormId, 3);
    }

    void addWithEveryIdTakenChangesNothing()
    {
        for (int id = 2; id <= 40; ++id)
            f->addConfiguration(id);
        f->addLock(1, QStringLiteral("Front"), 1, QStringLiteral("111111"));
        DeviceWindow w;
        // The name is blanked after the window has loaded and filled its slots. If it is back
        // after the click, the refused Add must have filled it.
        f->setSlot(1, 1, QStringLiteral("Description"), QVariant());
        f->prompt->expectMessage(QStringLiteral("All 40 configurations are in use."));
        w.m_addButton->click();
        QCOMPARE(w.m_configList->count(), 40);
        QCOMPARE(w.CarrelConfig(), 1);
        // The shown configuration's empty slots are filled all the same.
        QCOMPARE(f->slot(1, 1, QStringLiteral("Description")).toString(), QStringLiteral("Front"));
        // Each configuration has 96 rows, also while the first generation shows only 48. Forty of
        // them make 3840 rows, and a refused Add must leave that number as it is.
        QCOMPARE(f->db().scalar(QStringLiteral("SELECT count(*) FROM Vorm")).toInt(), 40 * 96);
    }

    void deleteConfigurations_data()
    {
        QTest::addColumn<QList<int>>("extra");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("shownAfter");
        QTest::newRow("configuration 1 refused")
            << QList<int>{2} << 0 << QStringLiteral("Configuration 1 cannot be deleted.") << 1;
        // Configuration 1 is removed beforehand, which leaves 3 and 5. Deleting position 0 removes
        // 3 and shows 5. In the row below, 1, 3 and 5 exist, position 2 is configuration 5, and
        // after its deletion 3 is shown.
        QTest::newRow("position 0 shows the next") << QList<int>{3, 5} << 0 << QString() << 5;
        QTest::newRow("a later entry shows the one before")
            << QList<int>{3, 5} << 2 << QString() << 3;
        QTest::newRow("the last configuration refused")
            << QList<int>{} << 0 << QStringLiteral("The only configuration cannot be removed.")
            << 4;
    }
    void deleteConfigurations()
    {
        QFETCH(QList<int>, extra);
        QFETCH(int, position);
        QFETCH(QString, refusal);
        QFETCH(int, shownAfter);
        for (int id : extra)
            f->addConfiguration(id);
        const bool withoutOne = extra.isEmpty();
        if (withoutOne) {
            // An account left with configuration 4 alone.
            f->addConfiguration(4);
            f->db().execute(QStringLiteral("DELETE FROM Vorm WHERE VormID = 1"));
        } else if (position == 0 && refusal.isEmpty()) {
            f->db().execute(QStringLiteral("DELETE FROM Vorm WHERE VormID = 1"));
        }
        // The window takes its configuration from this position while it loads, so it must be set
        // before the window is built.
        datastore::current().CarrelConfigIdx = position;
        DeviceWindow w;
        // The number has to be read before the click, since afterwards the window shows another
        // configuration and CarrelConfig() returns that one.
        const int deleted = w.CarrelConfig();
        // The user is asked in all cases but one: configuration 1 is refused without a question.
        // For the only configuration the question comes first and the refusal follows the Yes, so
        // the expected messages are queued in that order.
        if (refusal.contains(QStringLiteral("only")) || refusal.isEmpty())
            f->prompt->expectMessage(QStringLiteral("Continue?"), platform::MsgAnswer::Yes);
        if (!refusal.isEmpty())
            f->prompt->expectMessage(refusal);
        w.m_deleteButton->click();
        QCOMPARE(w.CarrelConfig(), shownAfter);
        const int left =
            f->db()
                .scalar(QStringLiteral("SELECT count(*) FROM Vorm WHERE VormID = ?"), {deleted})
                .toInt();
        // Deleting removes all 96 rows of the configuration, and a refusal removes none of them. A
        // count between the two would mean a configuration that was only partly deleted.
        QCOMPARE(left, refusal.isEmpty() ? 0 : 96);
        QCOMPARE(w.m_configList->findData(deleted) >= 0, !refusal.isEmpty());
    }

    void deleteAnsweredNoKeepsEverything()
    {
        f->addConfiguration(2);
        datastore::current().CarrelConfigIdx = 1;
        DeviceWindow w;
        f->prompt->expectMessage(QStringLiteral("Continue?"), platform::MsgAnswer::No);
        w.m_deleteButton->click();
        QCOMPARE(
            f->db().scalar(QStringLiteral("SELECT count(*) FROM Vorm WHERE VormID = 2")).toInt(),
            96);
    }

    void clearBlanksAndRefills()
    {
        standardLocks();
        datastore::current().Carrel2Mode = true;
        f->addConfiguration(2);
        datastore::current().CarrelConfigIdx = 1;
        DeviceWindow w;
        QCOMPARE(w.CarrelConfig(), 2);
        f->setSlot(2, 1, QStringLiteral("Command"), QStringLiteral("1"));
        f->setSlot(2, 1, QStringLiteral("Enabled"), true);
        // No lock is at door 90, so this name has no source. Clearing must empty it for good,
        // whereas the name at door 1 comes back from its lock, but without its function and
        // selection.
        f->setSlot(2, 90, QStringLiteral("Description"), QStringLiteral("Front"));
        w.m_clearButton->click();
        QCOMPARE(w.CarrelConfig(), 2);
        QCOMPARE(f->slot(2, 1, QStringLiteral("Description")).toString(), QStringLiteral("Front"));
        QCOMPARE(f->slot(2, 1, QStringLiteral("Command")).toString(), QString());
        QCOMPARE(f->slot(2, 1, QStringLiteral("Enabled")).toInt(), 0);
        QCOMPARE(f->slot(2, 90, QStringLiteral("Description")).toString(), QString());
        QCOMPARE(f->slot(2, 10, QStringLiteral("Description")).toString(), QString());
    }

    void transferButtonsAndChangesNotice_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("slotShowsChanges");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<bool>("notice");
        // The notice about changed users needs three things at once: a receive, a good result, and
        // changes reported by this very transfer. Each of the other rows lacks at least one of
        // them. The columns also pair each button's object name with the transfer it has to start.
        QTest::newRow("send all") << QByteArray("Command5") << int(TransferKind::SendAll) << true
                                  << true << QStringLiteral("Transfer completed.") << false;
        QTest::newRow("receive all with changes")
            << QByteArray("Command2") << int(TransferKind::ReceiveAll) << true << true
            << QStringLiteral("Transfer completed.") << true;
        QTest::newRow("receive selected without changes (stale flag)")
            << QByteArray("Command1") << int(TransferKind::ReceiveSelected) << true << false
            << QStringLiteral("Transfer completed.") << false;
        QTest::newRow("failed receive")
            << QByteArray("Command2") << int(TransferKind::ReceiveAll) << false << true
            << QStringLiteral("Transfer failed.") << false;
        QTest::newRow("send selected")
            << QByteArray("Command6") << int(TransferKind::SendSelected) << true << false
            << QStringLiteral("Transfer completed.") << false;
    }
    void transferButtonsAndChangesNotice()
    {
        QFETCH(QByteArray, button);
        QFETCH(int, kind);
        QFETCH(bool, result);
        QFETCH(bool, slotShowsChanges);
        QFETCH(QString, panel);
        QFETCH(bool, notice);
        standardLocks();
        datastore::current().Carrel2Mode = true;
        registerScriptedTransfer(true, result);
        users::current().ShowChanges = true; // left over from an earlier receive
        DeviceWindow w;
        // Starts as false, so the later check also fails if the hook was not run at all.
        bool busyDuring = false;
        // While a transfer runs, the buttons that start or change something are off, names cannot
        // be edited, and the close button reads Cancel. The clock box and the retention list stay
        // usable. The hook may raise ShowChanges afterwards, as a real receive with changes would.
        during = [&] {
            busyDuring =
                device::current().CommFlag && !w.m_addButton->isEnabled() &&
                !w.m_configList->isEnabled() && !w.m_sendAllButton->isEnabled() &&
                w.m_closeButton->text() == QStringLiteral("Cancel") &&
                !(w.model()->flags(cell(w, 1, DeviceSlotModel::NameColumn)) & Qt::ItemIsEditable) &&
                w.m_setClockBox->isEnabled() && w.m_retentionList->isEnabled();
            if (slotShowsChanges)
                users::current().ShowChanges = true;
        };
        if (notice)
            f->prompt->expectMessage(QStringLiteral("Some users were changed.\r\nOpen each lock"));
        auto* b = w.findChild<QPushButton*>(QString::fromLatin1(button));
        QVERIFY(b->isEnabled());
        // The click returns only when the transfer has ended, so everything below can be checked
        // at once, without waiting.
        b->click();
        QCOMPARE(transfersRun, QList<TransferKind>{static_cast<TransferKind>(kind)});
        QVERIFY(busyDuring);
        QCOMPARE(w.panelText(1), panel);
        QVERIFY(!device::current().CommFlag);
        QVERIFY(b->isEnabled());
        QVERIFY(w.m_addButton->isEnabled());
        QCOMPARE(w.m_closeButton->text(), QStringLiteral("Clo&se"));
    }

    // A transfer that ends at its question never began: the status keeps what it said before.
    void declinedTransferLeavesTheStatusAsItWas()
    {
        standardLocks();
        datastore::current().Carrel2Mode = true;
        bool declines = false;
        // When declining, the function returns false without having gone busy. That is what sets
        // it apart from a failure, which returns false after being busy and changes the status to
        // "Transfer failed." The flag is captured by reference, so the second click uses its new
        // value.
        registerTransfer(true, [&](DeviceHost& host, TransferKind) {
            if (declines)
                return false;
            host.setTransferBusy(true);
            host.setSlotResult(1, SlotResult::Sent);
            host.setTransferBusy(false);
            return true;
        });
        DeviceWindow w;
        w.m_sendAllButton->click();
        QCOMPARE(w.panelText(1), QStringLiteral("Transfer completed."));
        declines = true;
        w.m_sendAllButton->click();
        QCOMPARE(w.panelText(1), QStringLiteral("Transfer completed."));
        QVERIFY(w.m_sendAllButton->isEnabled());
        QVERIFY(!device::current().CommFlag);
    }

    void closeButtonDuringATransferCancels()
    {
        datastore::current().Carrel2Mode = false;
        registerScriptedTransfer(false);
        DeviceWindow w;
        w.show();
        bool secondStarted = false;
        bool inside = false;
        // The hook starts another transfer on purpose. If the window let it run, the hook would be
        // entered again, and the inside flag keeps that from recursing without end.
        during = [&] {
            if (inside)
                return;
            inside = true;
            w.m_closeButton->click();
            QCOMPARE(locklink::current().CommCancel, -1);
            // This is the status right after Cancel, without a full stop and while the transfer
            // function is still running. When the function returns, the final "Transfer failed."
            // takes its place.
            QCOMPARE(w.panelText(1), QStringLiteral("Transfer failed"));
            QCOMPARE(w.panelText(2), QStringLiteral("Device refused"));
            QCOMPARE(w.m_closeButton->text(), QStringLiteral("Clo&se"));
            QVERIFY(w.isVisible());
            // No second transfer starts inside the first.
            secondStarted = w.m_sendAllButton->isEnabled();
            // The call goes past the button, so a disabled button is not enough to pass.
            // runTransfer() itself has to refuse while another transfer is in progress, which the
            // count of one confirms.
            w.runTransfer(TransferKind::SendAll);
        };
        w.m_sendAllButton->click();
        QVERIFY(!secondStarted);
        QCOMPARE(transfersRun.size(), 1);
        QCOMPARE(w.panelText(1), QStringLiteral("Transfer failed."));
        QVERIFY(w.isVisible());
    }

    void closingFromTheTreeWhileBusyKeepsTheWindow()
    {
        const std::unique_ptr<shell::MainWindow> mainWindow = makeMainWindow();
        shell::MainWindow& main = *mainWindow;
        registerScriptedTransfer(false);
        // A QPointer becomes null when the window is destroyed. A plain pointer would keep its old
        // value and could not show the deletion that is waited for below.
        QPointer<QWidget> device = main.showChild(QStringLiteral("Form21"));
        QVERIFY(device);
        auto* sub = qobject_cast<QMdiSubWindow*>(device->parentWidget());
        QVERIFY(sub);
        bool keptDuring = false;
        // The hook runs inside a call made by the window itself, so deleting the window now would
        // pull it from under the running code. Unloading may only hide it and ask for the cancel;
        // the main window must still know it as its child.
        during = [&] {
            main.unloadChild(QStringLiteral("Form21"));
            keptDuring = device && !sub->isVisible() && locklink::current().CommCancel == -1 &&
                         main.childWindow(QStringLiteral("Form21")) == device;
        };
        device->findChild<QPushButton*>(QStringLiteral("Command5"))->click();
        QVERIFY(keptDuring);
        // The window goes away only after the transfer has returned, and through the event loop,
        // hence the wait. The cancel request must be taken back to 0 as well, or it would stop the
        // next transfer.
        QTRY_VERIFY(device.isNull());
        QVERIFY(!datastore::current().Form21Open);
        QCOMPARE(locklink::current().CommCancel, 0);
    }

    void exitDuringATransferWaitsForIt()
    {
        registerScriptedTransfer(false);
        DeviceWindow w;
        w.show();
        bool openDuring = false;
        // Exit asks for a cancel and leaves the window open for now. CommFlag is already clear
        // here although the transfer function has not returned, so it cannot be used as a sign
        // that the transfer is over.
        during = [&] {
            triggerAction(w, "MnuExit");
            openDuring = w.isVisible() && locklink::current().CommCancel == -1 &&
                         !device::current().CommFlag;
        };
        w.m_sendAllButton->click();
        QVERIFY(openDuring);
        // Checked without waiting: the exit that was put off is carried out by the time the click
        // returns.
        QVERIFY(!w.isVisible());
        QVERIFY(!datastore::current().Form21Open);
    }

    void activationReloadsAfterAnotherLockWasOpened()
    {
        const std::unique_ptr<shell::MainWindow> mainWindow = makeMainWindow();
        shell::MainWindow& main = *mainWindow;
        standardLocks();
        datastore::current().Carrel2Mode = true;
        auto* device = qobject_cast<DeviceWindow*>(main.showChild(QStringLiteral("Form21")));
        QVERIFY(device);
        auto* deviceSub = qobject_cast<QMdiSubWindow*>(device->parentWidget());
        QMdiSubWindow* other = main.mdiArea()->addSubWindow(new QWidget);
        other->show();
        main.mdiArea()->setActiveSubWindow(other);
        // Another lock became current and the first lock was renamed meanwhile.
        f->db().execute(QStringLiteral("UPDATE Accounts SET Description = 'Front 2' WHERE Tz = 1"));
        // With Form21Open at False, the next activation loads everything again. CarrelSpeedSet is
        // raised only so that the test can see the reload clear it.
        datastore::current().Form21Open = false;
        device::current().CarrelSpeedSet = true;
        main.mdiArea()->setActiveSubWindow(deviceSub);
        // The slot of the renamed lock is emptied at this upkeep.
        QTRY_COMPARE(device->model()->slotRows().first().lockName(), QString());
        QVERIFY(!device::current().CarrelSpeedSet);
        // While Form21Open stays True an activation reads nothing again.
        datastore::current().Form21Open = true;
        // The slot is changed behind the window's back. The grid must still show an empty function
        // after the switch there and back, which proves that this activation did not read the
        // slots.
        f->setSlot(1, 2, QStringLiteral("Command"), QStringLiteral("3"));
        main.mdiArea()->setActiveSubWindow(other);
        main.mdiArea()->setActiveSubWindow(deviceSub);
        QCOMPARE(device->model()->slotRows()[1].command.toString(), QString());
    }

    void unusableRowsAreReportedAndShownAsStored()
    {
        datastore::current().Carrel2Mode = true;
        f->addLock(1, QStringLiteral("Front"), 1, QStringLiteral("111111"));
        // These 96 rows have 0 as their configuration number. They are to be reported, kept out of
        // the list and left unfilled, which the last check of this test confirms with a
        // description that is still null.
        f->addConfiguration(0);
        f->setSlot(1, 1, QStringLiteral("Command"), QStringLiteral("x"));
        f->db().execute(QStringLiteral("DELETE FROM Vorm WHERE VormID = 1 AND DoorNo = 7"));
        f->prompt->expectMessage(
            QStringLiteral("96 configuration rows carry no configuration number"));
        DeviceWindow w;
        QCOMPARE(w.m_configList->count(), 1);
        // With door 7 deleted, 95 rows remain: a missing slot is not created again by loading. The
        // unknown function "x" is shown as it is stored and not replaced.
        QCOMPARE(w.model()->rowCount(), 95);
        QCOMPARE(cell(w, 1, DeviceSlotModel::FunctionColumn).data().toString(),
                 QStringLiteral("x"));
        QCOMPARE(f->slot(0, 1, QStringLiteral("Description")), QVariant());
    }

    void masterCodesFollowTheOptions()
    {
        standardLocks();
        datastore::current().MasterSecurityLevel = 0;
        datastore::current().Carrel2Mode = true;
        DeviceWindow w;
        QVERIFY(!w.m_grid->isColumnHidden(DeviceSlotModel::CodeColumn));
        // Any of the two higher levels hides the code column. The slot optionsChanged is called by
        // its name at run time, so a new name for it has to be entered here too; the compiler does
        // not notice.
        for (int level : {1, 2}) {
            datastore::current().MasterSecurityLevel = level;
            QMetaObject::invokeMethod(&w, "optionsChanged");
            QVERIFY(w.m_grid->isColumnHidden(DeviceSlotModel::CodeColumn));
        }
        datastore::current().MasterSecurityLevel = 0;
        QMetaObject::invokeMethod(&w, "refreshGrid");
        QMetaObject::invokeMethod(&w, "optionsChanged");
        QVERIFY(!w.m_grid->isColumnHidden(DeviceSlotModel::CodeColumn));
        // Without the windows they open, the lock window items stay disabled.
        QVERIFY(!w.findChild<QAction*>(QStringLiteral("MnuTz"))->isEnabled());
    }

    void reportGoesToTheFileOrThePrinter()
    {
        standardLocks();
        datastore::current().Carrel2Mode = true;
        // At this level the codes are hidden in the grid, and the report must follow: further
        // down, the file may not contain 111111.
        datastore::current().MasterSecurityLevel = 1;
        f->setSlot(1, 1, QStringLiteral("Command"), QStringLiteral("1"));
        testsupport::loadEnglishTexts(1387, 1387);
        testsupport::loadEnglishTexts(3913, 3913);
        DeviceWindow w;
        QVERIFY(w.m_grid->isColumnHidden(DeviceSlotModel::CodeColumn));
        // Print to file, the file-name dialog cancelled: the report ends quietly.
        f->prompt->expectPrinter(platform::PrinterChoice{QString(), QString(), true});
        // The prompts come in a fixed order: first the print dialog, then the file name, then the
        // message. An empty file name stands for a cancelled dialog and ends the report with that
        // message.
        f->prompt->expectSaveFile(QString());
        f->prompt->expectMessage(QStringLiteral("No file name was chosen."));
        w.m_printButton->click();
        // Print to file with a name.
        const QString log = f->folders->dataDir() + QStringLiteral("Carrel.Log");
        f->prompt->expectPrinter(platform::PrinterChoice{QString(), QString(), true});
        f->prompt->expectSaveFile(log);
        w.m_printButton->click();
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains(" 1           Front"));
        QVERIFY(!text.contains("111111"));
        // The printer: a PDF with the title and the grid.
        const QString pdf = f->folders->dataDir() + QStringLiteral("Carrel.pdf");
        // The last member is false this time, so no file name is asked for and the report goes to
        // the path given in the choice. The message then names that path.
        f->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf, false});
        f->prompt->expectMessage(pdf); // where the report was written
        w.m_printButton->click();
        QVERIFY(QFileInfo(pdf).size() > 0);
        // The PDF is offered under the configuration's caption and the account's name.
        QCOMPARE(f->prompt->printedDocuments().last(),
                 QStringLiteral("Configuration 1 - ") + datastore::current().CurAcctDesc.trimmed());
        // Cancelled print dialog.
        f->prompt->expectPrinter(std::nullopt);
        f->prompt->expectMessage(QStringLiteral("Printing was cancelled."));
        w.m_printButton->click();
        QCOMPARE(w.model()->rowCount(), 96);
        // No slot with a function: one box says why, before anything is asked, and no file is
        // written.
        f->setSlot(1, 1, QStringLiteral("Command"), QString());
        f->prompt->expectMessage(QStringLiteral(
            "There is nothing to print: no door of configuration 1 has a Function yet."));
        w.m_printButton->click();
        QVERIFY(f->prompt->allAnswered());
        // Four print dialogs were opened: two for a file, one for the PDF and one that was
        // cancelled. The fifth click must not add another, because the lack of functions is
        // noticed before the dialog.
        QCOMPARE(f->prompt->printedDocuments().size(), 4);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in a .cpp file and not in a header.
QTEST_MAIN(TestDeviceWindow)
#include "tst_devicewindow.moc"
