// A program password change is all or nothing over the site even when the program is killed: a
// child process changes the password of a site with several keyed accounts and is killed with
// SIGKILL at random moments of the change. After every kill the start-up recovery runs, and then
// one password (the old or the new) opens the index and every account, and no hidden working copy
// is left in the data folder.

#include "IndexFixture.h"

#include "datastore/State.h"
#include "platform/SiteChange.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "support/KilledChild.h"
#include "support/TempFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

using namespace shell;

namespace {

const char* const ChildSwitch = "--change-child";
const QString OldPassword = QStringLiteral("old");
const QString NewPassword = QStringLiteral("new");
constexpr int AccountCount = 4;

// The child: the program password in force is OldPassword; say when the change begins, change it
// and say how long it took.
int runChild(const QString& dataDir)
{
    datastore::current().DataDir = dataDir;
    ApplyPasswordRow(ReadPasswordRow(dataDir + QStringLiteral("Brevik.mdb")));
    datastore::current().CurPassword = OldPassword;
    testsupport::SlowFileOps slow;
    testsupport::tellChangeStarted();
    QElapsedTimer timer;
    timer.start();
    const ChangeResult r = ChangePassword(OldPassword, NewPassword, NewPassword);
    testsupport::tellChangeEnded(timer.elapsed());
    return r.kind == ChangeResult::Changed ? 0 : 1;
}

} // namespace

class TestPasswordKill : public QObject {
    Q_OBJECT
private slots:
    void killedChangeLeavesOnePassword_data();
    void killedChangeLeavesOnePassword();
};

// The 28 kills in two halves, each half a case of its own (and a CTest shard of its own).
void TestPasswordKill::killedChangeLeavesOnePassword_data()
{
    QTest::addColumn<int>("firstKill");
    QTest::newRow("kills 1 to 14") << 0;
    QTest::newRow("kills 15 to 28") << 14;
}

void TestPasswordKill::killedChangeLeavesOnePassword()
{
    QFETCH(int, firstKill);
    testsupport::TempFolders folders;
    const QString dataDir = folders.dataDir();
    const QString index = dataDir + QStringLiteral("Brevik.mdb");
    shelltest::makeIndexDb(index);
    shelltest::setPasswordRow(index, HashPassword(OldPassword, 1000), true);
    for (int n = 1; n <= AccountCount; ++n)
        shelltest::addAccount(dataDir, QStringLiteral("Site %1").arg(n), n, OldPassword);
    const QString pristine = folders.root() + QStringLiteral("/pristine/");
    QVERIFY(QDir().mkpath(pristine));
    QVERIFY(testsupport::replaceFolderFiles(dataDir, pristine));

    // Runs the child on a fresh copy of the site; kills it killAfterMs after the change began
    // (never, when negative).
    const auto runChild = [&](int killAfterMs, int* changeMs = nullptr) {
        return testsupport::replaceFolderFiles(pristine, dataDir) &&
               testsupport::runChildKilledAfter({QString::fromLatin1(ChildSwitch), dataDir},
                                                killAfterMs, changeMs);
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
            QVERIFY2(
                shelltest::opensWith(path, inForce),
                qPrintable(QStringLiteral("%1 refuses the password the index takes").arg(path)));
        }
        const QStringList hidden =
            QDir(dataDir)
                .entryList(QDir::Files | QDir::Hidden | QDir::System)
                .filter(QRegularExpression(QStringLiteral("^\\.|\\.tmp-|-journal$")));
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(QLatin1Char(' '))));
    };

    int changeMs = 0;
    QVERIFY(runChild(-1, &changeMs));
    QVERIFY(changeMs >= 0);
    QString inForce;
    passwordInForce(inForce);
    QCOMPARE(inForce, NewPassword);

    int sawOld = 0;
    int sawNew = 0;
    int finished = 0;
    for (int k = firstKill; k < firstKill + 14; ++k) {
        const int at = testsupport::killPoint(k, changeMs);
        QVERIFY(runChild(at));
        const platform::SiteRecovery r = platform::recoverSite(dataDir);
        // The start ends, as the next child (another program) needs the folder to itself.
        platform::releaseSiteClaim();
        QVERIFY2(r.outcome == platform::SiteRecovery::Clean ||
                     r.outcome == platform::SiteRecovery::Finished,
                 qPrintable(r.problem));
        if (r.outcome == platform::SiteRecovery::Finished)
            ++finished;
        passwordInForce(inForce);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(
                QStringLiteral("killed %1 ms into a change of %2 ms").arg(at).arg(changeMs)));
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
