// A Full Restore is all or nothing over the site even when the program is killed: a child process
// restores a backup of three accounts and the index and is killed with SIGKILL, at random moments
// and in the middle of each copy it keeps of the live files it will replace. After every kill the
// start-up recovery runs, and then every database is as it was before the restore or every one is
// restored, never a mix; no working copy is left in the data folder or the Backup folder, and no
// file there carries the name of an account or the index without being whole.

#include "MaintenanceFixture.h"

#include "maintenance/BackupRestore.h"
#include "platform/SiteChange.h"
#include "platform/SiteFiles.h"
#include "support/KilledChild.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcessEnvironment>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace maintenance;
using platform::MsgAnswer;

namespace {

const char* const ChildSwitch = "--restore-child";
const QString Password = QStringLiteral("pw1");

// In the child: the n-th whole-file copy writes the first eighths/8 of its source's bytes to a new
// file, flushes them, and the process is killed there, in the middle of that copy. The live files
// are copied aside side by side: the n-th copy to begin is cut, whichever file it is.
class CopyCutShort final : public platform::FileOps {
public:
    CopyCutShort(int nth, int eighths) : m_nth(nth), m_eighths(eighths)
    {
        platform::setFileOps(this);
    }
    ~CopyCutShort() override { platform::setFileOps(nullptr); }
    CopyCutShort(const CopyCutShort&) = delete;
    CopyCutShort& operator=(const CopyCutShort&) = delete;
    platform::FileDigest copyFile(const QString& from, const QString& to,
                                  platform::CopyFlush flush) override
    {
        if (++m_count != m_nth)
            return FileOps::copyFile(from, to, flush);
        QFile in(from);
        QByteArray bytes;
        if (in.open(QIODevice::ReadOnly))
            bytes = in.readAll();
        const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            const qsizetype part = bytes.size() * m_eighths / 8;
            if (::write(fd, bytes.constData(), static_cast<size_t>(part)) == part)
                ::fsync(fd);
            ::close(fd);
        }
        std::raise(SIGKILL);
        return {};
    }

private:
    int m_nth;
    int m_eighths;
    std::atomic<int> m_count = 0;
};

// The child: restore the backup of the program folder into the data folder, answering Yes and OK;
// with nth > 0 it is killed in the middle of its n-th copy, with nth 0 its file steps are slowed,
// with nth < 0 neither (a preloaded library may kill it at a rename).
int runChild(const QString& programDir, const QString& dataDir, int nth, int eighths)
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
    std::optional<testsupport::SlowFileOps> slow;
    std::optional<CopyCutShort> cut;
    if (nth > 0)
        cut.emplace(nth, eighths);
    else if (nth == 0)
        slow.emplace();
    testsupport::tellChangeStarted();
    QElapsedTimer timer;
    timer.start();
    FullRestore(host);
    testsupport::tellChangeEnded(timer.elapsed());
    return prompt.allAnswered() ? 0 : 1;
}

// A site of three accounts and their full backup; after the backup every account keeps one user
// and a fourth account is listed. Its data and Backup folders are kept aside, to be put back
// before each run.
struct RestoreSite {
    MaintenanceFixture f{Password};
    QStringList accounts;
    QString pristineData;
    QString pristineBackup;
    // The users of each account and the rows of the index: before the restore or after it.
    const QList<int> before{1, 1, 1, 4};
    const QList<int> after{5, 7, 9, 3};

    RestoreSite()
    {
        // Made by the first case and copied for the others. The three accounts share one salt, so
        // that each child derives their key once.
        accounts = f.steps
                       ->take(QStringLiteral("three accounts backed up, then thinned"),
                              [&] {
                                  const QString shop = f.makeAccount("Shop", 5);
                                  const QStringList files{shop, f.copyAccount(shop, "Depot", 7),
                                                          f.copyAccount(shop, "Yard", 9)};
                                  f.prompt->expectMessage("", MsgAnswer::Yes)
                                      .expectMessage("Backup completed");
                                  if (files.contains(QString()) || !FullBackup(f.host))
                                      return QString();
                                  for (const QString& file : files)
                                      f.account(file).execute(
                                          "DELETE FROM [User Data 1] WHERE [User Number] > 1");
                                  f.makeAccount("Later", 5);
                                  return files.join(QLatin1Char('|'));
                              })
                       .split(QLatin1Char('|'));
        pristineData = f.folders->root() + QStringLiteral("/pristine-data/");
        pristineBackup = f.folders->root() + QStringLiteral("/pristine-backup/");
        QDir().mkpath(pristineData);
        QDir().mkpath(pristineBackup);
        testsupport::replaceFolderFiles(f.dataDir(), pristineData);
        testsupport::replaceFolderFiles(backupFolder(), pristineBackup);
    }

    bool putBack() const
    {
        return testsupport::replaceFolderFiles(pristineData, f.dataDir()) &&
               testsupport::replaceFolderFiles(pristineBackup, backupFolder());
    }

    QList<int> state() const
    {
        QList<int> now;
        for (const QString& file : accounts) {
            if (!f.sound(f.dataDir() + file))
                return QList<int>{};
            now.append(f.users(f.dataDir() + file, Password));
        }
        now.append(f.liveRows().size());
        return now;
    }

    QStringList leftovers() const
    {
        QStringList found;
        for (const QString& folder : {f.dataDir(), backupFolder()})
            for (const QString& name :
                 QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                // The folder's lock file is the claim of the programs using it, not a leftover.
                if (name != platform::siteLockFileName() &&
                    (name.startsWith(QLatin1Char('.')) || name.contains(QStringLiteral(".tmp-")) ||
                     name.endsWith(QStringLiteral("-journal"))))
                    found.append(folder + name);
        return found;
    }

    // Files anywhere in the data and Backup folders named as the index, an account or their
    // backups that do not open as whole databases.
    QStringList brokenUnderTheirNames() const
    {
        QStringList broken;
        for (const QString& folder : {f.dataDir(), backupFolder()}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString name = QFileInfo(path).fileName();
                using platform::sitefiles::Place;
                if (!platform::sitefiles::isSiteFileName(name, Place::Data) &&
                    !platform::sitefiles::isSiteFileName(name, Place::Backup))
                    continue;
                const bool index = name.startsWith(QStringLiteral("Brevik"), Qt::CaseInsensitive);
                const QString problem =
                    platform::integrityProblem(path, index ? QString() : Password);
                if (!problem.isEmpty())
                    broken.append(path + QStringLiteral(": ") + problem);
            }
        }
        return broken;
    }
};

} // namespace

class TestRestoreKill : public QObject {
    Q_OBJECT
private slots:
    void killedRestoreLeavesBeforeOrAfter_data();
    void killedRestoreLeavesBeforeOrAfter();
    void killedWhileKeepingTheLiveFiles_data();
    void killedWhileKeepingTheLiveFiles();
};

// The 36 kills in two halves, each half a case of its own (and in a CTest shard of its own).
void TestRestoreKill::killedRestoreLeavesBeforeOrAfter_data()
{
    QTest::addColumn<int>("firstKill");
    QTest::newRow("kills 1 to 18") << 0;
    QTest::newRow("kills 19 to 36") << 18;
}

void TestRestoreKill::killedRestoreLeavesBeforeOrAfter()
{
    QFETCH(int, firstKill);
    RestoreSite site;
    MaintenanceFixture& f = site.f;
    QVERIFY(f.prompt->allAnswered());
    const auto runChild = [&](int killAfterMs, int* changeMs = nullptr) {
        return site.putBack() && testsupport::runChildKilledAfter({QString::fromLatin1(ChildSwitch),
                                                                   f.programDir(), f.dataDir()},
                                                                  killAfterMs, changeMs);
    };

    QCOMPARE(site.state(), site.before);
    int changeMs = 0;
    QVERIFY(runChild(-1, &changeMs));
    QCOMPARE(site.state(), site.after);

    int sawBefore = 0;
    int sawAfter = 0;
    int finished = 0;
    for (int k = firstKill; k < firstKill + 18; ++k) {
        const int at = testsupport::killPoint(k, changeMs);
        QVERIFY(runChild(at));
        const platform::SiteRecovery r = platform::recoverSite(f.dataDir(), {backupFolder()});
        // The start ends, as the next child (another program) needs the folder to itself.
        platform::releaseSiteClaim();
        QVERIFY2(r.outcome == platform::SiteRecovery::Clean ||
                     r.outcome == platform::SiteRecovery::Finished,
                 qPrintable(r.problem));
        finished += r.outcome == platform::SiteRecovery::Finished;
        const QList<int> now = site.state();
        QVERIFY2(now == site.before || now == site.after,
                 qPrintable(QStringLiteral("killed %1 ms into a restore of %2 ms: a mix")
                                .arg(at)
                                .arg(changeMs)));
        ++(now == site.before ? sawBefore : sawAfter);
        const QStringList left = site.leftovers();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        const QStringList broken = site.brokenUnderTheirNames();
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char(' '))));
    }
    qInfo("restore %d ms; %d kills left every database as before, %d all restored (%d finished at "
          "start-up)",
          changeMs, sawBefore, sawAfter, finished);
    platform::releaseSiteClaim();
}

// Killed while it keeps copies of the live files it will replace (the index and the three
// accounts): in the middle of the n-th copy, cut after none or a third of the file's bytes, or
// just before or after the k-th rename (a preloaded library counts them; the first four give the
// whole copies their names). After the start-up recovery the site is as before, no set of
// replaced files is shown, and nothing left carries an account's or the index's name without
// being whole.
void TestRestoreKill::killedWhileKeepingTheLiveFiles_data()
{
    QTest::addColumn<int>("nth");
    QTest::addColumn<int>("eighths");
    QTest::addColumn<QString>("renameKill");
    for (int nth = 1; nth <= 4; ++nth) {
        QTest::addRow("copy %d, nothing written", nth) << nth << 0 << QString();
        QTest::addRow("copy %d, a third written", nth) << nth << 3 << QString();
    }
    for (int k = 1; k <= 4; ++k)
        for (const char* when : {"before", "after"})
            QTest::addRow("%s rename %d", when, k)
                << -1 << 0 << QStringLiteral("%1:%2").arg(QLatin1String(when)).arg(k);
}

void TestRestoreKill::killedWhileKeepingTheLiveFiles()
{
    QFETCH(int, nth);
    QFETCH(int, eighths);
    QFETCH(QString, renameKill);
    RestoreSite site;
    MaintenanceFixture& f = site.f;
    QVERIFY(site.putBack());
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QString::fromLatin1(ChildSwitch), f.programDir(), f.dataDir(),
                        QString::number(nth), QString::number(eighths)});
    if (!renameKill.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUILLON_KILLATRENAME_LIB));
        // A sanitizer build wants its runtime loaded first; the preloaded library needs none.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                       QStringLiteral("verify_asan_link_order=0"));
        env.insert(QStringLiteral("QUILLON_KILL_RENAME"), renameKill);
        child.setProcessEnvironment(env);
    }
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const platform::SiteRecovery r = platform::recoverSite(f.dataDir(), {backupFolder()});
    QCOMPARE(r.outcome, platform::SiteRecovery::Clean);
    QCOMPARE(site.state(), site.before);
    const QStringList left = site.leftovers();
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    const QStringList broken = site.brokenUnderTheirNames();
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char(' '))));
    QVERIFY(f.foldersIn(backupFolder()).isEmpty());
    platform::releaseSiteClaim();
}

int main(int argc, char** argv)
{
    if ((argc == 4 || argc == 6) && qstrcmp(argv[1], ChildSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        argc == 6 ? QByteArray(argv[4]).toInt() : 0,
                        argc == 6 ? QByteArray(argv[5]).toInt() : 0);
    }
    QCoreApplication app(argc, argv);
    TestRestoreKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_restorekill.moc"
