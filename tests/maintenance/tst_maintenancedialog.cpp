/*
 * Drives the maintenance window, the open-account dialog and two user-list imports through their
 * real widgets, then checks lists, button states, settings, files and account tables. A test
 * builds a MaintenanceFixture, scripts the expected boxes on f.prompt, and clicks. A click runs
 * the whole operation before it returns, so the scripted answers and the whenModal handlers must
 * be in place before it. Modal dialogs are answered by a polling timer, and the progress window by
 * an application-wide event filter. Dialogs and tests share the datastore::current() state, whose
 * mode flags some tests check afterwards.
 */
#include "MaintenanceFixture.h"

#include "accounts/LockCommands.h"
#include "accounts/ui/OpenAccountDialog.h"
#include "maintenance/UserListImport.h"
#include "maintenance/ui/MaintenanceDialog.h"
#include "platform/ProfileFile.h"
#include "texts/ui/ProgressWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>

using namespace maintenance;
using maintenance::ui::MaintenanceDialog;
using platform::MsgAnswer;

namespace {

// Runs act on the modal dialog of that object name as soon as it is shown.
void whenModal(const QString& name, std::function<void(QWidget*)> act)
{
    // The timer belongs to qApp because whenModal returns at once, long before the dialog appears.
    // It polls every 10 ms from whatever event loop is running, including the dialog's own, which
    // is how act gets to run while the caller is still blocked in a click.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, act] {
        // This is null while no modal dialog is open. If a dialog of another name is in front, the
        // timer goes on waiting, so a handler for Form4 is not used up by Form11.
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->objectName() == name) {
            // Stopping comes before act, because act may open another modal dialog whose event
            // loop would fire this timer again. deleteLater, unlike delete, keeps the timer and
            // the captured act alive until this call has returned.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start(10);
}

// Texts come in row order, so comparing the result with a list checks the order as well as the
// content.
QStringList itemTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

// Exactly one row must bear the text: none or a duplicate fails the test. QCOMPARE returns only
// from this helper, so after a failure nothing is ticked but the calling test still runs on.
void tick(QListWidget* list, const QString& text)
{
    const auto items = list->findItems(text, Qt::MatchExactly);
    QCOMPARE(items.size(), 1);
    items.first()->setCheckState(Qt::Checked);
}

// The name must be the button's object name. findChild gives null for an unknown one, and the
// tests use the result without checking it.
QPushButton* button(MaintenanceDialog& d, const char* name)
{
    return d.findChild<QPushButton*>(QString::fromLatin1(name));
}

QAction* action(MaintenanceDialog& d, const char* name)
{
    return d.findChild<QAction*>(QString::fromLatin1(name));
}

// Notes what the progress window showed, and presses its Cancel as its bar first moves.
struct CancelAtFirstStep : QObject {
    int shown = 0;
    QString text;
    bool cancelOffered = false;
    bool modal = false;
    bool pressed = false;
    // Installed on the application, the filter sees the progress window although the import
    // creates it out of the test's reach. The destructor takes it off again, so the object must
    // live as long as the call being watched.
    CancelAtFirstStep() { qApp->installEventFilter(this); }
    ~CancelAtFirstStep() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* w = qobject_cast<texts::ProgressWindow*>(o);
        // Returning false here and at the end lets the event go on to its receiver; the filter
        // only looks.
        if (!w || e->type() != QEvent::Show)
            return false;
        ++shown;
        text = w->m_messageLabel->text();
        // isHidden tells whether the button itself was hidden, without depending on whether its
        // window is on screen yet.
        cancelOffered = !w->m_cancelButton->isHidden();
        modal = w->windowModality() == Qt::ApplicationModal;
        // The window is already filled in when it is shown, but Cancel has to wait until the
        // import is under way, so the press hangs on the bar's first change of value.
        connect(w->m_progressBar, &QProgressBar::valueChanged, this, [this, w] {
            if (!pressed) {
                // Set before the click, since the click may move the bar again and come back into
                // this handler. Later moves then do nothing.
                pressed = true;
                w->m_cancelButton->click();
            }
        });
        return false;
    }
};

} // namespace

class TestMaintenanceDialog : public QObject {
    Q_OBJECT

private slots:
    // Starts from a disturbed state to show what the constructor puts right: it drops accounts
    // whose file is gone, recreates the backup folder, fills in a missing folder setting while
    // keeping one already there, and clears a leftover import mode.
    void opensWithListsFoldersAndStates()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount("Depot");
        f.addAccount("Gone");
        // Gone was added third and so has Acct3.mdb. Its index row stays, but without the file it
        // must not be listed.
        QFile::remove(f.dataDir() + "Acct3.mdb");
        QDir(backupFolder()).removeRecursively();
        platform::ProfileFile::write(datastore::settingsPath(), "StartUp", "Export Directory",
                                     "/kept/");
        datastore::current().TextImportMode = true;

        MaintenanceDialog d;
        QCOMPARE(d.objectName(), QString("DBMant"));
        for (int tab : {0, 1, 3})
            QCOMPARE(itemTexts(d.list(tab)), (QStringList{"Shop", "Depot"}));
        QVERIFY(QFileInfo(backupFolder()).isDir());
        QCOMPARE(platform::ProfileFile::read(datastore::settingsPath(), "StartUp",
                                             "Export Directory", ""),
                 QString("/kept/"));
        QCOMPARE(platform::ProfileFile::read(datastore::settingsPath(), "StartUp",
                                             "BackUp Directory", ""),
                 backupFolder());
        QVERIFY(!datastore::current().TextImportMode);
        QVERIFY(action(d, "MnuFileDel")->isEnabled());
        QVERIFY(!button(d, "cmdImpBrevik")->isEnabled());
        QVERIFY(!button(d, "cmdImpCSV")->isEnabled());
        QVERIFY(!button(d, "cmdLockFile")->isEnabled());
        QCOMPARE(d.statusText(), texts::LangText(1280));

        auto* tabs = d.findChild<QTabWidget*>("dbTabs");
        // This tick is there to be lost: after going to tab 1 and back, no row of tab 0 may still
        // be ticked.
        tick(d.list(0), "Shop");
        tabs->setCurrentIndex(1);
        QVERIFY(!button(d, "cmdSelBackup")->isEnabled()); // no backup index yet
        // ... and the user is told why.
        QVERIFY(!texts::LangText(3051).isEmpty());
        // The text was first checked not to be empty, because an empty status line and tooltip
        // would otherwise pass these comparisons.
        QCOMPARE(d.statusText(), texts::LangText(3051));
        QCOMPARE(button(d, "cmdSelBackup")->toolTip(), texts::LangText(3051));
        QVERIFY(!action(d, "MnuFileDel")->isEnabled());
        tabs->setCurrentIndex(0);
        QVERIFY(d.tickedRows(0).isEmpty()); // refilled without ticks
        tabs->setCurrentIndex(2);
        // Tab 2 lists what the backup holds, not the live accounts. With no backup made yet it is
        // empty, and both restore buttons are off.
        QVERIFY(d.list(2)->count() == 0);
        QVERIFY(!button(d, "cmdRestore")->isEnabled());
        QVERIFY(!button(d, "cmdSelRestore")->isEnabled());
        QVERIFY(action(d, "MnuRenAcct")->isEnabled());
        QCOMPARE(tabs->tabText(4), texts::LangText(1121));
    }

    void createDirAndResetIni()
    {
        MaintenanceFixture f;
        const QString deep = f.folders->root() + "/a/b/c";
        // One call makes all the missing levels a, b and c. False means nothing was created, which
        // covers a folder that exists, an empty path and a bare drive.
        QVERIFY(MaintenanceDialog::CreateDir(deep));
        QVERIFY(QFileInfo(deep).isDir());
        QVERIFY(!MaintenanceDialog::CreateDir(deep)); // exists already
        QVERIFY(!MaintenanceDialog::CreateDir(""));
        QVERIFY(!MaintenanceDialog::CreateDir("C:"));

        auto& s = datastore::current();
        // With no settings file, ResetIni takes the count in memory from 7 to 0 and leaves the
        // disk alone.
        s.AcctOpenCount = "7";
        QFile::remove(datastore::settingsPath());
        MaintenanceDialog::ResetIni();
        QVERIFY(!QFile::exists(datastore::settingsPath())); // never created here
        QCOMPARE(s.AcctOpenCount, QString("0"));
        platform::ProfileFile::write(datastore::settingsPath(), "Database", "Counter", "12");
        {
            // Here the file exists, so opening and closing the window takes the stored counter
            // from 12 to 0. The block destroys the dialog before the file is read.
            MaintenanceDialog d;
            d.close();
        }
        QCOMPARE(platform::ProfileFile::read(datastore::settingsPath(), "Database", "Counter", ""),
                 QString("0"));
    }

    // The fixture has no accounts here, so there is nothing to compact or repair.
    void emptyIndexDisablesCompaction()
    {
        MaintenanceFixture f;
        MaintenanceDialog d;
        for (const char* name : {"CompAll", "CompSel", "RepAll", "RepSel"})
            QVERIFY(!button(d, name)->isEnabled());
    }

    void backupDeleteAndRestoreThroughTheWindow()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 4);
        f.addAccount("Depot", 2);
        MaintenanceDialog d;
        auto* tabs = d.findChild<QTabWidget*>("dbTabs");

        tabs->setCurrentIndex(1);
        f.prompt->expectMessage(texts::LangText(1634), MsgAnswer::Yes)
            .expectMessage(texts::LangText(1624));
        // The full backup also creates the backup index, which is what turns Backup Selected on.
        button(d, "cmdFullBackup")->click();
        QVERIFY(button(d, "cmdSelBackup")->isEnabled());

        // Delete Depot on tab 0: only the tab in front counts.
        tabs->setCurrentIndex(2);
        // Shop is ticked on the restore tab as a decoy: if ticks of other tabs counted, the delete
        // below would take it too.
        tick(d.list(2), "Shop");
        tabs->setCurrentIndex(0);
        tick(d.list(0), "Depot");
        f.prompt->expectMessage(texts::LangText(1499), MsgAnswer::Ok)
            .expectMessage(texts::LangText(1285));
        action(d, "MnuFileDel")->trigger();
        QCOMPARE(itemTexts(d.list(0)), QStringList{"Shop"});
        QCOMPARE(itemTexts(d.list(3)), QStringList{"Shop"});
        QVERIFY(!QFile::exists(f.dataDir() + "Acct2.mdb"));

        // Restore it from the backup.
        tabs->setCurrentIndex(2);
        QCOMPARE(itemTexts(d.list(2)), (QStringList{"Shop", "Depot"}));
        tick(d.list(2), "Depot");
        // The restored account comes back as "Depot Restored" in Acct2.mdb, the file name its
        // deletion had freed, with its 2 users. Its row then leaves the restore list, while Shop
        // stays.
        button(d, "cmdSelRestore")->click();
        QCOMPARE(itemTexts(d.list(2)), QStringList{"Shop"});
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.liveRows().last(), (ListRow{"Depot Restored", "Acct2.mdb"}));
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 2);
        tabs->setCurrentIndex(0);
        QCOMPARE(itemTexts(d.list(0)), (QStringList{"Shop", "Depot Restored"}));

        // Rename on tab 0.
        tick(d.list(0), "Shop");
        // The second argument is what the user types. Only the ticked row changes its name, and it
        // keeps its place in the list.
        f.prompt->expectInput(texts::LangText(1391), QString("Corner Shop"));
        action(d, "MnuRenAcct")->trigger();
        QCOMPARE(itemTexts(d.list(0)), (QStringList{"Corner Shop", "Depot Restored"}));
        QVERIFY(f.prompt->allAnswered());
    }

    // Backup Selected shows its at-work text with its closing message, as it is designed, and then
    // the status line says the backup was made, not that one is at work.
    void backupSelectedEndsSayingSo()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 2);
        MaintenanceDialog d;
        d.findChild<QTabWidget*>("dbTabs")->setCurrentIndex(1);
        f.prompt->expectMessage(texts::LangText(1634), MsgAnswer::Yes)
            .expectMessage(texts::LangText(1624));
        // The full backup has to come first, since Backup Selected is disabled until a backup
        // index exists.
        button(d, "cmdFullBackup")->click();
        tick(d.list(1), "Shop");
        f.prompt->expectMessage(texts::LangText(1624));
        button(d, "cmdSelBackup")->click();
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(d.statusText(), texts::LangText(1624));
    }

    void compactAllThroughTheWindow()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 4);
        MaintenanceDialog d;
        // Two boxes follow each other, and the second is answered No. The status line must still
        // show the text of the first.
        f.prompt->expectMessage(texts::LangText(1273))
            .expectMessage(texts::LangText(1274), MsgAnswer::No);
        button(d, "CompAll")->click();
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(d.statusText(), texts::LangText(1273));
        QVERIFY(f.sound(f.dataDir() + "Acct1.mdb"));
    }

    void textExportThroughOpenLockDialog()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 3);
        MaintenanceDialog d;
        d.findChild<QTabWidget*>("dbTabs")->setCurrentIndex(3);
        tick(d.list(3), "Shop");
        // Registered before the click, which does not return until Form4 is closed. The lock
        // chosen there names the file, so Door gives Door.TXT.
        whenModal("Form4", [](QWidget* w) {
            auto* combo = w->findChild<QComboBox*>("Combo1");
            combo->setCurrentText("Door");
            w->findChild<QPushButton*>("Command2")->click();
        });
        button(d, "cmdExportText")->click();
        QVERIFY(QFile::exists(exportFolder() + "Door.TXT"));
        QVERIFY(d.tickedRows(3).isEmpty());
        QVERIFY(!datastore::current().TextExportMode);
    }

    void openAccountDialogOpensAnAccount()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 3);
        f.addAccount("Depot", 3);
        accounts::ui::OpenAccountDialog dialog;
        QCOMPARE(dialog.objectName(), QString("Form11"));
        QCOMPARE(dialog.m_accountBox->count(), 2);
        // Shop was added first, yet Depot heads the box: the names are sorted, not in index order.
        QCOMPARE(dialog.m_accountBox->itemText(0), QString("Depot"));
        // The test has picked no account yet, so the first OK must bring up a message and open
        // nothing.
        f.prompt->expectMessage(texts::LangText(1339));
        dialog.m_okButton->click();
        QVERIFY(dialog.isVisible() ||
                dialog.result() == accounts::ui::OpenAccountDialog::Result::Cancelled);
        // Spaces around the name and the case of its letters do not matter: "  shop " finds Shop
        // and makes Acct1.mdb the current file.
        dialog.m_accountBox->setCurrentText("  shop ");
        dialog.m_okButton->click();
        QCOMPARE(dialog.result(), accounts::ui::OpenAccountDialog::Result::Opened);
        QCOMPARE(datastore::current().CurAcctFile, QString("Acct1.mdb"));
        QVERIFY(f.prompt->allAnswered());
    }

    // The lock-file import into an existing account's lock, chosen through Form11 and Form4.
    void lockFileImportThroughAccountDialogs()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 300);
        // Users 2 to 300 lose name and code and so become free places; user 1 stays as the one
        // named user.
        f.account("Acct1.mdb")
            .execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] > 1");
        QFile list(importFolder() + "Door.TXT");
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The two lines differ only in name and code. Ann with 1234 is taken into the first free
        // place, user 2, while Bob with the code x is left out. Named users therefore go from 1 to
        // 2.
        list.write("\"Ann\",\"1234\",\"\",0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#\n\"Bob\",\"x\","
                   "\"\",0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#\n");
        list.close();
        MaintenanceDialog d;
        // The answers are used up in this order, so the script follows the import step by step: a
        // question, the file choice, two more questions and the closing report.
        f.prompt->expectMessage(texts::LangText(1636), MsgAnswer::Yes)
            .expectOpenFile(importFolder() + "Door.TXT")
            .expectMessage(texts::LangText(1637), MsgAnswer::No)
            .expectMessage(texts::LangText(2377), MsgAnswer::No)
            .expectMessage(texts::LangText(3173).arg(texts::LangText(3171), "1", "Door.TXT"));
        whenModal("Form11", [](QWidget* w) {
            w->findChild<QComboBox*>("Combo1")->setCurrentText("Shop");
            // The handler for Form4 is set before Command1 is clicked, because that click may lead
            // straight into Form4 and not return until it is closed.
            whenModal("Form4", [](QWidget* lock) {
                lock->findChild<QComboBox*>("Combo1")->setCurrentText("Door");
                lock->findChild<QPushButton*>("Command2")->click();
            });
            w->findChild<QPushButton*>("Command1")->click();
        });
        QVERIFY(ImportLockFile(d));
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(!datastore::current().TextImportMode);
        platform::Database db = f.account("Acct1.mdb");
        QCOMPARE(db.scalar("SELECT Name FROM [User Data 1] WHERE [User Number] = 2").toString(),
                 QString("Ann"));
        QCOMPARE(db.scalar("SELECT count(*) FROM [User Data 1] WHERE Name IS NOT NULL").toInt(), 2);
        QVERIFY(d.statusText().startsWith("1 "));
    }

    // A large list is read under the program's progress window with Cancel; Cancel there leaves
    // the lock as it was, also for the lines read before it, and the status line says so.
    void cancelInTheProgressWindow()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 300);
        f.account("Acct1.mdb")
            .execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] > 1");
        const QString path = importFolder() + "Big.csv";
        QFile list(path);
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The blank lines bring the file to over three times ProgressFromBytes without adding
        // users. Ann and Bob stand ahead of them, so there are entries to be read before Cancel,
        // and Cy stands after them.
        list.write("Ann,1\r\nBob,2\r\n" + QByteArray(3 * ProgressFromBytes, '\n') + "Cy,3\r\n");
        list.close();
        MaintenanceDialog d;
        f.prompt->expectMessage(texts::LangText(1636), MsgAnswer::Yes)
            .expectOpenFile(path)
            .expectMessage(texts::LangText(1637), MsgAnswer::No)
            .expectMessage(texts::LangText(2377), MsgAnswer::No);
        whenModal("Form11", [](QWidget* w) {
            w->findChild<QComboBox*>("Combo1")->setCurrentText("Shop");
            whenModal("Form4", [](QWidget* lock) {
                lock->findChild<QComboBox*>("Combo1")->setCurrentText("Door");
                lock->findChild<QPushButton*>("Command2")->click();
            });
            w->findChild<QPushButton*>("Command1")->click();
        });
        // Must exist before ImportCsv, which shows the window and runs to its end within the one
        // call.
        CancelAtFirstStep watch;
        QVERIFY(!ImportCsv(d));
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(watch.shown, 1);
        QVERIFY(watch.pressed);
        QCOMPARE(watch.text, texts::LangText(3461).arg("Big.csv"));
        QVERIFY(watch.cancelOffered);
        QVERIFY(watch.modal);
        QCOMPARE(d.statusText(), texts::LangText(3462));
        platform::Database db = f.account("Acct1.mdb");
        // Only user 1 still has a name, so neither Ann nor Bob was kept.
        QCOMPARE(db.scalar("SELECT count(*) FROM [User Data 1] WHERE Name IS NOT NULL").toInt(), 1);
        // A progress window object may still exist, but none may be left on screen.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<texts::ProgressWindow*>(w) || !w->isVisible());
        QVERIFY(!f.prompt->busy());
    }
};

// Creates the QApplication that the widgets, timers and event filter need, then runs the private
// slots one after another.
QTEST_MAIN(TestMaintenanceDialog)
#include "tst_maintenancedialog.moc"
