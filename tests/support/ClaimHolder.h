#pragma once

// Another program on the same data folder, for the tests of the claim on it: a child process (this
// test executable run again with a switch) runs the start-up recovery of the folder, says its
// outcome on its standard output and then holds its claim until its standard input is closed.

#include "platform/SiteChange.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <cstring>

namespace testsupport {

inline const char* const ClaimHolderSwitch = "--hold-claim";

// In main(), before the tests: true (with the exit code in rc) when this process is the child.
inline bool runAsClaimHolder(int argc, char** argv, int& rc)
{
    if (argc != 3 || std::strcmp(argv[1], ClaimHolderSwitch) != 0)
        return false;
    QCoreApplication app(argc, argv);
    const platform::SiteRecovery r = platform::recoverSite(QFile::decodeName(argv[2]));
    std::printf("held %d\n", static_cast<int>(r.outcome));
    std::fflush(stdout);
    // Holds the claim until the parent closes the pipe.
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    rc = 0;
    return true;
}

// The parent's side: starts the child on folder; outcome() is its recovery outcome once it said it
// (-1 before). The child ends when this object goes.
class ClaimHolder {
public:
    // How long a test waits for the child to get to its claim: generous, as a loaded machine
    // may take long to start a process; a passing test never waits it out.
    static constexpr int WaitMs = 60000;

    explicit ClaimHolder(const QString& folder)
    {
        m_child.setProgram(QCoreApplication::applicationFilePath());
        m_child.setArguments({QString::fromLatin1(ClaimHolderSwitch), folder});
        m_child.start();
        m_child.waitForStarted(30000);
    }
    ~ClaimHolder()
    {
        m_child.closeWriteChannel();
        m_child.waitForFinished(30000);
    }
    ClaimHolder(const ClaimHolder&) = delete;
    ClaimHolder& operator=(const ClaimHolder&) = delete;

    // Reads what the child said so far; used inside QTRY_ waits.
    int outcome()
    {
        m_said += m_child.readAllStandardOutput();
        const qsizetype at = m_said.indexOf("held ");
        const qsizetype end = m_said.indexOf('\n', at);
        return at < 0 || end < 0 ? -1 : m_said.mid(at + 5, end - at - 5).toInt();
    }
    qint64 pid() const { return m_child.processId(); }

private:
    QProcess m_child;
    QByteArray m_said;
};

} // namespace testsupport
