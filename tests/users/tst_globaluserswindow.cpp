/*
 * Runs the Global Users window against a database fixture and checks both what its widgets show
 * and what ends up stored. A test seeds user and lock rows through `fx`, opens the window, acts on
 * it through its boxes, list, menu or methods, then reads the models and the database back.
 * Message boxes are scripted: the expected text and answer must be queued on `fx->prompt` before
 * the action that raises the message, and `cleanup` fails the test if the script was not met. List
 * rows count from 0 and user numbers from 1, so in the full list row 4 is user 5.
 */
#include "GlobalUsersFixture.h"

#include "datastore/Descriptions.h"
#include "shell/ui/MainWindow.h"
#include "support/EnglishTexts.h"
#include "support/HostileNames.h"
#include "users/FormRules.h"
#include "users/ui/GlobalUsersWindow.h"
#include "users/ui/LockDataWindow.h"
#include "users/ui/NamesListModel.h"
#include "users/ui/RuleLineEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace users;

namespace {

// Finds a line edit by its object name. An unknown name gives null, and the callers use the result
// unchecked, so the names here must match the window's own.
QLineEdit* box(QWidget& w, const char* name)
{
    return w.findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Moves the names list to row as a click would (the row-change save and load run).
void clickRow(GlobalUsersWindow& w, int row)
{
    auto* list = w.findChild<QTableView*>("fgNames");
    // Making a cell current is what triggers the save and load, so asking for the row that is
    // already current runs neither. The flags leave that one row selected.
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 1),
                                            QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
}

// Selects a block of rows as a drag from one row to another would. The row `from` becomes current
// first, which clears the old selection; the block is then added without moving the current row.
void selectRows(GlobalUsersWindow& w, int from, int to)
{
    auto* list = w.findChild<QTableView*>("fgNames");
    clickRow(w, from);
    // A selection range needs its top left cell first, so the ends are ordered here. Dragging from
    // 8 to 4 leaves row 8 current and rows 4 to 8 selected.
    list->selectionModel()->select(QItemSelection(list->model()->index(qMin(from, to), 0),
                                                  list->model()->index(qMax(from, to), 2)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Types text into the box as a keyboard does: one key per code point (a character beyond the
// first 65536 comes as its two units in one key).
void typeText(QWidget* box, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair counts as two units and anything else as one, a lone surrogate
        // included. For X, U+1F44D, Y the keys carry 1, 2 and 1 units.
        const qsizetype n =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        // The key code is unknown on purpose: the box has to take the character from the event's
        // text, so no keyboard layout is involved.
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        // The loop adds one itself, so only the second unit of a pair is skipped here.
        i += n - 1;
    }
}

// Pastes text into the box with the paste key.
void pasteText(QWidget* box, const QString& text)
{
    // This replaces whatever the clipboard held, so the text pasted is the text given here.
    QApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

// Whether typing puts in every code point of the text.
bool allTypeable(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A whole pair passes without asking `typeable`, which is given one UTF-16 unit at a time.
        // A surrogate without its partner fails, and an empty text passes.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate() || !users::typeable(c.unicode()))
            return false;
    }
    return true;
}

// Writing that needs its joiners, tags and selectors, as a paste must keep it.
QVector<testsupport::TestName> writingToPaste()
{
    using testsupport::codePoints;
    // Lengths count in UTF-16 units, because the caller skips a name longer than the box's typing
    // limit. The skin tone sample takes 6 units (1+2+2+1) and the family 13: four people of 2,
    // three joiners, a space and a Z.
    QVector<testsupport::TestName> names =
        testsupport::ordinaryNames() + testsupport::scriptNames();
    names.append({"Persian with a non-joiner (I want)",
                  codePoints({0x0645, 0x06CC, 0x200C, 0x062E, 0x0648, 0x0627, 0x0647, 0x0645})});
    names.append({"thumbs up with a skin tone", codePoints({'X', 0x1F44D, 0x1F3FD, 'Y'})});
    names.append({"family of four", codePoints({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 0x200D,
                                                0x1F466, ' ', 'Z'})});
    return names;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in `_data` fills the table for
// the test of the same name, which then runs once for each row and reads its values with `QFETCH`.
class TestGlobalUsersWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<GlobalUsersFixture> fx;

private slots:
    // Runs before each test and each data row, so the rows of one table do not see what an earlier
    // row stored. It has to come before a window is built, since the window loads in its
    // constructor.
    void init() { fx = std::make_unique<GlobalUsersFixture>(); }
    void cleanup()
    {
        // The test's local window is already destroyed at this point, so a message raised while it
        // closed counts as well. The check needs the prompt and therefore comes before the fixture
        // is released.
        QVERIFY2(fx->prompt->allAnswered(), qPrintable(fx->prompt->unexpected().join('\n')));
        fx.reset();
    }

    // Covers the first load: the user list, the record of user 1, the door colours and the flag
    // that says the window is open. The fixture supplies 2000 users, and the lines below only fill
    // in columns of two of them.
    void loadsEveryUser()
    {
        fx->setUser(1, "FirstName", "Ann");
        fx->setUser(1, "User", "Ann Lee");
        fx->setUser(1, "Code", "4321");
        fx->setUser(2, "RawCardData", "0123456789AB");
        // The door set is stored as hex text. Here 01 puts user 1 in door 1 and in no other, which
        // the colours below rely on.
        fx->setUser(1, "UserInLock", "01");
        fx->setUser(1, "UserEnabled", "01");
        // The first argument is the lock and the second the door it stands at. Doors 1 and 2 get a
        // lock, door 3 has none.
        fx->addLock(1, 1);
        fx->addLock(2, 2, {}, "VK2");
        GlobalUsersWindow w;
        QVERIFY(w.loaded());
        QVERIFY(datastore::current().GblUsersOpen);
        QCOMPARE(w.windowTitle(), QString("Global Users Account: Site"));
        QCOMPARE(w.namesModel()->rowCount(), 2000);
        QCOMPARE(w.namesModel()->index(1999, 0).data().toString(), QString("2000"));
        QCOMPARE(w.namesModel()->index(0, 1).data().toString(), QString("Ann Lee"));
        // User 2 is the one given card data above, and its name cell is expected to carry the
        // tint.
        QCOMPARE(w.namesModel()->index(1, 1).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(255, 255, 210));
        QCOMPARE(w.shownUserId(), 1);
        QCOMPARE(box(w, "txFirst")->text(), QString("Ann"));
        QCOMPARE(box(w, "txPin")->text(), QString("4321"));
        QCOMPARE(w.findChild<QLabel*>("lbUserNo")->text(), QString("User No: 1"));
        QCOMPARE(w.findChild<QPlainTextEdit*>("txCom")->toPlainText(), QString());
        // The three colours tell three cases apart: green for a door the user is in, white for a
        // door with a lock the user is not in, grey for a door without a lock.
        QCOMPARE(w.doorColour(1), QColor(0, 255, 0));
        QCOMPARE(w.doorColour(2), QColor(255, 255, 255));
        QCOMPARE(w.doorColour(3), QColor(225, 225, 225));
        QCOMPARE(w.doorModel(2), QString("VK2"));
        QCOMPARE(w.findChild<QComboBox*>("cbSearch")->currentIndex(), 0);
        QVERIFY(w.findChild<QPushButton*>("cmdDelete")->isEnabled());
        for (const char* cardButton : {"cmdAddCards", "cmdDelProx"})
            QVERIFY(w.findChild<QPushButton*>(cardButton)->isEnabled());
        for (const char* box : {"ckAdd2All", "ckFirstSlot", "ckSuper"})
            QVERIFY(w.findChild<QCheckBox*>(box)->isEnabled());
        QVERIFY(w.findChild<QWidget*>("Tagwell1"));
        // Closing must clear the open flag by itself; the window object still exists when the flag
        // is checked.
        w.close();
        QVERIFY(!datastore::current().GblUsersOpen);
    }

    void loadWithoutDatabaseFails()
    {
        datastore::current().CurPassword = "wrong";
        // The load runs inside the constructor, so the message has to be expected before the
        // window is declared. After the failure the open flag must still be off.
        fx->prompt->expectMessage("Not a valid password");
        GlobalUsersWindow w;
        QVERIFY(!w.loaded());
        QVERIFY(!datastore::current().GblUsersOpen);
    }

    void emptyUsersTableOpensEmpty()
    {
        fx->db().execute("DELETE FROM Users");
        GlobalUsersWindow w;
        QVERIFY(w.loaded());
        QCOMPARE(w.namesModel()->rowCount(), 0);
        // User number 0 stands for no user shown.
        QCOMPARE(w.shownUserId(), 0);
        w.close(); // nothing saved, nothing asked
    }

    void storedValuesShowWholeAndKeepTheirLength()
    {
        fx->setUser(1, "FirstName", "Bartholomew-Maxi"); // 16: more than the box takes by typing
        fx->setUser(1, "CardID", "123456789012");
        GlobalUsersWindow w;
        QCOMPARE(box(w, "txFirst")->text(), QString("Bartholomew-Maxi"));
        QCOMPARE(box(w, "txCid")->text(), QString("123456789012"));
        // Leaving the row saves user 1 from the boxes. The 16 letters and 12 digits must come back
        // whole, so the limit on typing may not cut a value that was loaded.
        clickRow(w, 1);
        QCOMPARE(fx->user(1, "FirstName").toString(), QString("Bartholomew-Maxi"));
        QCOMPARE(fx->user(1, "CardID").toString(), QString("123456789012"));
    }

    void typingObeysTheRules()
    {
        GlobalUsersWindow w;
        w.show();
        w.activateWindow();
        // The rules that run on leaving a box depend on focus events, and those need an active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QLineEdit* pin = box(w, "txPin");
        pin->setFocus();
        // The a is refused and the box is full after six digits, so the 7 is dropped.
        QTest::keyClicks(pin, "12a34567");
        QCOMPARE(pin->text(), QString("123456"));
        QLineEdit* state = box(w, "txSt");
        // The 1 is refused, n and y fill the two places, and x finds no room. The letters stay
        // lower case until the box is left.
        QTest::keyClicks(state, "n1yx");
        QCOMPARE(state->text(), QString("ny"));
        state->setFocus();
        box(w, "txZip")->setFocus(); // leaving upper-cases
        QCOMPARE(state->text(), QString("NY"));
        QLineEdit* phone = box(w, "txPhone");
        // Ten digits go in bare and get their brackets and dash when focus moves on to the address
        // box.
        QTest::keyClicks(phone, "0123456789");
        phone->setFocus();
        box(w, "txAdd")->setFocus();
        QCOMPARE(phone->text(), QString("(012) 345-6789"));
        QVERIFY(box(w, "txCard")->isReadOnly());
        // A paste goes in character by character under the same rule, and what the box did not
        // take is named: what the rule refuses, and from the first that finds no room on, with
        // the room the box has.
        testsupport::loadEnglishTexts(3583, 3583);
        testsupport::loadEnglishTexts(3780, 3781);
        auto* zip = static_cast<RuleLineEdit*>(box(w, "txZip"));
        zip->clear();
        // Of 12-3a45678 the dash and the a break the rule, 1 to 5 fill the five places, and 678 is
        // left over. Both kinds of loss occur, so the message with three parts is expected:
        // refused, capacity, no room.
        fx->prompt->expectMessage(texts::LangText(3781).arg("-a", "5", "678"));
        zip->typeByRules("12-3a45678");
        QCOMPARE(zip->text(), QString("12345"));
        pin->clear();
        // The apostrophe, the space and the x are refused and listed in the order they came. The
        // digits 4815 fit, so the message has no part about room.
        fx->prompt->expectMessage(texts::LangText(3583).arg("' x"));
        static_cast<RuleLineEdit*>(pin)->typeByRules("4'8 1x5");
        QCOMPARE(pin->text(), QString("4815"));
    }

    // Every way text enters a box meets the box's rule, with the message a paste gives: a paste
    // by key, an input method's committed text, the desktop's selection pasted with the middle
    // button, and a drop. What the rule refuses is named apart from what the box had no room for.
    void everyWayInMeetsTheRule_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("noRoom");
        // Each way in is crossed with the same three cases, which makes twelve rows: something
        // refused, something refused and something left over, and something left over alone.
        for (const char* way : {"paste key", "input method", "selection", "drop"}) {
            QTest::addRow("%s, letters into a zip box", way) << way << "txZip"
                                                             << ""
                                                             << "xy34567"
                                                             << "34567"
                                                             << "xy"
                                                             << "";
            QTest::addRow("%s, letters and too many digits", way) << way << "txZip"
                                                                  << ""
                                                                  << "z0123456789"
                                                                  << "01234"
                                                                  << "z"
                                                                  << "56789";
            // The box is already full, so nothing goes in and the whole text counts as left over.
            // The refused column stays empty because a name box has no objection to letters or
            // digits.
            QTest::addRow("%s, into a full name box", way) << way << "txFirst"
                                                           << "Bartholomew-Ma"
                                                           << "z0123456789"
                                                           << "Bartholomew-Ma"
                                                           << ""
                                                           << "z0123456789";
        }
    }
    void everyWayInMeetsTheRule()
    {
        QFETCH(QString, way);
        QFETCH(QString, boxName);
        QFETCH(QString, before);
        QFETCH(QString, incoming);
        QFETCH(QString, after);
        QFETCH(QString, refused);
        QFETCH(QString, noRoom);
        testsupport::loadEnglishTexts(3583, 3583);
        testsupport::loadEnglishTexts(3780, 3781);
        GlobalUsersWindow w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* target = static_cast<RuleLineEdit*>(box(w, boxName.toLatin1().constData()));
        target->setFocus();
        target->setText(before);
        // The cursor goes to the end with nothing selected. A selected text would be replaced,
        // which would make room in the box meant to be full.
        target->end(false);
        // The number in the message is what the box can hold: five digits for the zip box, the
        // typing limit for a name box.
        const QString capacity = QString::number(boxName == "txZip" ? 5 : target->typingLimit());
        // One of three texts is expected, depending on which columns are filled. For z0123456789
        // into the zip box both are, so it is the combined text with z, 5 and 56789.
        fx->prompt->expectMessage(noRoom.isEmpty() ? texts::LangText(3583).arg(refused)
                                  : refused.isEmpty()
                                      ? texts::LangText(3780).arg(capacity, noRoom)
                                      : texts::LangText(3781).arg(refused, capacity, noRoom));
        // A middle click and a drop carry a position, so a point near the right edge is used to
        // aim behind the text.
        const QPoint atEnd(target->width() - 4, target->height() / 2);
        if (way == "paste key") {
            pasteText(target, incoming);
        } else if (way == "input method") {
            QInputMethodEvent composed;
            composed.setCommitString(incoming);
            QApplication::sendEvent(target, &composed);
        } else if (way == "selection") {
            // The desktop's own selection where it keeps one (X11); a stand-in elsewhere.
            QClipboard* clipboard = QApplication::clipboard();
            if (clipboard->supportsSelection())
                clipboard->setText(incoming, QClipboard::Selection);
            else
                RuleLineEdit::setSelectionSource([incoming] { return incoming; });
            QTest::mouseClick(target, Qt::MiddleButton, {}, atEnd);
            // The source belongs to the class and not to one box, so it is taken away again before
            // the next row runs.
            RuleLineEdit::setSelectionSource({});
        } else {
            QVERIFY(target->acceptDrops());
            QMimeData dragged;
            dragged.setText(incoming);
            // A drop follows an accepted drag in real use. Both events are sent by hand here, so
            // the test checks the acceptance itself before it sends the drop.
            QDragEnterEvent enter(atEnd, Qt::CopyAction, &dragged, Qt::LeftButton, {});
            QApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(atEnd), Qt::CopyAction, &dragged, Qt::LeftButton, {});
            QApplication::sendEvent(target, &drop);
        }
        // The message may come only once the event loop runs, so this waits for it before the text
        // is compared.
        QTRY_VERIFY2(fx->prompt->allAnswered(), qPrintable(fx->prompt->shown().join('\n')));
        QCOMPARE(target->text(), after);
    }

    // A name the rule refuses, typed or pasted into either name box, is not stored: leaving the
    // box names the character and keeps the focus and the typed text there; the user, the names
    // list and the slot the user holds keep the name stored before.
    void refusedNamesAreNotStored_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<bool>("paste");
        QTest::newRow("first name, typed") << "txFirst" << false;
        QTest::newRow("first name, pasted") << "txFirst" << true;
        QTest::newRow("last name, typed") << "txLast" << false;
        QTest::newRow("last name, pasted") << "txLast" << true;
    }
    void refusedNamesAreNotStored()
    {
        QFETCH(QString, boxName);
        QFETCH(bool, paste);
        testsupport::loadEnglishTexts(2991, 2992);
        testsupport::loadEnglishTexts(3160, 3599);
        const bool first = boxName == "txFirst";
        const QString column = first ? "FirstName" : "LastName";
        // The refusal text depends on which box the name was entered in, so the test has to ask
        // for the wording of the same box.
        const datastore::NameWay way = first ? datastore::NameWay::GlobalUsersFirstName
                                             : datastore::NameWay::GlobalUsersLastName;
        // The name Ann is put in the three places a name is stored: the box's own column, the
        // combined `User` column and slot 40 of lock 1, which user 1 holds at door 3. The loop
        // checks all three after each refusal.
        fx->setUser(1, column, "Ann");
        fx->setUser(1, "User", "Ann");
        fx->addLock(1, 3);
        fx->hold(1, 1, 3, 40, "1", "4321");
        fx->setSlot(1, 40, "Name", "Ann");
        GlobalUsersWindow w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* nameBox = static_cast<RuleLineEdit*>(box(w, boxName.toLatin1().constData()));
        const int limit = nameBox->typingLimit();

        QVector<testsupport::TestName> names =
            testsupport::hostileNames() + testsupport::misplacedNames();
        // At 11 units, this name is meant to fit the box. The override character would make its
        // end read backwards on screen.
        names.append({"right-to-left override before a file name",
                      QStringLiteral("Ann") + QChar(0x202E) + QStringLiteral("gpj.exe"),
                      datastore::DescriptionFault::HiddenCharacter});
        names.append({"Zalgo",
                      QStringLiteral("Z") +
                          testsupport::codePoints({0x0351, 0x0300, 0x0352, 0x0358, 0x0317}),
                      datastore::DescriptionFault::StackedMarks});
        int tried = 0;
        for (const testsupport::TestName& n : names) {
            // The box takes what typing takes, up to its limit; the rest cannot reach it.
            if (n.name.size() > limit || !allTypeable(n.name))
                continue;
            ++tried;
            nameBox->setFocus();
            nameBox->clear();
            if (paste)
                pasteText(nameBox, n.name);
            else
                typeText(nameBox, n.name);
            // Confirms that the box really took the whole name. Without this a name stopped on
            // entry would look like one refused on leaving.
            QVERIFY2(nameBox->text() == n.name, n.tag);
            // The message is built from the trimmed name, while the box must keep the text exactly
            // as entered, so the later check compares with the untrimmed name.
            fx->prompt->expectMessage(
                datastore::nameRefusal(way, n.fault, n.name.trimmed(), users::kNameColumnWidth));
            QTest::keyClick(nameBox, Qt::Key_Tab);
            // The focus is handed back after the key has been handled, so the test waits for that
            // before it asks where the focus is.
            QTRY_VERIFY(!w.focusHeld());
            QVERIFY2(fx->prompt->allAnswered(), n.tag);
            QVERIFY2(nameBox->hasFocus(), n.tag);
            QVERIFY2(nameBox->text() == n.name, n.tag);
            QVERIFY2(fx->user(1, column).toString() == "Ann", n.tag);
            QVERIFY2(fx->user(1, "User").toString() == "Ann", n.tag);
            QVERIFY2(fx->slot(1, 40, "Name").toString() == "Ann", n.tag);
        }
        // Guards the loop against passing for lack of work: if the limit or the typing rule
        // filtered out nearly all names, the checks above would prove little.
        QVERIFY(tried > 40);

        // A row change with a refused name saves the rest of the record, not the name.
        nameBox->setText(QStringLiteral("Sh") + QChar(0x200B) + QStringLiteral("op"));
        box(w, "txAdd")->setText("1 Main Street");
        fx->prompt->expectMessage("the name \"Sh<U+200B>op\" cannot be used");
        clickRow(w, 4);
        QCOMPARE(w.shownUserId(), 5);
        QCOMPARE(fx->user(1, column).toString(), QString("Ann"));
        QCOMPARE(fx->user(1, "Address").toString(), QString("1 Main Street"));
        // The list shows first name, a space and last name, untrimmed. With one of them empty the
        // space stays, after Ann or before it.
        QCOMPARE(w.namesModel()->index(0, 1).data().toString(),
                 first ? QString("Ann ") : QString(" Ann"));
    }

    // Writing that needs an invisible character where it stands comes through a paste exactly
    // as pasted, and is stored so; what the box has no room for is named, never dropped unseen.
    void pastedWritingIsKeptExactly_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::newRow("first name") << "txFirst";
        QTest::newRow("last name") << "txLast";
    }
    void pastedWritingIsKeptExactly()
    {
        QFETCH(QString, boxName);
        testsupport::loadEnglishTexts(3580, 3599);
        testsupport::loadEnglishTexts(3780, 3781);
        const QString column = boxName == "txFirst" ? "FirstName" : "LastName";
        GlobalUsersWindow w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* nameBox = static_cast<RuleLineEdit*>(box(w, boxName.toLatin1().constData()));
        int tried = 0;
        for (const testsupport::TestName& n : writingToPaste()) {
            if (n.name.size() > nameBox->typingLimit())
                continue;
            ++tried;
            nameBox->setFocus();
            nameBox->clear();
            pasteText(nameBox, n.name);
            QVERIFY2(nameBox->text() == n.name, n.tag);
            // No message is queued, so leaving the box must accept the name in silence. What is
            // stored is the trimmed name.
            QTest::keyClick(nameBox, Qt::Key_Tab);
            QVERIFY2(fx->prompt->allAnswered(), n.tag);
            QVERIFY2(fx->user(1, column).toString() == n.name.trimmed(), n.tag);
        }
        // As with the refused names, a minimum count keeps the test from passing with nearly all
        // samples skipped.
        QVERIFY(tried >= 15);

        // More than the box holds: what fits goes in, whole characters only, and the rest is
        // named as what there was no room for.
        const QString x = QString(12, QLatin1Char('x'));
        nameBox->setFocus();
        nameBox->clear();
        fx->prompt->expectMessage(texts::LangText(3780).arg(
            QString::number(nameBox->typingLimit()),
            testsupport::codePoints({0x1F468, 0x200D, 0x1F469}) + QStringLiteral(" Z")));
        pasteText(nameBox, x + testsupport::codePoints({0x1F468, 0x200D, 0x1F469, ' ', 'Z'}));
        QVERIFY(fx->prompt->allAnswered());
        QCOMPARE(nameBox->text(), x);
        // A control character and the lines after the first are named too.
        nameBox->clear();
        // A and B go in. The escape character is refused, and so are the line break and the Cd
        // after it. The message shows the two control characters as their visible symbols, U+241B
        // and U+240A.
        fx->prompt->expectMessage(texts::LangText(3583).arg(QString::fromUtf8("\u241B\u240ACd")));
        // The literal is split because a hex escape takes in the hex digits that follow it, and
        // the B would become part of the number.
        pasteText(nameBox, QStringLiteral("A\x1b"
                                          "B\nCd"));
        QVERIFY(fx->prompt->allAnswered());
        QCOMPARE(nameBox->text(), QString("AB"));
    }

    void badDoorSetShowsNoDoorAndIsReportedOnce()
    {
        fx->addLock(1, 1);
        fx->setUser(1, "UserInLock", "0Z");
        // 0Z is not hex, so the set cannot be read. The message is queued once, and a second
        // report when the user is shown again would fail the test.
        fx->prompt->expectMessage("Load Locks Module\r\nNot Hex Format");
        GlobalUsersWindow w;
        QCOMPARE(w.doorColour(1), QColor(255, 255, 255));
        // Leaving the row saves user 1. The unreadable door set must survive that save unchanged,
        // which the last line checks.
        clickRow(w, 1);
        clickRow(w, 0); // shown again: not reported again
        QCOMPARE(w.doorColour(1), QColor(255, 255, 255));
        QCOMPARE(fx->user(1, "UserInLock").toString(), QString("0Z"));
    }

    void cardLabelKeepsItsCaption()
    {
        // Text 2352 belongs to the title of the group box; the label beside the card type must not
        // pick it up.
        texts::setLangText(2352, "Prox Data");
        GlobalUsersWindow w;
        QCOMPARE(w.findChild<QLabel*>("Label1")->text(), QString("Card Type"));
        QCOMPARE(w.findChild<QGroupBox*>("frProx")->title(), QString("Prox Data"));
    }

    void leavingFieldsWritesThroughAndRefusedPinHoldsTheRow()
    {
        // User 6 holds 555, which makes 5551 unusable for user 1 because one code begins with the
        // other.
        fx->setUser(6, "Code", "555");
        fx->addLock(1, 3);
        fx->hold(1, 1, 3, 40, "1", "4321");
        GlobalUsersWindow w;
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* list = w.findChild<QTableView*>("fgNames");
        QLineEdit* first = box(w, "txFirst");
        first->setFocus();
        QTest::keyClicks(first, "Ann");
        // Leaving the box is enough to store the name, both in the user's record and in the slot
        // the user holds. No row change is needed.
        QTest::keyClick(first, Qt::Key_Tab);
        QCOMPARE(fx->slot(1, 40, "Name").toString(), QString("Ann"));
        QCOMPARE(fx->user(1, "User").toString(), QString("Ann"));

        QLineEdit* pin = box(w, "txPin");
        pin->setFocus();
        // This code starts with user 6's 555 and is refused when the box is left.
        QTest::keyClicks(pin, "5551");
        fx->prompt->expectMessage("Subset of Global User : 6");
        // A real mouse click is used and not `clickRow`, because the click first takes the focus
        // out of the PIN box. The refusal must then stop the row change that the same click asks
        // for.
        const QRect row3 = list->visualRect(list->model()->index(3, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row3.center());
        QTRY_VERIFY(!w.focusHeld());
        QVERIFY(pin->hasFocus());
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(w.shownUserId(), 1);
        // The refused digits are cleared from the box, the list stays on row 0, and nothing has
        // been stored.
        QCOMPARE(pin->text(), QString());
        QCOMPARE(fx->user(1, "Code").toString(), QString());

        // 246 clashes with no other code, so the next click may leave the row. It stores the code
        // in the user's record and in the held slot, then shows user 5.
        QTest::keyClicks(pin, "246");
        const QRect row4 = list->visualRect(list->model()->index(4, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row4.center());
        QTRY_COMPARE(w.shownUserId(), 5);
        QCOMPARE(fx->user(1, "Code").toString(), QString("246"));
        QCOMPARE(fx->slot(1, 40, "Code").toString(), QString("246"));
    }

    void rowChangeSavesTheUserLeft_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("full list") << "full";
        QTest::newRow("name search") << "search";
    }
    void rowChangeSavesTheUserLeft()
    {
        QFETCH(QString, mode);
        fx->setUser(4, "User", "Ann Smith");
        fx->setUser(9, "User", "Bo Smithers");
        GlobalUsersWindow w;
        int from = 1;
        int to = 4;
        // In a search result the row says nothing about the user number: rows 0 and 1 are users 4
        // and 9. A save that worked from the row would write to the wrong user, which the full
        // list would not reveal as clearly.
        if (mode == "search") {
            // The search ignores case and matches inside a name, so both Smith and Smithers are
            // found. It also shows the first match, so no click is needed in this branch.
            w.searchNames("smi");
            QCOMPARE(w.namesModel()->rowCount(), 2);
            QCOMPARE(w.shownUserId(), 4);
            from = 0;
            to = 1;
        } else {
            clickRow(w, from);
        }
        const int left = w.shownUserId();
        box(w, "txAdd")->setText("1 Main Street");
        box(w, "txFirst")->setText("Cy");
        clickRow(w, to);
        const int arrived = w.namesModel()->userIdAt(to);
        QCOMPARE(w.shownUserId(), arrived);
        QCOMPARE(fx->user(left, "Address").toString(), QString("1 Main Street"));
        QCOMPARE(fx->user(arrived, "Address").toString(), QString());
        // The row of the user left is looked up by user number and must show the new name at once.
        // In the search case it stays listed although the name no longer matches.
        QCOMPARE(w.namesModel()->index(w.namesModel()->rowOfUser(left), 1).data().toString(),
                 QString("Cy "));
        QCOMPARE(box(w, "txAdd")->text(), QString());
    }

    void searchSavesTypedChangesFirst()
    {
        fx->setUser(4, "User", "Ann Smith");
        GlobalUsersWindow w;
        box(w, "txCity")->setText("Springfield");
        // The city was set without leaving the box or the row, so the search itself has to save it
        // before the list is replaced. With no match the window shows user 0 and grey doors.
        w.searchNames("nobody");
        QCOMPARE(w.namesModel()->rowCount(), 0);
        QCOMPARE(w.shownUserId(), 0);
        QCOMPARE(w.doorColour(1), QColor(225, 225, 225));
        QCOMPARE(fx->user(1, "City").toString(), QString("Springfield"));
        w.resetNamesSearch();
        QCOMPARE(w.namesModel()->rowCount(), 2000);
        QCOMPARE(w.namesModel()->headerData(1, Qt::Horizontal).toString(), QString("Name"));
        QCOMPARE(box(w, "txSearch")->text(), QString("Type name here."));
        QCOMPARE(w.shownUserId(), 1);
    }

    // The names list keeps the same headings, from the text table, whichever way it was filled.
    void namesListHeadingsFollowTheTextTable_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("at load") << QStringList{};
        QTest::newRow("name search") << QStringList{"search"};
        QTest::newRow("reset") << QStringList{"reset"};
        QTest::newRow("search, reset") << QStringList{"search", "reset"};
        QTest::newRow("reset, add user") << QStringList{"reset", "add"};
        QTest::newRow("search, add user") << QStringList{"search", "add"};
    }
    void namesListHeadingsFollowTheTextTable()
    {
        QFETCH(QStringList, steps);
        // The headings are set before the window is built, so the first load already has to use
        // them.
        texts::setLangText(2339, QStringLiteral("No."));
        texts::setLangText(2340, QStringLiteral("Full Name"));
        texts::setLangText(2341, QStringLiteral("Code"));
        fx->setUser(3, "User", "Ann Lee");
        GlobalUsersWindow w;
        for (const QString& step : steps) {
            if (step == QLatin1String("search")) {
                w.searchNames(QStringLiteral("ann"));
                QCOMPARE(w.namesModel()->rowCount(), 1);
            } else if (step == QLatin1String("reset")) {
                w.resetNamesSearch();
                QCOMPARE(w.namesModel()->rowCount(), 2000);
            } else {
                // Adding a user fills the list anew with all users, which is why 2001 rows are
                // expected even straight after a search that left one.
                fx->prompt->expectMessage("Add another user slot?", platform::MsgAnswer::Ok);
                w.AddUserSlot();
                QCOMPARE(w.namesModel()->rowCount(), 2001);
            }
        }
        QStringList headings;
        for (int c = 0; c < w.namesModel()->columnCount(); ++c)
            headings << w.namesModel()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headings, (QStringList{"No.", "Full Name", "Code"}));
    }

    void unloadWithRefusedPin_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("two digits") << "12"
                                    << "at least 3 digits";
        QTest::newRow("taken") << "555"
                               << "Duplicate of existing code for Global User : 6";
    }
    void unloadWithRefusedPin()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        fx->setUser(1, "Code", "4321");
        fx->setUser(6, "Code", "555");
        fx->addLock(1, 3);
        fx->hold(1, 1, 3, 40, "1", "4321");
        {
            // The inner block ends the window's life before the stored rows are read, so the
            // checks see what closing has left behind.
            GlobalUsersWindow w;
            box(w, "txPin")->setText(typed);
            box(w, "txLast")->setText("Lee");
            // Closing does not hold the window open for a bad PIN: it reports it, drops it and
            // saves the rest. The old code 4321 stays in the record and the slot, while the new
            // last name reaches both.
            fx->prompt->expectMessage(message);
            w.close();
        }
        QCOMPARE(fx->user(1, "Code").toString(), QString("4321"));
        QCOMPARE(fx->user(1, "LastName").toString(), QString("Lee"));
        QCOMPARE(fx->slot(1, 40, "Code").toString(), QString("4321"));
        QCOMPARE(fx->slot(1, 40, "Name").toString(), QString("Lee"));
        QVERIFY(!datastore::current().GblUsersOpen);
    }

    void pinTakingTheUserOutRepaintsTheDoors()
    {
        fx->setUser(1, "Code", "4321");
        fx->addLock(1, 3);
        fx->hold(1, 1, 3, 40, "1", "4321");
        GlobalUsersWindow w;
        QCOMPARE(w.doorColour(3), QColor(0, 255, 0));
        box(w, "txPin")->setText("");
        // An empty PIN takes this user out of the lock, and the call returns false although the
        // empty code is stored. Door 3 turns from green to white and the slot's user number goes
        // to 0.
        QVERIFY(!w.PinValidate());
        QCOMPARE(w.doorColour(3), QColor(255, 255, 255));
        QCOMPARE(fx->slot(1, 40, "GblUsNo").toInt(), 0);
        QCOMPARE(fx->user(1, "Code").toString(), QString());
        QCOMPARE(w.namesModel()->index(0, 2).data().toString(), QString());
    }

    void failedSaveEndsTheBusyStateAndReloads()
    {
        fx->setUser(3, "FirstName", "Cy");
        GlobalUsersWindow w;
        clickRow(w, 1);
        QCOMPARE(w.shownUserId(), 2);
        box(w, "txFirst")->setText("Typed");
        // Another program removes user 2's row: the save fails and the form is read again.
        fx->db().execute("UPDATE Users SET UserID = 9999 WHERE UserID = 2");
        // The two messages come in this order: first the save of user 2 fails, then reading that
        // user again fails too. The move to user 3 still goes ahead.
        fx->prompt->expectMessage("Global Update\r\nNo current record");
        fx->prompt->expectMessage("Load Global\r\nNo current record");
        clickRow(w, 2);
        // Both busy flags must be off after the failure. The edit of user 3 below then proves that
        // an ordinary save works again.
        QVERIFY(!globalUsers().SavingRecord);
        QVERIFY(!globalUsers().CodesBusy);
        QCOMPARE(w.shownUserId(), 3);
        QCOMPARE(box(w, "txFirst")->text(), QString("Cy"));
        box(w, "txFirst")->setText("Di");
        clickRow(w, 3);
        QCOMPARE(fx->user(3, "FirstName").toString(), QString("Di"));
        // The text typed for user 2 must not have landed in the renumbered row.
        QCOMPARE(fx->user(9999, "FirstName"), QVariant());
    }

    void generateSelectedCodes()
    {
        fx->addLock(1, 3);
        fx->hold(6, 1, 3, 40, "2");
        int next = 100;
        // A counting source makes the codes predictable: user 5 gets 100, user 6 gets 101 and so
        // on up to 104 for user 9.
        setCodeSource([&] { return next++; });
        GlobalUsersWindow w;
        selectRows(w, 8, 4); // users 5 to 9, dragged upwards
        fx->prompt->expectMessage("Generate new codes for users 5 to 9", platform::MsgAnswer::Yes);
        w.GenCodes(0);
        // Codes are stored with six digits. For user 7 the sum is 100 + 7 - 5, so 000102 is
        // expected.
        for (int u = 5; u <= 9; ++u)
            QCOMPARE(fx->user(u, "Code").toString(), QString("000%1").arg(100 + u - 5));
        QCOMPARE(fx->user(4, "Code"), QVariant());
        QCOMPARE(w.namesModel()->index(5, 2).data().toString(), QString("000101"));
        // The slot was type 2 and had no code; gaining one turns it into type 3.
        QCOMPARE(fx->slot(1, 40, "ProxType").toString(), QString("3"));
        QCOMPARE(w.shownUserId(), 1);
        QVERIFY(!globalUsers().CodesBusy);
    }

    // Both menu runs give user 6 its new code in every slot it holds: two of lock 1 and one of
    // lock 2; the old code is left in none.
    void generatedCodeReachesEverySlotHeld_data()
    {
        QTest::addColumn<int>("all");
        QTest::addColumn<QString>("question");
        // The argument of `GenCodes` is 0 for the selected rows and -1 for every user.
        QTest::newRow("selected user") << 0 << "Generate new codes for users 6 to 6";
        QTest::newRow("every user") << -1 << "New codes for all users.";
    }
    void generatedCodeReachesEverySlotHeld()
    {
        QFETCH(int, all);
        QFETCH(QString, question);
        fx->addLock(1, 3);
        fx->addLock(2, 5);
        // The arguments are user, lock, door, slot, slot type and code. All three slots start with
        // the same old code, so a slot that was missed would show up in the counts below.
        fx->hold(6, 1, 3, 40, "0", "246810");
        fx->hold(6, 1, 3, 41, "2", "246810");
        fx->hold(6, 2, 5, 70, "4", "246810");
        fx->setUser(6, "Code", "246810");
        int next = 500000;
        setCodeSource([&] { return next++; });
        GlobalUsersWindow w;
        clickRow(w, 5);
        fx->prompt->expectMessage(question, platform::MsgAnswer::Yes);
        w.GenCodes(all);
        const QString code = fx->user(6, "Code").toString();
        // The source starts at 500000. In a run over every user, user 6 is the sixth to draw and
        // gets 500005; selected alone, it gets the first number.
        QCOMPARE(code, QString::number(all == -1 ? 500005 : 500000));
        QCOMPARE(fx->slot(1, 40, "Code").toString(), code);
        QCOMPARE(fx->slot(1, 41, "Code").toString(), code);
        QCOMPARE(fx->slot(2, 70, "Code").toString(), code);
        QCOMPARE(fx->slot(1, 41, "ProxType").toString(), QString("3"));
        // Each lock has its own table of slots. Counting the old code over a whole table also
        // finds it in slots the test does not name.
        QCOMPARE(
            fx->db().scalar("SELECT COUNT(*) FROM [User Data 1] WHERE Code = '246810'").toInt(), 0);
        QCOMPARE(
            fx->db().scalar("SELECT COUNT(*) FROM [User Data 2] WHERE Code = '246810'").toInt(), 0);
        QCOMPARE(w.namesModel()->index(5, 2).data().toString(), code);
    }

    void codeRunThatFindsNoCodeWritesNothing()
    {
        fx->setUser(4, "Code", "123");
        // The source offers nothing but 123000, which starts with user 4's code 123, so no attempt
        // can succeed. The run gives up at user 1 after 10000 tries and leaves user 1 without a
        // code.
        setCodeSource([] { return 123000; });
        // The message comes from the text table, so a translation covers it.
        texts::setLangText(3000, QStringLiteral("Kein Code für Benutzer %1 nach %2 Versuchen."));
        GlobalUsersWindow w;
        fx->prompt->expectMessage("New codes for all users.", platform::MsgAnswer::Yes);
        fx->prompt->expectMessage("Kein Code für Benutzer 1 nach 10000 Versuchen.");
        w.GenCodes(-1);
        QCOMPARE(fx->user(1, "Code"), QVariant());
        QCOMPARE(fx->user(4, "Code").toString(), QString("123"));
        QVERIFY(!globalUsers().CodesBusy);
    }

    // A list at its last user number takes no further row; the text table gives the message.
    void fullListTakesNoRow()
    {
        // One row with the highest allowed number is enough to make the list full, whatever the
        // number of rows: the fixture's 2000 plus this one make 2001.
        fx->db().execute(QStringLiteral("INSERT INTO Users (UserID) VALUES (?)"), {kMaxUserId});
        texts::setLangText(3001, QStringLiteral("Die Liste ist mit %1 Benutzern voll."));
        GlobalUsersWindow w;
        // The question still comes first, and the refusal follows the Ok. The count afterwards
        // must be the same 2001.
        fx->prompt->expectMessage("Add another user slot?", platform::MsgAnswer::Ok);
        fx->prompt->expectMessage(
            QStringLiteral("Die Liste ist mit %1 Benutzern voll.").arg(kMaxUserId));
        w.AddUserSlot();
        QCOMPARE(fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 2001);
    }

    void deleteCodesWithOneRowTakesEveryone()
    {
        fx->setUser(2, "Code", "222");
        fx->setUser(1500, "Code", "1500");
        GlobalUsersWindow w;
        // One selected row does not limit the deletion: the question speaks of every user, and
        // users 2 and 1500 lose their codes though row 7 was chosen. The first round answers No
        // and must change nothing.
        clickRow(w, 7);
        fx->prompt->expectMessage("The codes of every user will be deleted.",
                                  platform::MsgAnswer::No);
        w.DelCodes();
        QCOMPARE(fx->user(2, "Code").toString(), QString("222"));
        fx->prompt->expectMessage("The codes of every user will be deleted.",
                                  platform::MsgAnswer::Yes);
        w.DelCodes();
        QCOMPARE(fx->user(2, "Code").toString(), QString());
        QCOMPARE(fx->user(1500, "Code").toString(), QString());
        QCOMPARE(w.namesModel()->index(1499, 2).data().toString(), QString());
    }

    void popupCodesReachesTheWindow()
    {
        // The window type has to be registered before the main window is asked to open it by its
        // name.
        registerGlobalUsersWindow();
        shell::MainWindow main;
        main.setAccountButtonsEnabled(true);
        main.button(14)->trigger();
        auto* w = qobject_cast<GlobalUsersWindow*>(main.childWindow("GblUsers"));
        QVERIFY(w);
        QMenu* menu = main.codesMenu();
        QCOMPARE(menu->objectName(), QString("PopupCodes"));
        // The menu is not really opened here, so the signal is sent by hand to let the actions
        // take the state they would have on screen.
        emit menu->aboutToShow();
        QVERIFY(menu->findChild<QAction*>("PopupGenAll")->isEnabled());
        QVERIFY(menu->findChild<QAction*>("PopupAdd")->isEnabled());
        fx->prompt->expectMessage("New codes for all users.", platform::MsgAnswer::No);
        menu->findChild<QAction*>("PopupGenAll")->trigger();
        // A freshly opened window stands on user 1, so the selection is the range 1 to 1.
        fx->prompt->expectMessage("Generate new codes for users 1 to 1", platform::MsgAnswer::No);
        menu->findChild<QAction*>("PopupGenSel")->trigger();
        fx->prompt->expectMessage("The codes of every user", platform::MsgAnswer::No);
        menu->findChild<QAction*>("PopupDel")->trigger();
        // Ok adds row 2000 of the list, which is user 2001, to the list and the table. The Cancel
        // further down must leave the list at 2001 rows.
        fx->prompt->expectMessage("Add another user slot?", platform::MsgAnswer::Ok);
        menu->findChild<QAction*>("PopupUser")->trigger();
        QCOMPARE(w->namesModel()->rowCount(), 2001);
        QCOMPARE(w->namesModel()->index(2000, 0).data().toString(), QString("2001"));
        QCOMPARE(fx->db().scalar("SELECT count(*) FROM Users").toInt(), 2001);
        fx->prompt->expectMessage("Add another user slot?", platform::MsgAnswer::Cancel);
        menu->findChild<QAction*>("PopupUser")->trigger();
        QCOMPARE(w->namesModel()->rowCount(), 2001);
    }

    void neverOpenWithLockData()
    {
        registerGlobalUsersWindow();
        users::registerLockDataWindow();
        shell::MainWindow main;
        main.setAccountButtonsEnabled(true);
        main.setLockButtonsEnabled(true);
        // The lock data window is opened first, so that opening the global users has something to
        // close. The second half goes the other way, through button 6.
        main.showChild("Form1");
        QVERIFY(main.childWindow("Form1"));
        main.button(14)->trigger();
        QVERIFY(main.childWindow("GblUsers"));
        QVERIFY(!main.childWindow("Form1"));
        QVERIFY(datastore::current().GblUsersOpen);
        main.button(6)->trigger();
        // Besides the window going away, the open flag must be cleared, as it is when the user
        // closes the window directly.
        QVERIFY(!main.childWindow("GblUsers"));
        QVERIFY(!datastore::current().GblUsersOpen);
    }
};

// Supplies `main` with an application object for widgets. The include after it is needed because a
// class with `Q_OBJECT` is defined in this source file and not in a header.
QTEST_MAIN(TestGlobalUsersWindow)
#include "tst_globaluserswindow.moc"
