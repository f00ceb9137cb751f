#pragma once

// What the tests need that kill a child process in the middle of a site-wide change: the child
// re-runs the test executable with a switch, says "start" on its standard output when the change
// begins and the change's length in milliseconds when it ends; the parent kills it at a chosen
// moment and then looks at what is left on disk.

#include "platform/FileOps.h"
#include "support/CopyFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace testsupport {

// The file steps of a commit and its swap made slower (in the child), so that random kills land in
// them as often as in the longer staging before them. Installs itself for its lifetime.
class SlowFileOps final : public platform::FileOps {
public:
    SlowFileOps() { platform::setFileOps(this); }
    ~SlowFileOps() override { platform::setFileOps(nullptr); }
    SlowFileOps(const SlowFileOps&) = delete;
    SlowFileOps& operator=(const SlowFileOps&) = delete;
    void rename(const QString& from, const QString& to) override
    {
        pause();
        FileOps::rename(from, to);
    }
    void renameNoReplace(const QString& from, const QString& to) override
    {
        pause();
        FileOps::renameNoReplace(from, to);
    }
    void remove(const QString& path) override
    {
        pause();
        FileOps::remove(path);
    }
    void renameUnflushed(const QString& from, const QString& to) override
    {
        pause();
        FileOps::renameUnflushed(from, to);
    }
    void removeUnflushed(const QString& path) override
    {
        pause();
        FileOps::removeUnflushed(path);
    }
    void flush(const QString& path) override
    {
        pause();
        FileOps::flush(path);
    }
    void writeFile(const QString& path, const QByteArray& bytes) override
    {
        pause();
        FileOps::writeFile(path, bytes);
    }

private:
    static void pause() { QThread::msleep(10); }
};

// In the child: the change begins / ended after elapsedMs.
inline void tellChangeStarted()
{
    std::fputs("start\n", stdout);
    std::fflush(stdout);
}
inline void tellChangeEnded(qint64 elapsedMs)
{
    std::printf("%lld\n", static_cast<long long>(elapsedMs));
    std::fflush(stdout);
}

// Makes folder to hold exactly the files of folder from (sub-folders of to are removed).
inline bool replaceFolderFiles(const QString& from, const QString& to)
{
    QDir target(to);
    for (const QString& name : target.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        QDir(to + name).removeRecursively();
    for (const QString& name : target.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(to + name);
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        if (!copyFile(from + name, to + name))
            return false;
    return true;
}

// Runs this executable with args as the child; killAfterMs after it said "start" it is killed with
// SIGKILL (never when negative). False when it could not be run, or, not killed, did not end with
// exit code 0. changeMs gets the length the child told, when it lived to tell it.
inline bool runChildKilledAfter(const QStringList& args, int killAfterMs, int* changeMs = nullptr)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(args);
    child.start();
    if (!child.waitForStarted(10000))
        return false;
    QByteArray said;
    while (!said.contains("start\n")) {
        if (!child.waitForReadyRead(60000))
            return false;
        said += child.readAllStandardOutput();
    }
    if (killAfterMs >= 0) {
        QThread::msleep(static_cast<unsigned long>(killAfterMs));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    }
    if (!child.waitForFinished(60000))
        return false;
    said += child.readAllStandardOutput();
    if (changeMs)
        *changeMs = said.split('\n').value(1).toInt();
    return killAfterMs >= 0 ||
           (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0);
}

// The moment of the k-th kill in a change of changeMs: every other kill falls in its last quarter
// second, where the commit and the swap are; the rest anywhere in it.
inline int killPoint(int k, int changeMs)
{
    const int from = k % 2 ? qMax(0, changeMs - 250) : 0;
    return from + QRandomGenerator::global()->bounded(changeMs - from + 2);
}

// Runs this executable with args as the child, with the rename library renameLib preloaded:
// killed at killSpec ("before:3"), or not killed when it is empty; each rename's and link's target
// goes to renameLog when given. True when it was killed.
inline bool runChildAtRename(const QString& renameLib, const QStringList& args,
                             const QString& killSpec, const QString& renameLog = {},
                             int* exitCode = nullptr)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(args);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), renameLib);
    // A sanitizer build wants its runtime loaded first; the preloaded library needs none.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                   QStringLiteral("verify_asan_link_order=0"));
    if (!killSpec.isEmpty())
        env.insert(QStringLiteral("QUILLON_KILL_RENAME"), killSpec);
    if (!renameLog.isEmpty())
        env.insert(QStringLiteral("QUILLON_RENAME_LOG"), renameLog);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForFinished(120000))
        return false;
    if (exitCode)
        *exitCode = child.exitCode();
    return child.exitStatus() == QProcess::CrashExit;
}

// How a child killed at a step (testsupport::KillAtStep) ended, and what it said.
struct ChildRun {
    bool killed = false;
    int exitCode = -1;
    QByteArray said;
};

// Runs this executable with args as the child and waits for its end, however it comes.
inline ChildRun runChild(const QStringList& args)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(args);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    ChildRun run;
    if (!child.waitForFinished(120000))
        return run;
    run.killed = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    run.said = child.readAllStandardOutput();
    return run;
}

} // namespace testsupport
