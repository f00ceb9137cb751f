#pragma once

// Another program on the same data folder, for the tests of the claim on it: a child process (this
// test executable run again with a switch) runs the start-up recovery of the folder, says on its
// standard output when it has to wait for the folder ("waiting") and its outcome ("held <n>"), and
// then holds its claim until its standard input is closed. Every wait of the parent is bounded and
// ends as soon as the child has said what is waited for, so a child that takes no claim (or never
// waits) makes a test fail at once with what it said, never hang.

#include "platform/Prompt.h"
#include "platform/SiteChange.h"
#include "support/QuietPrompt.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstring>

namespace testsupport {

inline const char* const ClaimHolderSwitch = "--hold-claim";

namespace detail {

// The child's prompt: says once that the start waits, then waits as the program does without a
// window.
class WaitReportingPrompt final : public QuietPrompt {
public:
    bool waitUntil(const QString& title, const std::function<QString()>& text,
                   const std::function<bool()>& done) override
    {
        std::fputs("waiting\n", stdout);
        std::fflush(stdout);
        return platform::Prompt::waitUntil(title, text, done);
    }
};

} // namespace detail

// In main(), before the tests: true (with the exit code in rc) when this process is the child.
inline bool runAsClaimHolder(int argc, char** argv, int& rc)
{
    if (argc != 3 || std::strcmp(argv[1], ClaimHolderSwitch) != 0)
        return false;
    QCoreApplication app(argc, argv);
    detail::WaitReportingPrompt prompt;
    platform::setPrompt(&prompt);
    const platform::SiteRecovery r = platform::recoverSite(QFile::decodeName(argv[2]));
    std::printf("held %d\n", static_cast<int>(r.outcome));
    std::fflush(stdout);
    // Holds the claim until the parent closes the pipe.
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    platform::setPrompt(nullptr);
    rc = 0;
    return true;
}

// The parent's side: starts the child on folder. The child ends when this object goes.
class ClaimHolder {
public:
    // The longest a test waits for the child to say something: generous, as a loaded machine may
    // take long to start a process. A passing test never waits it out, and neither does a failing
    // one whose child has answered.
    static constexpr int WaitMs = 60000;

    explicit ClaimHolder(const QString& folder)
    {
        m_child.setProgram(QCoreApplication::applicationFilePath());
        m_child.setArguments({QString::fromLatin1(ClaimHolderSwitch), folder});
        m_child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_child.start();
        m_child.waitForStarted(WaitMs);
    }
    ~ClaimHolder()
    {
        m_child.closeWriteChannel();
        // A child still waiting for the folder (a failing test) is not waited for.
        if (!m_child.waitForFinished(outcome() >= 0 ? WaitMs : 0)) {
            m_child.kill();
            m_child.waitForFinished(WaitMs);
        }
    }
    ClaimHolder(const ClaimHolder&) = delete;
    ClaimHolder& operator=(const ClaimHolder&) = delete;

    // The child's recovery outcome once it said it; -1 before.
    int outcome()
    {
        read();
        const qsizetype at = m_said.indexOf("held ");
        const qsizetype end = m_said.indexOf('\n', at);
        return at < 0 || end < 0 ? -1 : m_said.mid(at + 5, end - at - 5).toInt();
    }
    // The child said it waits for the folder.
    bool waiting()
    {
        read();
        return m_said.contains("waiting\n");
    }
    // Waits (at most WaitMs) until the child has waited for the folder or answered; true when it
    // said either.
    bool awaitWaitingOrOutcome()
    {
        return awaitUntil([this] { return waiting() || outcome() >= 0; });
    }
    // Waits (at most WaitMs) for the child's outcome; true when it said it.
    bool awaitOutcome()
    {
        return awaitUntil([this] { return outcome() >= 0; });
    }
    // All the child said so far, for a failure message.
    QByteArray said()
    {
        read();
        return m_said;
    }
    qint64 pid() const { return m_child.processId(); }

private:
    void read() { m_said += m_child.readAllStandardOutput(); }
    template <typename Condition> bool awaitUntil(Condition done)
    {
        const QDeadlineTimer deadline(WaitMs);
        while (!done()) {
            if (m_child.state() == QProcess::NotRunning || deadline.hasExpired())
                return done();
            m_child.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        }
        return true;
    }

    QProcess m_child;
    QByteArray m_said;
};

} // namespace testsupport
