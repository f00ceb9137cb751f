// A Full Restore is all or nothing over the site even when the program is killed: a child process
// restores a backup of three accounts and the index and is killed with SIGKILL at random moments.
// After every kill the start-up recovery runs, and then every database is as it was before the
// restore or every one is restored, never a mix; no working copy is left in the data folder or
// the Backup folder.

#include "MaintenanceFixture.h"

#include "maintenance/BackupRestore.h"
#include "platform/SiteChange.h"
#include "support/KilledChild.h"

#include <QElapsedTimer>

using namespace maintenance;
using platform::MsgAnswer;

namespace {

const char* const ChildSwitch = "--restore-child";
const QString Password = QStringLiteral("pw1");

// The child: restore the backup of the program folder into the data folder, answering Yes and OK.
int runChild(const QString& programDir, const QString& dataDir)
{
    datastore::reset();
    shell::resetState();
    auto& s = datastore::current();
    s.ProgramDir = programDir;
    s.DataDir = dataDir;
    s.CurPassword = Password;
    testsupport::ScriptedPrompt prompt;
    prompt.expectMessage({}, MsgAnswer::Yes).expectMessage({});
    TestHost host;
    testsupport::SlowFileOps slow;
    testsupport::tellChangeStarted();
    QElapsedTimer timer;
    timer.start();
    FullRestore(host);
    testsupport::tellChangeEnded(timer.elapsed());
    return prompt.allAnswered() ? 0 : 1;
}

} // namespace

class TestRestoreKill : public QObject {
    Q_OBJECT
private slots:
    void killedRestoreLeavesBeforeOrAfter();
};

void TestRestoreKill::killedRestoreLeavesBeforeOrAfter()
{
    MaintenanceFixture f(Password);
    const QStringList accounts{f.addAccount("Shop", 5), f.addAccount("Depot", 7),
                               f.addAccount("Yard", 9)};
    f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
    QVERIFY(FullBackup(f.host));
    QVERIFY(f.prompt->allAnswered());
    // After the backup every account keeps one user and a fourth account is listed.
    for (const QString& file : accounts)
        f.account(file).execute("DELETE FROM [User Data 1] WHERE [User Number] > 1");
    f.addAccount("Later");
    const QString pristineData = f.folders->root() + QStringLiteral("/pristine-data/");
    const QString pristineBackup = f.folders->root() + QStringLiteral("/pristine-backup/");
    QVERIFY(QDir().mkpath(pristineData));
    QVERIFY(QDir().mkpath(pristineBackup));
    QVERIFY(testsupport::replaceFolderFiles(f.dataDir(), pristineData));
    QVERIFY(testsupport::replaceFolderFiles(backupFolder(), pristineBackup));

    const auto runChild = [&](int killAfterMs, int* changeMs = nullptr) {
        return testsupport::replaceFolderFiles(pristineData, f.dataDir()) &&
               testsupport::replaceFolderFiles(pristineBackup, backupFolder()) &&
               testsupport::runChildKilledAfter(
                   {QString::fromLatin1(ChildSwitch), f.programDir(), f.dataDir()}, killAfterMs,
                   changeMs);
    };
    // The users of each account and the rows of the index: before the restore or after it.
    const QList<int> before{1, 1, 1, 4};
    const QList<int> after{5, 7, 9, 3};
    const auto state = [&]() {
        QList<int> now;
        for (const QString& file : accounts) {
            if (!f.sound(f.dataDir() + file))
                return QList<int>{};
            now.append(f.users(f.dataDir() + file, Password));
        }
        now.append(f.liveRows().size());
        return now;
    };
    const auto leftovers = [&]() {
        QStringList found;
        for (const QString& folder : {f.dataDir(), backupFolder()})
            for (const QString& name :
                 QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                if (name.startsWith(QLatin1Char('.')) || name.contains(QStringLiteral(".tmp-")) ||
                    name.endsWith(QStringLiteral("-journal")))
                    found.append(folder + name);
        return found;
    };

    QCOMPARE(state(), before);
    int changeMs = 0;
    QVERIFY(runChild(-1, &changeMs));
    QCOMPARE(state(), after);

    int sawBefore = 0;
    int sawAfter = 0;
    int finished = 0;
    for (int k = 0; k < 36; ++k) {
        const int at = testsupport::killPoint(k, changeMs);
        QVERIFY(runChild(at));
        const platform::SiteRecovery r = platform::recoverSite(f.dataDir(), {backupFolder()});
        // The start ends, as the next child (another program) needs the folder to itself.
        platform::releaseSiteClaim();
        QVERIFY2(r.outcome == platform::SiteRecovery::Clean ||
                     r.outcome == platform::SiteRecovery::Finished,
                 qPrintable(r.problem));
        finished += r.outcome == platform::SiteRecovery::Finished;
        const QList<int> now = state();
        QVERIFY2(now == before || now == after,
                 qPrintable(QStringLiteral("killed %1 ms into a restore of %2 ms: a mix")
                                .arg(at)
                                .arg(changeMs)));
        ++(now == before ? sawBefore : sawAfter);
        const QStringList left = leftovers();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }
    qInfo("restore %d ms; %d kills left every database as before, %d all restored (%d finished at "
          "start-up)",
          changeMs, sawBefore, sawAfter, finished);
    platform::releaseSiteClaim();
}

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], ChildSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestRestoreKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_restorekill.moc"
