// The change over many files that stands or falls as a whole (SiteChange) and what start-up does
// with what a change cut short left behind (recoverSite).

#include "platform/FileOps.h"
#include "platform/SiteChange.h"
#include "platform/SiteChangeAside.h"
#include "support/ClaimHolder.h"
#include "support/FailingFileOps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::SiteChange;
using platform::SiteRecovery;

namespace {

void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The process pid waits for a flock(2) on folder (a blocked request in the kernel's lock table:
// "n: -> FLOCK ADVISORY READ <pid> <major>:<minor>:<inode> 0 EOF").
bool waitsForFlock(qint64 pid, const QString& folder)
{
    struct stat st {};
    if (pid <= 0 || ::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 7 && f[1] == "->" && f[2] == "FLOCK" && f[5].toLongLong() == pid &&
            f[6].split(':').value(2).toULongLong() == st.st_ino)
            return true;
    }
    return false;
}

} // namespace

class TestSiteChange : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    QString data;
    QString backup;

private slots:
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        data = root->path() + QStringLiteral("/data/");
        backup = root->path() + QStringLiteral("/Backup/");
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(backup));
        writeText(data + "A.mdb", "old A");
        writeText(data + "B.mdb", "old B");
        writeText(backup + "A.Bak", "backup A");
    }
    void cleanup()
    {
        platform::releaseSiteClaim();
        root.reset();
    }

    void commitSwapsEveryFileAndRemovesTheRecord()
    {
        SiteChange change(data);
        writeText(change.stage(data + "A.mdb"), "new A");
        writeText(change.stage(data + "B.mdb"), "new B");
        writeText(change.stage(data + "C.mdb"), "new C");
        change.removeOnApply(backup + "A.Bak");
        change.commit();
        QVERIFY(change.committed());
        QCOMPARE(readText(data + "A.mdb"), QByteArray("new A"));
        QCOMPARE(readText(data + "B.mdb"), QByteArray("new B"));
        QCOMPARE(readText(data + "C.mdb"), QByteArray("new C"));
        QCOMPARE(entries(data), (QStringList{"A.mdb", "B.mdb", "C.mdb"}));
        QVERIFY(entries(backup).isEmpty());
    }

    void uncommittedChangeLeavesNothing()
    {
        {
            SiteChange change(data);
            writeText(change.stage(data + "A.mdb"), "new A");
        }
        QCOMPARE(readText(data + "A.mdb"), QByteArray("old A"));
        QCOMPARE(entries(data), (QStringList{"A.mdb", "B.mdb"}));
    }

    // The process dies after the commit, before any swap: start-up finishes the change.
    void startupFinishesACommittedChange()
    {
        SiteChange change(data);
        writeText(change.stage(data + "A.mdb"), "new A");
        writeText(change.stage(data + "B.mdb"), "new B");
        change.removeOnApply(backup + "A.Bak");
        {
            testsupport::FailingFileOps ops("rename", 2); // the first swap after the record
            QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
        }
        QVERIFY(change.committed());
        QCOMPARE(readText(data + "A.mdb"), QByteArray("old A"));
        QVERIFY(QFile::exists(platform::siteChangeRecordPath(data)));
        const SiteRecovery r = platform::recoverSite(data, {backup});
        QCOMPARE(r.outcome, SiteRecovery::Finished);
        QCOMPARE(readText(data + "A.mdb"), QByteArray("new A"));
        QCOMPARE(readText(data + "B.mdb"), QByteArray("new B"));
        QCOMPARE(entries(data), (QStringList{"A.mdb", "B.mdb"}));
        QVERIFY(entries(backup).isEmpty());
    }

    // A record that names files outside the site's folders, or that is cut short, is left alone
    // with every file, and said.
    void startupLeavesARecordItCannotTrust_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("outside the folders") << QByteArray(
            "Quillon site change 1\nswap\t/etc/.passwd.staging-0123456789ab\t/etc/passwd\nend\n");
        QTest::newRow("staged name not beside the target") << QByteArray(
            "Quillon site change 1\nswap\tDATA.B.mdb.staging-0123456789ab\tDATAA.mdb\nend\n");
        QTest::newRow("removal outside")
            << QByteArray("Quillon site change 1\nremove\t/tmp/x\nend\n");
        QTest::newRow("cut short") << QByteArray(
            "Quillon site change 1\nswap\tDATA.A.mdb.staging-0123456789ab\tDATAA.mdb\n");
        QTest::newRow("unknown line")
            << QByteArray("Quillon site change 1\nchmod\tDATAA.mdb\nend\n");
    }
    void startupLeavesARecordItCannotTrust()
    {
        QFETCH(QByteArray, record);
        record.replace("DATA", QFile::encodeName(data));
        writeText(data + ".A.mdb.staging-0123456789ab", "staged A");
        writeText(data + ".B.mdb.staging-0123456789ab", "staged B");
        writeText(platform::siteChangeRecordPath(data), record);
        const QStringList before = entries(data);
        const SiteRecovery r = platform::recoverSite(data, {backup});
        QCOMPARE(r.outcome, SiteRecovery::Pending);
        QVERIFY(!r.problem.isEmpty());
        QCOMPARE(entries(data), before);
        QCOMPARE(readText(data + "A.mdb"), QByteArray("old A"));
    }

    // Start-up removes the working copies the program makes and nothing else.
    void startupRemovesOnlyTheProgramsWorkingCopies()
    {
        const QStringList made{".A.mdb.part-0123456789ab",    ".A.mdb.part-0123456789ab-journal",
                               "B.mdb.tmp-0a1b2c3d",          ".B.mdb.tmp-0a1b2c3d",
                               ".B.mdb.staging-0123456789ab", ".site-change.part-0123456789ab"};
        const QStringList kept{".A.mdb.part-notours",     ".hidden-note", "A.mdb", "B.mdb",
                               "notes.part-0123456789ab", "photo.tmp-123"};
        for (const QString& name : made + kept)
            if (!QFile::exists(data + name))
                writeText(data + name, "x");
        QVERIFY(QDir().mkpath(backup + ".staging-0123456789ab"));
        writeText(backup + ".staging-0123456789ab/Acct1.Bak", "x");
        QVERIFY(QDir().mkpath(backup + ".staging-mine"));
        const SiteRecovery r = platform::recoverSite(data, {backup});
        QCOMPARE(r.outcome, SiteRecovery::Clean);
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(entries(data), expected);
        QCOMPARE(entries(backup), (QStringList{".staging-mine", "A.Bak"}));
        QCOMPARE(r.removed.size(), made.size() + 1);
    }

    // Another running instance uses the folder: nothing is finished or removed.
    void startupLeavesAFolderInUse()
    {
        SiteChange change(data);
        writeText(change.stage(data + "A.mdb"), "new A");
        {
            testsupport::FailingFileOps ops("rename", 2);
            QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
        }
        writeText(data + ".A.mdb.part-0123456789ab", "x");
        const QStringList before = entries(data);
        const int other = ::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_SH | LOCK_NB), 0);
        // The committed change waits there: the start is told, so that it reads nothing.
        QCOMPARE(platform::recoverSite(data, {backup}).outcome, SiteRecovery::Waiting);
        QCOMPARE(entries(data), before);
        ::close(other);
        // The other instance ended: the next start finishes.
        QCOMPARE(platform::recoverSite(data, {backup}).outcome, SiteRecovery::Finished);
        QCOMPARE(entries(data), (QStringList{"A.mdb", "B.mdb"}));
        QCOMPARE(readText(data + "A.mdb"), QByteArray("new A"));
    }

    // Two programs started together: the second, finding the first still in its start-up
    // recovery (the folder held exclusively), waits for it and then holds a claim of its own, so
    // that a third program started later sees the folder in use.
    void programStartedDuringAnotherStartHoldsItsClaim()
    {
        // Not inherited by the child: its claim must be its own.
        const int first =
            ::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(first >= 0);
        QCOMPARE(::flock(first, LOCK_EX), 0);
        testsupport::ClaimHolder second(data);
        // The second program has come to the claim: it waits for the lock, or (taking no claim)
        // has already answered.
        QTRY_VERIFY_WITH_TIMEOUT(second.outcome() >= 0 || waitsForFlock(second.pid(), data),
                                 testsupport::ClaimHolder::WaitMs);
        QCOMPARE(::flock(first, LOCK_SH), 0); // the first program's recovery is done
        QTRY_COMPARE_WITH_TIMEOUT(second.outcome(), static_cast<int>(SiteRecovery::Busy),
                                  testsupport::ClaimHolder::WaitMs);
        ::close(first); // the first program ends
        const int third = ::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(third >= 0);
        const bool alone = ::flock(third, LOCK_EX | LOCK_NB) == 0;
        ::close(third);
        QVERIFY2(!alone, "a program started now would take the folder for its own");
    }

    // A start with the folder to itself claims it shared once its recovery is done: a program
    // started after it finds it in use, and is told when a committed change waits there.
    void secondProgramSeesTheFirstsClaim_data()
    {
        QTest::addColumn<bool>("recordWaiting");
        QTest::newRow("no change waiting") << false;
        QTest::newRow("a committed change waiting") << true;
    }
    void secondProgramSeesTheFirstsClaim()
    {
        QFETCH(bool, recordWaiting);
        testsupport::ClaimHolder first(data);
        QTRY_COMPARE_WITH_TIMEOUT(first.outcome(), static_cast<int>(SiteRecovery::Clean),
                                  testsupport::ClaimHolder::WaitMs);
        if (recordWaiting) {
            SiteChange change(data);
            writeText(change.stage(data + "A.mdb"), "new A");
            testsupport::FailingFileOps ops("rename", 2);
            QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
        }
        const QStringList before = entries(data);
        const SiteRecovery r = platform::recoverSite(data, {backup});
        QCOMPARE(r.outcome, recordWaiting ? SiteRecovery::Waiting : SiteRecovery::Busy);
        QCOMPARE(entries(data), before);
        platform::releaseSiteClaim();
    }

    // A record start-up cannot use is set aside with the staged copies of the data and Backup
    // folders, whatever kind of file it is; the user's files stay, and the next start is clean.
    void unusableRecordIsSetAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("incomplete") << "incomplete";
        QTest::newRow("unreadable") << "unreadable";
        QTest::newRow("fifo") << "fifo";
    }
    void unusableRecordIsSetAside()
    {
        QFETCH(QString, kind);
        const QString record = platform::siteChangeRecordPath(data);
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
        } else {
            writeText(record, "Quillon site change 1\nswap\t");
            if (kind == QLatin1String("unreadable"))
                QVERIFY(QFile::setPermissions(record, {}));
        }
        writeText(data + ".A.mdb.staging-0123456789ab", "staged A");
        writeText(data + ".A.mdb.staging-0123456789ab-journal", "journal");
        writeText(backup + ".A.Bak.staging-abcdef012345", "staged backup");
        writeText(data + "notes.txt", "mine");
        QVERIFY(platform::siteChangeWaiting(data));

        const QString aside = platform::setSiteChangeAside(data, {backup});
        QVERIFY(QFileInfo(aside).isDir());
        QVERIFY(QFileInfo(aside).fileName().startsWith(QStringLiteral("Unfinished change ")));
        QVERIFY(!platform::siteChangeWaiting(data));
        QCOMPARE(entries(aside),
                 (QStringList{"A.mdb.staging-0123456789ab", "A.mdb.staging-0123456789ab-journal",
                              "Backup", "site-change record"}));
        QCOMPARE(readText(aside + "/A.mdb.staging-0123456789ab"), QByteArray("staged A"));
        QCOMPARE(readText(aside + "/Backup/A.Bak.staging-abcdef012345"),
                 QByteArray("staged backup"));
        QCOMPARE(entries(data),
                 (QStringList{"A.mdb", "B.mdb", QFileInfo(aside).fileName(), "notes.txt"}));
        QCOMPARE(entries(backup), QStringList{"A.Bak"});
        QCOMPARE(platform::recoverSite(data, {backup}).outcome, SiteRecovery::Clean);
        QVERIFY(QFileInfo(aside).isDir());
        platform::releaseSiteClaim();
    }

    // A refused step before the commit leaves every file as it was and no copy.
    void refusedStepBeforeCommitChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        QTest::newRow("flush") << "flush" << 2;
        QTest::newRow("record") << "write" << 1;
        QTest::newRow("commit rename") << "rename" << 1;
    }
    void refusedStepBeforeCommitChangesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        SiteChange change(data);
        writeText(change.stage(data + "A.mdb"), "new A");
        writeText(change.stage(data + "B.mdb"), "new B");
        testsupport::FailingFileOps ops(kind, nth);
        QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
        QVERIFY(ops.fired());
        QVERIFY(!change.committed());
        QCOMPARE(entries(data), (QStringList{"A.mdb", "B.mdb"}));
        QCOMPARE(readText(data + "A.mdb"), QByteArray("old A"));
    }
};

int main(int argc, char** argv)
{
    int rc = 0;
    if (testsupport::runAsClaimHolder(argc, argv, rc))
        return rc;
    QCoreApplication app(argc, argv);
    TestSiteChange test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sitechange.moc"
