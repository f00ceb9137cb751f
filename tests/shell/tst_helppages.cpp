// The help pages the program ships, and the page each window's help opens.

#include "datastore/State.h"
#include "shell/Help.h"
#include "shell/ShellState.h"
#include "shell/ui/LockWindowMenus.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/PageLauncher.h"
#include "support/CopyFiles.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QAction>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using namespace shell;

namespace {

// The pages as shipped, not the copies in each test's program folder. The closing slash lets a
// page name be appended directly.
const QString HelpDir = QStringLiteral(QUILLON_HELP_DIR "/");

// A page that cannot be opened gives an empty string, so the callers' checks on its content fail
// instead of passing unnoticed.
QString readPage(const QString& name)
{
    QFile f(HelpDir + name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Tests take their rows from this list, so a page added to the folder is covered without a change
// here. Sorting by name keeps the order of the rows steady.
QStringList shippedPages()
{
    return QDir(HelpDir).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

} // namespace

// Each test gets its own program folder with a copy of the help pages. What the program opens as a
// file address goes through QDesktopServices to openUrl below and is recorded, so no browser
// starts and the test can compare page and anchor.
class TestHelpPages : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    // Addresses in the order they were opened, emptied in init. The tests check its size after
    // each command, so a command that opens two pages or none is noticed.
    QList<QUrl> opened;

public slots:
    // Stands in for the desktop's browser.
    void openUrl(const QUrl& url) { opened.append(url); }

private slots:
    // The state left by an earlier test is dropped before the new folders are filled: data store,
    // shell state, texts and opened pages all start afresh for each row.
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        datastore::reset();
        resetState();
        texts::resetTextTable();
        opened.clear();
        // Qt calls the handler by its name at run time, so openUrl has to stay a slot taking a
        // QUrl; renaming it alone would still compile.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
        const QString help = folders->programDir() + QStringLiteral("help/");
        QVERIFY(QDir().mkpath(help));
        // A failed copy stops the test here, before a missing page could be taken for a wrong help
        // address.
        for (const QString& page : shippedPages())
            QVERIFY(testsupport::copyFile(HelpDir + page, help + page));
    }
    // The handler is removed first, since it points at this object. The prompt is taken from the
    // platform before it is destroyed, so no pointer to a dead prompt remains. The windows are
    // locals of the tests and are gone by now.
    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        platform::setPrompt(nullptr);
        prompt.reset();
        folders.reset();
    }

    // The rows come from the program's own list of windows with pages, so a window added there
    // without its page fails here.
    void everyWindowsPageIsShipped_data()
    {
        QTest::addColumn<QString>("window");
        for (const QString& w : windowsWithHelpPages())
            QTest::newRow(qPrintable(w)) << w;
    }
    // The page has to exist among the shipped ones, and the full path has to point into the help
    // folder of the running program, which here is the temporary one.
    void everyWindowsPageIsShipped()
    {
        QFETCH(QString, window);
        const QString page = windowHelpPage(window);
        QVERIFY2(QFileInfo::exists(HelpDir + page), qPrintable(page));
        QCOMPARE(windowHelpFile(window), folders->programDir() + QStringLiteral("help/") + page);
    }

    // Windows are known by their object names, which say little about their pages, so the pairs
    // are written out. The last row shows that an unknown name gets the contents page.
    void theWindowsAskForTheirOwnPages_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("page");
        QTest::newRow("Lock Data") << "Form1"
                                   << "LockData.html";
        QTest::newRow("Global Users") << "GblUsers"
                                      << "GlobalUsers.html";
        QTest::newRow("card enrolment") << "fConvert"
                                        << "CardEnrolment.html";
        QTest::newRow("transfer device") << "Form21"
                                         << "TransferDevice.html";
        QTest::newRow("TimeZones") << "SchedTime"
                                   << "TimeZones.html";
        QTest::newRow("Schedule View") << "Form20"
                                       << "ScheduleView.html";
        QTest::newRow("features") << "Form18"
                                  << "Features.html";
        QTest::newRow("event log") << "Form19"
                                   << "EventLog.html";
        QTest::newRow("maintenance") << "DBMant"
                                     << "Maintenance.html";
        QTest::newRow("port") << "Form9"
                              << "CommPort.html";
        QTest::newRow("transfer") << "Form8"
                                  << "Communications.html";
        QTest::newRow("no page of its own") << "SomethingElse"
                                            << "Quillon.html";
    }
    void theWindowsAskForTheirOwnPages()
    {
        QFETCH(QString, window);
        QFETCH(QString, page);
        QCOMPARE(windowHelpPage(window), page);
    }

    // Every link of every page leads to a shipped page and, where it names one, to an anchor
    // that page has.
    void linksLeadToPagesAndAnchors_data()
    {
        QTest::addColumn<QString>("page");
        for (const QString& p : shippedPages())
            QTest::newRow(qPrintable(p)) << p;
    }
    // An unreadable page would have no links and pass the loop, so empty text is refused first.
    // Every href is taken as a file beside the page, which means a link to a web site fails as
    // well.
    void linksLeadToPagesAndAnchors()
    {
        QFETCH(QString, page);
        const QString text = readPage(page);
        QVERIFY(!text.isEmpty());
        // Only double-quoted attributes in lower case are found, so pages have to write their
        // links that way to be checked.
        static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
        for (auto it = href.globalMatch(text); it.hasNext();) {
            const QString link = it.next().captured(1);
            // "TimeZones.html#top" is split into the file TimeZones.html and the anchor top.
            // "#top" has no file part and is looked up in the page itself; a link without # has no
            // anchor to check.
            const qsizetype hash = link.indexOf(QLatin1Char('#'));
            const QString file = hash < 0 ? link : link.left(hash);
            const QString anchor = hash < 0 ? QString() : link.mid(hash + 1);
            const QString target = file.isEmpty() ? page : file;
            QVERIFY2(QFileInfo::exists(HelpDir + target), qPrintable(page + ": " + link));
            if (!anchor.isEmpty())
                QVERIFY2(readPage(target).contains(QStringLiteral("id=\"%1\"").arg(anchor)),
                         qPrintable(page + ": " + link));
        }
        // Words that belong to design papers must not reach the user: "specification", "piece-3"
        // or "Part 2.1" fail in any case of letters. The word boundaries let "special" through,
        // and "Part 2" without a second number passes too.
        static const QRegularExpression design(
            QStringLiteral("\\bspec(ification)?s?\\b|\\bpiece-\\d|\\bPart \\d+\\.\\d"),
            QRegularExpression::CaseInsensitiveOption);
        // The contents page is then searched for a link to each other page except HelpOnHelp.html.
        // The pattern leaves out the closing quote, so a link to an anchor within the page counts
        // as well.
        QVERIFY2(!design.match(text).hasMatch(), qPrintable(design.match(text).captured()));
        // The contents lead to every page.
        if (page == QStringLiteral("Quillon.html"))
            for (const QString& p : shippedPages())
                QVERIFY2(p == page || p == QStringLiteral("HelpOnHelp.html") ||
                             text.contains(QStringLiteral("href=\"%1").arg(p)),
                         qPrintable(p));
    }

    // A lock window's Help > Contents opens that window's page; the main window's Contents (F1)
    // opens the page of the active child window, or the contents when none is active.
    void contentsOpensTheActiveWindowsPage()
    {
        MainWindow main;
        QCOMPARE(main.load(), StartupOutcome::Ready);
        QAction* mainContents = main.findChild<QAction*>(QStringLiteral("MnuHelpCont"));
        QVERIFY(mainContents);
        // No child window exists yet, so this is the case where the contents page opens, at its
        // contents anchor.
        mainContents->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.last().fileName(), QStringLiteral("Quillon.html"));
        QCOMPARE(opened.last().fragment(), QStringLiteral("contents"));

        auto* zones = new QWidget;
        // The object name is what ties this plain widget to TimeZones.html; it stands in for the
        // real window.
        zones->setObjectName(QStringLiteral("SchedTime"));
        auto* layout = new QVBoxLayout(zones);
        auto* bar = new QMenuBar(zones);
        layout->setMenuBar(bar);
        addStandardLockMenus(bar, zones);
        // The subwindow takes the widget over, so both are destroyed with the main window.
        QMdiSubWindow* sub = main.mdiArea()->addSubWindow(zones);
        sub->show();
        // Activated explicitly, because the main window's command chooses its page by the active
        // child.
        main.mdiArea()->setActiveSubWindow(sub);

        // Searched below the widget and not the main window, since both have an action of this
        // name. It stays null if the menus were not made, which the check below reports.
        QAction* own = nullptr;
        for (QAction* a : zones->findChildren<QAction*>(QStringLiteral("MnuHelpCont")))
            own = a;
        QVERIFY(own);
        own->trigger();
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last().toLocalFile(),
                 folders->programDir() + QStringLiteral("help/TimeZones.html"));

        // The same action that opened the contents before now follows the active child window.
        mainContents->trigger();
        QCOMPARE(opened.size(), 3);
        QCOMPARE(opened.last().fileName(), QStringLiteral("TimeZones.html"));
    }

    // Help > Index (F2) and Find (F3), in the main window and in a lock window, open pages of
    // their own that hold the index and the search hint: the desktop's launcher drops the anchor
    // of a page, so an anchor of the contents page would open the contents.
    void indexAndFindOpenTheirOwnPages_data()
    {
        QTest::addColumn<bool>("lockWindow");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("holds");
        // Both commands are tried in both places, four rows in all. The last column is a piece of
        // text that the opened page must hold: a link to a window's page for the index, the key
        // for searching for Find.
        for (bool lock : {false, true}) {
            const char* where = lock ? "lock window" : "main window";
            QTest::addRow("%s, Index", where) << lock << "MnuHelpIndex"
                                              << "Index.html"
                                              << "href=\"GlobalUsers.html\">Global Users</a>";
            QTest::addRow("%s, Find", where) << lock << "MnuHelpFind"
                                             << "Find.html"
                                             << "Ctrl+F";
        }
    }
    void indexAndFindOpenTheirOwnPages()
    {
        QFETCH(bool, lockWindow);
        QFETCH(QString, action);
        QFETCH(QString, page);
        QFETCH(QString, holds);
        MainWindow main;
        QCOMPARE(main.load(), StartupOutcome::Ready);
        QAction* command = nullptr;
        if (lockWindow) {
            auto* zones = new QWidget;
            zones->setObjectName(QStringLiteral("SchedTime"));
            auto* layout = new QVBoxLayout(zones);
            auto* bar = new QMenuBar(zones);
            layout->setMenuBar(bar);
            addStandardLockMenus(bar, zones);
            QMdiSubWindow* sub = main.mdiArea()->addSubWindow(zones);
            sub->show();
            // The lock window's own action is wanted; a search from the main window could return
            // the main window's action of the same name.
            for (QAction* a : zones->findChildren<QAction*>(action))
                command = a;
        } else {
            command = main.findChild<QAction*>(action);
        }
        QVERIFY(command);
        // The shortcut is compared as well as the page, since the command is triggered directly
        // and a wrong key would not show otherwise.
        QCOMPARE(command->shortcut(),
                 QKeySequence(action == QLatin1String("MnuHelpIndex") ? Qt::Key_F2 : Qt::Key_F3));
        command->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.last().toLocalFile(),
                 folders->programDir() + QStringLiteral("help/") + page);
        // An address with an anchor would depend on the launcher passing it on, so there must be
        // none.
        QVERIFY(opened.last().fragment().isEmpty());
        QVERIFY(readPage(page).contains(holds));
    }

    // Help goes through the desktop's launcher. A page it hands on says nothing more; a launcher
    // that finds no browser, and no launcher at all, are told in the program's own message,
    // which names the page.
    void launcherOutcomes_data()
    {
        // Each script gets the address as its first argument and writes it to a file named after
        // itself with .opened added, where the test finds it. printf adds no line end, so the file
        // holds the address exactly.
        QTest::addColumn<QString>("launcher"); // the launcher's script; empty: there is none
        QTest::addColumn<QString>("told");     // the message; empty: none
        QTest::newRow("the launcher hands the page on")
            << "printf '%s' \"$1\" > \"$0.opened\"\nexit 0\n"
            << QString();
        QTest::newRow("the launcher finds no browser") << "exit 3\n"
                                                       << QStringLiteral("No browser took %1");
        QTest::newRow("no launcher") << QString() << QStringLiteral("No launcher took %1");
        // Some launchers run the browser until it closes and end with its status: a browser
        // closed with a failure, or killed, was there all the same.
        const QString browserGotIt = QStringLiteral("printf '%s' \"$1\" > \"$0.opened\"\n");
        QTest::newRow("the browser ran and ended with a failure") << browserGotIt + "exit 4\n"
                                                                  << QString();
        QTest::newRow("the browser ran and was killed") << browserGotIt + "exit 137\n" << QString();
        QTest::newRow("the launcher was killed with the browser")
            << browserGotIt + "kill -KILL $$\n"
            << QString();
    }
    void launcherOutcomes()
    {
        QFETCH(QString, launcher);
        QFETCH(QString, told);
        // The two messages get different texts, so the test can tell a missing launcher from a
        // missing browser. They are set here because init has reset the table.
        texts::setLangText(3471, QStringLiteral("No launcher took %1"));
        texts::setLangText(3472, QStringLiteral("No browser took %1"));
        // In the row without a script nothing is created at this path, so starting it has to fail.
        const QString script = folders->root() + QStringLiteral("/launcher");
        if (!launcher.isEmpty()) {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + launcher.toUtf8());
            file.close();
            // The file is complete and closed before it is made executable; without the owner's
            // execute right it could not be started and would look like a missing launcher.
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner));
        }
        MainWindow main;
        QCOMPARE(main.load(), StartupOutcome::Ready);
        // From install on, the launcher gets the pages in place of openUrl, which the last check
        // of this test confirms.
        PageLauncher pages(nullptr, script);
        pages.install();
        const QString page = folders->programDir() + QStringLiteral("help/Quillon.html");
        if (!told.isEmpty())
            prompt->expectMessage(told.arg(QDir::toNativeSeparators(page)));
        main.findChild<QAction*>(QStringLiteral("MnuHelpCont"))->trigger();
        // The launcher has ended and what it said is told.
        QTRY_VERIFY(pages.findChildren<QProcess*>().isEmpty());
        // The launcher runs as a separate process, so its end and the message arrive through the
        // event loop; both are waited for before the messages are counted.
        QTRY_VERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join('\n')));
        QCOMPARE(prompt->shown().size(), told.isEmpty() ? 0 : 1);
        if (told.isEmpty()) {
            // This local file hides the member of the same name within the block; the check after
            // the block is on the member again.
            QFile opened(script + QStringLiteral(".opened"));
            QVERIFY(opened.open(QIODevice::ReadOnly));
            const QUrl url(QString::fromUtf8(opened.readAll()));
            QCOMPARE(url.toLocalFile(), page);
            QCOMPARE(url.fragment(), QStringLiteral("contents"));
        }
        QVERIFY(opened.isEmpty()); // the test's own stand-in got nothing: the launcher had it
    }

    // F1 in a dialog of its own opens that dialog's page.
    void f1InADialogOpensItsPage()
    {
        // The key goes to the line edit inside the dialog, as it would for a user who is typing,
        // and must still lead to the page belonging to the dialog's name.
        MainWindow main;
        QCOMPARE(main.load(), StartupOutcome::Ready);
        QDialog port;
        port.setObjectName(QStringLiteral("Form9"));
        auto* box = new QLineEdit(&port);
        port.show();
        port.activateWindow();
        // Keyboard focus takes effect only in an active window, so activation is waited for before
        // the focus is set.
        QVERIFY(QTest::qWaitForWindowActive(&port));
        box->setFocus();
        QTest::keyClick(box, Qt::Key_F1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.last().fileName(), QStringLiteral("CommPort.html"));
    }
};

// Makes the QApplication that the windows need and runs the private slots, with init and cleanup
// around each row.
QTEST_MAIN(TestHelpPages)
#include "tst_helppages.moc"
