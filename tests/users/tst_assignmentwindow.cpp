#include "GlobalUsersFixture.h"
#include "support/EnglishTexts.h"

#include "shell/ui/MainWindow.h"
#include "users/LockDataState.h"
#include "users/ui/AddUserDialog.h"
#include "users/ui/GlobalUsersWindow.h"
#include "users/ui/LockDataWindow.h"
#include "users/ui/NamesListModel.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace users;
using platform::MsgAnswer;

namespace {

const QColor kWhite(255, 255, 255);
const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

// Answers the slot chooser dialogs as they open, in order: picks the entry in cbUserNo and clicks
// OKButton, or CancelButton for an answer of -1. Records each dialog's entries and caption.
class ChooserAnswers : public QObject {
public:
    explicit ChooserAnswers(QVector<int> answers) : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(5);
    }
    bool done() const { return m_answers.isEmpty(); }
    QVector<QStringList> offered;
    QStringList captions;

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QStringLiteral("AddUser") || modal == m_last ||
            m_answers.isEmpty())
            return;
        m_last = modal;
        auto* list = modal->findChild<QComboBox*>(QStringLiteral("cbUserNo"));
        QStringList entries;
        for (int i = 0; i < list->count(); ++i)
            entries << list->itemText(i);
        offered << entries;
        captions << modal->windowTitle();
        const int answer = m_answers.takeFirst();
        if (answer < 0) {
            modal->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
        } else {
            list->setCurrentIndex(answer);
            modal->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
        }
    }
    QVector<int> m_answers;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

void doubleClickDoor(GlobalUsersWindow& w, int door)
{
    auto* grid = w.findChild<QTableWidget*>(QStringLiteral("fgLocks"));
    const QRect r = grid->visualItemRect(grid->item((door - 1) / 10, (door - 1) % 10));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

void clickRow(GlobalUsersWindow& w, int row)
{
    auto* list = w.findChild<QTableView*>(QStringLiteral("fgNames"));
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 1),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
}

// Answers each slot chooser as a user at the keyboard would: Down picks the next entry, Return
// presses OK.
class ChooserKeys : public QObject {
public:
    explicit ChooserKeys(int downs) : m_downs(downs)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal->objectName() != QStringLiteral("AddUser") || modal == m_last)
                return;
            m_last = modal;
            auto* list = modal->findChild<QComboBox*>(QStringLiteral("cbUserNo"));
            for (int i = 0; i < m_downs; ++i)
                QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
            ++answered;
        });
        m_timer.start(5);
    }
    int answered = 0;

private:
    int m_downs;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

// The menu key, as the desktop delivers it: a context menu event for the focused control.
void pressMenuKey(QWidget* focused)
{
    QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(), focused->mapToGlobal(QPoint()));
    QApplication::sendEvent(focused, &e);
}

// The text of the pop-up menu that the next action opens, which is then closed with Escape.
QString popupOf(QObject* context, const std::function<void()>& action)
{
    QString text = QStringLiteral("no menu");
    QTimer::singleShot(0, context, [&text] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            text = popup->actions().value(0)->text();
            QTest::keyClick(popup, Qt::Key_Escape);
        }
    });
    action();
    return text;
}

} // namespace

class TestAssignmentWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<GlobalUsersFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<GlobalUsersFixture>();
        texts::setLangText(2422, QStringLiteral("Slot"));
        texts::setLangText(2423, QStringLiteral("of this lock already has this code."));
        texts::setLangText(2428, QStringLiteral("This slot is held by another user. "));
        texts::setLangText(2441, QStringLiteral("Delete user"));
        texts::setLangText(2432, QStringLiteral("Please enter a PIN"));
    }
    void cleanup()
    {
        QVERIFY2(fx->prompt->allAnswered(), qPrintable(fx->prompt->unexpected().join('\n')));
        fx.reset();
    }

    void chooserEndsOnlyThroughItsButtons()
    {
        AddUserDialog d("Pick", "Which one?", {"7 : Seven", "9 : Nine"});
        d.show();
        QCOMPARE(d.windowTitle(), QString("Pick"));
        QCOMPARE(d.findChild<QLabel*>("Label1")->text(), QString("Which one?"));
        QCOMPARE(d.findChild<QComboBox*>("cbUserNo")->currentIndex(), 0);
        QVERIFY(!d.findChild<QComboBox*>("cbUserNo")->isEditable());
        QTest::keyClick(&d, Qt::Key_Escape);
        d.close();
        QVERIFY(d.isVisible());
        QCOMPARE(d.result(), 0);
        d.findChild<QPushButton*>("CancelButton")->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // Return presses OK.
        AddUserDialog r("Pick", "Which one?", {"7 : Seven", "9 : Nine"});
        r.show();
        QVERIFY(QTest::qWaitForWindowActive(&r));
        QTest::keyClick(r.findChild<QComboBox*>("cbUserNo"), Qt::Key_Return);
        QVERIFY(!r.isVisible());
        QCOMPARE(r.result(), int(QDialog::Accepted));

        ChooserAnswers answers({1});
        QCOMPARE(AddUserDialog::choose("Pick", "Which one?", {"7 : Seven", "9 : Nine"}),
                 std::optional<int>(1));
        ChooserAnswers cancel({-1});
        QCOMPARE(AddUserDialog::choose("Pick", "Which one?", {"7 : Seven"}), std::optional<int>());
    }

    // Digits typed on the list choose the entry of that number, slot 299 of 2000 included; a
    // digit no entry continues starts a new number.
    void chooserTakesTypedNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("299") << "299"
                             << "299 : ";
        QTest::newRow("one digit") << "7"
                                   << "7 : ";
        QTest::newRow("2000") << "2000"
                              << "2000 : ";
        QTest::newRow("no exact entry") << "1"
                                        << "10 : ";
        QTest::newRow("a new number") << "2999"
                                      << "9 : ";
        QTest::newRow("backspace") << "29\b5"
                                   << "25 : ";
    }
    void chooserTakesTypedNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QStringList entries;
        for (int slot = 2; slot <= 2000; ++slot)
            entries << QString::number(slot) + " : ";
        AddUserDialog d("Pick", "Which slot?", entries);
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto* list = d.findChild<QComboBox*>("cbUserNo");
        list->setFocus();
        for (const QChar c : typed) {
            if (c == QLatin1Char('\b'))
                QTest::keyClick(list, Qt::Key_Backspace);
            else
                QTest::keyClick(list, c.toLatin1());
        }
        QCOMPARE(list->currentText(), chosen);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void doorGridCycle()
    {
        fx->addLock(1, 3, {}, "VK2");
        fx->addLock(2, 12, {}, "VR2");
        fx->setUser(1, "FirstName", "Ann");
        fx->setUser(1, "User", "Ann");
        fx->setUser(1, "Code", "4321");
        fx->setUser(2, "User", "Nobody");
        fx->db().close();
        datastore::current().MasterSecurityLevel = 1;
        GlobalUsersWindow w;
        w.show();
        QVERIFY(!w.findChild<QCheckBox*>("ckSuper")->isEnabled());
        QCOMPARE(w.doorColour(3), kWhite);

        // White: the chooser offers slots from 12; the second entry is slot 13.
        ChooserAnswers chooser({1});
        doubleClickDoor(w, 3);
        QTRY_VERIFY(chooser.done());
        QCOMPARE(chooser.captions, QStringList{"Add User"});
        QCOMPARE(chooser.offered[0].first(), QString("12 : "));
        QCOMPARE(w.doorColour(3), kGreen);
        QCOMPARE(fx->slot(1, 13, "GblUsNo").toInt(), 1);
        QCOMPARE(fx->slot(1, 13, "Code").toString(), QString("4321"));
        // Green, red, white, and back into the same slot without the chooser.
        doubleClickDoor(w, 3);
        QCOMPARE(w.doorColour(3), kRed);
        QVERIFY(!fx->slot(1, 13, "Status1").toBool());
        doubleClickDoor(w, 3);
        QCOMPARE(w.doorColour(3), kWhite);
        QCOMPARE(fx->slot(1, 13, "GblUsNo").toInt(), 0);
        auto* grid = w.findChild<QTableWidget*>("fgLocks");
        const QRect r = grid->visualItemRect(grid->item(0, 2));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(w.doorColour(3), kGreen);
        QCOMPARE(fx->slot(1, 13, "GblUsNo").toInt(), 1);

        // All Locks brings First Empty Slot: the user keeps slot 13 in door 3 (asked twice) and
        // goes into the first empty slot of door 12; the boxes are cleared afterwards.
        w.findChild<QCheckBox*>("ckAdd2All")->click();
        QVERIFY(w.findChild<QCheckBox*>("ckFirstSlot")->isChecked());
        fx->prompt->expectMessage("Slot 13", MsgAnswer::Yes)
            .expectMessage("held by another user", MsgAnswer::Yes);
        doubleClickDoor(w, 12);
        QCOMPARE(w.doorColour(12), kGreen);
        QCOMPARE(fx->slot(2, 12, "GblUsNo").toInt(), 1);
        QVERIFY(!w.findChild<QCheckBox*>("ckAdd2All")->isChecked());
        QVERIFY(!w.findChild<QCheckBox*>("ckFirstSlot")->isChecked());
        QVERIFY(fx->doorBit(1, 12, "UserEnabled"));

        // A user without a credential is told so.
        clickRow(w, 1);
        fx->prompt->expectMessage("Please enter a PIN");
        doubleClickDoor(w, 3);
        QCOMPARE(w.doorColour(3), kWhite);
    }

    // A right click on a door shows that door's model and the user's slot in it, whichever door
    // was clicked last with the left button.
    void rightClickShowsTheDoorUnderTheMouse_data()
    {
        QTest::addColumn<int>("leftClicked"); // 0: none
        QTest::addColumn<int>("rightClicked");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the door last clicked") << 3 << 3 << "VK2 , 13";
        QTest::newRow("another door than the one last clicked") << 3 << 12 << "VR5 , 40";
        QTest::newRow("a door the user is not in") << 12 << 7 << "VR2";
        QTest::newRow("no door clicked before") << 0 << 12 << "VR5 , 40";
    }
    void rightClickShowsTheDoorUnderTheMouse()
    {
        QFETCH(int, leftClicked);
        QFETCH(int, rightClicked);
        QFETCH(QString, shown);
        fx->addLock(1, 3, {}, "VK2");
        fx->addLock(2, 12, {}, "VR5");
        fx->addLock(3, 7, {}, "VR2");
        fx->setUser(1, "User", "Ann");
        fx->setUser(1, "Code", "4321");
        fx->hold(1, 1, 3, 13, "1", "4321");
        fx->hold(1, 2, 12, 40, "1", "4321");
        fx->db().close();
        GlobalUsersWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* grid = w.findChild<QTableWidget*>("fgLocks");
        const auto centre = [grid](int door) {
            return grid->visualItemRect(grid->item((door - 1) / 10, (door - 1) % 10)).center();
        };
        if (leftClicked > 0) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(leftClicked));
            QCOMPARE(grid->currentItem()->text(), QString::number(leftClicked));
        }
        QString text;
        QTimer::singleShot(0, this, [&text] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(popup);
            QCOMPARE(popup->objectName(), QStringLiteral("PopupMessage"));
            text = popup->actions().value(0)->text();
            popup->close();
        });
        QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, centre(rightClicked));
        QCOMPARE(text, shown);
        // The right click leaves the current door where it was.
        if (leftClicked > 0)
            QCOMPARE(grid->currentItem()->text(), QString::number(leftClicked));
    }

    // Global Users with keys only: the names list and the door grid are one tab stop each, the
    // arrows move inside them, Return and Space on a door do what a double-click does, the menu
    // key (and Shift+F10) opens the door's menu, and Alt and a letter reach a button.
    void keysOnly()
    {
        fx->addLock(1, 3, {}, "VK2");
        fx->setUser(2, "FirstName", "Bob");
        fx->setUser(2, "User", "Bob");
        fx->setUser(2, "Code", "5555");
        fx->db().close();
        datastore::current().MasterSecurityLevel = 1; // the chooser offers slots from 12
        testsupport::loadEnglishTexts(2330, 2370);    // the window's captions, access keys and all
        GlobalUsersWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* names = w.findChild<QTableView*>("fgNames");
        auto* grid = w.findChild<QTableWidget*>("fgLocks");
        auto* firstName = w.findChild<QLineEdit*>("txFirst");
        names->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), names);
        const auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, mods);
        };
        press(Qt::Key_Down);
        QCOMPARE(w.shownUserId(), 2);
        // Tab leaves the list at once, for the record form.
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), firstName);
        // Tab on to the door grid: every stop a control of its own, the grid reached once.
        QList<QWidget*> stops;
        while (QApplication::focusWidget() != grid && stops.size() < 40) {
            stops << QApplication::focusWidget();
            press(Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(QSet<QWidget*>(stops.begin(), stops.end()).size(), stops.size());
        // The arrows go to door 3 (row 1, third cell); Return adds the user there through the
        // slot chooser, answered with the keyboard (the entry after the first offered).
        press(Qt::Key_Home, Qt::ControlModifier);
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        QCOMPARE(grid->currentItem()->text(), QString("3"));
        ChooserKeys chooser(1);
        press(Qt::Key_Return);
        QCOMPARE(chooser.answered, 1);
        QCOMPARE(w.doorColour(3), kGreen);
        QCOMPARE(fx->slot(1, 13, "GblUsNo").toInt(), 2);
        // The desktop makes the window active again once the chooser has gone (the test's
        // platform has no window manager to do it): the focus is back on the grid.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        // Space disables the user in the door, Return removes it.
        press(Qt::Key_Space);
        QCOMPARE(w.doorColour(3), kRed);
        QVERIFY(!fx->slot(1, 13, "Status1").toBool());
        press(Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.doorColour(3), kWhite);
        QCOMPARE(fx->slot(1, 13, "GblUsNo").toInt(), 0);
        // The menu keys open the menu of the current door. (Once a menu has gone the desktop
        // gives the window back its activation, with the focus where it was.)
        const auto backToTheGrid = [&] {
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            QTRY_COMPARE(QApplication::focusWidget(), grid);
        };
        QCOMPARE(popupOf(this, [grid] { pressMenuKey(grid); }), QString("VK2"));
        backToTheGrid();
        QCOMPARE(popupOf(this, [&] { press(Qt::Key_F10, Qt::ShiftModifier); }), QString("VK2"));
        backToTheGrid();
        // Typed text stays with the grid's own word; Tab leaves the grid for All Locks.
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.findChild<QCheckBox*>("ckAdd2All"));
        // Shift+Tab comes back to the grid, and leaves it backwards for the last level box.
        press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), grid);
        press(Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), w.findChild<QCheckBox*>("ckLv4"));
        // Alt+D is Delete User's alone (Remove Card has a key of its own).
        fx->prompt->expectMessage("Delete user 2", MsgAnswer::No);
        press(Qt::Key_D, Qt::AltModifier);
        QTRY_VERIFY(fx->prompt->allAnswered()); // the button is pressed as a click shows it
        QCOMPARE(w.findChild<QPushButton*>("cmdDelProx")->text(), QString("&Remove Card"));
    }

    void placementBoxesAndTypedWord()
    {
        fx->addLock(1, 3);
        fx->db().close();
        GlobalUsersWindow w;
        w.show();
        auto* all = w.findChild<QCheckBox*>("ckAdd2All");
        auto* first = w.findChild<QCheckBox*>("ckFirstSlot");
        auto* super = w.findChild<QCheckBox*>("ckSuper");
        all->click();
        QVERIFY(first->isChecked());
        QCOMPARE(globalUsers().AddUserResult, -1);
        super->click();
        QVERIFY(!all->isChecked() && !first->isChecked());
        QVERIFY(globalUsers().SupervisorOn);
        first->click();
        QVERIFY(!super->isChecked() && !globalUsers().SupervisorOn);
        first->click();
        QCOMPARE(globalUsers().AddUserResult, 0);

        auto* grid = w.findChild<QTableWidget*>("fgLocks");
        grid->setFocus();
        fx->prompt->expectMessage("how come you didn't find this one!");
        QTest::keyClicks(grid, "glfgsi");
        QTest::keyClicks(grid, "xglfgsi"); // another key first: no answer
    }

    void bulkAddAndDeleteUser()
    {
        fx->addLock(1, 4, {}, "VR2");
        for (int id = 1; id <= 3; ++id)
            fx->setUser(id, "User", QStringLiteral("User %1").arg(id));
        fx->hold(1, 1, 4, 20, "1", "777"); // user 1 is in the lock already
        fx->db().close();
        GlobalUsersWindow w;
        w.show();
        auto* list = w.findChild<QTableView*>("fgNames");
        clickRow(w, 0);
        list->selectionModel()->select(
            QItemSelection(list->model()->index(0, 0), list->model()->index(2, 2)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ChooserAnswers chooser({0, 2});
        fx->prompt->expectMessage("");
        w.SelUsersToLock();
        QVERIFY(chooser.done());
        QCOMPARE(chooser.offered[0], QStringList{"4 : Lock 1"});
        QCOMPARE(fx->slot(1, 14, "GblUsNo").toInt(), 0);
        QCOMPARE(fx->slot(1, 15, "GblUsNo").toInt(), 2);
        QCOMPARE(fx->slot(1, 16, "GblUsNo").toInt(), 3);
        QVERIFY(fx->doorBit(3, 4, "UserInLock"));

        // Delete User takes user 2 out of the lock and empties the row.
        clickRow(w, 1);
        QCOMPARE(w.doorColour(4), kGreen);
        fx->prompt->expectMessage("Delete user 2", MsgAnswer::Yes);
        w.findChild<QPushButton*>("cmdDelete")->click();
        QCOMPARE(fx->slot(1, 15, "GblUsNo").toInt(), 0);
        QCOMPARE(fx->user(2, "User").toString(), QString());
        QVERIFY(!fx->doorBit(2, 4, "UserInLock"));
        QCOMPARE(w.doorColour(4), kWhite);
        QCOMPARE(w.namesModel()->data(w.namesModel()->index(1, 1)).toString(), QString());
    }

    // Delete User is one transaction: when emptying the row fails after the removal from the
    // locks, the user is still in the lock with name and PIN, and the window says what failed.
    void deleteUserFailureKeepsTheUser()
    {
        fx->addLock(1, 4, {}, "VR2");
        fx->setUser(2, "User", QStringLiteral("Bo Fry"));
        fx->setUser(2, "Code", QStringLiteral("1234"));
        fx->hold(2, 1, 4, 15, "1", "1234");
        fx->db().execute(QStringLiteral(
            "CREATE TRIGGER failing BEFORE UPDATE OF Code ON Users WHEN NEW.Code = '' AND "
            "OLD.Code <> '' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        fx->db().close();
        GlobalUsersWindow w;
        w.show();
        clickRow(w, 1);
        QCOMPARE(w.doorColour(4), kGreen);
        fx->prompt->expectMessage("Delete user 2", MsgAnswer::Yes);
        fx->prompt->expectMessage(
            "were not successful"); // the failed write, as the engine names it
        w.findChild<QPushButton*>("cmdDelete")->click();
        QCOMPARE(fx->slot(1, 15, "GblUsNo").toInt(), 2);
        QCOMPARE(fx->slot(1, 15, "Code").toString(), QString("1234"));
        QVERIFY(fx->doorBit(2, 4, "UserInLock"));
        QCOMPARE(fx->user(2, "User").toString(), QString("Bo Fry"));
        QCOMPARE(fx->user(2, "Code").toString(), QString("1234"));
        QCOMPARE(w.namesModel()->data(w.namesModel()->index(1, 1)).toString(), QString("Bo Fry"));
        QCOMPARE(w.doorColour(4), kGreen);
    }

    void importFromLockDataWindow_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK opens Global Users") << true;
        QTest::newRow("Cancel opens Lock Data again") << false;
    }
    void importFromLockDataWindow()
    {
        QFETCH(bool, ok);
        fx->addLock(1, 9, {}, "VR2");
        fx->setSlot(1, 20, "Code", "2468");
        fx->setSlot(1, 20, "Name", "Gil Moss");
        fx->setSlot(1, 20, "Status1", true);
        fx->db().close();
        auto& s = datastore::current();
        s.CurModel = s.OpenLockModel = "VR2";
        datastore::SetModelFlags();
        s.CurLockNo = 1;
        s.CurLockFile = "User Data 1";
        s.CurDoorNo = 9;
        registerGlobalUsersWindow();
        registerLockDataWindow();
        shell::MainWindow main;
        main.setAccountButtonsEnabled(true);
        main.setLockButtonsEnabled(true);
        auto* lockData = qobject_cast<LockDataWindow*>(main.showChild("Form1"));
        QVERIFY(lockData);
        QVERIFY(lockData->PopupImpGbl->isEnabled());
        auto* grid = lockData->m_grid;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            if (lockData->model()->field(row, "User Number").toInt() == 20)
                grid->selectionModel()->select(grid->model()->index(row, 0),
                                               QItemSelectionModel::Select |
                                                   QItemSelectionModel::Rows);
        ChooserAnswers chooser({ok ? 0 : -1});
        QPointer<LockDataWindow> old = lockData;
        lockData->PopupImpGbl->trigger();
        QTRY_VERIFY(chooser.done());
        QVERIFY(!old); // the window that started the import is gone
        if (!ok) {
            QVERIFY(!main.childWindow("GblUsers"));
            auto* again = qobject_cast<LockDataWindow*>(main.childWindow("Form1"));
            QVERIFY(again);
            QVERIFY(datastore::current().Form1Open);
            QCOMPARE(fx->slot(1, 20, "GblUsNo").toInt(), 0);
            return;
        }
        QTRY_VERIFY(main.childWindow("GblUsers"));
        QVERIFY(!main.childWindow("Form1"));
        QCOMPARE(fx->slot(1, 20, "GblUsNo").toInt(), 1);
        QCOMPARE(fx->user(1, "User").toString(), QString("Gil Moss"));
        QCOMPARE(fx->user(1, "UserInLock").toString(), QString("0100"));
    }
};

QTEST_MAIN(TestAssignmentWindow)
#include "tst_assignmentwindow.moc"
