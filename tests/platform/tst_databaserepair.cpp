// The repair of a damaged database: every row that can still be read one by one comes into the
// repaired file, the rows lost are counted where the table's count can be read, the damaged file
// keeps a name of its own beside the repaired one, and a start after a repair cut short leaves the
// file under its own name with nothing lost.

#include "platform/Database.h"
#include "platform/DatabaseRepair.h"
#include "platform/FileOps.h"
#include "platform/SiteChange.h"
#include "platform/SiteClaim.h"
#include "platform/SiteFiles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace platform;

namespace {

constexpr int kRows = 3000;
constexpr qint64 kBlock = 4096;

// A keyed database whose table Log holds kRows rows over many pages; with an index, on a small
// column, made after the rows so that its pages lie at the end of the file.
void makeLog(const QString& path, bool withIndex)
{
    Database db = Database::create(path, QStringLiteral("k"));
    db.execute("CREATE TABLE Log (Id INTEGER PRIMARY KEY, Door INTEGER, Text TEXT)");
    Transaction t(db);
    for (int i = 1; i <= kRows; ++i)
        db.execute("INSERT INTO Log (Door, Text) VALUES (?, ?)",
                   {i % 7, QString(180, QChar('a' + i % 26))});
    t.commit();
    if (withIndex)
        db.execute("CREATE INDEX LogDoor ON Log (Door)");
}

// Overwrites whole 4 KB blocks at the given places (fractions of the file's length).
void overwriteBlocks(const QString& path, const QList<double>& places, int count)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 blocks = f.size() / kBlock;
    for (double place : places) {
        const qint64 first = static_cast<qint64>(blocks * place);
        for (qint64 b = first; b < first + count && b < blocks; ++b) {
            QVERIFY(f.seek(b * kBlock));
            f.write(QByteArray(kBlock, '\x5a'));
        }
    }
}

// The rowids of Log that can be read one by one.
QSet<qint64> readableOneByOne(const QString& path)
{
    QSet<qint64> rows;
    Database db = Database::open(path, QStringLiteral("k"), {false, true});
    for (qint64 id = 1; id <= kRows; ++id) {
        try {
            if (db.scalar("SELECT Text FROM Log WHERE rowid = ?", {id}).isValid())
                rows.insert(id);
        } catch (const DbError&) {
        }
    }
    return rows;
}

QSet<qint64> rowidsOf(const QString& path)
{
    QSet<qint64> rows;
    Database db = Database::open(path, QStringLiteral("k"), {false, true});
    for (Recordset rs = db.query("SELECT rowid AS r FROM Log"); !rs.isEOF(); rs.moveNext())
        rows.insert(rs.value(QStringLiteral("r")).toLongLong());
    return rows;
}

QStringList entriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(siteLockFileName());
    return names;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Sets the file's modification time to the given change time of another, moved by seconds.
void setModifiedRelativeTo(const QString& path, const timespec& when, int seconds)
{
    timespec times[2] = {when, when};
    times[0].tv_sec += seconds;
    times[1].tv_sec += seconds;
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A file system without hard links (when linksRefused), whose n-th rename (counted from 1; none for
// 0) is refused. Installs itself for its lifetime.
class LinklessFileOps final : public FileOps {
public:
    LinklessFileOps(bool linksRefused, int refusedRename)
        : m_linksRefused(linksRefused), m_refusedRename(refusedRename)
    {
        setFileOps(this);
    }
    ~LinklessFileOps() override { setFileOps(nullptr); }
    LinklessFileOps(const LinklessFileOps&) = delete;
    LinklessFileOps& operator=(const LinklessFileOps&) = delete;

    void link(const QString& from, const QString& to) override
    {
        if (m_linksRefused)
            throw DbError(FileErrorNo::PermissionDenied, QStringLiteral("No hard links here."));
        FileOps::link(from, to);
    }
    void rename(const QString& from, const QString& to) override
    {
        refuseNow();
        FileOps::rename(from, to);
    }
    void renameNoReplace(const QString& from, const QString& to) override
    {
        refuseNow();
        FileOps::renameNoReplace(from, to);
    }

private:
    void refuseNow()
    {
        if (++m_renames == m_refusedRename)
            throw DbError(FileErrorNo::PermissionDenied, QStringLiteral("Rename refused."));
    }
    const bool m_linksRefused;
    const int m_refusedRename;
    int m_renames = 0;
};

} // namespace

class TestDatabaseRepair : public QObject {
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
        releaseSiteClaim();
        root.reset();
    }

    // Whole blocks overwritten: every row that reads one by one is in the repaired file, and no
    // other; where the table's count can still be read (through its index), the rows lost are
    // counted exactly.
    void everyReadableRowIsKept_data()
    {
        QTest::addColumn<QList<double>>("places");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("withIndex");
        QTest::newRow("one block") << QList<double>{0.5} << 1 << true;
        QTest::newRow("four blocks in a row") << QList<double>{0.4} << 4 << true;
        QTest::newRow("four blocks, no index") << QList<double>{0.4} << 4 << false;
        QTest::newRow("two places") << QList<double>{0.25, 0.6} << 2 << true;
        QTest::newRow("first rows") << QList<double>{0.02} << 3 << false;
        QTest::newRow("last rows") << QList<double>{0.8} << 2 << false;
    }
    void everyReadableRowIsKept()
    {
        QFETCH(QList<double>, places);
        QFETCH(int, blocks);
        QFETCH(bool, withIndex);
        const QString path = data + "Acct1.mdb";
        makeLog(path, withIndex);
        overwriteBlocks(path, places, blocks);
        QVERIFY(!integrityProblem(path, "k").isEmpty());
        const QSet<qint64> readable = readableOneByOne(path);
        QVERIFY(readable.size() > 0);
        QVERIFY(readable.size() < kRows);

        const RepairReport report = repairDatabase(path, "k");
        QVERIFY(report.damaged);
        QVERIFY(integrityProblem(path, "k").isEmpty());
        const QSet<qint64> kept = rowidsOf(path);
        QCOMPARE(kept.size(), readable.size());
        QCOMPARE(kept, readable);
        QCOMPARE(report.tables.size(), 1);
        const TableLoss& loss = report.tables.first();
        QCOMPARE(loss.table, QStringLiteral("Log"));
        QCOMPARE(loss.copied, qint64(readable.size()));
        // The gaps told are exactly the rows that did not read.
        auto inGap = [&loss](qint64 id) {
            for (const RowGap& gap : loss.gaps)
                if ((!gap.first || *gap.first <= id) && (!gap.last || id <= *gap.last))
                    return true;
            return false;
        };
        QVERIFY(!loss.gaps.isEmpty());
        for (qint64 id = 1; id <= kRows; ++id)
            QVERIFY2(inGap(id) == !readable.contains(id), qPrintable(QString::number(id)));
        if (withIndex) {
            QVERIFY(loss.lossKnown());
            QCOMPARE(loss.expected, qint64(kRows));
            QCOMPARE(loss.lost(), qint64(kRows - readable.size()));
            QCOMPARE(report.rowsLost, qint64(kRows - readable.size()));
        }
    }

    // The damaged file keeps a name of its own: a second name of it, or a copy where the file
    // system refuses links; either way it holds the damaged bytes, and nothing else is left. When
    // the last step, the rename that puts the repaired file in place, is refused, the damaged file
    // is the only file, under its own name.
    void damagedFileIsKeptBesideTheRepairedOne_data()
    {
        QTest::addColumn<bool>("linksRefused");
        QTest::addColumn<bool>("lastRenameRefused");
        QTest::newRow("hard link") << false << false;
        QTest::newRow("no hard links") << true << false;
        QTest::newRow("hard link, rename refused") << false << true;
        QTest::newRow("no hard links, rename refused") << true << true;
    }
    void damagedFileIsKeptBesideTheRepairedOne()
    {
        QFETCH(bool, linksRefused);
        QFETCH(bool, lastRenameRefused);
        const QString path = data + "Acct1.mdb";
        makeLog(path, true);
        overwriteBlocks(path, {0.5}, 1);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        const FileDigest damaged = digestOf(path);
        // Without links the copy's own name is the first rename, and the repaired file's the
        // second.
        LinklessFileOps ops(linksRefused, lastRenameRefused ? (linksRefused ? 2 : 1) : 0);
        if (lastRenameRefused) {
            QVERIFY_THROWS_EXCEPTION(DbError, repairDatabase(path, "k"));
            QCOMPARE(entriesOf(data), QStringList{"Acct1.mdb"});
            QCOMPARE(digestOf(path), damaged);
            return;
        }
        const RepairReport report = repairDatabase(path, "k");
        QCOMPARE(entriesOf(data),
                 (QStringList{"Acct1.mdb", QFileInfo(report.damagedCopy).fileName()}));
        QCOMPARE(damagedCopyBase(QFileInfo(report.damagedCopy).fileName()),
                 QStringLiteral("Acct1.mdb"));
        QCOMPARE(digestOf(report.damagedCopy), damaged);
        QCOMPARE(statOf(report.damagedCopy).st_nlink, nlink_t(1));
        QCOMPARE(statOf(report.damagedCopy).st_mode & 0777, mode_t(0640));
        QCOMPARE(statOf(path).st_mode & 0777, mode_t(0640));
        QVERIFY(integrityProblem(path, "k").isEmpty());
    }

    // What a start finds after a repair cut short by a kill, and what it leaves.
    void startMendsACutRepair_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("file");
        // The damaged file had its second name, the repaired copy was not yet in place.
        QTest::newRow("second name") << "second name"
                                     << "Acct1.mdb";
        // As above where the file system has no links: a copy byte for byte.
        QTest::newRow("copy byte for byte") << "same copy"
                                            << "Acct1.mdb";
        // A finished repair: the damaged copy is a file of its own, and stays.
        QTest::newRow("finished repair") << "finished"
                                         << "Acct1.mdb";
        // The name emptied by the repair of earlier releases: the repaired copy comes back.
        QTest::newRow("emptied name") << "emptied"
                                      << "Acct1.mdb";
        QTest::newRow("emptied index") << "emptied"
                                       << "Brevik.mdb";
        QTest::newRow("emptied name, two copies") << "emptied twice"
                                                  << "Acct2.mdb";
        // A working copy written after the damaged copy took its name is not the repair's: a new
        // account made under the number since, cut short, is removed as before.
        QTest::newRow("later working copy") << "later copy"
                                            << "Acct1.mdb";
    }
    void startMendsACutRepair()
    {
        QFETCH(QString, state);
        QFETCH(QString, file);
        const QString live = data + file;
        const QString damagedCopy = live + ".damaged-20240131-142501";
        const QString working = data + sitefiles::workingCopyName(file);
        QStringList expected;
        QStringList removed;
        QStringList restored;
        QByteArray liveBytes("damaged");
        writeBytes(live, "damaged");
        if (state == "second name" || state == "same copy") {
            writeBytes(working, "repaired");
            if (state == "second name")
                QVERIFY(::link(QFile::encodeName(live).constData(),
                               QFile::encodeName(damagedCopy).constData()) == 0);
            else
                writeBytes(damagedCopy, "damaged");
            expected = {file};
            removed = {QDir::cleanPath(damagedCopy), QDir::cleanPath(working)};
        } else if (state == "finished") {
            writeBytes(damagedCopy, "damaged!");
            liveBytes = "repaired";
            writeBytes(live, liveBytes);
            expected = {file, QFileInfo(damagedCopy).fileName()};
        } else {
            // As the earlier repair did: the repaired copy written, then the file renamed away.
            const QString older = data + sitefiles::workingCopyName(file);
            if (state == "emptied twice")
                writeBytes(older, "older copy");
            writeBytes(working, "repaired");
            QVERIFY(QFile::rename(live, damagedCopy));
            const timespec renamed = statOf(damagedCopy).st_ctim;
            if (state == "emptied twice")
                setModifiedRelativeTo(older, renamed, -20);
            setModifiedRelativeTo(working, renamed, state == "later copy" ? 30 : -10);
            if (state == "later copy") {
                liveBytes = "(missing)";
                expected = {QFileInfo(damagedCopy).fileName()};
                removed = {QDir::cleanPath(working)};
            } else {
                liveBytes = "repaired";
                expected = {file, QFileInfo(damagedCopy).fileName()};
                restored = {QDir::cleanPath(live)};
                if (state == "emptied twice")
                    removed = {QDir::cleanPath(older)};
            }
        }
        expected.sort();
        const SiteRecovery r = recoverSite(data);
        QCOMPARE(r.outcome, SiteRecovery::Clean);
        QStringList got = r.removed;
        got.sort();
        removed.sort();
        QCOMPARE(got, removed);
        QCOMPARE(r.restored, restored);
        QCOMPARE(entriesOf(data), expected);
        QCOMPARE(bytesOf(live), liveBytes);
        if (state != "second name" && state != "same copy" && state != "finished")
            QCOMPARE(bytesOf(damagedCopy), QByteArray("damaged"));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseRepair)
#include "tst_databaserepair.moc"
