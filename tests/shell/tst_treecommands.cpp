/*
 * Runs the main window's tree menu commands from start to finish: new account, new lock, clone,
 * delete and the password recheck. The commands open modal dialogs that block the caller, so a
 * test first arms whenModal() with what to do in each dialog and then triggers the menu action.
 * Results are checked in three places: the tree, the shared datastore state and the account's own
 * database file, which locksOf() finds through the index. That state is global to the process, so
 * init() resets it before each test and data row.
 */
#include "IndexFixture.h"

#include "datastore/State.h"
#include "platform/Database.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/PasswordPrompt.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

using namespace shell;
using namespace texts;

namespace {

// Runs action on the modal dialog of the given object name once it is up.
void whenModal(const QString& name, std::function<void(QDialog*)> action)
{
    // A modal dialog runs its own event loop inside the call that opened it, so the code after
    // that call cannot reach the dialog. The timer keeps firing in that inner loop and acts from
    // there, which is why it must be started before the command.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, name, action] {
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Matching by name lets several watchers wait at once: the one for Form3 ignores Form10
        // and keeps polling until its own dialog is up.
        if (w && w->objectName() == name && w->isVisible()) {
            // Stopped before the action runs, because the action may spin the event loop again and
            // a second tick would repeat it. deleteLater() is used since the timer is still
            // emitting its signal here.
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start(10);
}

void fillNewLock(QDialog* d, const QString& description, const QString& model)
{
    // Description and model are set before Command3 is clicked, since that click submits the
    // dialog.
    d->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(description);
    auto* combo = d->findChild<QComboBox*>(QStringLiteral("Combo1"));
    // findText() gives -1 for a model that is not offered, which leaves the combo without a
    // selection.
    combo->setCurrentIndex(combo->findText(model));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
}

// Labels of the direct children in tree order, read from column 0.
QStringList childTexts(QTreeWidgetItem* account)
{
    QStringList texts;
    for (int i = 0; i < account->childCount(); ++i)
        texts << account->child(i)->text(0);
    return texts;
}

} // namespace

class TestTreeCommands : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;
    // The platform layer holds a raw pointer to this object, so cleanup() uninstalls it before
    // destroying it.
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    QString indexPath() const
    {
        // Read from the shared state at each call, so it follows the data folder in use at that
        // moment.
        return datastore::current().DataDir + QStringLiteral("Brevik.mdb");
    }

    // New Account from the tree menu, with the first lock the account cannot do without (a VR5).
    void newAccount(MainWindow& window, const QString& account, const QString& firstLock)
    {
        // Both watchers are armed before the trigger, because the account dialog and the first
        // lock's dialog both open inside that one call.
        whenModal(QStringLiteral("Form10"), [account](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(account);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Command1")),
                              Qt::LeftButton);
        });
        whenModal(QStringLiteral("Form3"),
                  [firstLock](QDialog* d) { fillNewLock(d, firstLock, QStringLiteral("VR5")); });
        trigger(window, "treMnuNewAcct");
    }

    void trigger(MainWindow& window, const char* item)
    {
        // Menu actions are looked up by object name, so renaming an action in the window breaks
        // these tests.
        QAction* a = window.treeMenu()->findChild<QAction*>(QString::fromLatin1(item));
        QVERIFY(a);
        // Returns only after the command has finished, including any modal dialogs it opened.
        a->trigger();
    }
    // Counts the locks on disk, independently of the tree: the index gives the account's file name
    // by its description, then the rows of that file's Accounts table are counted.
    int locksOf(const QString& account)
    {
        platform::Database index = platform::Database::open(indexPath());
        const QString file =
            index
                .scalar(QStringLiteral("SELECT \"File\" FROM \"Index\" WHERE \"Description\" = ?"),
                        {account})
                .toString();
        // The account file is opened with the session's current password, while the index above is
        // opened without one.
        platform::Database db = platform::Database::open(datastore::current().DataDir + file,
                                                         datastore::current().CurPassword);
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Accounts\"")).toInt();
    }

private slots:
    void init()
    {
        // The Lock Data window belongs to another subsystem; opening a lock needs a window of that
        // name.
        MainWindow::registerWindow(QStringLiteral("Form1"), [](QWidget*) { return new QWidget; });
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        // These globals outlive a test, so without the resets one test's current lock or password
        // would carry over into the next.
        datastore::reset();
        resetState();
        resetTextTable();
    }
    void cleanup()
    {
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        // Uninstalled before the reset below, so the platform layer is not left pointing at a
        // destroyed prompt.
        platform::setPrompt(nullptr);
        prompt.reset();
        folders.reset();
    }

    void accountAndLocksFromTheTreeMenu()
    {
        MainWindow window;
        QCOMPARE(window.load(), StartupOutcome::Ready);
        // The window has made itself the host that the accounts code calls back into.
        QCOMPARE(accounts::mainWindowHost(), static_cast<accounts::MainWindowHost*>(&window));
        // Only the Lock Data window opens with a lock: the others arrive with their subsystems.
        datastore::State& s = datastore::current();
        // Must be cleared before the first lock is opened, because opening a lock reads them.
        s.StartSchedule = s.StartScheduleView = s.StartFeatures = s.StartEventLog = false;

        // New Account, then the first lock the account cannot do without.
        newAccount(window, QStringLiteral("North"), QStringLiteral("Front"));
        QCOMPARE(window.tree()->topLevelItemCount(), 1);
        QTreeWidgetItem* north = window.tree()->topLevelItem(0);
        QCOMPARE(north->text(0), QStringLiteral("North"));
        QCOMPARE(childTexts(north).size(), 1);
        // A lock's label ends in " : " and its description, so tests match the ending and leave
        // the leading part open.
        QVERIFY(childTexts(north).first().endsWith(QStringLiteral(" : Front")));
        QCOMPARE(datastore::current().CurLockDesc, QStringLiteral("Front"));
        // The new account is open in the tree with its first lock selected.
        QVERIFY(north->isExpanded());
        QCOMPARE(window.tree()->currentItem(), north->child(0));
        // Reads as an implication: if Form21 is available, button 13 must be enabled; if it is
        // not, the check passes either way.
        QVERIFY(window.button(13)->isEnabled() ||
                !MainWindow::windowAvailable(QStringLiteral("Form21")));

        // New Lock in the selected node's account.
        window.tree()->setCurrentItem(north);
        whenModal(QStringLiteral("Form3"), [](QDialog* d) {
            fillNewLock(d, QStringLiteral("Back"), QStringLiteral("VR5"));
        });
        trigger(window, "treMnuNewLck");
        // Fetched again because a command may rebuild the tree, which would leave the earlier item
        // pointer dangling.
        north = window.tree()->topLevelItem(0);
        QCOMPARE(north->childCount(), 2);
        QCOMPARE(locksOf(QStringLiteral("North")), 2);
        // The new lock has become the current one, so the later change back to Front can only come
        // from the double-click.
        QCOMPARE(datastore::current().CurLockDesc, QStringLiteral("Back"));

        // Open the first lock by double-click.
        QTreeWidgetItem* front = nullptr;
        // Searched by label ending, so the test does not depend on the order of the locks.
        for (int i = 0; i < north->childCount(); ++i)
            if (north->child(i)->text(0).endsWith(QStringLiteral("Front")))
                front = north->child(i);
        QVERIFY(front);
        window.tree()->setCurrentItem(front);
        // Called directly instead of sending mouse events; it works on the current item, which is
        // why that is set first.
        window.treeDoubleClicked();
        QCOMPARE(datastore::current().CurLockDesc, QStringLiteral("Front"));
        QCOMPARE(datastore::current().CurAcctDesc, QStringLiteral("North"));
        QVERIFY(!datastore::current().CurLockFile.isEmpty());
        QCOMPARE(datastore::current().LastLockDesc,
                 QStringLiteral("Front")); // the node's description

        // Delete the other lock: asked first (text 2456 and the node), then gone from account and
        // tree.
        north = window.tree()->topLevelItem(0);
        QTreeWidgetItem* back = nullptr;
        for (int i = 0; i < north->childCount(); ++i)
            if (north->child(i)->text(0).endsWith(QStringLiteral("Back")))
                back = north->child(i);
        QVERIFY(back);
        window.tree()->setCurrentItem(back);
        prompt->expectMessage(QStringLiteral(" : Back"), platform::MsgAnswer::Yes);
        trigger(window, "treMnuDelLock");
        // Both the account file and the tree must go from two locks to one.
        QCOMPARE(locksOf(QStringLiteral("North")), 1);
        north = window.tree()->topLevelItem(0);
        QCOMPARE(north->childCount(), 1);
        QVERIFY(north->child(0)->text(0).endsWith(QStringLiteral(" : Front")));

        // The last lock of an account is never deleted.
        window.tree()->setCurrentItem(north->child(0));
        // The question is asked even for the last lock. After the Yes a second message follows,
        // and the count stays at 1.
        prompt->expectMessage(QStringLiteral(" : Front"), platform::MsgAnswer::Yes);
        prompt->expectMessage(QString());
        trigger(window, "treMnuDelLock");
        QCOMPARE(locksOf(QStringLiteral("North")), 1);
    }

    // The account stays open in the tree after every New Lock, the second and third included.
    void newLocksKeepTheAccountOpen()
    {
        MainWindow window;
        QCOMPARE(window.load(), StartupOutcome::Ready);
        datastore::State& s = datastore::current();
        s.StartSchedule = s.StartScheduleView = s.StartFeatures = s.StartEventLog = false;
        newAccount(window, QStringLiteral("North"), QStringLiteral("Front"));
        // Starts at 1 for the first lock made with the account, so the two rounds expect 2 and
        // then 3 children.
        int locks = 1;
        for (const QString& name : {QStringLiteral("Back"), QStringLiteral("Side")}) {
            // Selects the account node again for each round, as New Lock adds to the selected
            // node's account.
            window.tree()->setCurrentItem(window.tree()->topLevelItem(0));
            whenModal(QStringLiteral("Form3"),
                      [name](QDialog* d) { fillNewLock(d, name, QStringLiteral("VR5")); });
            trigger(window, "treMnuNewLck");
            QTreeWidgetItem* north = window.tree()->topLevelItem(0);
            QCOMPARE(north->childCount(), ++locks);
            QVERIFY2(north->isExpanded(), qPrintable(name));
        }
    }

    void cloneLockCopiesTheOpenLock()
    {
        MainWindow window;
        QCOMPARE(window.load(), StartupOutcome::Ready);
        // Spelled out instead of calling newAccount(), because that helper always makes a VR5 and
        // this test needs a VR2.
        whenModal(QStringLiteral("Form10"), [](QDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("East"));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Command1")),
                              Qt::LeftButton);
        });
        whenModal(QStringLiteral("Form3"), [](QDialog* d) {
            fillNewLock(d, QStringLiteral("Gate"), QStringLiteral("VR2"));
        });
        trigger(window, "treMnuNewAcct");
        // Starts at 0, so the check below also fails if the clone dialog was never handled.
        int offered = 0;
        whenModal(QStringLiteral("Form3"), [&offered](QDialog* d) {
            // Only the description is filled in; the model stays as the dialog preselected it. The
            // count is taken before the click submits the dialog.
            offered = d->findChild<QComboBox*>(QStringLiteral("Combo1"))->count();
            d->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("Gate copy"));
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Command3")),
                              Qt::LeftButton);
        });
        trigger(window, "treMnuClnLck");
        QVERIFY(offered > 0 && offered < 16); // a clone stays in the lock's family
        // The original and its copy make two, both in the file and in the tree.
        QCOMPARE(locksOf(QStringLiteral("East")), 2);
        QCOMPARE(window.tree()->topLevelItem(0)->childCount(), 2);
    }

    // After the data folder changed, the first New Account or Delete Lock only asks for the
    // program password; the command itself runs the next time.
    void recheckAsksForThePasswordFirst_data()
    {
        // Both commands go through the same steps, so the rows differ only in the action
        // triggered.
        QTest::addColumn<QString>("item");
        QTest::newRow("new account") << QStringLiteral("treMnuNewAcct");
        QTest::newRow("delete lock") << QStringLiteral("treMnuDelLock");
    }
    void recheckAsksForThePasswordFirst()
    {
        QFETCH(QString, item);
        MainWindow window;
        QCOMPARE(window.load(), StartupOutcome::Ready);
        // Written after load(), so the window started without this password and has to ask for it
        // now.
        shelltest::setPasswordRow(indexPath(), HashPassword(QStringLiteral("Door42"), 1000), true);
        // Set by hand to put the program in the state that follows a change of data folder.
        state().PasswordRecheck = true;
        // No whenModal() watcher is armed, since the command's own dialog must not open this time.
        window.treeMenu()->findChild<QAction*>(item)->trigger();
        auto* form = window.findChild<PasswordPrompt*>();
        QVERIFY(form);
        // Keeps processing events until the form shows, as it may not be visible yet when
        // trigger() returns.
        QTRY_VERIFY(form->isVisible());
        // A modal window is allowed only if it is the password form itself; any other would mean
        // that the command had run.
        QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == form);
        form->m_passwordEdit->setText(QStringLiteral("wrong"));
        // Queued before Return is pressed, because the message comes up while that key is handled.
        prompt->expectMessage(QString()); // a wrong password is said so
        QTest::keyClick(form->m_passwordEdit, Qt::Key_Return);
        QVERIFY(state().PasswordRecheck); // cleared only when the password is right
        // The box is emptied after a failed try, and the same form takes the next one.
        QVERIFY(form->m_passwordEdit->text().isEmpty());
        form->m_passwordEdit->setText(QStringLiteral("Door42"));
        QTest::keyClick(form->m_passwordEdit, Qt::Key_Return);
        QVERIFY(!state().PasswordRecheck);
        // The accepted password becomes the session's current one, which locksOf() also uses to
        // open account files.
        QCOMPARE(datastore::current().CurPassword, QStringLiteral("Door42"));
    }
};

// Creates the QApplication that whenModal() relies on as parent and context for its timers.
QTEST_MAIN(TestTreeCommands)
#include "tst_treecommands.moc"
