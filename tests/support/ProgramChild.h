#pragma once

// Two programs on one data folder, each a real process: the test executable run again as a child
// that makes the start of the main program (shell::RunStartup, with the folder's claim and
// recovery) or of the upgrade program (UpgradeRun::startUp), and then runs the commands its parent
// writes to its standard input, one a line. It says everything on its standard output, one line
// each: "started <n>", every message box ("message: <text>"), the wait for the folder ("waiting:
// <text>"), a pause point reached ("paused" / "asked: <text>") and each command's result. The
// parent lines the two programs up by these lines alone (a pause point is a position in the
// command: the record its commit writes, a question it asks), never by time; every wait of the
// parent is bounded and ends as soon as the line waited for, or the child's end, is there.
//
// Commands of the main program: "newaccount <description>", "edit <account file>" (an ordinary
// write into an account), "password <old> <new>", "fullbackup", "backupselected", "fullrestore",
// "restoreselected", "importaccountfile <description>" (the first account file of the Import
// folder), "importfromindex", "compactall", "compactselected", "repairall", "repairselected",
// "workingfolder <folder>" (the Options window's change of data folder; its outcome's number);
// of the upgrade program: "update". Of both: "pause-at-commit" and "pause-at-record" (the next
// change stops as it writes its record, its copies all staged and flushed, until "go"),
// "pause-at-message <words>" (the next message holding the words stops until "go"),
// "cancel-next-wait" (the next wait for the folder says so, then stops until "go" and is
// cancelled), "pause-at-rename <words>" (the next rename to a name holding the words stops before
// it is made, until "go"), "kill-after-commit" (the process kills itself right after the commit of
// its next change), "quit".

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "maintenance/AccountImport.h"
#include "maintenance/BackupRestore.h"
#include "maintenance/CompactRepair.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/SiteClaim.h"
#include "shell/Options.h"
#include "shell/Passwords.h"
#include "shell/SiteHold.h"
#include "shell/Startup.h"
#include "support/QuietPrompt.h"
#include "texts/TextList.h"
#include "texts/TextTable.h"
#include "upgrade/UpgradeRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace testsupport {

inline const char* const ProgramChildSwitch = "--program";

namespace programchild {

inline void say(const QString& line)
{
    QString one = line;
    one.replace(QStringLiteral("\r\n"), QStringLiteral(" | ")).replace(QLatin1Char('\n'), u' ');
    std::fputs(one.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

inline QString yesNo(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

inline std::string readLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return "quit";
    return line;
}

// Waits for the parent's "go" (or its end: a failing test goes on to its end without it).
inline void awaitGo()
{
    for (std::string line = readLine(); line != "go" && line != "quit"; line = readLine()) {
    }
}

// Every box says its text and takes the answer a user who goes on gives; a message holding the
// words set by pause-at-message waits for "go" first.
class PipePrompt final : public QuietPrompt {
public:
    QString pauseAt;
    QStringList inputs;
    bool cancelNextWait = false;

    platform::MsgAnswer message(const QString& text, platform::MsgButtons buttons,
                                platform::MsgIcon, const QString&) override
    {
        say(QStringLiteral("message: ") + text);
        if (!pauseAt.isEmpty() && text.contains(pauseAt)) {
            pauseAt.clear();
            say(QStringLiteral("asked: ") + text);
            awaitGo();
        }
        switch (buttons) {
        case platform::MsgButtons::YesNo:
        case platform::MsgButtons::YesNoDefaultNo:
        case platform::MsgButtons::YesNoCancel:
            return platform::MsgAnswer::Yes;
        default:
            return platform::MsgAnswer::Ok;
        }
    }
    std::optional<QString> input(const QString& text, const QString&, const QString&) override
    {
        say(QStringLiteral("input: ") + text);
        if (inputs.isEmpty())
            return std::nullopt;
        return inputs.takeFirst();
    }
    bool waitUntil(const QString& title, const std::function<QString()>& text,
                   const std::function<bool()>& done) override
    {
        if (done())
            return true;
        say(QStringLiteral("waiting: ") + text());
        if (cancelNextWait) {
            // The user reads the wait window, then presses Cancel.
            cancelNextWait = false;
            awaitGo();
            return false;
        }
        return platform::Prompt::waitUntil(title, text, done);
    }
};

// The pause and kill points of a change.
class PointFileOps final : public platform::FileOps {
public:
    bool pauseAtCommit = false;
    bool pauseAtRecord = false;
    bool killAfterCommit = false;
    QString pauseAtRename;

    PointFileOps() { platform::setFileOps(this); }
    ~PointFileOps() override { platform::setFileOps(nullptr); }
    PointFileOps(const PointFileOps&) = delete;
    PointFileOps& operator=(const PointFileOps&) = delete;

    // The record is written only by a commit, after its copies are flushed.
    void writeFile(const QString& path, const QByteArray& bytes) override
    {
        if (pauseAtCommit || (pauseAtRecord && path.contains(QStringLiteral(".site-change")))) {
            pauseAtCommit = pauseAtRecord = false;
            say(QStringLiteral("paused"));
            awaitGo();
        }
        FileOps::writeFile(path, bytes);
    }
    void rename(const QString& from, const QString& to) override
    {
        if (!pauseAtRename.isEmpty() && to.contains(pauseAtRename)) {
            pauseAtRename.clear();
            say(QStringLiteral("paused"));
            awaitGo();
        }
        FileOps::rename(from, to);
        if (killAfterCommit && to.endsWith(QStringLiteral("/.site-change")))
            std::raise(SIGKILL);
    }
};

// The start of the main program types the one password it was given.
struct TypingHost final : shell::StartupHost {
    QString password;
    void setProtectedMenus(bool) override {}
    bool askProgramPassword() override
    {
        return shell::QuillonPassword(password) == shell::Verdict::Accepted;
    }
    bool maintenanceRequested() override { return false; }
    bool showMaintenance() override { return false; }
    bool canChangeTimeAndDate() override { return false; }
    void changeTimeAndDate() override {}
};

// What the maintenance commands need of their window.
struct QuietMaintenanceHost final : maintenance::Host {
    QString password;
    void status(const QString&) override {}
    std::optional<QString> askPassword(const QString&) override { return password; }
    bool askImportPassword() override
    {
        return shell::PasswordCheck(password) == shell::Verdict::Accepted;
    }
    bool chooseExportLock() override { return false; }
    bool chooseImportLock(bool) override { return false; }
};

inline void loadEnglish()
{
    QFile list(qEnvironmentVariable("QUILLON_SOURCE_DIR") +
               QStringLiteral("/data/language/English.tsv"));
    if (!list.open(QIODevice::ReadOnly))
        return;
    const QMap<int, QString> english = texts::parseTextList(list.readAll(), nullptr);
    for (auto it = english.begin(); it != english.end(); ++it)
        texts::setLangText(it.key(), it.value());
}

inline bool runMainCommand(const QString& command, const QString& arg, PipePrompt& prompt,
                           QuietMaintenanceHost& host)
{
    using namespace maintenance;
    if (command == QLatin1String("newaccount")) {
        say(QStringLiteral("newaccount ") + datastore::NewAccountFile(arg));
    } else if (command == QLatin1String("edit")) {
        try {
            platform::Database db = platform::Database::open(datastore::accountDbPath(arg),
                                                             datastore::current().CurPassword);
            db.execute(QStringLiteral("UPDATE Users SET FirstName = ? WHERE UserID = 1"),
                       {QStringLiteral("Edited")});
            say(QStringLiteral("edit written"));
        } catch (const platform::DbError& e) {
            say(QStringLiteral("edit refused: ") + e.description());
        }
    } else if (command == QLatin1String("password")) {
        const QString oldPassword = arg.section(QLatin1Char(' '), 0, 0);
        const QString newPassword = arg.section(QLatin1Char(' '), 1, 1);
        const shell::ChangeResult r = shell::ChangePassword(oldPassword, newPassword, newPassword);
        say(QStringLiteral("password %1 %2").arg(QString::number(r.kind), r.error));
    } else if (command == QLatin1String("fullbackup")) {
        say(QStringLiteral("fullbackup ") + yesNo(FullBackup(host)));
    } else if (command == QLatin1String("backupselected")) {
        say(QStringLiteral("backupselected ") + yesNo(BackupSelected(accountRows(), host)));
    } else if (command == QLatin1String("fullrestore")) {
        FullRestore(host);
        say(QStringLiteral("fullrestore done"));
    } else if (command == QLatin1String("restoreselected")) {
        say(QStringLiteral("restoreselected %1").arg(RestoreSelected(backupRows(), host).restored));
    } else if (command == QLatin1String("importaccountfile")) {
        const QStringList files =
            QDir(importFolder()).entryList({QStringLiteral("Acct*.mdb")}, QDir::Files, QDir::Name);
        importState().ImportFolder = importFolder();
        importState().ImportPath = importFolder() + files.value(0);
        prompt.inputs.append(arg);
        say(QStringLiteral("importaccountfile ") + yesNo(ImportAccountFile(host)));
    } else if (command == QLatin1String("importfromindex")) {
        say(QStringLiteral("importfromindex %1").arg(ImportFromIndex(importRows(), host)));
    } else if (command == QLatin1String("compactall")) {
        CompactAll(host);
        say(QStringLiteral("compactall done"));
    } else if (command == QLatin1String("compactselected")) {
        CompactSelected(accountRows(), host);
        say(QStringLiteral("compactselected done"));
    } else if (command == QLatin1String("repairall")) {
        RepairAll(host);
        say(QStringLiteral("repairall done"));
    } else if (command == QLatin1String("repairselected")) {
        RepairSelected(accountRows(), host);
        say(QStringLiteral("repairselected done"));
    } else if (command == QLatin1String("workingfolder")) {
        const shell::options::FolderChange r = shell::options::ChangeWorkingFolder(arg, [&host]() {
            return shell::QuillonPassword(host.password) == shell::Verdict::Accepted;
        });
        say(QStringLiteral("workingfolder %1").arg(static_cast<int>(r)));
    } else {
        return false;
    }
    return true;
}

} // namespace programchild

// In main(), before the tests: true (with the exit code in rc) when this process is a child,
// started as "--program main|upgrade <program folder> <password>".
inline bool runAsProgramChild(int argc, char** argv, int& rc)
{
    using namespace programchild;
    if (argc != 5 || std::strcmp(argv[1], ProgramChildSwitch) != 0)
        return false;
    QCoreApplication app(argc, argv);
    const bool upgrade = std::strcmp(argv[2], "upgrade") == 0;
    if (upgrade)
        QCoreApplication::setApplicationName(shell::UpgradeProgramName);
    platform::setProgramFolder(QFile::decodeName(argv[3]));
    const QString password = QString::fromUtf8(argv[4]);
    PipePrompt prompt;
    platform::setPrompt(&prompt);
    PointFileOps points;
    loadEnglish();

    upgrade::UpgradeContext ctx;
    std::optional<upgrade::UpgradeRun> run;
    QuietMaintenanceHost host;
    host.password = password;
    if (upgrade) {
        run.emplace(ctx, [password] { return std::optional<QString>(password); });
        const bool started = run->startUp();
        say(QStringLiteral("started %1").arg(started ? 0 : 1));
        if (!started) {
            rc = 0;
            return true;
        }
    } else {
        TypingHost start;
        start.password = password;
        const shell::StartupOutcome outcome = shell::RunStartup(start);
        say(QStringLiteral("started %1").arg(static_cast<int>(outcome)));
        if (outcome != shell::StartupOutcome::Ready) {
            rc = 0;
            return true;
        }
    }
    for (;;) {
        const QString line = QString::fromStdString(readLine());
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString arg = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("quit"))
            break;
        if (command == QLatin1String("pause-at-commit"))
            points.pauseAtCommit = true;
        else if (command == QLatin1String("pause-at-record"))
            points.pauseAtRecord = true;
        else if (command == QLatin1String("kill-after-commit"))
            points.killAfterCommit = true;
        else if (command == QLatin1String("pause-at-message"))
            prompt.pauseAt = arg;
        else if (command == QLatin1String("pause-at-rename"))
            points.pauseAtRename = arg;
        else if (command == QLatin1String("cancel-next-wait"))
            prompt.cancelNextWait = true;
        else if (upgrade && command == QLatin1String("update")) {
            run->update();
            say(QStringLiteral("update done"));
        } else {
            try {
                if (upgrade || !runMainCommand(command, arg, prompt, host))
                    say(QStringLiteral("unknown command: ") + line);
            } catch (const platform::DbError& e) {
                // A command's own list could not be read (no backup index, no import index).
                say(command + QStringLiteral(" error: ") + e.description());
            }
        }
    }
    platform::setPrompt(nullptr);
    // As the programs do when they end.
    platform::releaseSiteClaim();
    rc = 0;
    return true;
}

// The parent's side of one program.
class ProgramProcess {
public:
    // The longest the parent waits for one line: generous, for a loaded machine; a passing test
    // never waits it out, nor does a failing one whose child said something else and ended.
    static constexpr int WaitMs = 60000;

    ProgramProcess(const QString& kind, const QString& programDir, const QString& password)
    {
        m_child.setProgram(QCoreApplication::applicationFilePath());
        m_child.setArguments({QString::fromLatin1(ProgramChildSwitch), kind, programDir, password});
        m_child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_child.start();
        m_child.waitForStarted(WaitMs);
    }
    ~ProgramProcess()
    {
        if (m_child.state() == QProcess::NotRunning)
            return;
        m_child.write("quit\n");
        m_child.closeWriteChannel();
        if (!m_child.waitForFinished(WaitMs))
            m_child.kill();
        m_child.waitForFinished(WaitMs);
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    void send(const QString& line)
    {
        m_child.write((line + QLatin1Char('\n')).toUtf8());
        m_child.waitForBytesWritten(WaitMs);
    }

    // The next line (after those awaited before) that starts with one of prefixes, with the prefix
    // it starts with; nothing when the child ended or WaitMs passed without one.
    std::optional<QString> await(const QStringList& prefixes)
    {
        const QDeadlineTimer deadline(WaitMs);
        for (;;) {
            read();
            for (; m_next < m_lines.size(); ++m_next)
                for (const QString& prefix : prefixes)
                    if (m_lines[m_next].startsWith(prefix))
                        return m_lines[m_next++];
            if (m_child.state() == QProcess::NotRunning || deadline.hasExpired())
                return std::nullopt;
            m_child.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        }
    }
    std::optional<QString> await(const QString& prefix) { return await(QStringList{prefix}); }

    // Waits for the next line that begins with expected's first word (a command's result, the
    // start's outcome) and tells whether it is expected; an expected ending in a blank need only
    // begin the line.
    bool says(const QString& expected)
    {
        const std::optional<QString> line =
            await(expected.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' '));
        return line && (*line == expected ||
                        (expected.endsWith(QLatin1Char(' ')) && line->startsWith(expected)));
    }

    // Waits for the child's end (it was told to quit, or kills itself).
    bool awaitEnd()
    {
        m_child.closeWriteChannel();
        const bool ended = m_child.waitForFinished(WaitMs);
        read();
        return ended;
    }
    void quit()
    {
        send(QStringLiteral("quit"));
        awaitEnd();
    }

    // Every message box the child showed so far.
    QStringList messages()
    {
        read();
        QStringList found;
        for (const QString& line : std::as_const(m_lines))
            if (line.startsWith(QStringLiteral("message: ")))
                found.append(line.mid(9));
        return found;
    }
    // All the child said, for a failure message.
    QString said()
    {
        read();
        return m_lines.join(QLatin1Char('\n'));
    }
    qint64 pid() const { return m_child.processId(); }

private:
    void read()
    {
        m_pending += m_child.readAllStandardOutput();
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            m_lines.append(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }

    QProcess m_child;
    QByteArray m_pending;
    QStringList m_lines;
    qsizetype m_next = 0;
};

} // namespace testsupport
