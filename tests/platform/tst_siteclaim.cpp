// The data folder's claim (SiteClaim): a lock on the folder's lock file that every program holds
// shared while it uses the folder and a change to the whole site holds exclusively. Another
// program is stood for by a second opening of the lock file, whose lock excludes this process's
// exactly as another process's would.

#include "platform/Paths.h"
#include "platform/SiteChange.h"
#include "platform/SiteClaim.h"
#include "support/QuietPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

using platform::FolderClaim;
using platform::FolderToItself;
using platform::SiteLockFile;
using Take = platform::SiteLockFile::Take;

namespace {

// Another program's claim on folder, shared or exclusive; nothing when it could not be taken.
std::unique_ptr<SiteLockFile> otherProgram(const QString& folder, bool exclusive)
{
    auto lock = std::make_unique<SiteLockFile>();
    if (!lock->open(folder) || lock->take(exclusive) != Take::Taken)
        return nullptr;
    return lock;
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

} // namespace

class TestSiteClaim : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    QString data;

private slots:
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        data = root->path() + QStringLiteral("/data/");
        QVERIFY(QDir().mkpath(data));
    }
    void cleanup()
    {
        platform::releaseSiteClaim();
        root.reset();
    }

    // A change to the whole site that is refused because another program holds the folder leaves
    // this program's own shared claim in place: a program started afterwards still finds the
    // folder in use, also once the other program has gone.
    void refusedHoldKeepsTheSharedClaim()
    {
        QCOMPARE(platform::claimSiteFolder(data), FolderClaim::Alone);
        platform::shareSiteClaim();
        auto other = otherProgram(data, false);
        QVERIFY(other);
        {
            const FolderToItself hold(data, QStringLiteral("Full Backup"));
            QCOMPARE(hold.outcome(), FolderToItself::Outcome::InUse);
            QVERIFY(!platform::siteHeldAlone(data));
        }
        other.reset();
        QVERIFY(!otherProgram(data, true));
        QVERIFY(otherProgram(data, false));
    }

    // While a change holds the folder to itself no other program can hold it at all; afterwards a
    // claim of this program is shared again, and a hold without a claim leaves no lock (and, with
    // no other program on the folder, no lock file) behind. A hold inside a hold is the same hold.
    void holdExcludesEveryOtherProgramForItsRun_data()
    {
        QTest::addColumn<bool>("claimed");
        QTest::newRow("over this program's claim") << true;
        QTest::newRow("without a claim") << false;
    }
    void holdExcludesEveryOtherProgramForItsRun()
    {
        QFETCH(bool, claimed);
        if (claimed) {
            QCOMPARE(platform::claimSiteFolder(data), FolderClaim::Alone);
            platform::shareSiteClaim();
        }
        {
            const FolderToItself hold(data, QStringLiteral("Compact All"));
            QVERIFY(hold.held());
            QVERIFY(platform::siteHeldAlone(data));
            QVERIFY(!otherProgram(data, false));
            {
                const FolderToItself inner(data, QStringLiteral("Full Backup"));
                QVERIFY(inner.held());
            }
            QVERIFY(platform::siteHeldAlone(data));
            QVERIFY(!otherProgram(data, false));
        }
        QVERIFY(!platform::siteHeldAlone(data));
        QCOMPARE(QFileInfo::exists(platform::siteLockPath(data)), claimed);
        QCOMPARE(otherProgram(data, true) != nullptr, !claimed);
        QVERIFY(otherProgram(data, false));
    }

    // The program that holds the folder to itself is named in the lock file for a program that
    // waits; what the file says is shown only cleaned of line breaks and other control
    // characters, and a file of something else names nobody.
    void lockFileNamesTheHolder()
    {
        {
            const FolderToItself hold(data, QStringLiteral("Full\nBackup\x01"));
            QVERIFY(hold.held());
            SiteLockFile reader;
            QVERIFY(reader.open(data));
            const platform::FolderHolder h = reader.holder();
            QCOMPARE(h.program, QCoreApplication::applicationName());
            QCOMPARE(h.pid, QCoreApplication::applicationPid());
            QCOMPARE(h.activity, QStringLiteral("Full Backup "));
        }
        QFile junk(platform::siteLockPath(data));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("Quillon site lock 1\nmallory\nnot a number\nhost\nx\n");
        junk.close();
        SiteLockFile reader;
        QVERIFY(reader.open(data));
        QVERIFY(!reader.holder().known());
    }

    // A lock file removed while a program holds it (as on a share where the programs' locks do
    // not meet): other programs lock a new file, so this program can no longer know it is alone,
    // and a change to the whole site is refused, saying why.
    void replacedLockFileRefusesTheHold()
    {
        QCOMPARE(platform::claimSiteFolder(data), FolderClaim::Alone);
        platform::shareSiteClaim();
        QVERIFY(QFile::remove(platform::siteLockPath(data)));
        const FolderToItself hold(data, QStringLiteral("Full Backup"));
        QCOMPARE(hold.outcome(), FolderToItself::Outcome::Failed);
        QVERIFY2(hold.problem().contains(QStringLiteral("removed or replaced")),
                 qPrintable(hold.problem()));
    }

    // The lock file is never opened through a link: a link put in its place does not make the
    // program write (or empty) the file it points to; the claim and a hold fail instead.
    void lockFileThroughALinkIsRefused()
    {
        const QString outside = root->path() + QStringLiteral("/outside.txt");
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        QVERIFY(QFile::link(outside, platform::siteLockPath(data)));
        QCOMPARE(platform::claimSiteFolder(data), FolderClaim::Failed);
        {
            const FolderToItself hold(data, QStringLiteral("Full Backup"));
            QCOMPARE(hold.outcome(), FolderToItself::Outcome::Failed);
        }
        QCOMPARE(readText(outside), QByteArray("keep me"));
    }

    // A claim on another folder stays until the new one is had: one that cannot be had (its lock
    // file is a folder, or another program has the folder to itself and the wait is given up)
    // leaves the first folder held as it was.
    void claimThatCannotBeHadKeepsTheOneHeld_data()
    {
        QTest::addColumn<bool>("waitGivenUp");
        QTest::newRow("lock file unusable") << false;
        QTest::newRow("wait given up") << true;
    }
    void claimThatCannotBeHadKeepsTheOneHeld()
    {
        QFETCH(bool, waitGivenUp);
        const QString other = root->path() + QStringLiteral("/other/");
        QVERIFY(QDir().mkpath(other));
        std::unique_ptr<SiteLockFile> holder;
        if (waitGivenUp)
            QVERIFY(holder = otherProgram(other, true));
        else
            QVERIFY(QDir().mkdir(platform::siteLockPath(other)));
        QCOMPARE(platform::claimSiteFolder(data), FolderClaim::Alone);
        platform::shareSiteClaim();
        // The user gives the wait up at once.
        struct GivingUp final : testsupport::QuietPrompt {
            bool waitUntil(const QString&, const std::function<QString()>&,
                           const std::function<bool()>& done) override
            {
                return done();
            }
        } givingUp;
        platform::setPrompt(&givingUp);
        const FolderClaim got = platform::claimSiteFolder(other);
        platform::setPrompt(nullptr);
        QCOMPARE(got, waitGivenUp ? FolderClaim::Cancelled : FolderClaim::Failed);
        QCOMPARE(platform::claimedSiteFolder(), platform::cleanAbsolutePath(data));
        QVERIFY(!otherProgram(data, true));
        QVERIFY(otherProgram(data, false));
    }

    // A folder switch holds the folder it leaves until it is kept; unkept, it holds that folder
    // again (it never let it go) and gives up the one it moved to.
    void folderSwitchHoldsTheFolderItLeaves_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept") << true;
        QTest::newRow("gone back") << false;
    }
    void folderSwitchHoldsTheFolderItLeaves()
    {
        QFETCH(bool, kept);
        const QString other = root->path() + QStringLiteral("/other/");
        QVERIFY(QDir().mkpath(other));
        QCOMPARE(platform::claimSiteFolder(data), FolderClaim::Alone);
        platform::shareSiteClaim();
        {
            platform::FolderSwitch change;
            QCOMPARE(platform::claimSiteFolder(other), FolderClaim::Alone);
            platform::shareSiteClaim();
            QCOMPARE(platform::claimedSiteFolder(), platform::cleanAbsolutePath(other));
            QVERIFY(!otherProgram(data, true));
            QVERIFY(!otherProgram(other, true));
            if (kept)
                change.keep();
        }
        const QString held = kept ? other : data;
        const QString left = kept ? data : other;
        QCOMPARE(platform::claimedSiteFolder(), platform::cleanAbsolutePath(held));
        // The folder given up keeps no lock file of this program's, and is free.
        QVERIFY(!QFileInfo::exists(platform::siteLockPath(left)));
        QVERIFY(!otherProgram(held, true));
        QVERIFY(otherProgram(left, true));
        // The claim held is a working one: a hold converts it and shares it again.
        {
            const FolderToItself hold(held, QStringLiteral("Compact All"));
            QVERIFY(hold.held());
        }
        QVERIFY(otherProgram(held, false));
    }

    // The lock call refuses (a share that does not support byte-range locks): the claim fails
    // after its lock file opened, naming the file and the system's words, and so does a hold.
    void refusedLockCallIsNamed()
    {
        platform::setLockCall([](int, struct flock*) {
            errno = ENOLCK;
            return -1;
        });
        const FolderClaim got = platform::claimSiteFolder(data);
        platform::LockFileProblem problem = platform::siteClaimProblem();
        QString held;
        {
            const FolderToItself hold(data, QStringLiteral("Full Backup"));
            QCOMPARE(hold.outcome(), FolderToItself::Outcome::Failed);
            held = hold.problem();
        }
        platform::setLockCall(nullptr);
        QCOMPARE(got, FolderClaim::Failed);
        QCOMPARE(problem.fault, platform::LockFileFault::NoLocks);
        QCOMPARE(problem.path, platform::siteLockPath(data));
        QCOMPARE(problem.systemError, QString::fromLocal8Bit(std::strerror(ENOLCK)));
        QVERIFY2(held.contains(platform::siteLockPath(data)) &&
                     held.contains(QString::fromLocal8Bit(std::strerror(ENOLCK))),
                 qPrintable(held));
        QCOMPARE(platform::claimedSiteFolder(), QString());
    }

    // The last program to leave the folder takes the lock file with it; one that leaves beside
    // another program leaves it for that one.
    void lockFileGoesWithTheLastProgram()
    {
        QCOMPARE(platform::claimSiteFolder(data), FolderClaim::Alone);
        platform::shareSiteClaim();
        auto other = otherProgram(data, false);
        QVERIFY(other);
        platform::releaseSiteClaim();
        QVERIFY(QFileInfo::exists(platform::siteLockPath(data)));
        other.reset();
        QCOMPARE(platform::claimSiteFolder(data), FolderClaim::Alone);
        platform::shareSiteClaim();
        platform::releaseSiteClaim();
        QVERIFY(!QFileInfo::exists(platform::siteLockPath(data)));
    }
};

QTEST_GUILESS_MAIN(TestSiteClaim)
#include "tst_siteclaim.moc"
