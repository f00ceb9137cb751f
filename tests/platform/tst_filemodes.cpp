/*
 * Checks the permission bits left by the platform's writers: new databases, settings files and
 * owner-only saves, then rewrites, password changes, repairs and compacted copies of files already
 * there. The data-driven tests carry the operation as a string and branch on it, the last else
 * taking the names not compared before. Modes are read back with stat after the operation has
 * ended. The test functions share one temporary folder, which is emptied before each row so that
 * the same file names can be used again.
 */
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/ProfileFile.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace platform;

namespace {

// Gives the nine permission bits without the file type. stat follows a link, so for a link this is
// the mode of its target. A missing file gives -1, which equals no expected mode and so fails the
// comparison.
int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 0777);
}

void makeDatabase(const QString& path, const QString& password, int mode)
{
    {
        Database db = Database::create(path, password);
        db.execute(QStringLiteral("CREATE TABLE t (v TEXT)"));
        db.execute(QStringLiteral("INSERT INTO t VALUES ('kept')"));
    }
    // The mode is set only after the block above has closed the connection, so neither the umask
    // nor anything done while creating the file decides the mode a test starts from.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0);
}

} // namespace

// Files that hold codes, password hashes or settings are made readable by their owner only; a file
// that is there already keeps the mode its owner gave it, also when it is rewritten whole.
class TestFileModes : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file(const char* name) const
    {
        return dir.path() + QLatin1Char('/') + QLatin1String(name);
    }

private slots:
    void init()
    {
        // System is needed because Qt lists a link whose target does not exist only with that
        // filter, and createRefusesALink leaves such a link behind. Removing a link removes the
        // link itself, not its target.
        for (const QString& name :
             QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden))
            QFile::remove(dir.filePath(name));
    }

    void newFilesAreOwnersOnly_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char* op :
             {"database", "keyed database", "settings", "owner-only save", "owner-only lines"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void newFilesAreOwnersOnly()
    {
        QFETCH(QString, operation);
        const mode_t oldMask = ::umask(0); // even a permissive umask gives no one else access
        const QString path = file("new.file");
        if (operation == QLatin1String("database"))
            Database::create(path);
        else if (operation == QLatin1String("keyed database"))
            Database::create(path, QStringLiteral("pw"));
        else if (operation == QLatin1String("settings"))
            QVERIFY(ProfileFile::write(path, QStringLiteral("Settings"), QStringLiteral("Language"),
                                       QStringLiteral("English")));
        else if (operation == QLatin1String("owner-only save"))
            QCOMPARE(saveFileAtomically(path, "codes", FileAccess::OwnerOnly), QString());
        else
            QCOMPARE(writeTextLines(path, {QStringLiteral("1234")}, FileAccess::OwnerOnly),
                     QString());
        ::umask(oldMask);
        // With the umask at 0, a file created with the usual 0666 would show 0666 here, so 0600
        // can only come from the writer asking for it.
        QCOMPARE(modeOf(path), 0600);
    }

    void existingFilesKeepTheirMode_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("mode");
        for (const char* op :
             {"settings write", "owner-only save", "owner-only lines", "password plain to keyed",
              "password keyed to keyed", "password keyed to plain", "repair"}) {
            QTest::addRow("%s, 0644", op) << QString::fromLatin1(op) << 0644;
            // Neither mode is the 0600 of a new file, so a rewrite that forgets the old mode
            // shows. 0640 also differs from the 0644 that a common umask of 022 gives, which the
            // row above could not tell apart.
            QTest::addRow("%s, 0640", op) << QString::fromLatin1(op) << 0640;
        }
    }
    void existingFilesKeepTheirMode()
    {
        QFETCH(QString, operation);
        QFETCH(int, mode);
        const QString path = file("existing.file");
        if (operation.startsWith(QLatin1String("password")) ||
            operation == QLatin1String("repair")) {
            // The row's name decides both passwords: "plain to keyed" goes from empty to "new",
            // "keyed to plain" from "old" to empty, "keyed to keyed" from "old" to "new". A repair
            // opens with "old" and does not use the second one.
            const QString before =
                operation.contains(QLatin1String("plain to")) ? QString() : QStringLiteral("old");
            const QString after =
                operation.endsWith(QLatin1String("plain")) ? QString() : QStringLiteral("new");
            makeDatabase(path, before, mode);
            if (operation == QLatin1String("repair")) {
                Database::repair(path, before);
                QCOMPARE(Database::open(path, before)
                             .scalar(QStringLiteral("SELECT v FROM t"))
                             .toString(),
                         QStringLiteral("kept"));
            } else {
                Database::open(path, before).changePassword(after);
                // The connection that changed the password was a temporary and is closed by now,
                // so this opens the file afresh with the new password and shows that the row
                // survived along with the mode.
                QCOMPARE(Database::open(path, after)
                             .scalar(QStringLiteral("SELECT v FROM t"))
                             .toString(),
                         QStringLiteral("kept"));
            }
        } else {
            // The temporary QFile creates an empty file and closes it at the end of the statement,
            // which leaves a file for chmod and for the writer to find.
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
            QVERIFY(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0);
            if (operation == QLatin1String("settings write"))
                QVERIFY(ProfileFile::write(path, QStringLiteral("Settings"),
                                           QStringLiteral("Language"), QStringLiteral("English")));
            else if (operation == QLatin1String("owner-only save"))
                QCOMPARE(saveFileAtomically(path, "codes", FileAccess::OwnerOnly), QString());
            else
                QCOMPARE(writeTextLines(path, {QStringLiteral("1234")}, FileAccess::OwnerOnly),
                         QString());
        }
        QCOMPARE(modeOf(path), mode);
    }

    // A compacted copy is a new file with its source's mode.
    void compactedCopyTakesTheSourceMode()
    {
        makeDatabase(file("src.mdb"), QStringLiteral("pw"), 0640);
        Database::compact(file("src.mdb"), file("dst.mdb"), QStringLiteral("pw"));
        QCOMPARE(modeOf(file("dst.mdb")), 0640);
    }

    // A mode is never taken from, nor set on, a file through a link: an account file that is a
    // link to a file anyone may write does not become a file anyone may write, and an outside
    // file that a link names keeps its mode.
    void noModeGoesThroughALink_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("keep the mode of a linked target") << "target link";
        QTest::newRow("keep a mode on a linked copy") << "copy link";
        QTest::newRow("re-key a linked account") << "re-key";
    }
    void noModeGoesThroughALink()
    {
        QFETCH(QString, operation);
        const QString outside = file("outside.file");
        makeDatabase(outside, QStringLiteral("old"), 0666);
        const QString account = file("Acct1.mdb");
        if (operation == QLatin1String("target link")) {
            // The account is now a link to a file of mode 0666. Had keepModeOf followed it, the
            // copy would go from 0600 to 0666.
            QVERIFY(QFile::link(outside, account));
            makeDatabase(file("copy.file"), QString(), 0600);
            keepModeOf(account, file("copy.file"));
            QCOMPARE(modeOf(file("copy.file")), 0600);
        } else if (operation == QLatin1String("copy link")) {
            makeDatabase(account, QString(), 0640);
            QVERIFY(QFile::link(outside, file("copy.file")));
            // Here the source is a plain file of 0640 and the target is the link. Following it
            // would set 0640 on the outside file, which the last comparison of this test would
            // notice.
            keepModeOf(account, file("copy.file"));
        } else {
            QVERIFY(QFile::link(outside, account));
            Database::open(account, QStringLiteral("old")).changePassword(QStringLiteral("new"));
            // This has to hold before the mode below means anything: modeOf follows links, so only
            // for a file of its own is 0600 the account's mode and not that of the outside file.
            QVERIFY(!QFileInfo(account).isSymLink());
            QCOMPARE(modeOf(account), 0600);
        }
        QCOMPARE(modeOf(outside), 0666);
    }

    // Creating a database where a link lies never writes through the link.
    void createRefusesALink()
    {
        // The link's target does not exist, so a check that follows links would find the name
        // free. The refusal must come from the link itself, and the target must still be missing
        // afterwards.
        QVERIFY(QFile::link(file("elsewhere.mdb"), file("link.mdb")));
        try {
            Database::create(file("link.mdb"));
            QFAIL("created through a link");
        } catch (const DbError& e) {
            QCOMPARE(e.number(), DbErrorNo::DatabaseExists);
        }
        QVERIFY(!QFile::exists(file("elsewhere.mdb")));
    }
};

QTEST_GUILESS_MAIN(TestFileModes)
#include "tst_filemodes.moc"
