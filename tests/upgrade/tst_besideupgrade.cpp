// The main program beside the upgrade program on one data folder. The upgrade program, a real
// process (support/ProgramChild.h), has the folder to itself from its Update command on, while its
// question whether to update is open too. A start of the main program meanwhile shows a window
// that says it waits and for what, goes on by itself once the upgrade is done, and ends cleanly on
// Cancel; a Full Backup of the main program never runs beside the upgrade program.

#include "OlderRelease.h"

#include "datastore/ProgramFolders.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/ProfileFile.h"
#include "platform/SiteClaim.h"
#include "shell/ShellState.h"
#include "shell/Startup.h"
#include "shell/ui/WidgetsPrompt.h"
#include "support/ActWhen.h"
#include "support/EnglishTexts.h"
#include "support/ProgramChild.h"
#include "support/QuietPrompt.h"
#include "support/TempFolders.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using testsupport::ProgramProcess;

namespace {

const QString Key = QStringLiteral("old");
constexpr int AccountCount = 2;

QString accountName(int n)
{
    return QStringLiteral("Acct%1.mdb").arg(n);
}

// An older-release site of two keyed accounts, named by the program folder's settings.
void makeOlderSite(const QString& programDir, const QString& dataDir)
{
    QStringList files;
    for (int n = 1; n <= AccountCount; ++n)
        files.append(accountName(n));
    olderrelease::createIndex(dataDir, files, Key);
    for (int n = 1; n <= AccountCount; ++n) {
        olderrelease::Lock l;
        l.description = QStringLiteral("Door %1").arg(n);
        l.slots_ = {{1, QStringLiteral("Master"), QStringLiteral("4071%1").arg(n)}};
        l.events = {QStringLiteral("UnLock")};
        olderrelease::createAccount(dataDir + accountName(n), Key, {l}, 3);
    }
    const QString ini = programDir + QStringLiteral("Brevik.ini");
    QVERIFY(platform::ProfileFile::write(ini, QStringLiteral("StartUp"),
                                         QStringLiteral("Directory"), dataDir));
    QVERIFY(platform::ProfileFile::write(
        ini, QStringLiteral("Options"), QStringLiteral("TimeDatePrompt"), QStringLiteral("False")));
}

// The start's host: types the key into the password prompt.
struct KeyHost final : shell::StartupHost {
    void setProtectedMenus(bool) override {}
    bool askProgramPassword() override
    {
        return shell::QuillonPassword(Key) == shell::Verdict::Accepted;
    }
    bool maintenanceRequested() override { return false; }
    bool showMaintenance() override { return false; }
    bool canChangeTimeAndDate() override { return false; }
    void changeTimeAndDate() override {}
};

QDialog* shownWaitWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("SiteWait") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

// The program's own wait window; any message box of the start is noted and answered OK. A wait
// that goes on to its second turn without the window on the screen is noted, and the program
// waited for is let go (unblock), so that a start that shows no window fails at once instead of
// waiting for ever.
class WaitWindowPrompt final : public testsupport::QuietPrompt {
public:
    QStringList messages;
    bool waitedWithoutWindow = false;
    std::function<void()> unblock;
    platform::MsgAnswer message(const QString& text, platform::MsgButtons, platform::MsgIcon,
                                const QString&) override
    {
        messages.append(text);
        return platform::MsgAnswer::Ok;
    }
    bool waitUntil(const QString& title, const std::function<QString()>& text,
                   const std::function<bool()>& done) override
    {
        int turns = 0;
        const auto watched = [&]() {
            if (++turns > 1 && !shownWaitWindow() && !waitedWithoutWindow) {
                waitedWithoutWindow = true;
                if (unblock)
                    unblock();
            }
            return done();
        };
        return m_widgets.waitUntil(title, text, watched);
    }

private:
    shell::WidgetsPrompt m_widgets;
};

// Every account the index lists opens whole with the key; so does every backup file.
QString siteProblems(const QString& data, const QString& backup)
{
    QStringList problems;
    platform::Database index =
        platform::Database::open(data + QStringLiteral("Brevik.mdb"), QString(), {false, true});
    platform::Recordset rs = index.query(QStringLiteral("SELECT File FROM [Index]"));
    int rows = 0;
    for (; !rs.isEOF(); rs.moveNext(), ++rows) {
        const QString file = rs.text(QStringLiteral("File"));
        if (const QString p = platform::integrityProblem(data + file, Key); !p.isEmpty())
            problems.append(file + QStringLiteral(": ") + p);
    }
    if (rows != AccountCount)
        problems.append(QStringLiteral("%1 rows in the index").arg(rows));
    for (const QString& file : QDir(backup).entryList({QStringLiteral("Acct*.Bak")}, QDir::Files))
        if (const QString p = platform::integrityProblem(backup + file, Key); !p.isEmpty())
            problems.append(file + QStringLiteral(": ") + p);
    return problems.join(QStringLiteral("; "));
}

} // namespace

class TestBesideUpgrade : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;

    // The upgrade program, started on the site, stops at its question whether to update, holding
    // the folder to itself.
    std::unique_ptr<ProgramProcess> upgradeAtItsQuestion()
    {
        auto upgrade =
            std::make_unique<ProgramProcess>(QStringLiteral("upgrade"), folders->programDir(), Key);
        if (!upgrade->says(QStringLiteral("started 0")))
            return nullptr;
        upgrade->send(QStringLiteral("pause-at-message Do you want to update"));
        upgrade->send(QStringLiteral("update"));
        if (!upgrade->await(QStringLiteral("asked: ")))
            return nullptr;
        return upgrade;
    }

private slots:
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        datastore::reset();
        datastore::current().ProgramDir = folders->programDir();
        shell::resetState();
        testsupport::loadEnglishTexts();
        makeOlderSite(folders->programDir(), folders->dataDir());
    }
    void cleanup()
    {
        platform::setPrompt(nullptr);
        platform::releaseSiteClaim();
        folders.reset();
    }

    // The wait window names the folder, the upgrade program and what it does; Cancel ends the
    // start: nothing of the folder is claimed, and the upgrade goes on undisturbed. When the
    // upgrade is done instead, the window closes by itself and the start goes on.
    void mainStartWaitsForTheUpgrade_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("Cancel ends the start") << true;
        QTest::newRow("the start goes on after the upgrade") << false;
    }
    void mainStartWaitsForTheUpgrade()
    {
        QFETCH(bool, cancel);
        const std::unique_ptr<ProgramProcess> upgrade = upgradeAtItsQuestion();
        QVERIFY2(upgrade, "the upgrade program did not come to its question");
        WaitWindowPrompt prompt;
        prompt.unblock = [&] { upgrade->send(QStringLiteral("go")); };
        platform::setPrompt(&prompt);
        QString shownText;
        bool cancelEnabled = false;
        testsupport::actWhen(
            this, [] { return shownWaitWindow() != nullptr; },
            [&] {
                QDialog* window = shownWaitWindow();
                shownText = window->findChild<QLabel*>(QStringLiteral("lblWaiting"))->text();
                auto* cancelButton = window->findChild<QPushButton*>(QStringLiteral("cmdCancel"));
                cancelEnabled = cancelButton && cancelButton->isEnabled();
                if (cancel)
                    cancelButton->click();
                else
                    upgrade->send(QStringLiteral("go"));
            });
        KeyHost host;
        const shell::StartupOutcome outcome = shell::RunStartup(host);
        QVERIFY2(!prompt.waitedWithoutWindow && !shownText.isEmpty(),
                 "the start waited without showing its wait window");
        QVERIFY(cancelEnabled);
        QVERIFY2(shownText.contains(QDir::toNativeSeparators(folders->dataDir())),
                 qPrintable(shownText));
        QVERIFY2(shownText.contains(texts::LangText(3305).arg(
                     QStringLiteral("Uplander"), QString::number(upgrade->pid()),
                     QSysInfo::machineHostName(), QStringLiteral("Update"))),
                 qPrintable(shownText));
        QVERIFY(shownWaitWindow() == nullptr);
        if (cancel) {
            QCOMPARE(outcome, shell::StartupOutcome::SiteNotReady);
            QCOMPARE(platform::claimedSiteFolder(), QString());
            QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.messages.join('\n')));
            upgrade->send(QStringLiteral("go"));
        } else {
            QCOMPARE(outcome, shell::StartupOutcome::Ready);
            QCOMPARE(platform::claimedSiteFolder(), QDir::cleanPath(folders->dataDir()));
        }
        QVERIFY2(upgrade->await(QStringLiteral("update done")), qPrintable(upgrade->said()));
        QVERIFY2(upgrade->messages().contains(QStringLiteral("Update was Successful ")),
                 qPrintable(upgrade->said()));
    }

    // A Full Backup of the main program beside the upgrade program: the main program's start
    // waits for the update; beside the upgrade program, still open, the backup is refused and
    // says why; once the upgrade program has ended it runs. The site and its backup are wholly
    // upgraded, under the one key.
    void fullBackupBesideAnUpgrade()
    {
        std::unique_ptr<ProgramProcess> upgrade = upgradeAtItsQuestion();
        QVERIFY2(upgrade, "the upgrade program did not come to its question");
        ProgramProcess main(QStringLiteral("main"), folders->programDir(), Key);
        const std::optional<QString> first =
            main.await({QStringLiteral("waiting: "), QStringLiteral("started ")});
        QVERIFY2(first && first->startsWith(QStringLiteral("waiting: ")),
                 qPrintable(QStringLiteral("the main program did not wait for the upgrade "
                                           "program; it said:\n") +
                            main.said()));
        upgrade->send(QStringLiteral("go"));
        QVERIFY2(upgrade->await(QStringLiteral("update done")), qPrintable(upgrade->said()));
        QVERIFY2(main.says(QStringLiteral("started 0")), qPrintable(main.said()));

        main.send(QStringLiteral("fullbackup"));
        QVERIFY2(main.says(QStringLiteral("fullbackup false")), qPrintable(main.said()));
        const QString refusal = texts::LangText(3300).arg(
            texts::LangText(1111), QDir::toNativeSeparators(folders->dataDir()));
        QVERIFY2(main.messages().filter(refusal).size() == 1, qPrintable(main.said()));
        QVERIFY(!QFileInfo::exists(datastore::backupFolder() + QStringLiteral("Brevik.Bak")));

        upgrade->quit();
        upgrade.reset();
        main.send(QStringLiteral("fullbackup"));
        QVERIFY2(main.says(QStringLiteral("fullbackup true")), qPrintable(main.said()));
        main.quit();
        QCOMPARE(siteProblems(folders->dataDir(), datastore::backupFolder()), QString());
        QCOMPARE(QDir(datastore::backupFolder())
                     .entryList({QStringLiteral("*.Bak")}, QDir::Files, QDir::Name),
                 (QStringList{"Acct1.Bak", "Acct2.Bak", "Brevik.Bak"}));
    }
};

int main(int argc, char** argv)
{
    int rc = 0;
    if (testsupport::runAsProgramChild(argc, argv, rc))
        return rc;
    QApplication app(argc, argv);
    TestBesideUpgrade t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_besideupgrade.moc"
