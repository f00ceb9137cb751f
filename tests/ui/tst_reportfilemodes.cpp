// Every file a report, an export or a save writes holds the site's names, codes or logs: under
// the usual umask (022) each comes out readable and writable by its owner alone, whether it is new
// or replaces a file others could read. One row per way a user writes such a file, each through
// the window (or command) the user meets it in.

#include "accounts/LockCommands.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "device/ui/DeviceWindow.h"
#include "eventlog/ui/EventLogWindow.h"
#include "features/ui/FeaturesWindow.h"
#include "link/LinkState.h"
#include "maintenance/UserListExport.h"
#include "memtool/MemoryGridModel.h"
#include "memtool/ui/MemoryToolWindow.h"
#include "platform/Database.h"
#include "schedules/ui/ScheduleViewWindow.h"
#include "schedules/ui/TimeZonesWindow.h"
#include "shell/ShellState.h"
#include "support/EnglishTexts.h"
#include "support/QuickPauses.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"
#include "transfer/TransferState.h"
#include "users/LockChanges.h"
#include "users/ui/LockDataWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

// A user-list export needs a host that names the lock to export (the maintenance window asks
// the user in the Open Lock dialog).
struct ExportHost final : maintenance::Host {
    // The export needs no status display, and a password question would get an empty optional,
    // which is no password at all. Both import questions answer false.
    void status(const QString&) override {}
    std::optional<QString> askPassword(const QString&) override { return std::nullopt; }
    bool askImportPassword() override { return false; }
    bool chooseExportLock() override
    {
        // The answer goes back through the shared datastore state; the return value only says that
        // a lock was chosen. The description must be the one makeSite gives its lock, because the
        // export test builds the expected file name from "Front" too.
        datastore::current().LastLockDesc = QStringLiteral("Front");
        return true;
    }
    bool chooseImportLock(bool) override { return false; }
};

// Gives the nine permission bits of the file, without the file type and set-id bits, or -1 when
// stat fails. A missing file therefore cannot be taken for one with mode 0600.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The path travels inside the printer choice itself, so a way that prints to PDF queues no
// save-file answer. It expects a message with the path instead.
platform::PrinterChoice toPdf(const QString& path)
{
    platform::PrinterChoice c;
    c.pdfPath = path;
    return c;
}

// Only says that the report goes to a file. The path comes from the save-file answer that has to
// be queued right after this choice.
platform::PrinterChoice toTextFile()
{
    platform::PrinterChoice c;
    c.printToFile = true;
    return c;
}

// One way of writing a file: what it does in the site below, given the path the user names.
using Way = std::function<void(testsupport::ScriptedPrompt&, const QString& path)>;

} // namespace

// Each data row starts from a fresh site: init makes the folders, sets the umask and fills the
// account, the test writes one file through the program and reads its mode back, and cleanup
// undoes the process-wide settings. The rows share one process, so whatever a row changes outside
// its folders has to be reset or restored.
class TestReportFileModes : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> m_folders;
    // The platform layer is given a pointer to this object, so it is a member that outlives the
    // windows of a row. makeSite installs it and cleanup takes it out again.
    testsupport::ScriptedPrompt m_prompt;
    // The umask the process had before init changed it, kept so that cleanup can put it back.
    mode_t m_oldMask = 0;

    // Valid once makeSite has set the folder. Callers append a file name with no separator
    // between, so the folder has to end in one.
    QString dataDir() const { return datastore::current().DataDir; }
    // Opens the current account with its current password, so an account must have been created
    // first.
    platform::Database db() const
    {
        return platform::Database::open(datastore::accountDbPath(),
                                        datastore::current().CurPassword);
    }

    // An account "Site" with one lock "Front" (a VK6 at door 1) that has something in every table a
    // report reads: a named user with a code, a schedule entry, a schedule view row, a log and a
    // configured device slot.
    void makeSite()
    {
        // The state of these modules is global and would otherwise carry over from the row before.
        // The resets come first, because everything below fills that state anew.
        datastore::reset();
        locklink::reset();
        device::reset();
        testsupport::shortenDesignedPauses();
        transfer::reset();
        users::reset();
        accounts::resetState();
        shell::resetState();
        texts::resetTextTable();
        testsupport::loadEnglishTexts();
        platform::setPrompt(&m_prompt);
        auto& s = datastore::current();
        // The folders have to be in the state before the index is created, as the next calls and
        // dataDir() read them from there.
        s.ProgramDir = m_folders->programDir();
        s.DataDir = m_folders->dataDir();
        datastore::CreateIndexDb(s.DataDir);
        datastore::NewAccountFile(QStringLiteral("Site"));
        accounts::NewLockRequest r;
        r.description = QStringLiteral("Front");
        r.model = QStringLiteral("VK6");
        // A failure here leaves makeSite at once, with init marked as failed, and Qt Test then
        // does not run the row on a half-made site.
        QVERIFY(accounts::CreateNewLock(r) == accounts::NewLockOutcome::Created);
        // Read only after the lock is created; the number selects the lock's own schedule, view
        // and log tables below.
        const int lock = s.CurLockNo;
        // Table names cannot be bound as SQL parameters the way values can, so they are quoted and
        // put into the statement text.
        const auto table = [](const QString& name) {
            return platform::Database::quoteIdentifier(name);
        };
        platform::Database d = db();
        // This and the statements below update rows that creating the account and the lock must
        // already have made; an UPDATE that matches no row changes nothing and is no SQL error.
        // The name set here is the one the user list test looks for in its export.
        d.execute(QStringLiteral("UPDATE %1 SET Name = ?, Code = ?, Status1 = -1 WHERE "
                                 "[User Number] = 3")
                      .arg(table(s.CurLockFile)),
                  {QStringLiteral("Ada Lovelace"), QStringLiteral("4711")});
        d.execute(QStringLiteral("UPDATE %1 SET Description = ?, Event = ?, ID = 1, Tzone = 1 "
                                 "WHERE EventNo = 1")
                      .arg(table(accounts::scheduleTableName(lock))),
                  {QStringLiteral("Open up"), QStringLiteral("Unlock")});
        d.execute(QStringLiteral("UPDATE %1 SET DayofMonth = 'All', Month = 'All', DayofWeek = "
                                 "'All', Time = '08:00 AM', Event = 'Unlock', UserorGroup = '0' "
                                 "WHERE SchedNo = 1")
                      .arg(table(accounts::scheduleViewTableName(lock))));
        d.execute(QStringLiteral("UPDATE %1 SET [Date] = '06/15/24', [Time] = '10:00:00', "
                                 "[UserID] = '3', [User] = 'Ada Lovelace', [Event] = 'Opened' "
                                 "WHERE [LogNo] <= 3")
                      .arg(table(accounts::logTableName(lock))));
        // Unlike the tables above, this one is not named after the lock; its row is picked by door
        // number, here door 1.
        d.execute(QStringLiteral("UPDATE Vorm SET Command = '1' WHERE VormID = 1 AND DoorNo = 1"));
    }

    // Every way of writing a file the user meets, by name.
    static const QList<std::pair<const char*, Way>>& ways()
    {
        // Built once, at the first call, and in a fixed order, because the test rows refer to a
        // way by its index. The lambdas capture nothing: prompt and path come in as arguments, so
        // a way can run in any row.
        static const QList<std::pair<const char*, Way>> all = {
            {"Lock Data, text file",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 users::LockDataWindow w;
                 // A QVERIFY in a way leaves only the lambda, not the test function. The row is
                 // already marked as failed, and the checks in ownersAlone still run after it.
                 QVERIFY(w.load());
                 // The answers are queued before the print call, since the dialogs are answered
                 // while that call runs, and in the order the user meets them: first the printer,
                 // then the file name.
                 p.expectPrinter(toTextFile()).expectSaveFile(path);
                 w.LockDataPrint();
             }},
            {"Lock Data, PDF",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 users::LockDataWindow w;
                 QVERIFY(w.load());
                 // The path is both where the PDF goes and the text expected in the message that
                 // follows, so the row also checks that the user is told where the file is.
                 p.expectPrinter(toPdf(path)).expectMessage(path);
                 w.LockDataPrint();
             }},
            {"schedule entries, text file",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 schedules::ui::TimeZonesWindow w;
                 QVERIFY(w.load());
                 p.expectPrinter(toTextFile()).expectSaveFile(path);
                 w.SchedPrint();
             }},
            {"schedule entries, PDF",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 schedules::ui::TimeZonesWindow w;
                 QVERIFY(w.load());
                 p.expectPrinter(toPdf(path)).expectMessage(path);
                 w.SchedPrint();
             }},
            {"time zone, text file",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 schedules::ui::TimeZonesWindow w;
                 QVERIFY(w.load());
                 p.expectPrinter(toTextFile()).expectSaveFile(path);
                 w.TZonePrint();
             }},
            {"every time zone, text file",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 schedules::ui::TimeZonesWindow w;
                 QVERIFY(w.load());
                 p.expectPrinter(toTextFile()).expectSaveFile(path);
                 w.TZoneAllPrint();
             }},
            {"every time zone, PDF",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 schedules::ui::TimeZonesWindow w;
                 QVERIFY(w.load());
                 p.expectPrinter(toPdf(path)).expectMessage(path);
                 w.TZoneAllPrint();
             }},
            {"schedule view, text file",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 schedules::ui::ScheduleViewWindow w;
                 QVERIFY(w.load());
                 p.expectPrinter(toTextFile()).expectSaveFile(path);
                 w.SchedVPrint();
             }},
            {"schedule view, PDF",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 schedules::ui::ScheduleViewWindow w;
                 QVERIFY(w.load());
                 p.expectPrinter(toPdf(path)).expectMessage(path);
                 w.SchedVPrint();
             }},
            {"features, text file",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 features::ui::FeaturesWindow w;
                 QVERIFY(w.load());
                 p.expectPrinter(toTextFile()).expectSaveFile(path);
                 w.printReport();
             }},
            {"features, PDF",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 features::ui::FeaturesWindow w;
                 QVERIFY(w.load());
                 p.expectPrinter(toPdf(path)).expectMessage(path);
                 w.printReport();
             }},
            {"event log, text file",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 eventlog::ui::EventLogWindow w;
                 QVERIFY(w.load());
                 p.expectPrinter(toTextFile()).expectSaveFile(path);
                 w.PrintLog();
             }},
            {"event log, PDF",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 eventlog::ui::EventLogWindow w;
                 QVERIFY(w.load());
                 p.expectPrinter(toPdf(path)).expectMessage(path);
                 w.PrintLog();
             }},
            {"event log, saved list",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 eventlog::ui::EventLogWindow w;
                 QVERIFY(w.load());
                 // Saving the list is not printing, so no printer answer is queued. Savelog also
                 // reports its outcome, which is checked on its own.
                 p.expectSaveFile(path);
                 QVERIFY(w.Savelog());
             }},
            {"device configuration, text file",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 device::ui::DeviceWindow w;
                 p.expectPrinter(toTextFile()).expectSaveFile(path);
                 // The button is found by its object name and clicked, so the row takes the same
                 // route as a user. The name must stay in step with the window's.
                 w.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
             }},
            {"device configuration, text file, codes hidden",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 // Set before the window is made, so that it is in force from the constructor on.
                 datastore::current().MasterSecurityLevel = 1;
                 // Declared before the window and so destroyed after it: the level goes back to 0
                 // only once the window is gone, however the lambda is left.
                 const auto back =
                     qScopeGuard([] { datastore::current().MasterSecurityLevel = 0; });
                 device::ui::DeviceWindow w;
                 p.expectPrinter(toTextFile()).expectSaveFile(path);
                 w.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
             }},
            {"device configuration, PDF",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 device::ui::DeviceWindow w;
                 p.expectPrinter(toPdf(path)).expectMessage(path);
                 w.findChild<QPushButton*>(QStringLiteral("cmdPrint"))->click();
             }},
            {"memory pages, saved file",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 memtool::ui::MemoryToolWindow w;
                 // The grid gets its 300 bytes directly, so the row needs neither a device nor a
                 // memory file to have something to save.
                 w.grid()->load(QByteArray(300, '\x5A'));
                 p.expectSaveFile(path);
                 w.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
             }},
            {"memory pages, PDF",
             [](testsupport::ScriptedPrompt& p, const QString& path) {
                 // This file is only the input to be printed. The mode is checked on the PDF at
                 // path, not on this one.
                 const QString memory = datastore::current().DataDir + QStringLiteral("pages.mem");
                 QFile f(memory);
                 QVERIFY(f.open(QIODevice::WriteOnly));
                 f.write(QByteArray(40, '\x5A'));
                 // Closing flushes the bytes to disk before the window opens the same file.
                 f.close();
                 memtool::ui::MemoryToolWindow w;
                 // One click asks three things in this order: the memory file to read, the
                 // printer, and the closing message with the path.
                 p.expectOpenFile(memory).expectPrinter(toPdf(path)).expectMessage(path);
                 w.findChild<QPushButton*>(QStringLiteral("Command4"))->click();
             }},
        };
        return all;
    }

private slots:
    void init()
    {
        // The folders must exist before makeSite, which reads their paths.
        m_folders = std::make_unique<testsupport::TempFolders>();
        // The umask decides what the test can prove. Under 022 a file created with the common 0666
        // comes out as 0644 and fails the check, while a stricter 077 would turn it into 0600 and
        // hide a writer that sets no mode.
        m_oldMask = ::umask(022);
        makeSite();
    }
    void cleanup()
    {
        ::umask(m_oldMask);
        // Clears the pointer to m_prompt, so the platform layer does not keep it beyond the row.
        platform::setPrompt(nullptr);
        m_folders.reset();
    }

    void ownersAlone_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("replacing"); // a file others could read is there already
        // Each way gives two rows that carry its index: way 0 becomes "Lock Data, text file, new"
        // and "Lock Data, text file, replacing a 0644 file".
        for (int i = 0; i < ways().size(); ++i) {
            QTest::addRow("%s, new", ways()[i].first) << i << false;
            QTest::addRow("%s, replacing a 0644 file", ways()[i].first) << i << true;
        }
    }
    void ownersAlone()
    {
        QFETCH(int, way);
        QFETCH(bool, replacing);
        // The same name serves every row, because each row has folders of its own and a "new" row
        // finds no file there.
        const QString path = dataDir() + QStringLiteral("report.out");
        if (replacing) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older report");
            old.close();
            // Opening an existing file for writing keeps its mode, so a writer that only truncates
            // would leave 0644 here. The chmod sets that mode outright instead of relying on the
            // umask.
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        ways()[way].second(m_prompt, path);
        // Checked before the file, so that an unanswered or unexpected dialog is reported as such
        // and not as a missing file. The failure text lists what was shown and what was not
        // expected.
        QVERIFY2(m_prompt.allAnswered(),
                 qPrintable(m_prompt.shown().join(QLatin1String(" / ")) +
                            QLatin1String(" unexpected: ") +
                            m_prompt.unexpected().join(QLatin1String(" / "))));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.size() > 0);
        // Shows that the file was really written again; an old report left in place would
        // otherwise be judged by its mode alone.
        QVERIFY(written.readAll() != "an older report");
        // Compared as octal text, so a failure reads as 644 against 600 and not as 420 against
        // 384.
        QCOMPARE(QString::number(modeOf(path), 8), QStringLiteral("600"));
    }

    // The user list's export goes to the Export folder under the lock's name.
    void userListExportOwnersAlone_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("new") << false;
        QTest::newRow("replacing a 0644 file") << true;
    }
    void userListExportOwnersAlone()
    {
        QFETCH(bool, replacing);
        // The folder is made here because the old file of the replacing row has to be put there
        // before the export runs.
        QVERIFY(QDir().mkpath(maintenance::exportFolder()));
        const QString path =
            maintenance::exportFolder() + maintenance::exportFileNameFor(QStringLiteral("Front"));
        if (replacing) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older list");
            old.close();
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        // The one ticked row pairs the account's name with its file, which the state holds since
        // makeSite created the account.
        const maintenance::Rows ticked = {
            {QStringLiteral("Site"), datastore::current().CurAcctFile}};
        ExportHost host;
        QVERIFY(maintenance::ExportUserList(ticked, host));
        // No answer was queued for this test, so the export has to run without a dialog from the
        // platform prompt; its questions go to the host.
        QVERIFY2(m_prompt.allAnswered(), qPrintable(m_prompt.unexpected().join(QLatin1Char('\n'))));
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The old list does not hold this name, so finding it proves that the export replaced the
        // content and read the user makeSite entered.
        QVERIFY(written.readAll().contains("Ada Lovelace"));
        QCOMPARE(QString::number(modeOf(path), 8), QStringLiteral("600"));
    }
};

QTEST_MAIN(TestReportFileModes)
#include "tst_reportfilemodes.moc"
