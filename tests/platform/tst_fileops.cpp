/*
 * Exercises copying, replacing, compacting, checking and repairing database files, and the names
 * of the working copies made on the way. The usual course is to build a small database, take its
 * digest, run one operation and then compare digests, row counts, modes and the exact list of
 * files in the folder. Failures are brought about by standing in for the file operations, with
 * FailingFileOps or a local subclass handed to setFileOps. After a failure the tests expect the
 * original file byte for byte and no leftover beside it. The tests share one folder, so each row
 * depends on init having emptied it.
 */
#include "platform/Database.h"
#include "platform/DatabaseRepair.h"
#include "platform/FileOps.h"
#include "platform/ProfileFile.h"
#include "platform/SiteFiles.h"
#include "support/FailingFileOps.h"
#include "support/LeftLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testsupport::FailingFileOps;

namespace {

// A keyed database with two tables: Small (3 rows) and Big (rows spread over many pages).
void makeDatabase(const QString& path, const QString& key, int bigRows = 400)
{
    Database db = Database::create(path, key);
    db.execute("CREATE TABLE Small (Id INTEGER PRIMARY KEY, Name TEXT COLLATE NOCASE)");
    db.execute("CREATE UNIQUE INDEX SmallName ON Small (Name)");
    for (int i = 1; i <= 3; ++i)
        db.execute("INSERT INTO Small (Name) VALUES (?)", {QString("name %1").arg(i)});
    db.execute("CREATE TABLE Big (Id INTEGER PRIMARY KEY, Payload TEXT)");
    // One transaction around the inserts makes them a single commit instead of one for each row.
    // The ids run from 1 to bigRows without a gap, which later tests rely on when they delete by
    // Id. With 400 rows of 200 characters the table holds 80,000 characters, about twenty pages of
    // 4096 bytes.
    Transaction t(db);
    for (int i = 1; i <= bigRows; ++i)
        db.execute("INSERT INTO Big (Payload) VALUES (?)", {QString(200, QChar('a' + i % 26))});
    t.commit();
}

qint64 rowsOf(const QString& path, const QString& key, const QString& table)
{
    Database db = Database::open(path, key);
    // The table name is put into the text because SQL takes bound values only, not names. Opening
    // with the key also shows that the file still answers to that password.
    return db.scalar(QString("SELECT count(*) FROM %1").arg(table)).toLongLong();
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0
               ? static_cast<int>(st.st_mode & 0777)
               : -1;
}

QStringList filesIn(const QString& folder)
{
    // Hidden files are included because working copies begin with a dot, and a forgotten one would
    // otherwise go unnoticed. Sorting by name lets the tests compare with a written-out list.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Gives the index SmallName another column in its definition: its entries no longer match the rows
// of its table, while every page stays well formed (a fault the full integrity check finds and the
// quick one does not).
void unsettleIndex(const QString& path, const QString& key)
{
    Database db = Database::open(path, key);
    // SQLite refuses a direct change of sqlite_master without this setting. The update changes
    // only the stored definition: the index pages keep their entries by Name while the schema now
    // says Id, and a connection opened later reads the new definition.
    db.execute("PRAGMA writable_schema = ON");
    db.execute("UPDATE sqlite_master SET sql = 'CREATE UNIQUE INDEX SmallName ON Small (Id)' "
               "WHERE name = 'SmallName'");
}

} // namespace

class TestFileOps : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.path() + "/" + name; }

private slots:
    void init()
    {
        // Leftovers would break the next row: several tests compare the whole folder listing, and
        // a verified copy refuses a target that exists.
        for (const QString& f : filesIn(dir.path()))
            QFile::remove(file(f));
    }

    void tempNamesStayOutOfThePatterns()
    {
        const QString temp = tempNameBeside(file("Acct1.mdb"));
        // The same folder keeps the later rename within one file system, where it can replace the
        // target in one step. The last check of this test asks twice for the same file, and the
        // names must differ so that two writers do not meet.
        QCOMPARE(QFileInfo(temp).absolutePath(), QFileInfo(file("Acct1.mdb")).absolutePath());
        QVERIFY(!temp.endsWith(".mdb", Qt::CaseInsensitive));
        QVERIFY(!temp.endsWith(".bak", Qt::CaseInsensitive));
        QVERIFY(temp != tempNameBeside(file("Acct1.mdb")));
    }

    // A working copy made beside a site file, or beside a working copy of one (a re-key of a
    // staged account), is hidden and named after the site file, so start-up knows it for the
    // program's own; the name of a working copy of any other file is never taken for one.
    void workingCopiesKeepTheSiteFilesName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("own");
        QTest::newRow("account") << "Acct1.mdb"
                                 << "Acct1.mdb" << true;
        QTest::newRow("index") << "Brevik.mdb"
                               << "Brevik.mdb" << true;
        QTest::newRow("settings file") << "Brevik.ini"
                                       << "Brevik.ini" << true;
        // The base is taken out of the staged name, so the copy becomes .Acct7.mdb.part- with its
        // own ending and not a working copy's name wrapped around another one.
        QTest::newRow("staged account") << ".Acct7.mdb.staging-0123456789ab"
                                        << "Acct7.mdb" << true;
        QTest::newRow("account copy") << ".Acct300.mdb.part-0123456789ab"
                                      << "Acct300.mdb" << true;
        // Together with the row above this pins the upper end of the account numbers: a copy of
        // Acct300.mdb is claimed as the program's own, one of Acct301.mdb is not, though both
        // names are built and taken apart in the same way.
        QTest::newRow("account 301") << "Acct301.mdb"
                                     << "Acct301.mdb" << false;
        QTest::newRow("language database") << "Language.mdb"
                                           << "Language.mdb" << false;
        QTest::newRow("user file") << "notes.txt"
                                   << "notes.txt" << false;
    }
    void workingCopiesKeepTheSiteFilesName()
    {
        QFETCH(QString, name);
        QFETCH(QString, base);
        QFETCH(bool, own);
        const QString copy = sitefiles::workingCopyBeside(file(name));
        QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(file(name)).absolutePath());
        const QString copyName = QFileInfo(copy).fileName();
        QVERIFY2(copyName.startsWith(QLatin1Char('.') + base + QStringLiteral(".part-")),
                 qPrintable(copyName));
        QCOMPARE(sitefiles::workingCopyBase(copyName), base);
        QCOMPARE(sitefiles::isOwnWorkingCopyName(copyName, sitefiles::Place::Data), own);
        // SQLite puts its rollback journal beside the database under the same name with -journal
        // added, so a journal left with a working copy must be judged the same way as the copy.
        QCOMPARE(sitefiles::isOwnWorkingCopyName(copyName + QStringLiteral("-journal"),
                                                 sitefiles::Place::Data),
                 own);
    }

    // What the program writes beside a site file while it re-keys or rewrites it is a working
    // copy start-up knows for its own (and removes when the program was killed in between): every
    // name the step creates in the folder is watched.
    void writersUseWorkingCopiesStartupKnows_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("name");
        QTest::newRow("re-key an account") << "re-key"
                                           << "Acct1.mdb";
        QTest::newRow("re-key a staged account") << "re-key"
                                                 << ".Acct2.mdb.staging-0123456789ab";
        QTest::newRow("re-key an imported copy") << "re-key"
                                                 << ".Acct3.mdb.part-0123456789ab";
        QTest::newRow("settings write") << "settings"
                                        << "Brevik.ini";
    }
    void writersUseWorkingCopiesStartupKnows()
    {
        QFETCH(QString, operation);
        QFETCH(QString, name);
        // The file is made before the watch starts, so its own creation does not count among the
        // names seen.
        if (operation == QLatin1String("re-key"))
            makeDatabase(file(name), "old", 10);
        else
            QVERIFY(ProfileFile::write(file(name), "Settings", "Language", "English"));
        // Without IN_NONBLOCK the last read would wait for ever for another event. With it, read
        // returns -1 once the queue is empty, and that ends the loop below.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        // IN_CREATE reports names made in the folder and IN_MOVED_TO names that arrive by a
        // rename, so a file written elsewhere and moved in is seen as well.
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(),
                                    IN_CREATE | IN_MOVED_TO) >= 0);
        if (operation == QLatin1String("re-key"))
            Database::open(file(name), "old").changePassword("new");
        else
            QVERIFY(ProfileFile::write(file(name), "Settings", "Language", "Deutsch"));
        QStringList created;
        // The buffer is read through a pointer to inotify_event, so it needs that type's
        // alignment.
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0)
                    created.append(QFile::decodeName(event->name));
                // Events vary in length: a fixed header, then len bytes of name with its padding.
                // A 16-byte header with a 32-byte name field moves on by 48. An event without a
                // name has len 0 and moves on by the header alone.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::close(watch);
        created.removeAll(name); // the rename into place
        // Without this check a writer that changed the file in place would pass, as the loop below
        // would have nothing to look at.
        QVERIFY(!created.isEmpty());
        for (const QString& made : created)
            QVERIFY2(sitefiles::isOwnWorkingCopyName(made, sitefiles::Place::Data),
                     qPrintable(made));
    }

    void digestIsSha256()
    {
        QFile f(file("abc"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("abc");
        // QFile may still hold the bytes in its buffer, so the file must be closed before digestOf
        // reads it by name.
        f.close();
        const FileDigest d = digestOf(file("abc"));
        QCOMPARE(d.size, 3);
        QCOMPARE(d.sha256.toHex(),
                 QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        // copyFile returns size and hash of what it copied, which lets a caller compare a copy
        // with its source. The call goes to a plain FileOps and not to an installed one.
        QCOMPARE(FileOps().copyFile(file("abc"), file("abc2")), d);
    }

    void copyVerifiedCopiesAndChecks()
    {
        makeDatabase(file("a.mdb"), "k");
        copyVerified(file("a.mdb"), file("b.mdb"));
        QCOMPARE(digestOf(file("b.mdb")), digestOf(file("a.mdb")));
        // A copy never replaces a file.
        QVERIFY_THROWS_EXCEPTION(DbError, copyVerified(file("a.mdb"), file("b.mdb")));
        // A copy that comes out different is refused and removed.
        FailingFileOps ops("copy", 1, true);
        // The third argument lets the copy go through but come out different, so it is the
        // comparison after copying that must refuse it and take the file away again.
        QVERIFY_THROWS_EXCEPTION(DbError, copyVerified(file("a.mdb"), file("c.mdb")));
        QVERIFY(ops.fired());
        QVERIFY(!QFile::exists(file("c.mdb")));
    }

    void copyOverLeavesTargetOnFailure_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("corrupt");
        QTest::newRow("copy fails") << "copy" << false;
        QTest::newRow("copy differs") << "copy" << true;
        QTest::newRow("flush fails") << "flush" << false;
        QTest::newRow("rename refused") << "rename" << false;
    }
    void copyOverLeavesTargetOnFailure()
    {
        QFETCH(QString, kind);
        QFETCH(bool, corrupt);
        // The row counts tell the two files apart: the live file has 20 rows in Big, and finding
        // 10 at the end means the new one took its place.
        makeDatabase(file("new.mdb"), "k", 10);
        makeDatabase(file("live.mdb"), "k", 20);
        const FileDigest before = digestOf(file("live.mdb"));
        {
            FailingFileOps ops(kind, 1, corrupt);
            QVERIFY_THROWS_EXCEPTION(DbError, copyOver(file("new.mdb"), file("live.mdb"), {"k"}));
            QVERIFY(ops.fired());
        }
        QCOMPARE(digestOf(file("live.mdb")), before);
        QCOMPARE(filesIn(dir.path()), (QStringList{"live.mdb", "new.mdb"}));
        // The same call succeeds once the failing operations are out of scope, so the failed
        // attempt left nothing that stands in the way of a second one.
        copyOver(file("new.mdb"), file("live.mdb"), {"k"});
        QCOMPARE(rowsOf(file("live.mdb"), "k", "Big"), 10);
        QCOMPARE(filesIn(dir.path()), (QStringList{"live.mdb", "new.mdb"}));
    }

    // A file put in another's place keeps that one's mode; a new copy is the owner's alone.
    void modesOfCopies()
    {
        makeDatabase(file("new.mdb"), "k", 5);
        makeDatabase(file("live.mdb"), "k", 5);
        // These three flags are 0400, 0200 and 0040, together 0640.
        QFile::setPermissions(file("live.mdb"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        copyOver(file("new.mdb"), file("live.mdb"), {"k"});
        QCOMPARE(modeOf(file("live.mdb")), 0640);
        // The source now has 0640, yet the copy must come out as 0600: unlike copyOver,
        // copyVerified makes a new file and does not hand the source's mode on.
        copyVerified(file("live.mdb"), file("copy.mdb"));
        QCOMPARE(modeOf(file("copy.mdb")), 0600);
    }

    // While the bytes are copied the source is read-locked: a writer elsewhere has to wait.
    void databaseCopyHoldsReadLock()
    {
        makeDatabase(file("a.mdb"), "k", 10);
        // Stands in for the copy step so that a second connection tries to write at the very
        // moment the source is being copied, and then lets the real copy go on. The error number
        // stays 0 if the writer got through.
        struct WriterDuringCopy final : FileOps {
            QString path;
            int writerError = 0;
            FileDigest copyFile(const QString& from, const QString& to,
                                platform::CopyFlush flush) override
            {
                try {
                    Database other = Database::open(path, "k");
                    other.execute("INSERT INTO Small (Name) VALUES ('during')");
                } catch (const DbError& e) {
                    writerError = e.number();
                }
                return FileOps::copyFile(from, to, flush);
            }
        } ops;
        ops.path = file("a.mdb");
        setFileOps(&ops);
        // The first password does not open the file, so the read lock depends on going on to the
        // second one.
        copyDatabaseFile(file("a.mdb"), file("b.mdb"), {"wrong", "k"});
        // The installed pointer refers to a local object, so it has to be taken back before that
        // object's life ends.
        setFileOps(nullptr);
        QCOMPARE(ops.writerError, DbErrorNo::FileInUse);
        QCOMPARE(rowsOf(file("b.mdb"), "k", "Small"), 3);
    }

    // Work alongside a copy reads the source under the copy's read transaction: a writer
    // elsewhere waits until both are done, the work sees what the copy holds and learns the
    // password that opened the file. A file no password opens is copied without it; work that
    // fails leaves no copy.
    void workAlongsideACopy_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("kind");
        QTest::newRow("keyed") << "k"
                               << "copied";
        QTest::newRow("plain") << ""
                               << "copied";
        QTest::newRow("keyed, part of it in its log") << "k"
                                                      << "log";
        QTest::newRow("plain, part of it in its log") << ""
                                                      << "log";
        QTest::newRow("no password opens it") << "k"
                                              << "unopened";
        QTest::newRow("the work fails") << "k"
                                        << "fails";
    }
    void workAlongsideACopy()
    {
        QFETCH(QString, key);
        QFETCH(QString, kind);
        makeDatabase(file("a.mdb"), key, 10);
        if (kind == "log")
            testsupport::leaveWithLog(file("a.mdb"), key, [](Database& db) {
                db.execute("INSERT INTO Small (Name) VALUES ('only in the log')");
            });
        const FileDigest live = digestOf(file("a.mdb"));
        int calls = 0;
        // The start values are ones the work cannot produce: "none" differs from the empty
        // password of a plain file, and -1 is no row count.
        QString openedWith = "none";
        qint64 seen = -1;
        int writerError = 0;
        const AlongsideCopy work = [&](Database& source, const QString& password) {
            ++calls;
            openedWith = password;
            seen = source.scalar("SELECT count(*) FROM Small").toLongLong();
            if (kind == "copied") {
                try {
                    Database other = Database::open(file("a.mdb"), key);
                    other.execute("INSERT INTO Small (Name) VALUES ('during')");
                } catch (const DbError& e) {
                    writerError = e.number();
                }
            }
            if (kind == "fails")
                throw DbError(DbErrorNo::CannotOpen, "The work failed.");
        };
        // A password that fails comes first, so openedWith shows that the work is told the one
        // that opened the file and not simply the first in the list. For a plain file the second
        // entry is empty.
        const QStringList passwords =
            kind == "unopened" ? QStringList{"wrong"} : QStringList{"wrong", key};
        if (kind == "fails") {
            QVERIFY_THROWS_EXCEPTION(
                DbError, copyDatabaseFile(file("a.mdb"), file("b.mdb"), passwords, work));
            QCOMPARE(filesIn(dir.path()), QStringList{"a.mdb"});
            QCOMPARE(digestOf(file("a.mdb")), live);
            return;
        }
        const FileDigest copied = copyDatabaseFile(file("a.mdb"), file("b.mdb"), passwords, work);
        // The returned digest is that of the source file in the log rows too. There the copy is
        // made through the engine and its bytes may differ, so b.mdb itself is compared with the
        // source only where the bytes were copied.
        QCOMPARE(copied, live);
        QCOMPARE(digestOf(file("a.mdb")), live);
        if (kind == "unopened") {
            QCOMPARE(calls, 0);
            QCOMPARE(digestOf(file("b.mdb")), live);
            return;
        }
        QCOMPARE(calls, 1);
        QCOMPARE(openedWith, key);
        QCOMPARE(seen, rowsOf(file("b.mdb"), key, "Small"));
        // makeDatabase puts three rows into Small, and the log holds a fourth, so 3 here would
        // mean that the work had read the file without its log.
        QCOMPARE(seen, kind == "log" ? 4 : 3);
        if (kind == "copied") {
            QCOMPARE(writerError, DbErrorNo::FileInUse);
            QCOMPARE(digestOf(file("b.mdb")), live);
        }
    }

    // The check of an open database finds what only the full integrity check finds (an index out
    // of step with its table), and leaves the connection's page cache as it found it.
    void checkOfAnOpenDatabase_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("unsettled");
        QTest::newRow("keyed, sound") << "k" << false;
        QTest::newRow("keyed, index out of step") << "k" << true;
        QTest::newRow("plain, sound") << "" << false;
        QTest::newRow("plain, index out of step") << "" << true;
    }
    void checkOfAnOpenDatabase()
    {
        QFETCH(QString, key);
        QFETCH(bool, unsettled);
        makeDatabase(file("a.mdb"), key);
        if (unsettled)
            unsettleIndex(file("a.mdb"), key);
        Database db = Database::open(file("a.mdb"), key, {false, true});
        // The quick check answers ok in the unsettled rows too, which shows that the fault set up
        // is one that only the full check can find.
        QCOMPARE(db.scalar("PRAGMA quick_check").toString(), QString("ok"));
        // An odd small value, set on purpose so that a check which changes the cache and restores
        // a default instead of the value it found is noticed.
        db.execute("PRAGMA cache_size = 7");
        const DatabaseCheck check = checkOpenDatabase(db, {"Small", "Big"});
        QCOMPARE(check.finding,
                 unsettled ? DatabaseCheck::Finding::Damaged : DatabaseCheck::Finding::Sound);
        QCOMPARE(db.scalar("PRAGMA cache_size").toInt(), 7);
        QCOMPARE(checkDatabase(file("a.mdb"), key, {"Small"}).finding, check.finding);
    }

    // A database another tool left with part of itself only in its write-ahead log is copied
    // whole (through the engine), keyed as it was, as a file of its own; the file itself is not
    // written. A copy that cannot be finished is not left behind.
    void databaseCopyHoldsWhatTheLogHolds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("keyed account") << "k";
        QTest::newRow("plain index") << "";
    }
    void databaseCopyHoldsWhatTheLogHolds()
    {
        QFETCH(QString, key);
        makeDatabase(file("a.mdb"), key, 10);
        testsupport::leaveWithLog(file("a.mdb"), key, [](Database& db) {
            // The two changes tell the sources apart: the file without its log has 3 rows in Small
            // and 10 in Big, with it 4 and 4.
            db.execute("INSERT INTO Small (Name) VALUES ('only in the log')");
            db.execute("DELETE FROM Big WHERE Id > 4");
        });
        const FileDigest live = digestOf(file("a.mdb"));
        copyDatabaseFile(file("a.mdb"), file("b.mdb"), {"wrong", key});
        QCOMPARE(digestOf(file("a.mdb")), live);
        QCOMPARE(rowsOf(file("b.mdb"), key, "Small"), 4);
        QCOMPARE(rowsOf(file("b.mdb"), key, "Big"), 4);
        QVERIFY(integrityProblem(file("b.mdb"), key).isEmpty());
        // The source was in write-ahead mode. The copy must not be, so that it is complete as one
        // file and needs no -wal file beside it.
        QCOMPARE(Database::open(file("b.mdb"), key).scalar("PRAGMA journal_mode").toString(),
                 QString("delete"));
        QVERIFY(!QFile::exists(file("b.mdb-wal")));
        QCOMPARE(modeOf(file("b.mdb")), 0600);
        {
            FailingFileOps ops("flush", 1);
            QVERIFY_THROWS_EXCEPTION(DbError,
                                     copyDatabaseFile(file("a.mdb"), file("c.mdb"), {key}));
            QVERIFY(ops.fired());
        }
        QVERIFY(!QFile::exists(file("c.mdb")));
        QCOMPARE(digestOf(file("a.mdb")), live);
    }

    void compactInPlaceKeepsDataAndKey()
    {
        makeDatabase(file("a.mdb"), "k");
        {
            Database db = Database::open(file("a.mdb"), "k");
            // Deleting 390 of the 400 rows leaves free pages that SQLite by default keeps in the
            // file, so the smaller size below comes from compacting. The block closes the
            // connection before the file is replaced.
            db.execute("DELETE FROM Big WHERE Id > 10");
        }
        const qint64 before = QFileInfo(file("a.mdb")).size();
        compactInPlace(file("a.mdb"), "k");
        QVERIFY(QFileInfo(file("a.mdb")).size() < before);
        QCOMPARE(rowsOf(file("a.mdb"), "k", "Big"), 10);
        QVERIFY(integrityProblem(file("a.mdb"), "k").isEmpty());
        // A compacted copy written without a key would lose the protection unnoticed. That another
        // password still reports a problem shows the file has remained keyed.
        QVERIFY(!integrityProblem(file("a.mdb"), "other").isEmpty());
        QCOMPARE(filesIn(dir.path()), QStringList{"a.mdb"});

        const FileDigest kept = digestOf(file("a.mdb"));
        FailingFileOps ops("rename", 1);
        QVERIFY_THROWS_EXCEPTION(DbError, compactInPlace(file("a.mdb"), "k"));
        QCOMPARE(digestOf(file("a.mdb")), kept);
        QCOMPARE(filesIn(dir.path()), QStringList{"a.mdb"});
    }

    void repairOfSoundFile()
    {
        makeDatabase(file("a.mdb"), "k", 50);
        const RepairReport report = repairDatabase(file("a.mdb"), "k");
        QVERIFY(!report.damaged);
        QCOMPARE(report.rowsLost, 0);
        QCOMPARE(rowsOf(file("a.mdb"), "k", "Big"), 50);
        // A sound file gets no damaged copy set aside, so the folder holds the database and
        // nothing more.
        QCOMPARE(filesIn(dir.path()), QStringList{"a.mdb"});
    }

    void repairOfDamagedFileKeepsWhatCanBeRead()
    {
        makeDatabase(file("a.mdb"), "k", 400);
        {
            // Spoil one page in the middle of the Big table.
            QFile f(file("a.mdb"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 pages = f.size() / 4096;
            // Big takes up most of the pages, so the middle of the file lies in it. In a file of
            // 30 pages this writes at 15 * 4096 + 100 = 61540, inside one page, and leaves its
            // neighbours as they were.
            f.seek((pages / 2) * 4096 + 100);
            f.write(QByteArray(64, '\x5a'));
        }
        QVERIFY(!integrityProblem(file("a.mdb"), "k").isEmpty());
        const FileDigest damaged = digestOf(file("a.mdb"));

        {
            // A refused rename leaves the damaged file in its place and nothing else.
            FailingFileOps ops("rename", 1);
            QVERIFY_THROWS_EXCEPTION(DbError, repairDatabase(file("a.mdb"), "k"));
            QCOMPARE(digestOf(file("a.mdb")), damaged);
            QCOMPARE(filesIn(dir.path()), QStringList{"a.mdb"});
        }

        const RepairReport report = repairDatabase(file("a.mdb"), "k");
        QVERIFY(report.damaged);
        QVERIFY(report.lostAnything());
        QVERIFY(QFile::exists(report.damagedCopy));
        QCOMPARE(digestOf(report.damagedCopy), damaged);
        QVERIFY(integrityProblem(file("a.mdb"), "k").isEmpty());
        QCOMPARE(rowsOf(file("a.mdb"), "k", "Small"), 3);
        const qint64 big = rowsOf(file("a.mdb"), "k", "Big");
        QVERIFY(big > 0 && big < 400);
        // The sum is checked only when the report gives a number of lost rows: with 380 rows kept
        // it must say 20. A report of 0 proves nothing here, since rows are known to be missing.
        if (report.rowsLost > 0)
            QCOMPARE(big + report.rowsLost, 400);
        // The index survives the rebuild.
        Database db = Database::open(file("a.mdb"), "k");
        QCOMPARE(db.scalar("SELECT count(*) FROM sqlite_master WHERE name = 'SmallName'").toInt(),
                 1);
    }

    void repairRefusesWhatCannotBeOpened()
    {
        makeDatabase(file("a.mdb"), "k", 5);
        // A wrong password must end in an error and not be taken for damage: otherwise an intact
        // file would be set aside and replaced by an empty one.
        QVERIFY_THROWS_EXCEPTION(DbError, repairDatabase(file("a.mdb"), "wrong"));
        QCOMPARE(filesIn(dir.path()), QStringList{"a.mdb"});
    }
};

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_fileops.moc"
