/*
 * Drives the real main window through start-up, child window placement, toolbar and menu actions,
 * the account tree and help. Each test gets fresh temporary folders and reset global state, and a
 * scripted prompt stands in for the user: expected messages and inputs are queued first, then the
 * action that raises them runs. The window is exercised in two steps, since the constructor
 * already loads texts and takes the screen size, while load() does the start-up work and returns
 * its outcome. Cleanup fails a test whose script and prompts did not match.
 */
#include "IndexFixture.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "link/PcClock.h"
#include "platform/ProfileFile.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/PasswordPrompt.h"
#include "shell/ui/WindowPlacement.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"
#include "texts/ui/Twips.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace shell;
using namespace texts;

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;
    // The platform layer is given the raw pointer, so cleanup() unregisters it before this object
    // is destroyed.
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    QString indexPath() const { return folders->programDir() + QStringLiteral("Brevik.mdb"); }

    // Types into the password prompt once it is up.
    void typeIntoPrompt(const QStringList& attempts)
    {
        // The prompt is modal and blocks its caller, so the typing is queued as a zero timer that
        // fires inside the prompt's own event loop. This has to be called before the action that
        // opens the prompt; afterwards would be too late.
        QTimer::singleShot(0, this, [attempts]() {
            auto* form = qobject_cast<PasswordPrompt*>(QApplication::activeModalWidget());
            QVERIFY(form);
            for (const QString& a : attempts) {
                form->m_passwordEdit->setText(a);
                // Return submits the attempt. A wrong one leaves the prompt up for the next round
                // of the loop, and the right one closes it, so the reject() below is then skipped.
                QTest::keyClick(form->m_passwordEdit, Qt::Key_Return);
            }
            if (form->isVisible())
                form->reject(); // the prompt was left without the right password
        });
    }

    // The clock questions' texts, once the window has loaded its (missing) language database.
    static void setClockTexts()
    {
        // These texts are what the scripted inputs "new time" and "new date" are matched against,
        // so a test that expects those questions must call this between building the window and
        // raising them.
        setLangText(1311, QStringLiteral("Enter the new time"));
        setLangText(1312, QStringLiteral("Time"));
        setLangText(1308, QStringLiteral("Enter the new date"));
        setLangText(1309, QStringLiteral("Date"));
    }

private slots:
    void init()
    {
        // Settings, shell state and the text table are global to the process; without these resets
        // a password or data folder from one test would carry over into the next. The prompt is in
        // place before any window exists, because building or loading one may already ask
        // something.
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        datastore::reset();
        resetState();
        resetTextTable();
    }
    void cleanup()
    {
        // Checked while the prompt still exists. It catches questions that were scripted but never
        // asked, and the failure text lists those that came unexpected.
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        platform::setPrompt(nullptr);
        prompt.reset();
        folders.reset();
    }

    void firstStartMakesSettingsAndIndex()
    {
        MainWindow window;
        QVERIFY(textTable().noLanguage);
        // Read before load(), so the notice about the missing language database comes from the
        // constructor.
        QCOMPARE(window.deferredNotices().size(),
                 1); // shown once the window is up, never blocking start-up
        QCOMPARE(window.load(), StartupOutcome::Ready);
        QVERIFY(QFile::exists(folders->programDir() + QStringLiteral("Brevik.ini")));
        const PasswordRow row = ReadPasswordRow(indexPath());
        QVERIFY(row.Password.isEmpty());
        platform::Database db = platform::Database::open(indexPath());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Password\"")).toInt(), 1);
        // The fallback passed here is empty, so "False" can only come from the file itself:
        // start-up writes the default out and does not merely assume it.
        QCOMPARE(platform::ProfileFile::read(folders->programDir() + QStringLiteral("Brevik.ini"),
                                             QStringLiteral("Options"), QStringLiteral("Reader"),
                                             QString()),
                 QStringLiteral("False"));
        QVERIFY(window.findChild<QAction*>(QStringLiteral("MnuPass"))->isEnabled());
        QVERIFY(window.findChild<QAction*>(QStringLiteral("MnuOpt"))->isEnabled());
        QVERIFY(!window.button(6)->isEnabled());
        QVERIFY(window.button(1)->isEnabled());
        QVERIFY(window.button(19)->isEnabled());
        // Without a language database the menus keep their English captions.
        QCOMPARE(window.findChild<QAction*>(QStringLiteral("MnuFileQuit"))->text(),
                 QStringLiteral("E&xit"));
    }

    void startupAsksForTheProgramPassword_data()
    {
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<int>("outcome");
        QTest::newRow("wrong then right")
            << QStringList{"nope", "Door42"} << int(StartupOutcome::Ready);
        QTest::newRow("left without it")
            << QStringList{"nope"} << int(StartupOutcome::PasswordRefused);
    }
    void startupAsksForTheProgramPassword()
    {
        QFETCH(QStringList, attempts);
        QFETCH(int, outcome);
        shelltest::makeIndexDb(indexPath());
        // The password is stored in the old digest form, which isSaltedHash() does not accept.
        // That lets the last check tell an upgraded row from an untouched one.
        shelltest::setPasswordRow(indexPath(), LegacyMd5Digest(QStringLiteral("Door42")), true);
        MainWindow window;
        // Each wrong password is answered with a message before the next try.
        for (const QString& a : attempts)
            if (a != QLatin1String("Door42"))
                prompt->expectMessage(QString());
        typeIntoPrompt(attempts);
        QCOMPARE(int(window.load()), outcome);
        const bool accepted = outcome == int(StartupOutcome::Ready);
        // After a refusal the password in force must stay empty; the wrong attempt must not be
        // kept.
        QCOMPARE(datastore::current().CurPassword, accepted ? QStringLiteral("Door42") : QString());
        QCOMPARE(isSaltedHash(ReadPasswordRow(indexPath()).Password),
                 accepted); // upgraded on the right one
    }

    // New child windows step down and right from the one opened before, and every one of them,
    // however large it asks to be, lies wholly inside the work area.
    void childWindowsCascadeInsideTheWorkArea()
    {
        // Returns a factory, not a widget: the window calls it later, when the child is first
        // shown. The size is captured by value because the argument is gone by then.
        auto sized = [](QSize size) {
            return [size](QWidget*) {
                auto* w = new QWidget;
                w->resize(size);
                return w;
            };
        };
        // Registration is static and comes before the window is built; showChild() then finds the
        // factory by this name.
        MainWindow::registerWindow(QStringLiteral("CascadeA"), sized(QSize(300, 200)));
        MainWindow::registerWindow(QStringLiteral("CascadeB"), sized(QSize(300, 200)));
        MainWindow::registerWindow(QStringLiteral("CascadeC"), sized(QSize(300, 200)));
        MainWindow::registerWindow(QStringLiteral("CascadeWide"), sized(QSize(5000, 300)));
        MainWindow window;
        QCOMPARE(window.load(), StartupOutcome::Ready);
        // The qualified call runs QMainWindow's own show(), whatever MainWindow declares under
        // that name.
        window.QMainWindow::show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The registered widget is wrapped in a sub-window, and it is the wrapper that has the
        // position. The cast gives null if the parent is anything else, which the check on a, b
        // and c catches.
        auto frame = [](QWidget* w) { return qobject_cast<QMdiSubWindow*>(w->parentWidget()); };
        QMdiSubWindow* a = frame(window.showChild(QStringLiteral("CascadeA")));
        QMdiSubWindow* b = frame(window.showChild(QStringLiteral("CascadeB")));
        QMdiSubWindow* c = frame(window.showChild(QStringLiteral("CascadeC")));
        QVERIFY(a && b && c);
        QVERIFY2(b->x() > a->x() && b->y() > a->y(), qPrintable(QStringLiteral("%1,%2 after %3,%4")
                                                                    .arg(b->x())
                                                                    .arg(b->y())
                                                                    .arg(a->x())
                                                                    .arg(a->y())));
        QVERIFY(c->x() > b->x() && c->y() > b->y());
        // Showing an open window again does not move it.
        const QPoint bAt = b->pos();
        window.showChild(QStringLiteral("CascadeB"));
        QCOMPARE(b->pos(), bAt);
        QMdiSubWindow* wide = frame(window.showChild(QStringLiteral("CascadeWide")));
        // Sub-windows are children of the area's viewport, so their geometry and this rectangle
        // use the same coordinates. The area's own rectangle would count any scroll bars as usable
        // room.
        const QRect area = window.mdiArea()->viewport()->rect();
        for (QMdiSubWindow* sub : {a, b, c, wide})
            QVERIFY2(area.contains(sub->geometry()),
                     qPrintable(QStringLiteral("%1 outside %2 x %3")
                                    .arg(sub->widget()->objectName())
                                    .arg(area.width())
                                    .arg(area.height())));
        // A window that grows later is brought back inside.
        c->resize(c->width() + 5000, c->height());
        keepInsideArea(c);
        QVERIFY(area.contains(c->geometry()));
    }

    // A child window whose layout needs more room than the work area has keeps that room (its
    // controls would otherwise lie over one another): it starts at the area's top left, and the
    // area scrolls to the rest of it.
    void childLargerThanTheWorkAreaKeepsItsLayout()
    {
        MainWindow::registerWindow(QStringLiteral("Tall"), [](QWidget*) {
            auto* w = new QWidget;
            auto* layout = new QVBoxLayout(w);
            // Sixty stacked buttons give the layout a minimum height. The plain widgets of the
            // cascade test have no layout and so could simply be shrunk.
            for (int i = 0; i < 60; ++i)
                layout->addWidget(new QPushButton(QString::number(i), w));
            return w;
        });
        MainWindow window;
        QCOMPARE(window.load(), StartupOutcome::Ready);
        window.QMainWindow::show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* sub =
            qobject_cast<QMdiSubWindow*>(window.showChild(QStringLiteral("Tall"))->parentWidget());
        QVERIFY(sub);
        QMdiArea* area = window.mdiArea();
        // A precondition: on a screen tall enough for all the buttons, the checks after it would
        // prove nothing.
        QVERIFY(sub->minimumSizeHint().height() > area->viewport()->height());
        QVERIFY(sub->height() >= sub->minimumSizeHint().height());
        QCOMPARE(sub->pos(), QPoint(0, 0));
        // A second pass over a window already placed must not squeeze it below its layout's
        // minimum either.
        keepInsideArea(sub);
        QVERIFY(sub->height() >= sub->minimumSizeHint().height());
        // Scroll bars are updated through events, so this waits for them. Their range must then
        // reach the hidden part: a window 1500 high in a viewport of 600 needs a maximum of at
        // least 900.
        QTRY_VERIFY(area->verticalScrollBar()->isVisible());
        QVERIFY(area->verticalScrollBar()->maximum() >= sub->height() - area->viewport()->height());
    }

    // A window of its own larger than the screen, or reaching past it, is brought onto it.
    void ownWindowsKeptOnScreen()
    {
        keepWindowsOnScreen(qApp);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget big;
        // Wrong in both ways at once. On a screen 800 wide starting at 0, the window begins at 749
        // and is 1200 wide, so it must be both narrowed and moved.
        big.setGeometry(screen.right() - 50, screen.top() + 10, screen.width() + 400, 300);
        big.show();
        QVERIFY(QTest::qWaitForWindowExposed(&big));
        QVERIFY2(screen.contains(big.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                 .arg(big.x())
                                                                 .arg(big.y())
                                                                 .arg(big.width())
                                                                 .arg(big.height())));
    }

    void toolbarEnablesOnlyWhatExists()
    {
        MainWindow::registerWindow(QStringLiteral("Form1"), [](QWidget*) { return new QWidget; });
        MainWindow window;
        QCOMPARE(window.load(), StartupOutcome::Ready);
        QVERIFY(!window.button(6)->isEnabled());
        // A lock button needs two things, the general switch and a registered window. Button 6 has
        // both now, while button 7 has the switch alone.
        window.setLockButtonsEnabled(true);
        QVERIFY(window.button(6)->isEnabled());  // the Lock Data window is registered
        QVERIFY(!window.button(7)->isEnabled()); // the time zone window is not (yet)
        window.button(6)->trigger();
        QVERIFY(window.childWindow(QStringLiteral("Form1")));
        window.closeLockForms();
        QVERIFY(!window.childWindow(QStringLiteral("Form1")));
        window.setLockButtonsEnabled(false);
        QVERIFY(!window.button(6)->isEnabled());
    }

    // The start-up question and the Options menu's Change Time and Change Date ask for the PC's
    // time and date and set them.
    void timeAndDateQuestionAtStartup_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("changed") << true;
        QTest::newRow("declined") << false;
    }
    void timeAndDateQuestionAtStartup()
    {
        QFETCH(bool, yes);
        QList<QDateTime> set;
        // Replaces the real setter, so the test never changes the PC's clock; returning true
        // reports success. The lambda refers to the local list, so it must be removed before the
        // function returns.
        locklink::setPcClockSetter([&set](const QDateTime& when) {
            set.append(when);
            return true;
        });
        // Written before the window loads, because load() reads this setting and asks the
        // question.
        QVERIFY(platform::ProfileFile::write(
            folders->programDir() + QStringLiteral("Brevik.ini"), QStringLiteral("Options"),
            QStringLiteral("TimeDatePrompt"), QStringLiteral("True")));
        prompt->expectMessage(QStringLiteral("Would You like to change This?"),
                              yes ? platform::MsgAnswer::Yes : platform::MsgAnswer::No);
        // With No, nothing more is scripted, so a time or date question that still came would fail
        // the test in cleanup.
        if (yes) {
            prompt->expectInput(QStringLiteral("new time"), QStringLiteral("10:15:30"));
            prompt->expectInput(QStringLiteral("new date"), QStringLiteral("12/24/26"));
        }
        MainWindow window;
        setClockTexts();
        QCOMPARE(window.load(), StartupOutcome::Ready);
        locklink::setPcClockSetter({});
        // Time and date are set by separate calls in the order asked, so the first entry is judged
        // by its time and the second by its date. 12/24/26 is read as month, day and a year in the
        // 2000s.
        QCOMPARE(set.size(), yes ? 2 : 0);
        if (yes) {
            QCOMPARE(set[0].time(), QTime(10, 15, 30));
            QCOMPARE(set[1].date(), QDate(2026, 12, 24));
        }
    }

    void timeAndDateMenus()
    {
        QList<QDateTime> set;
        locklink::setPcClockSetter([&set](const QDateTime& when) {
            set.append(when);
            return true;
        });
        MainWindow window;
        setClockTexts();
        QCOMPARE(window.load(), StartupOutcome::Ready);
        auto* time = window.findChild<QAction*>(QStringLiteral("MnuTime"));
        auto* date = window.findChild<QAction*>(QStringLiteral("MnuDate"));
        QVERIFY(time->isEnabled());
        QVERIFY(date->isEnabled());
        QVERIFY(!window.findChild<QAction*>(QStringLiteral("MnuTimeDate"))->isVisible());
        // Seconds may be left out: 7:05 becomes 7:05:00. Each answer is queued just before its
        // trigger, which asks at once.
        prompt->expectInput(QStringLiteral("new time"), QStringLiteral("7:05"));
        time->trigger();
        // A leap day, valid because 2028 is a leap year.
        prompt->expectInput(QStringLiteral("new date"), QStringLiteral("02/29/28"));
        date->trigger();
        prompt->expectInput(QStringLiteral("new date"), std::nullopt); // Cancel changes nothing
        date->trigger();
        locklink::setPcClockSetter({});
        // Three questions but two settings, as the cancelled one must not reach the setter.
        QCOMPARE(set.size(), 2);
        QCOMPARE(set[0].time(), QTime(7, 5));
        QCOMPARE(set[1].date(), QDate(2028, 2, 29));
    }

    // The screen size decides where lock windows open; it is taken once, from the primary screen.
    void screenSizeIsTakenAtStart()
    {
        // Emptied so that the value can come only from the constructor; load() is deliberately not
        // needed. The whole screen counts here, not the part left free by task bars.
        datastore::current().ScreenRes.clear();
        MainWindow window;
        const QSize size = QGuiApplication::primaryScreen()->size();
        QCOMPARE(datastore::current().ScreenRes,
                 QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    }

    void treeShowsAccountsAndRenames()
    {
        MainWindow window;
        QCOMPARE(window.load(), StartupOutcome::Ready);
        prompt->expectMessage(QString()); // the empty-index notice (texts 2372 to 2374)
        window.button(1)->trigger();
        QVERIFY(window.treePanel()->isVisibleTo(&window));
        QCOMPARE(window.tree()->topLevelItemCount(), 0);

        QVERIFY(!datastore::NewAccountFile(QStringLiteral("North")).isEmpty());
        QVERIFY(!datastore::NewAccountFile(QStringLiteral("South")).isEmpty());
        // The button is triggered again to fill the tree from the index, which has gained two
        // accounts since.
        window.button(1)->trigger();
        QCOMPARE(window.tree()->topLevelItemCount(), 2);

        // This pointer is used through all the renames below, so a rename, refused or accepted,
        // must keep the item and not rebuild the tree.
        QTreeWidgetItem* north = window.tree()->topLevelItem(0);
        window.tree()->setCurrentItem(north);
        prompt->expectMessage(QString()); // text 2472: the name is taken
        window.beginRename();
        // Setting the text stands in for the user finishing the edit. The change is handled within
        // the call, so the old name is already back on the next line.
        north->setText(0, QStringLiteral("south")); // taken, in another case
        QCOMPARE(north->text(0), QStringLiteral("North"));
        prompt->expectMessage(QStringLiteral("Are not allowed"));
        window.beginRename();
        north->setText(0, QStringLiteral("Nor!th"));
        QCOMPARE(north->text(0), QStringLiteral("North"));
        window.beginRename();
        north->setText(0, QStringLiteral("Northwest"));
        QCOMPARE(north->text(0), QStringLiteral("Northwest"));
        // The label alone could change without being stored, so the index is read as well.
        platform::Database db = platform::Database::open(indexPath());
        QCOMPARE(
            db.scalar(QStringLiteral(
                          "SELECT COUNT(*) FROM \"Index\" WHERE \"Description\" = 'Northwest'"))
                .toInt(),
            1);
        window.hideTreePanel();
        QVERIFY(!window.treePanel()->isVisibleTo(&window));
    }

    void helpWithoutABrowserSaysWhereThePageIs()
    {
        // The offscreen platform has no desktop services: no browser takes the page.
        MainWindow window;
        QCOMPARE(window.load(), StartupOutcome::Ready);
        const QString page = folders->programDir() + QStringLiteral("help/Quillon.html");
        QVERIFY(QDir().mkpath(folders->programDir() + QStringLiteral("help")));
        // The page really exists, which leaves the failed launch as the thing to report.
        QFile file(page);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
        file.close();
        // Set after the window is built, since building it loads the text table. The window fills
        // in %1 with the path in the platform's own separators.
        setLangText(3471, QStringLiteral("No launcher or browser took the page %1."));
        prompt->expectMessage(QStringLiteral("No launcher or browser took the page %1.")
                                  .arg(QDir::toNativeSeparators(page)));
        window.showHelpTab(0);
        QVERIFY(prompt->allAnswered());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
