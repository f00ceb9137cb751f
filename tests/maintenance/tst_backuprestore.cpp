#include "MaintenanceFixture.h"

#include "maintenance/AccountExport.h"
#include "maintenance/BackupRestore.h"
#include "platform/SiteChange.h"
#include "shell/SiteNotices.h"
#include "shell/Startup.h"
#include "support/CopyFiles.h"
#include "support/FailingFileOps.h"
#include "support/LeftLog.h"

#include <QDate>
#include <QDirIterator>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>

#include <cstdio>

using namespace maintenance;
using platform::MsgAnswer;
using testsupport::FailingFileOps;

namespace {

QMap<QString, platform::FileDigest> digests(const QString& folder)
{
    QMap<QString, platform::FileDigest> out;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        out.insert(f, platform::digestOf(folder + f));
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Every file under folder (in sub-folders too) whose path relative to it matches pattern, with
// its digest.
QMap<QString, platform::FileDigest> filesUnder(const QString& folder, const QString& pattern)
{
    QMap<QString, platform::FileDigest> out;
    const QRegularExpression re(pattern);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (re.match(relative).hasMatch())
            out.insert(relative, platform::digestOf(path));
    }
    return out;
}

// The folders of the Backup folder named as Full Backup names the sets it keeps.
QStringList replacedSets()
{
    return QDir(backupFolder())
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)
        .filter(QRegularExpression("^Replaced [0-9]{4}-[0-9]{2}-[0-9]{2} "
                                   "[0-9]{2}\\.[0-9]{2}\\.[0-9]{2}( \\([0-9]+\\))?$"));
}

// Fails the flush of the data folder right after the site-change record was renamed into place:
// the change is committed, but its record may not outlast a power cut. The renames before the
// commit may come from several threads at once (Full Restore names the copies it keeps side by
// side).
class FolderFlushFailingAfterTheRecord final : public platform::FileOps {
public:
    FolderFlushFailingAfterTheRecord() { platform::setFileOps(this); }
    ~FolderFlushFailingAfterTheRecord() override { platform::setFileOps(nullptr); }
    FolderFlushFailingAfterTheRecord(const FolderFlushFailingAfterTheRecord&) = delete;
    FolderFlushFailingAfterTheRecord& operator=(const FolderFlushFailingAfterTheRecord&) = delete;
    void rename(const QString& from, const QString& to) override
    {
        m_armed = !m_fired && to == m_record;
        FileOps::rename(from, to);
    }
    void flushFolder(const QString& folder) override
    {
        if (m_armed) {
            m_armed = false;
            m_fired = true;
            throw platform::DbError(platform::FileErrorNo::PathAccess,
                                    QStringLiteral("Folder flush failed (injected)."));
        }
        FileOps::flushFolder(folder);
    }
    bool fired() const { return m_fired; }

private:
    const QString m_record = platform::siteChangeRecordPath(datastore::current().DataDir);
    std::atomic<bool> m_armed = false;
    std::atomic<bool> m_fired = false;
};

// Two accounts (Shop of 5 users, Depot of 7) are backed up; afterwards each keeps one user.
void backUpTwoAccountsThenThinThem(MaintenanceFixture& f)
{
    f.addAccount("Shop", 5);
    f.addAccount("Depot", 7);
    QVERIFY(f.backUp());
    f.account("Acct1.mdb").execute("DELETE FROM [User Data 1] WHERE [User Number] > 1");
    f.account("Acct2.mdb").execute("DELETE FROM [User Data 1] WHERE [User Number] > 1");
}

// Writes 8 KB of noise over two pages in the middle of a database file, as a disk fault would:
// the first page (the schema) stays readable, so the file still opens.
void spoil(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.size() >= 5 * 4096);
    QByteArray noise(8192, Qt::Uninitialized);
    QRandomGenerator random(56);
    for (char& c : noise)
        c = static_cast<char>(random.bounded(256));
    QVERIFY(f.seek((f.size() / 4096 / 2) * 4096));
    QCOMPARE(f.write(noise), noise.size());
}

} // namespace

class TestBackupRestore : public QObject {
    Q_OBJECT

private slots:
    void backupAndRestoreNames_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QString>("restored");
        QTest::newRow("account") << "Acct12.mdb"
                                 << "Acct12.Bak"
                                 << "Acct12.mdb";
        QTest::newRow("index") << "Brevik.mdb"
                               << "Brevik.Bak"
                               << "Brevik.mdb";
        QTest::newRow("upper case") << "ACCT3.MDB"
                                    << "ACCT3.Bak"
                                    << "ACCT3.mdb";
        QTest::newRow("scratch") << "TempFile.mdb"
                                 << "TempFile.Bak"
                                 << "TempFile.mdb";
    }
    void backupAndRestoreNames()
    {
        QFETCH(QString, from);
        QFETCH(QString, backup);
        QFETCH(QString, restored);
        QCOMPARE(backupNameOf(from), backup);
        QCOMPARE(restoredNameOf(backup), restored);
    }

    // The site's databases are backed up (the scratch database too); another database of the data
    // folder, whose backup name could be a user's file, is named as not backed up, and the
    // language database is the program's.
    void fullBackupTakesEveryDatabaseAndKeepsTheEarlierSet()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount("Depot");
        for (const char* extra : {"TempFile.mdb", "Language.mdb", "language.mdb", "notes.txt"})
            QFile(f.dataDir() + extra).open(QIODevice::WriteOnly);
        QFile(backupFolder() + "Acct9.Bak").open(QIODevice::WriteOnly);
        f.prompt->expectMessage("older ones will be deleted", MsgAnswer::Yes)
            .expectMessage(texts::LangText(1624));
        QVERIFY(FullBackup(f.host));
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(f.prompt->shown().last().endsWith(texts::LangText(3340) + "\r\nlanguage.mdb"));
        QCOMPARE(f.filesIn(backupFolder()),
                 (QStringList{"Acct1.Bak", "Acct2.Bak", "Brevik.Bak", "TempFile.Bak"}));
        // The earlier backup is kept aside, not deleted.
        const QStringList sub = f.foldersIn(backupFolder());
        QCOMPARE(sub.size(), 1);
        QVERIFY(sub.first().startsWith("Replaced "));
        QCOMPARE(f.filesIn(backupFolder() + sub.first()), QStringList{"Acct9.Bak"});
        QCOMPARE(platform::digestOf(backupFolder() + "Acct1.Bak"),
                 platform::digestOf(f.dataDir() + "Acct1.mdb"));
        QCOMPARE(f.host.statuses.last(), texts::LangText(1624));
    }

    // Full Backup flushes each copy once, as it writes it, and each folder once before the change
    // is recorded and once after the swap (not once for each file renamed into it); it derives the
    // keys of the files it copies ahead, side by side, so that no copy derives one of its own.
    void fullBackupFlushesEachCopyOnceAndDerivesKeysAhead()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount("Depot");
        f.addAccount("Yard");
        platform::Database::forgetKeys();
        const int atOpen = platform::Database::keyDerivationsAtOpen();
        FailingFileOps ops; // fails nothing; counts every call
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1624));
        QVERIFY(FullBackup(f.host));
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(platform::Database::keyDerivationsAtOpen(), atOpen);
        const QStringList copies = f.filesIn(backupFolder());
        QCOMPARE(copies.size(), 4); // the index and three accounts
        const QString backup = QDir::cleanPath(backupFolder());
        const QString data = QDir::cleanPath(f.dataDir());
        QCOMPARE(ops.count("copy"), copies.size());
        QCOMPARE(ops.count("flush"), 0); // each copy was flushed as it was written
        QCOMPARE(ops.count("write"), 1); // the record
        // The Backup folder before the record and after the swap; the data folder after the
        // record went in and after it went.
        QCOMPARE(ops.calls().filter("syncdir"),
                 (QStringList{"syncdir " + backup, "syncdir " + data, "syncdir " + backup,
                              "syncdir " + data}));
    }

    // Full Backup and its pruning move and remove only the backup-set files the program wrote. A
    // user's file or folder in the Backup folder stays where it is through two backups. Of the
    // sets kept earlier only the program's own (named as it names them, holding nothing but backup
    // files) that are older than the new one go: a set of an earlier release goes; one that also
    // holds a user's file, a folder the user named, a set kept after the new one and a restore's
    // set stay.
    void fullBackupMovesOnlyTheProgramsFiles()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        const QString b = backupFolder();
        writeFile(b + "notes.txt", "my notes");
        writeFile(b + "photos/holiday.jpg", "a photo");
        writeFile(b + "My thesis.bak", "chapter one");
        writeFile(b + "Replaced 2001-01-01 00.00.00/Acct1.Bak", "an earlier release's set");
        writeFile(b + "Replaced 2001-01-01 00.00.00/Brevik.Bak", "an earlier release's set");
        writeFile(b + "Replaced 2001-01-02 00.00.00/Acct1.Bak", "an earlier release's set");
        writeFile(b + "Replaced 2001-01-02 00.00.00/notes.txt", "a user's file it took along");
        writeFile(b + "Replaced by hand/Acct1.Bak", "the user's");
        writeFile(b + "Replaced 2999-01-01 00.00.00/Acct1.Bak", "kept after this one");
        writeFile(b + "Before restore 2001-01-01 00.00.00/Acct1.mdb", "a restore's set");
        const auto theUsers = [&]() {
            return filesUnder(b, "^(notes\\.txt|photos/|My thesis|Replaced 2001-01-02|Replaced by|"
                                 "Replaced 2999|Before restore)");
        };
        const auto users = theUsers();
        QCOMPARE(users.size(), 8);

        for (int round = 0; round < 2; ++round) {
            f.account("Acct1.mdb")
                .execute("DELETE FROM [User Data 1] WHERE [User Number] = ?", {5 - round});
            f.prompt->expectMessage("older ones will be deleted", MsgAnswer::Yes)
                .expectMessage(texts::LangText(1624));
            QVERIFY(FullBackup(f.host));
        }
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(theUsers(), users);
        QCOMPARE(f.filesIn(b),
                 (QStringList{"Acct1.Bak", "Brevik.Bak", "My thesis.bak", "notes.txt"}));
        QCOMPARE(f.users(b + "Acct1.Bak", "pw1"), 3);
        QStringList sets = replacedSets();
        QVERIFY(sets.removeAll("Replaced 2001-01-02 00.00.00") == 1);
        QVERIFY(sets.removeAll("Replaced 2999-01-01 00.00.00") == 1);
        QCOMPARE(sets.size(), 1); // this run's; the earlier release's own set is gone
        QVERIFY(f.prompt->shown().last().endsWith(
            QDir::toNativeSeparators(QDir::cleanPath(b + sets.first()))));
        QCOMPARE(f.filesIn(b + sets.first()), (QStringList{"Acct1.Bak", "Brevik.Bak"}));
        QCOMPARE(f.users(b + sets.first() + "/Acct1.Bak", "pw1"), 4);
    }

    // Another program writes in the Backup folder while the earlier set is being kept aside: the
    // backup changes nothing rather than keep a set that is not the one it replaces, and says so.
    // A file the other program rewrites where it lies is still the file a second name keeps, so
    // there the set kept is the one replaced, with the other program's bytes; a file copied aside
    // (links refused) would no longer be.
    void fullBackupKeepsNoMixedSet_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("linksRefused");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a backup file replaced") << "Acct1.Bak"
                                                << "replaced" << false << true;
        QTest::newRow("a backup file added") << "Acct7.Bak"
                                             << "added" << false << true;
        QTest::newRow("a backup file rewritten where it lies") << "Acct1.Bak"
                                                               << "in place" << false << false;
        QTest::newRow("a backup file rewritten, copied aside") << "Acct1.Bak"
                                                               << "in place" << true << true;
        QTest::newRow("a backup file added, copied aside") << "Acct7.Bak"
                                                           << "added" << true << true;
    }
    void fullBackupKeepsNoMixedSet()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, how);
        QFETCH(bool, linksRefused);
        QFETCH(bool, refused);
        MaintenanceFixture f;
        f.addAccount("Shop");
        QVERIFY(f.backUp());
        // Once Acct1.Bak of the earlier set is kept aside, another program writes. The files are
        // kept aside side by side: the write is set off by that file's own link or copy, so that
        // it comes after it whichever thread makes it.
        struct WriterMeanwhile final : platform::FileOps {
            QString path;
            QString how;
            bool linksRefused = false;
            std::atomic<bool> wrote = false;
            void write(const QString& to)
            {
                if (!to.contains("/.staging-") || !to.endsWith("/Acct1.Bak"))
                    return;
                const QString target = how == "replaced" ? path + ".new" : path;
                QFile other(target);
                wrote = other.open(QIODevice::WriteOnly) && other.write("another's") > 0;
                other.close();
                if (how == "replaced")
                    wrote = wrote && ::rename(QFile::encodeName(target).constData(),
                                              QFile::encodeName(path).constData()) == 0;
            }
            platform::FileDigest copyFile(const QString& from, const QString& to,
                                          platform::CopyFlush flush) override
            {
                const platform::FileDigest d = FileOps::copyFile(from, to, flush);
                write(to);
                return d;
            }
            void link(const QString& from, const QString& to) override
            {
                if (linksRefused)
                    throw platform::DbError(platform::FileErrorNo::PermissionDenied,
                                            QStringLiteral("Hard links not supported (test)."));
                FileOps::link(from, to);
                write(to);
            }
        } ops;
        ops.path = backupFolder() + meanwhile;
        ops.how = how;
        ops.linksRefused = linksRefused;
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1]");
        platform::setFileOps(&ops);
        f.prompt->expectMessage("", MsgAnswer::Yes)
            .expectMessage(texts::LangText(refused ? 3343 : 1624));
        const bool done = FullBackup(f.host);
        platform::setFileOps(nullptr);
        QCOMPARE(done, !refused);
        QVERIFY(ops.wrote);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(!platform::siteChangeWaiting(f.dataDir()));
        if (!refused) {
            // The new set in force; the set it replaced, as it stood, kept.
            QCOMPARE(f.users(backupFolder() + "Acct1.Bak", "pw1"), 0);
            const QStringList replaced = f.foldersIn(backupFolder());
            QCOMPARE(replaced.size(), 1);
            QFile kept(backupFolder() + replaced.first() + "/Acct1.Bak");
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("another's"));
            return;
        }
        QVERIFY(f.prompt->shown().last().contains(texts::LangText(2930)));
        QVERIFY(f.foldersIn(backupFolder()).isEmpty());
        QFile other(backupFolder() + meanwhile);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("another's"));
        if (meanwhile != "Acct1.Bak")
            QCOMPARE(f.users(backupFolder() + "Acct1.Bak", "pw1"), 5);
    }

    // Hidden files of the Backup folder are the working copies of a command cut short, which
    // start-up deals with: Full Backup neither moves, copies nor removes them.
    void fullBackupLeavesHiddenWorkingCopiesAlone()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        QVERIFY(f.backUp());
        const QString b = backupFolder();
        writeFile(b + ".Acct1.Bak.staging-0123456789ab", "a staged backup");
        writeFile(b + ".Brevik.bak.part-0123456789ab", "a copy being written");
        writeFile(b + ".Brevik.bak.part-0123456789ab-journal", "its journal");
        writeFile(b + ".staging-abcdef012345/Acct1.Bak", "the kept set of a backup cut short");
        const auto before = filesUnder(b, "^\\.");
        QCOMPARE(before.size(), 4);

        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1624));
        QVERIFY(FullBackup(f.host));
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(filesUnder(b, "^\\."), before);
        const QStringList sets = replacedSets();
        QCOMPARE(sets.size(), 1);
        QCOMPARE(f.filesIn(b + sets.first()), (QStringList{"Acct1.Bak", "Brevik.Bak"}));
    }

    // An account another tool left with part of itself only in its write-ahead log is backed up,
    // kept before a restore, backed up alone and exported with what the log holds, and the live
    // file is not written by the copy.
    void copiesHoldWhatTheLogHolds_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* command : {"full backup", "before restore", "backup selected", "export"})
            QTest::newRow(command) << QString::fromLatin1(command);
    }
    void copiesHoldWhatTheLogHolds()
    {
        QFETCH(QString, command);
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        QVERIFY(f.backUp());
        const QString live = f.dataDir() + "Acct1.mdb";
        testsupport::leaveWithLog(live, "pw1", [](platform::Database& db) {
            for (int slot = 6; slot <= 8; ++slot)
                db.execute("INSERT INTO [User Data 1] ([User Number], Name) VALUES (?, 'Late')",
                           {slot});
        });
        const platform::FileDigest liveBytes = platform::digestOf(live);
        QString copy;
        if (command == "full backup") {
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1624));
            QVERIFY(FullBackup(f.host));
            copy = backupFolder() + "Acct1.Bak";
        } else if (command == "before restore") {
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1255));
            FullRestore(f.host);
            const QStringList sets =
                f.foldersIn(backupFolder()).filter(QRegularExpression("^Before restore "));
            QCOMPARE(sets.size(), 1);
            copy = backupFolder() + sets.first() + "/Acct1.mdb";
            // The restored account is the backup alone, not the backup and the replaced log.
            QCOMPARE(f.users(live, "pw1"), 5);
            QVERIFY(f.sound(live));
        } else if (command == "backup selected") {
            f.prompt->expectMessage(texts::LangText(1624));
            QVERIFY(BackupSelected(accountRows(), f.host));
            copy = backupFolder() + "Acct2.Bak";
        } else {
            const QString out = f.folders->root() + "/out/";
            QVERIFY(QDir().mkpath(out));
            QVERIFY(ExportAcct(out, {{"Shop", "Acct1.mdb"}}, f.host));
            copy = out + "Acct1.mdb";
        }
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.users(copy, "pw1"), 8);
        QVERIFY(f.sound(copy));
        // Backup Selected compacts through the engine, which folds the log into the live file
        // when it lets go of it (as every open of the account by the program does): nothing lost.
        if (command == "backup selected")
            QCOMPARE(f.users(live, "pw1"), 8);
        else if (command != "before restore")
            QCOMPARE(platform::digestOf(live), liveBytes);
    }

    // The data folder cannot be flushed right after the record of a backup or restore went into
    // place: the command says, as when a swap fails after the commit, that the change will be
    // finished at the next start (a restore ends the program), swaps nothing more now, and the
    // next start finishes it.
    void folderFlushFailingAfterTheCommitIsReported_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("full backup") << false;
        QTest::newRow("full restore") << true;
    }
    void folderFlushFailingAfterTheCommitIsReported()
    {
        QFETCH(bool, restore);
        MaintenanceFixture f;
        backUpTwoAccountsThenThinThem(f);
        const auto data = digests(f.dataDir());
        const auto backups = digests(backupFolder());
        shell::ResetProgramEndRequest();
        {
            FolderFlushFailingAfterTheRecord ops;
            f.prompt->expectMessage("", MsgAnswer::Yes)
                .expectMessage(texts::LangText(restore ? 3130 : 3101));
            if (restore)
                FullRestore(f.host);
            else
                QVERIFY(FullBackup(f.host));
            QVERIFY(ops.fired());
        }
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(!f.prompt->shown().last().contains(texts::LangText(restore ? 1255 : 2933)));
        QCOMPARE(shell::ProgramEndRequested(), restore);
        QVERIFY(platform::siteChangeWaiting(f.dataDir()));
        QCOMPARE(digests(f.dataDir()).keys().filter(QRegularExpression("^[^.]")),
                 data.keys().filter(QRegularExpression("^[^.]")));
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 1);
        QCOMPARE(digests(backupFolder()).value("Acct1.Bak"), backups.value("Acct1.Bak"));

        f.prompt->expectMessage(texts::LangText(restore ? 2932 : 3100));
        const platform::SiteRecovery r = platform::recoverSite(f.dataDir(), {backupFolder()});
        QCOMPARE(r.outcome, platform::SiteRecovery::Finished);
        QCOMPARE(r.kept.size(), 1);
        QCOMPARE(f.users(restore ? f.dataDir() + "Acct1.mdb" : backupFolder() + "Acct1.Bak", "pw1"),
                 restore ? 5 : 1);
        QCOMPARE(f.users(r.kept.first() + (restore ? "/Acct1.mdb" : "/Acct1.Bak"), "pw1"),
                 restore ? 1 : 5);
        platform::releaseSiteClaim();
    }

    // A Backup folder that is a link to another place is not written through: Full Backup and
    // Full Restore change nothing there or in the data folder, and say why.
    void linkedBackupFolderIsRefused_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("full backup") << false;
        QTest::newRow("full restore") << true;
    }
    void linkedBackupFolderIsRefused()
    {
        QFETCH(bool, restore);
        MaintenanceFixture f;
        backUpTwoAccountsThenThinThem(f);
        const QString elsewhere = f.folders->root() + "/elsewhere/";
        QVERIFY(QDir().rename(QDir::cleanPath(backupFolder()), QDir::cleanPath(elsewhere)));
        QVERIFY(QFile::link(QDir::cleanPath(elsewhere), QDir::cleanPath(backupFolder())));
        const QStringList there = QDir(elsewhere).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        const auto thereBytes = digests(elsewhere);
        const auto data = digests(f.dataDir());
        f.prompt->expectMessage("", MsgAnswer::Yes)
            .expectMessage(restore ? texts::LangText(2971) : texts::LangText(2930));
        if (restore)
            FullRestore(f.host);
        else
            QVERIFY(!FullBackup(f.host));
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(f.prompt->shown().last().contains("link"));
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot,
                                           QDir::Name),
                 there);
        QCOMPARE(digests(elsewhere), thereBytes);
        QCOMPARE(digests(f.dataDir()), data);
        QVERIFY(!platform::siteChangeWaiting(f.dataDir()));
    }

    // Each kind of set kept aside stays once: the newest older one. Older ones go only after the
    // new set is in place; a backup that fails removes none.
    void onlyTheNewestOlderSetOfEachKindIsKept()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 6);
        const auto setsNamed = [&](const QString& prefix) {
            return f.foldersIn(backupFolder()).filter(QRegularExpression("^" + prefix));
        };
        for (int round = 0; round < 3; ++round) {
            f.account("Acct1.mdb")
                .execute("DELETE FROM [User Data 1] WHERE [User Number] = ?", {6 - round});
            f.prompt->expectMessage("older ones will be deleted", MsgAnswer::Yes)
                .expectMessage("Backup completed");
            QVERIFY(FullBackup(f.host));
        }
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.users(backupFolder() + "Acct1.Bak", "pw1"), 3);
        QStringList replaced = setsNamed("Replaced ");
        QCOMPARE(replaced.size(), 1);
        QCOMPARE(f.users(backupFolder() + replaced.first() + "/Acct1.Bak", "pw1"), 4);

        // A backup that fails keeps the sets there are.
        {
            FailingFileOps ops("rename", 1); // the commit
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(2930));
            QVERIFY(!FullBackup(f.host));
        }
        QCOMPARE(setsNamed("Replaced "), replaced);

        // Restores made earlier: the program's own set goes, one the user added a file to stays.
        writeFile(backupFolder() + "Before restore 2001-01-01 00.00.00/Acct1.mdb", "old");
        writeFile(backupFolder() + "Before restore 2001-01-02 00.00.00/Acct1.mdb", "old");
        writeFile(backupFolder() + "Before restore 2001-01-02 00.00.00/notes.txt", "mine");
        for (int round = 0; round < 3; ++round) {
            f.account("Acct1.mdb")
                .execute("DELETE FROM [User Data 1] WHERE [User Number] = ?", {3 - round});
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Restore completed");
            FullRestore(f.host);
        }
        QVERIFY(f.prompt->allAnswered());
        QStringList before = setsNamed("Before restore ");
        QVERIFY(before.removeAll("Before restore 2001-01-02 00.00.00") == 1);
        QCOMPARE(before.size(), 1);
        // The newest one holds what the last restore replaced: a user fewer than the backup.
        QCOMPARE(f.users(backupFolder() + before.first() + "/Acct1.mdb", "pw1"), 2);
        QCOMPARE(setsNamed("Replaced "), replaced);
    }

    void fullBackupNoChangesNothing()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.prompt->expectMessage("older ones will be deleted", MsgAnswer::No);
        QVERIFY(!FullBackup(f.host));
        QVERIFY(f.filesIn(backupFolder()).isEmpty());
    }

    // A failure at any step leaves the Backup folder exactly as it was and is reported. The copies
    // are made side by side, so a failing copy is chosen by its file: each backup file is copied
    // as the new set's (staged), and the earlier set is kept aside by a second name of each file
    // or, where links are refused, copied aside.
    void fullBackupFailureLeavesEarlierSet_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("linksRefused");
        QTest::newRow("folder") << "folder" << 1 << false << QString() << false;
        QTest::newRow("first copy") << "copy" << 1 << false << "Acct1.Bak" << false;
        QTest::newRow("last copy") << "copy" << 1 << false << "Brevik.Bak" << false;
        QTest::newRow("copy differs") << "copy" << 1 << true << "Acct2.Bak" << false;
        QTest::newRow("keeping the earlier set by a link")
            << "syncdir" << 1 << false << "/.staging-" << false;
        QTest::newRow("keeping the earlier set by copies")
            << "copy" << 2 << false << "Acct2.Bak" << true;
        QTest::newRow("keeping a file of no database")
            << "copy" << 1 << false << "Acct7.Bak" << true;
        QTest::newRow("earlier copy differs") << "copy" << 2 << true << "Brevik.Bak" << true;
        QTest::newRow("flushing the new set's names")
            << "syncdir" << 1 << false << QString() << true;
        QTest::newRow("the commit") << "rename" << 1 << false << QString() << false;
    }
    void fullBackupFailureLeavesEarlierSet()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        QFETCH(bool, corrupt);
        QFETCH(QString, name);
        QFETCH(bool, linksRefused);
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount("Depot");
        QVERIFY(f.backUp());
        // Two old files in the Backup folder, then the data changes.
        QFile(backupFolder() + "Acct7.Bak").open(QIODevice::WriteOnly);
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1]");
        const auto before = digests(backupFolder());

        FailingFileOps ops(kind, nth, corrupt, name);
        if (linksRefused)
            ops.refuseLinks();
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(2930));
        QVERIFY(!FullBackup(f.host));
        QVERIFY(ops.fired());
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(digests(backupFolder()), before);
        QVERIFY(f.foldersIn(backupFolder()).isEmpty());
    }

    // The earlier set is kept aside as a second name of each of its files, so no byte of it is
    // written again; where the file system refuses links it is copied aside, file by file. Either
    // way the set kept is the set replaced, and nothing of the new one is in it.
    void fullBackupKeepsTheEarlierSetWithOrWithoutLinks_data()
    {
        QTest::addColumn<bool>("linksRefused");
        QTest::newRow("links") << false;
        QTest::newRow("links refused") << true;
    }
    void fullBackupKeepsTheEarlierSetWithOrWithoutLinks()
    {
        QFETCH(bool, linksRefused);
        MaintenanceFixture f;
        f.addAccount("Shop");
        QVERIFY(f.backUp());
        const auto earlier = digests(backupFolder());
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1] WHERE [User Number] > 2");
        FailingFileOps ops;
        if (linksRefused)
            ops.refuseLinks();
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1624));
        QVERIFY(FullBackup(f.host));
        QVERIFY(f.prompt->allAnswered());
        const QStringList replaced = f.foldersIn(backupFolder());
        QCOMPARE(replaced.size(), 1);
        QVERIFY(replaced.first().startsWith("Replaced "));
        QCOMPARE(digests(backupFolder() + replaced.first() + "/"), earlier);
        QCOMPARE(f.users(backupFolder() + replaced.first() + "/Acct1.Bak", "pw1"), 5);
        QCOMPARE(f.users(backupFolder() + "Acct1.Bak", "pw1"), 2);
        // Copies only where links are refused, and then one of each file of the earlier set.
        QCOMPARE(ops.calls().filter(QRegularExpression("^copy .*/\\.staging-")).size(),
                 linksRefused ? earlier.size() : 0);
    }

    // Once committed, a swap that fails part-way is said to be finished at the next start, which
    // finishes it: the new set in force, the earlier one kept and where it is said.
    void fullBackupSwapFailingAfterTheCommitIsFinishedAtStart()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 4);
        f.addAccount("Depot");
        QVERIFY(f.backUp());
        QFile(backupFolder() + "Acct7.Bak").open(QIODevice::WriteOnly);
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1] WHERE [User Number] > 1");
        {
            FailingFileOps ops("rename", 3); // the commit, the kept set's name, then this swap
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(3101));
            QVERIFY(FullBackup(f.host));
            QVERIFY(ops.fired());
        }
        QVERIFY(f.prompt->allAnswered());
        // The start-up finishes it and says where the earlier set is.
        f.prompt->expectMessage(texts::LangText(3100));
        shell::RecoverSite();
        QVERIFY(f.prompt->allAnswered());
        const QStringList kept = f.foldersIn(backupFolder());
        QCOMPARE(kept.size(), 1);
        QVERIFY(f.prompt->shown().last().endsWith(
            QDir::toNativeSeparators(QDir::cleanPath(backupFolder() + kept.first()))));
        QVERIFY(!QFileInfo::exists(platform::siteChangeRecordPath(f.dataDir())));
        QCOMPARE(f.filesIn(backupFolder()), (QStringList{"Acct1.Bak", "Acct2.Bak", "Brevik.Bak"}));
        QCOMPARE(f.filesIn(backupFolder() + kept.first()),
                 (QStringList{"Acct1.Bak", "Acct2.Bak", "Acct7.Bak", "Brevik.Bak"}));
        QCOMPARE(f.users(backupFolder() + "Acct1.Bak", "pw1"), 1);
        QCOMPARE(f.users(backupFolder() + kept.first() + "/Acct1.Bak", "pw1"), 4);
        platform::releaseSiteClaim();
    }

    // Full Restore replaces the live files by the backup's, keeping a copy of each first; an
    // account made after the backup stays in the data folder, unlisted by the restored index, and
    // is kept with them and named.
    void fullRestoreBringsBackAndKeepsWhatItReplaced()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        f.addAccount("Depot", 7);
        QVERIFY(f.backUp());
        // Afterwards: Shop loses its users, Depot is deleted, a third account appears.
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1]");
        QFile::remove(f.dataDir() + "Acct2.mdb");
        f.addAccount("Later");

        f.account("Acct3.mdb").execute("DELETE FROM [User Data 1] WHERE [User Number] > 2");
        const platform::FileDigest later = platform::digestOf(f.dataDir() + "Acct3.mdb");

        f.prompt->expectMessage("Replace the accounts", MsgAnswer::Yes)
            .expectMessage("Restore completed");
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 5);
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 7);
        // The live account without a backup stays, unlisted by the restored index.
        QCOMPARE(platform::digestOf(f.dataDir() + "Acct3.mdb"), later);
        QCOMPARE(f.liveRows().size(), 2);
        for (const char* file : {"Acct1.mdb", "Acct2.mdb"})
            QVERIFY(f.sound(f.dataDir() + file));
        // What the restore replaced was kept first, and so was the account made after the
        // backup, which the closing message names.
        const QStringList sub = f.foldersIn(backupFolder());
        QCOMPARE(sub.size(), 1);
        QVERIFY(sub.first().startsWith("Before restore "));
        const QString kept = backupFolder() + sub.first() + "/";
        QCOMPARE(f.filesIn(kept), (QStringList{"Acct1.mdb", "Acct3.mdb", "Brevik.mdb"}));
        QCOMPARE(f.users(kept + "Acct1.mdb", "pw1"), 0);
        QCOMPARE(f.users(kept + "Acct3.mdb", "pw1"), 2);
        QCOMPARE(indexRows(kept + "Brevik.mdb").last(), (ListRow{"Later", "Acct3.mdb"}));
        const QString message = f.prompt->shown().constLast();
        QVERIFY2(message.contains(texts::LangText(2932) + "\r\n" +
                                  QDir::toNativeSeparators(QDir::cleanPath(kept))),
                 qPrintable(message));
        QVERIFY2(message.contains(texts::LangText(3634) + "\r\nLater (Acct3.mdb)"),
                 qPrintable(message));
        QVERIFY(f.filesIn(f.dataDir()).filter(".part-").isEmpty());

        // Restored again: the account no index lists now is still named, by its file, and kept in
        // the newest set, which alone stays.
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Restore completed");
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY2(f.prompt->shown().constLast().endsWith(texts::LangText(3634) + "\r\nAcct3.mdb"),
                 qPrintable(f.prompt->shown().constLast()));
        const QStringList newest = f.foldersIn(backupFolder());
        QCOMPARE(newest.size(), 1);
        QCOMPARE(f.users(backupFolder() + newest.first() + "/Acct3.mdb", "pw1"), 2);
        QCOMPARE(platform::digestOf(f.dataDir() + "Acct3.mdb"), later);
    }

    // Full Restore brings back the index and the account files only: a backup file of another
    // name (put in the Backup folder by hand) never replaces the language database or makes a
    // file in the data folder.
    void fullRestoreTakesOnlyTheIndexAndAccounts()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        QVERIFY(f.backUp());
        f.account("Acct1.mdb").execute("DELETE FROM [User Data 1]");
        for (const char* name : {"Language.Bak", "notes.bak"}) {
            QFile other(backupFolder() + name);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("not the site's");
        }
        QFile language(f.dataDir() + "Language.mdb");
        QVERIFY(language.open(QIODevice::WriteOnly));
        language.write("texts");
        language.close();
        const QStringList before = f.filesIn(f.dataDir());

        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Restore completed");
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
        // The files it passed over are named.
        QVERIFY(f.prompt->shown().last().endsWith(texts::LangText(3341) +
                                                  "\r\nLanguage.Bak\r\nnotes.bak"));
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 5);
        QCOMPARE(f.filesIn(f.dataDir()), before);
        QVERIFY(language.open(QIODevice::ReadOnly));
        QCOMPARE(language.readAll(), QByteArray("texts"));
    }

    // The backup is what its index names: a backup file it does not name (put in the Backup
    // folder by hand, whatever it holds) is named as not part of it, and the rest is restored
    // without a question about it.
    void fullRestoreLeavesFilesTheIndexDoesNotName_data()
    {
        QTest::addColumn<QString>("stranger");
        QTest::newRow("text file") << "text";
        QTest::newRow("another site's account") << "other site";
        QTest::newRow("an account the index does not list") << "unlisted";
    }
    void fullRestoreLeavesFilesTheIndexDoesNotName()
    {
        QFETCH(QString, stranger);
        MaintenanceFixture f;
        backUpTwoAccountsThenThinThem(f);
        const QString foreign = backupFolder() + "Acct9.Bak";
        if (stranger == "text") {
            writeFile(foreign, "Acct9 was here\n");
        } else {
            QVERIFY(testsupport::copyFile(backupFolder() + "Acct1.Bak", foreign));
            if (stranger == "other site")
                platform::Database::open(foreign, "pw1").changePassword("elsewhere");
        }
        const platform::FileDigest foreignBefore = platform::digestOf(foreign);

        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1255));
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
        const QString message = f.prompt->shown().constLast();
        QVERIFY2(message.endsWith(texts::LangText(3341) + "\r\nAcct9.Bak"), qPrintable(message));
        QVERIFY(!message.contains(".staging-"));
        QCOMPARE(f.host.passwordQuestions, 0);
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 5);
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 7);
        QVERIFY(!QFile::exists(f.dataDir() + "Acct9.mdb"));
        QCOMPARE(platform::digestOf(foreign), foreignBefore);
    }

    // Full Backup checks what it copies: a damaged account is named by its description and file
    // and the user is told what to do, though the copy itself is whole.
    void fullBackupNamesDamagedAccounts()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        f.addAccount("Depot", 7);
        spoil(f.dataDir() + "Acct1.mdb");
        QVERIFY(!f.sound(f.dataDir() + "Acct1.mdb"));

        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(3552));
        QVERIFY(FullBackup(f.host));
        QVERIFY(f.prompt->allAnswered());
        const QString message = f.prompt->shown().constLast();
        QVERIFY2(message.contains(texts::LangText(3553) + "\r\nShop (Acct1.mdb)"),
                 qPrintable(message));
        QVERIFY(!message.contains("Depot"));
        QVERIFY(!message.contains(texts::LangText(1624)));
        QCOMPARE(f.host.statuses.constLast(), texts::LangText(3552));
        QCOMPARE(platform::digestOf(backupFolder() + "Acct1.Bak"),
                 platform::digestOf(f.dataDir() + "Acct1.mdb"));
    }

    // A backup that would not restore is named in plain words, and nothing is restored.
    void fullRestoreNamesAnUnfitBackup_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("reason");
        QTest::newRow("damaged pages") << "damaged" << 3550;
        QTest::newRow("text file") << "text" << 2942;
    }
    void fullRestoreNamesAnUnfitBackup()
    {
        QFETCH(QString, fault);
        QFETCH(int, reason);
        MaintenanceFixture f;
        backUpTwoAccountsThenThinThem(f);
        if (fault == "damaged") {
            spoil(backupFolder() + "Acct1.Bak");
        } else {
            QVERIFY(QFile::remove(backupFolder() + "Acct1.Bak"));
            writeFile(backupFolder() + "Acct1.Bak", "not a database\n");
        }
        const auto live = digests(f.dataDir());

        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(2971));
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
        const QString message = f.prompt->shown().constLast();
        QVERIFY2(
            message.endsWith(texts::LangText(2931) + "\r\nAcct1.Bak: " + texts::LangText(reason)),
            qPrintable(message));
        QVERIFY(!message.contains(f.dataDir()));
        QVERIFY(!message.contains(QDir::toNativeSeparators(f.dataDir())));
        QCOMPARE(digests(f.dataDir()), live);
        QVERIFY(f.foldersIn(backupFolder()).isEmpty());
    }

    // A backup index that holds a trigger or whose Index is a view is refused as an account file
    // holding them is, by both restores: nothing is replaced.
    void restoresRefuseAnIndexBackupWithTriggersOrViews_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("full");
        QTest::newRow("trigger, full restore") << "trigger" << true;
        QTest::newRow("view, full restore") << "view" << true;
        QTest::newRow("trigger, restore selected") << "trigger" << false;
        QTest::newRow("view, restore selected") << "view" << false;
    }
    void restoresRefuseAnIndexBackupWithTriggersOrViews()
    {
        QFETCH(QString, what);
        QFETCH(bool, full);
        MaintenanceFixture f;
        backUpTwoAccountsThenThinThem(f);
        plantInIndex(backupIndexPath(), what);
        const auto live = digests(f.dataDir());
        const auto backups = digests(backupFolder());

        if (full) {
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(2971));
            FullRestore(f.host);
        } else {
            f.prompt->expectMessage(texts::LangText(1110));
            QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        }
        QVERIFY(f.prompt->allAnswered());
        const QString message = f.prompt->shown().constLast();
        QVERIFY2(message.contains("Brevik.Bak: " + texts::LangText(3551)), qPrintable(message));
        QCOMPARE(digests(f.dataDir()), live);
        QCOMPARE(digests(backupFolder()), backups);
        QVERIFY(f.foldersIn(backupFolder()).isEmpty());
    }

    void fullRestoreAcrossPasswordChange()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        QVERIFY(f.backUp());
        f.account("Acct1.mdb").changePassword("pw2");
        f.setPassword("pw2");
        const QVariant liveDigest = platform::Database::open(datastore::indexDbPath())
                                        .scalar("SELECT Password FROM [Password]");

        f.host.passwordAnswers = {"wrong", "pw1"};
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Restore completed");
        FullRestore(f.host);
        QCOMPARE(f.host.passwordQuestions, 2);
        QVERIFY(f.sound(f.dataDir() + "Acct1.mdb"));
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw2"), 5);
        // The password in force stays in force.
        QCOMPARE(platform::Database::open(datastore::indexDbPath())
                     .scalar("SELECT Password FROM [Password]"),
                 liveDigest);
    }

    // A failure at any step before the change is committed restores nothing: every live file is
    // as it was, no set is kept aside and no working copy remains.
    void fullRestoreFailureRestoresNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("corrupt");
        QTest::addColumn<int>("message");
        // Copies: the 3 live files kept aside, then Acct1.Bak, Acct2.Bak, Brevik.Bak staged.
        QTest::newRow("keeping a live file aside") << "copy" << 2 << false << 2930;
        QTest::newRow("first staged copy") << "copy" << 4 << false << 2971;
        QTest::newRow("last staged copy") << "copy" << 6 << false << 2971;
        QTest::newRow("staged copy differs") << "copy" << 5 << true << 2971;
        QTest::newRow("flushing a staged copy") << "flush" << 2 << false << 2971;
        QTest::newRow("naming a whole kept copy") << "rename" << 2 << false << 2930;
        QTest::newRow("writing the commit record") << "write" << 1 << false << 2971;
        // Renames: the 3 kept copies named when whole, then the commit record.
        QTest::newRow("renaming the commit record") << "rename" << 4 << false << 2971;
    }
    void fullRestoreFailureRestoresNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        QFETCH(bool, corrupt);
        QFETCH(int, message);
        MaintenanceFixture f;
        backUpTwoAccountsThenThinThem(f);
        const auto live = digests(f.dataDir());

        FailingFileOps ops(kind, nth, corrupt);
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(message));
        FullRestore(f.host);
        QVERIFY(ops.fired());
        QVERIFY(f.prompt->allAnswered());
        // Every refusal says that every live database was kept.
        QVERIFY2(f.prompt->shown().constLast().contains(texts::LangText(2971)),
                 qPrintable(f.prompt->shown().constLast()));
        QCOMPARE(digests(f.dataDir()), live);
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 1);
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 1);
        QVERIFY(f.foldersIn(backupFolder()).isEmpty());
    }

    // A record of an earlier change is still in the data folder (one the start could not use and
    // the user kept): neither restore begins, the user is told where the record is and what to
    // do, and nothing changes.
    void restoresWaitForAnEarlierChange_data()
    {
        QTest::addColumn<bool>("full");
        QTest::newRow("full restore") << true;
        QTest::newRow("restore selected") << false;
    }
    void restoresWaitForAnEarlierChange()
    {
        QFETCH(bool, full);
        MaintenanceFixture f;
        backUpTwoAccountsThenThinThem(f);
        const QString record = platform::siteChangeRecordPath(f.dataDir());
        {
            QFile r(record);
            QVERIFY(r.open(QIODevice::WriteOnly));
            r.write("Quillon site change 1\n");
        }
        const auto live = digests(f.dataDir());
        const auto backups = digests(backupFolder());
        f.prompt->expectMessage(texts::LangText(3127)); // the way out
        if (full)
            FullRestore(f.host);
        else
            QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(f.prompt->shown().constLast().contains(QDir::toNativeSeparators(record)));
        QCOMPARE(digests(f.dataDir()), live);
        QCOMPARE(digests(backupFolder()), backups);
        QVERIFY(QFile::exists(record));
    }

    // Once committed, a swap that fails part-way is finished at the next start: all restored.
    void fullRestoreSwapCutShortIsFinishedAtStart()
    {
        MaintenanceFixture f;
        backUpTwoAccountsThenThinThem(f);
        {
            // The 3 kept copies, the commit, the kept folder's name, the first swap, then this one.
            FailingFileOps ops("rename", 7);
            f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Rename refused");
            shell::ResetProgramEndRequest();
            FullRestore(f.host);
            QVERIFY(ops.fired());
            QVERIFY(f.prompt->allAnswered());
            // The live files are a mix until the next start: the program ends, and the kept sets
            // of earlier restores stay.
            QVERIFY(shell::ProgramEndRequested());
        }
        QVERIFY(QFile::exists(platform::siteChangeRecordPath(f.dataDir())));
        const platform::SiteRecovery r = platform::recoverSite(f.dataDir(), {backupFolder()});
        QCOMPARE(r.outcome, platform::SiteRecovery::Finished);
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw1"), 5);
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 7);
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Acct2.mdb", "Brevik.mdb"}));
    }

    void fullRestoreWithoutBackupFolder()
    {
        MaintenanceFixture f;
        QDir(backupFolder()).removeRecursively();
        f.prompt->expectMessage("Replace the accounts", MsgAnswer::Yes)
            .expectMessage(texts::LangText(1639));
        FullRestore(f.host);
        QVERIFY(f.prompt->allAnswered());
    }

    void selectedBackupNumbersAndDescriptions()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount(QString(30, 'L'));
        QVERIFY(f.backUp()); // backup index rows Acct1.mdb and Acct2.mdb
        // A gap in the rows at 3 taken by a stray file, a free 4.
        platform::Database::open(backupIndexPath())
            .execute("INSERT INTO [Index] (Description, File) VALUES ('Old', 'Acct5.mdb')");
        QFile(backupFolder() + "Acct3.Bak").open(QIODevice::WriteOnly);

        const Rows ticked = accountRows();
        f.prompt->expectMessage("Backup completed");
        QVERIFY(BackupSelected(ticked, f.host));
        const QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
        Rows rows = backupRows();
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[3], (ListRow{"Shop " + date, "Acct4.mdb"}));
        // A long description gives way to the date, which stays whole within 30 characters.
        const int room = 30 - 1 - static_cast<int>(date.size());
        QCOMPARE(rows[4], (ListRow{QString(room, 'L') + " " + date, "Acct6.mdb"}));
        QVERIFY(f.sound(backupFolder() + "Acct4.Bak"));
        QCOMPARE(f.users(backupFolder() + "Acct6.Bak", "pw1"), 5);

        // The same again: the descriptions are made unique within 30 characters, the date kept.
        f.prompt->expectMessage("Backup completed");
        QVERIFY(BackupSelected(ticked, f.host));
        rows = backupRows();
        QCOMPARE(rows[5].description, "Shop (2) " + date);
        QCOMPARE(rows[6].description, QString(room - 4, 'L') + " (2) " + date);
        for (const ListRow& row : rows)
            QVERIFY(row.description.size() <= 30);
        QCOMPARE(rows[5].file, QString("Acct7.mdb"));
    }

    void selectedBackupFailureLeavesNoTrace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        QTest::newRow("flush") << "flush" << 1;
        QTest::newRow("rename") << "rename" << 1;
    }
    void selectedBackupFailureLeavesNoTrace()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        MaintenanceFixture f;
        f.addAccount("Shop");
        QVERIFY(f.backUp());
        const auto before = digests(backupFolder());
        FailingFileOps ops(kind, nth);
        f.prompt->expectMessage(texts::LangText(2936));
        QVERIFY(!BackupSelected(accountRows(), f.host));
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(digests(backupFolder()), before);
    }

    void selectedBackupAndRestoreEdges()
    {
        MaintenanceFixture f;
        f.prompt->expectMessage(texts::LangText(1626));
        QVERIFY(!BackupSelected({}, f.host));
        f.prompt->expectMessage(texts::LangText(1626));
        QCOMPARE(RestoreSelected({}, f.host).restored, 0);
        // Without a backup index nothing is backed up, and that is said.
        f.addAccount("Shop");
        f.prompt->expectMessage("Brevik.bak");
        QVERIFY(!BackupSelected(accountRows(), f.host));
        QVERIFY(f.prompt->allAnswered());
    }

    // A backup restored into number 150 opens with the password in force, and a later password
    // change re-keys it with the others.
    void restoreIntoHighNumberThenPasswordChange()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 4);
        QVERIFY(f.backUp());
        {
            platform::Database index = platform::Database::open(datastore::indexDbPath());
            for (int n = 2; n <= 149; ++n)
                index.execute("INSERT INTO [Index] (Description, File) VALUES (?, ?)",
                              {QString("Row %1").arg(n), QString("Acct%1.mdb").arg(n)});
        }
        const Rows ticked{{"Shop", "Acct1.mdb"}};
        f.prompt->expectMessage(texts::LangText(1640));
        const RestoreOutcome out = RestoreSelected(ticked, f.host);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(out.restored, 1);
        QVERIFY(out.indexRemoved);
        QVERIFY(!QFile::exists(backupFolder() + "Brevik.Bak"));
        QVERIFY(!QFile::exists(backupFolder() + "Acct1.Bak"));
        QCOMPARE(f.liveRows().last(), (ListRow{"Shop Restored", "Acct150.mdb"}));
        QVERIFY(f.sound(f.dataDir() + "Acct150.mdb"));

        // Rows 2 to 149 have no files: drop them so the password change sees real accounts only.
        platform::Database::open(datastore::indexDbPath())
            .execute("DELETE FROM [Index] WHERE Description LIKE 'Row %'");
        const shell::ChangeResult changed = shell::ChangePassword("pw1", "pw3", "pw3");
        QCOMPARE(changed.kind, shell::ChangeResult::Changed);
        QCOMPARE(f.users(f.dataDir() + "Acct150.mdb", "pw3"), 4);
        QCOMPARE(f.users(f.dataDir() + "Acct1.mdb", "pw3"), 4);
    }

    void restoreSelectedRekeysAnOldBackup()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 3);
        f.addAccount("Depot", 2);
        QVERIFY(f.backUp());
        f.account("Acct1.mdb").changePassword("pw2");
        f.account("Acct2.mdb").changePassword("pw2");
        f.setPassword("pw2");

        // Cancel at the password question: nothing restored, the backup stays.
        f.prompt->expectMessage("Shop");
        QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        QVERIFY(QFile::exists(backupFolder() + "Acct1.Bak"));
        QCOMPARE(f.liveRows().size(), 2);
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Acct2.mdb", "Brevik.mdb"}));

        // With the old password both come back (asked once), keyed with the one in force.
        f.host.passwordAnswers = {"pw1"};
        f.prompt->expectMessage(texts::LangText(1640));
        const RestoreOutcome out =
            RestoreSelected({{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}, f.host);
        QCOMPARE(out.restored, 2);
        QCOMPARE(f.host.passwordQuestions, 2);
        QCOMPARE(f.users(f.dataDir() + "Acct3.mdb", "pw2"), 3);
        QCOMPARE(f.users(f.dataDir() + "Acct4.mdb", "pw2"), 2);
        QVERIFY(out.indexRemoved);
        QVERIFY(f.filesIn(backupFolder()).isEmpty());
    }

    void restoreSelectedRefusesTakenDescription()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        QVERIFY(f.backUp());
        f.addAccount("SHOP restored");
        f.prompt->expectMessage(texts::LangText(2934));
        QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(QFile::exists(backupFolder() + "Acct1.Bak"));
        QCOMPARE(backupRows().size(), 1);
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Acct2.mdb", "Brevik.mdb"}));
    }

    // A row that cannot be added takes the copy back with it; the backup stays.
    void restoreSelectedUndoesCopyWhenRowFails()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        QVERIFY(f.backUp());
        // Another writer holds the index: reads go on, the row cannot be added.
        platform::Database writer = platform::Database::open(datastore::indexDbPath());
        writer.execute("BEGIN IMMEDIATE");
        f.prompt->expectMessage("Shop");
        QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        writer.rollback();
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
        QVERIFY(QFile::exists(backupFolder() + "Acct1.Bak"));
    }

    void restoreSelectedFailureAtEachStep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("corrupt");
        QTest::newRow("copy") << "copy" << false;
        QTest::newRow("copy differs") << "copy" << true;
        QTest::newRow("flush") << "flush" << false;
        QTest::newRow("rename") << "rename" << false;
        QTest::newRow("commit record") << "write" << false;
    }
    void restoreSelectedFailureAtEachStep()
    {
        QFETCH(QString, kind);
        QFETCH(bool, corrupt);
        MaintenanceFixture f;
        f.addAccount("Shop");
        QVERIFY(f.backUp());
        FailingFileOps ops(kind, 1, corrupt);
        f.prompt->expectMessage("Shop");
        QCOMPARE(RestoreSelected({{"Shop", "Acct1.mdb"}}, f.host).restored, 0);
        QVERIFY(ops.fired());
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
        QCOMPARE(f.liveRows().size(), 1);
        QVERIFY(QFile::exists(backupFolder() + "Acct1.Bak"));
        QCOMPARE(backupRows().size(), 1);
    }

    // Two rows restored together; the swap cut short after the commit is finished at the next
    // start: both accounts listed, both backups gone.
    void restoreSelectedCutShortIsFinishedAtStart()
    {
        MaintenanceFixture f;
        f.addAccount("Shop");
        f.addAccount("Depot");
        QVERIFY(f.backUp());
        {
            FailingFileOps ops("rename", 3); // the commit, the first swap, then this one
            f.prompt->expectMessage("Rename refused");
            shell::ResetProgramEndRequest();
            QCOMPARE(
                RestoreSelected({{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}, f.host).restored,
                2);
            QVERIFY(ops.fired());
            QVERIFY(shell::ProgramEndRequested());
        }
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(platform::recoverSite(f.dataDir(), {backupFolder()}).outcome,
                 platform::SiteRecovery::Finished);
        platform::releaseSiteClaim();
        QCOMPARE(f.liveRows(), (Rows{{"Shop", "Acct1.mdb"},
                                     {"Depot", "Acct2.mdb"},
                                     {"Shop Restored", "Acct3.mdb"},
                                     {"Depot Restored", "Acct4.mdb"}}));
        QCOMPARE(f.filesIn(f.dataDir()),
                 (QStringList{"Acct1.mdb", "Acct2.mdb", "Acct3.mdb", "Acct4.mdb", "Brevik.mdb"}));
        QCOMPARE(f.users(f.dataDir() + "Acct4.mdb", "pw1"), 5);
        QVERIFY(backupRows().isEmpty());
        QCOMPARE(f.filesIn(backupFolder()), QStringList{"Brevik.Bak"});
    }

    void freeNumbers_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << QStringList{} << QStringList{} << 1;
        QTest::newRow("gap") << QStringList{"Acct1.mdb", "Acct2.mdb", "Acct4.mdb"} << QStringList{}
                             << 3;
        QTest::newRow("unlisted file") << QStringList{"Acct1.mdb"} << QStringList{"Acct2.mdb"} << 3;
        QTest::newRow("case of rows") << QStringList{"ACCT1.MDB"} << QStringList{} << 2;
    }
    void freeNumbers()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, files);
        QFETCH(int, expected);
        MaintenanceFixture f;
        platform::Database index = platform::Database::open(datastore::indexDbPath());
        for (const QString& r : rows)
            index.execute("INSERT INTO [Index] (Description, File) VALUES (?, ?)", {r, r});
        for (const QString& file : files)
            QFile(f.dataDir() + file).open(QIODevice::WriteOnly);
        QCOMPARE(freeFileNumber(datastore::indexDbPath(), f.dataDir(), false), expected);
    }

    void allNumbersTaken()
    {
        MaintenanceFixture f;
        platform::Database index = platform::Database::open(datastore::indexDbPath());
        for (int n = 1; n <= 300; ++n)
            index.execute("INSERT INTO [Index] (Description, File) VALUES (?, ?)",
                          {QString::number(n), QString("Acct%1.mdb").arg(n)});
        QCOMPARE(freeFileNumber(datastore::indexDbPath(), f.dataDir(), false), 0);
    }
};

QTEST_GUILESS_MAIN(TestBackupRestore)
#include "tst_backuprestore.moc"
