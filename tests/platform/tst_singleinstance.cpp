/*
 * Checks that one installation, named by its program folder, has a single running instance per
 * runtime folder. claim() answers First, AlreadyRunning or Unchecked, and a second claim makes the
 * first object emit raiseRequested. Two SingleInstance objects in this one process play the two
 * programs, so the lock between them has to hold within a process as well. Each case gets new
 * folders from init(); the cases on links and folder modes then look at what the claim left on
 * disk.
 */
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using platform::SingleInstance;
using Claim = SingleInstance::Claim;

namespace {

const QString kProgram = QStringLiteral("/opt/quillon/");

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> root;
    QString runtime; // the per-user runtime folder stand-in, mode 0700

    // A file outside the runtime folder that a planted link points at.
    QString makeVictim()
    {
        const QString victim = root->filePath(QStringLiteral("victim.txt"));
        QFile v(victim);
        if (v.open(QIODevice::WriteOnly))
            v.write("precious");
        return victim;
    }

private slots:
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        runtime = root->filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkdir(runtime));
        // The mode mkdir gives depends on the umask, so 0700 is set outright; in a folder open to
        // others claim() answers Unchecked.
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    }
    void cleanup() { root.reset(); }

    void secondStartRaisesTheFirst()
    {
        SingleInstance first(kProgram, runtime);
        QCOMPARE(first.claim(), Claim::First);
        // The spy has to be in place before the second claim, or an early signal would go
        // uncounted.
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        QCOMPARE(SingleInstance(kProgram, runtime).claim(), Claim::AlreadyRunning);
        // Runs the event loop until the signal has come. The count may pass one, so the check asks
        // for at least one.
        QTRY_VERIFY(raised.count() >= 1);
        // Another installation is another instance.
        QCOMPARE(SingleInstance(QStringLiteral("/opt/other/"), runtime).claim(), Claim::First);
        for (const QString& path : {first.lockPath(), first.raisePath()}) {
            QVERIFY(path.startsWith(runtime + QLatin1Char('/')));
            QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther |
                                                 QFile::WriteGroup | QFile::WriteOther),
                     QFile::Permissions());
        }
    }

    // A lock file whose instance ended, or that holds anything at all, is no running instance.
    void leftoverLockFileCountsForNothing()
    {
        QString lockPath;
        {
            // Goes out of scope with its lock file still on disk, which is the leftover the rest
            // of the case needs.
            SingleInstance ended(kProgram, runtime);
            QCOMPARE(ended.claim(), Claim::First);
            lockPath = ended.lockPath();
        }
        QVERIFY(QFile::exists(lockPath));
        QFile forged(lockPath);
        QVERIFY(forged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        forged.write(
            "1\nlocalhost\nQuillon32\n"); // names a process that is alive, but holds no lock
        forged.close();
        SingleInstance next(kProgram, runtime);
        QCOMPARE(next.claim(), Claim::First);
    }

    // Links placed under the files' names are replaced, never followed.
    void linksAreNeverFollowed_data()
    {
        QTest::addColumn<bool>("lockIsLink");
        QTest::newRow("lock file") << true;
        QTest::newRow("raise file") << false;
    }
    void linksAreNeverFollowed()
    {
        QFETCH(bool, lockIsLink);
        const QString victim = makeVictim();
        // The paths are known before claim(), so the link can be planted first and the claim finds
        // it there.
        SingleInstance probe(kProgram, runtime);
        QVERIFY(QFile::link(victim, lockIsLink ? probe.lockPath() : probe.raisePath()));
        QCOMPARE(probe.claim(), Claim::First);
        QCOMPARE(SingleInstance(kProgram, runtime).claim(), Claim::AlreadyRunning);
        QCOMPARE(contentOf(victim), QByteArray("precious"));
        QVERIFY(!QFileInfo(probe.lockPath()).isSymLink());
        QVERIFY(!QFileInfo(probe.raisePath()).isSymLink());
    }

    // A second start that finds the raise file replaced by a link writes nothing through it.
    void secondStartWritesNoLink()
    {
        const QString victim = makeVictim();
        SingleInstance first(kProgram, runtime);
        QCOMPARE(first.claim(), Claim::First);
        // The running first instance has already made this file; it is swapped for a link to give
        // the second start that state.
        QVERIFY(QFile::remove(first.raisePath()));
        QVERIFY(QFile::link(victim, first.raisePath()));
        QCOMPARE(SingleInstance(kProgram, runtime).claim(), Claim::AlreadyRunning);
        QCOMPARE(contentOf(victim), QByteArray("precious"));
    }

    // Without a private runtime folder the program runs unchecked and leaves no files.
    void unsafeRuntimeFolderIsNotUsed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open to others") << "0755";
        QTest::newRow("a link to a private folder") << "link";
        QTest::newRow("missing") << "missing";
    }
    void unsafeRuntimeFolderIsNotUsed()
    {
        QFETCH(QString, kind);
        QString folder = runtime;
        if (kind == QLatin1String("0755")) {
            QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0755) == 0);
        } else if (kind == QLatin1String("link")) {
            folder = root->filePath(QStringLiteral("runlink"));
            QVERIFY(QFile::link(runtime, folder));
        } else {
            folder = root->filePath(QStringLiteral("nowhere"));
        }
        SingleInstance instance(kProgram, folder);
        QCOMPARE(instance.claim(), Claim::Unchecked);
        // Looks into the real folder in each row, so the link row also shows that nothing was
        // written through the link. System adds FIFOs and sockets to the list.
        QVERIFY(QDir(runtime).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
