// A program password change is all or nothing over the site even when the program is killed: a
// child process changes the password of a site with several keyed accounts and is killed with
// SIGKILL at random moments of the change. After every kill the start-up recovery runs, and then
// one password (the old or the new) opens the index and every account, and no hidden working copy
// is left in the data folder.

#include "IndexFixture.h"

#include "datastore/State.h"
#include "platform/FileOps.h"
#include "platform/SiteChange.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "support/TempFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace shell;

namespace {

const char* const ChildSwitch = "--change-child";
const QString OldPassword = QStringLiteral("old");
const QString NewPassword = QStringLiteral("new");
constexpr int AccountCount = 4;

// The file steps of the commit and the swap made slower in the child, so that random kills land in
// them as often as in the staging before them.
class SlowSteps final : public platform::FileOps {
public:
    SlowSteps() { platform::setFileOps(this); }
    ~SlowSteps() override { platform::setFileOps(nullptr); }
    void rename(const QString& from, const QString& to) override
    {
        QThread::msleep(10);
        FileOps::rename(from, to);
    }
    void remove(const QString& path) override
    {
        QThread::msleep(10);
        FileOps::remove(path);
    }
    void flush(const QString& path) override
    {
        QThread::msleep(10);
        FileOps::flush(path);
    }
    void writeFile(const QString& path, const QByteArray& bytes) override
    {
        QThread::msleep(10);
        FileOps::writeFile(path, bytes);
    }
};

// The child: the program password in force is OldPassword; say when the change begins, change it
// and say how long it took.
int runChild(const QString& dataDir)
{
    datastore::current().DataDir = dataDir;
    ApplyPasswordRow(ReadPasswordRow(dataDir + QStringLiteral("Brevik.mdb")));
    datastore::current().CurPassword = OldPassword;
    SlowSteps slow;
    std::fputs("start\n", stdout);
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const ChangeResult r = ChangePassword(OldPassword, NewPassword, NewPassword);
    std::printf("%lld\n", static_cast<long long>(timer.elapsed()));
    std::fflush(stdout);
    return r.kind == ChangeResult::Changed ? 0 : 1;
}

void copyFolder(const QString& from, const QString& to)
{
    for (const QString& name : QDir(to).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(to + name);
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        QVERIFY(QFile::copy(from + name, to + name));
}

} // namespace

class TestPasswordKill : public QObject {
    Q_OBJECT
private slots:
    void killedChangeLeavesOnePassword();
};

void TestPasswordKill::killedChangeLeavesOnePassword()
{
    testsupport::TempFolders folders;
    const QString dataDir = folders.dataDir();
    const QString index = dataDir + QStringLiteral("Brevik.mdb");
    shelltest::makeIndexDb(index);
    shelltest::setPasswordRow(index, HashPassword(OldPassword, 1000), true);
    for (int n = 1; n <= AccountCount; ++n) {
        shelltest::addAccount(dataDir, QStringLiteral("Site %1").arg(n), n, OldPassword);
    }
    const QString pristine = folders.root() + QStringLiteral("/pristine/");
    QVERIFY(QDir().mkpath(pristine));
    copyFolder(dataDir, pristine);

    // Runs the child on a fresh copy of the site; kills it killAfterMs after the change began
    // (never, when negative). Returns the change's length as the child told it, or -1.
    const auto runChild = [&](int killAfterMs, int& changeMs) -> bool {
        copyFolder(pristine, dataDir);
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(ChildSwitch), dataDir});
        child.start();
        if (!child.waitForStarted(10000))
            return false;
        QByteArray said;
        while (!said.contains("start\n")) {
            if (!child.waitForReadyRead(30000))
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
        changeMs = said.split('\n').value(1).toInt();
        return killAfterMs >= 0 ||
               (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0);
    };

    // Which password the index takes, after checking that exactly one of the two does and that
    // it opens every account.
    const auto passwordInForce = [&](QString& inForce) {
        const PasswordRow row = ReadPasswordRow(index);
        const bool oldTaken = CheckPassword(OldPassword, row.Password, row.PassSecure).accepted;
        const bool newTaken = CheckPassword(NewPassword, row.Password, row.PassSecure).accepted;
        QVERIFY2(oldTaken != newTaken, "the index takes neither or both passwords");
        inForce = oldTaken ? OldPassword : NewPassword;
        for (int n = 1; n <= AccountCount; ++n) {
            const QString path = dataDir + QStringLiteral("Acct%1.mdb").arg(n);
            QVERIFY2(shelltest::opensWith(path, inForce),
                     qPrintable(QStringLiteral("%1 refuses the password the index takes").arg(path)));
        }
        const QStringList hidden =
            QDir(dataDir).entryList(QDir::Files | QDir::Hidden | QDir::System)
                .filter(QRegularExpression(QStringLiteral("^\\.|\\.tmp-|-journal$")));
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QLatin1Char(' '))));
    };

    int changeMs = 0;
    QVERIFY(runChild(-1, changeMs));
    QVERIFY(changeMs >= 0);
    QString inForce;
    passwordInForce(inForce);
    QCOMPARE(inForce, NewPassword);

    int sawOld = 0;
    int sawNew = 0;
    int finished = 0;
    for (int k = 0; k < 32; ++k) {
        // Every other kill falls in the last quarter second, where the commit and the swap are.
        const int from = k % 2 ? qMax(0, changeMs - 250) : 0;
        const int at = from + QRandomGenerator::global()->bounded(changeMs - from + 2);
        int ignored = 0;
        QVERIFY(runChild(at, ignored));
        const platform::SiteRecovery r = platform::recoverSite(dataDir);
        QVERIFY2(r.outcome == platform::SiteRecovery::Clean ||
                     r.outcome == platform::SiteRecovery::Finished,
                 qPrintable(r.problem));
        if (r.outcome == platform::SiteRecovery::Finished)
            ++finished;
        passwordInForce(inForce);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("killed %1 ms into a change of %2 ms").arg(at).arg(changeMs)));
        ++(inForce == OldPassword ? sawOld : sawNew);
    }
    qInfo("change %d ms; %d kills left the old password, %d the new (%d finished at start-up)",
          changeMs, sawOld, sawNew, finished);
    platform::releaseSiteClaim();
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], ChildSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestPasswordKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_passwordkill.moc"
