// The change over many files that stands or falls as a whole (SiteChange) and what start-up does
// with what a change cut short left behind (recoverSite).

#include "platform/FileOps.h"
#include "platform/SiteChange.h"
#include "platform/SiteChangeAside.h"
#include "platform/SiteClaim.h"
#include "support/ClaimHolder.h"
#include "support/FailingFileOps.h"
#include "support/QuietPrompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using platform::SiteChange;
using platform::SiteRecovery;

namespace {

// Creates the file or empties an existing one, and follows a link under the name. A new file's
// mode comes from the umask, so cases that compare modes set them afterwards. A failed open marks
// the case failed but returns from this helper alone.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A missing or unreadable file gives the text "(missing)", so that it cannot be taken for an empty
// one in a comparison.
QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// What the folder holds, but the lock file of the folder's claim.
QStringList entries(const QString& folder)
{
    // Hidden is needed for the staged copies and the record, whose names start with a dot, and
    // System for FIFOs and links that lead nowhere. Sorting by name puts dots before capitals and
    // capitals before small letters, which is the order the expected lists are written in.
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // The lock file stays in the folder after a claim, so it is taken off here or each expected
    // list would have to name it.
    names.removeAll(platform::siteLockFileName());
    return names;
}

// A prompt whose wait asks answer(text) on every turn whether to wait on; no means Cancel. Nothing
// else is expected of it.
class WaitAnswer final : public testsupport::QuietPrompt {
public:
    explicit WaitAnswer(std::function<bool(const QString&)> answer) : m_answer(std::move(answer)) {}
    platform::MsgAnswer message(const QString& text, platform::MsgButtons, platform::MsgIcon,
                                const QString&) override
    {
        // qFail records the failure but does not leave the function, so an answer still has to be
        // returned to the caller.
        QTest::qFail(qPrintable(QStringLiteral("unexpected message: ") + text), __FILE__, __LINE__);
        return platform::MsgAnswer::Ok;
    }
    bool waitUntil(const QString&, const std::function<QString()>& text,
                   const std::function<bool()>& done) override
    {
        // done() is asked first, so a wait that is already over never puts the question. There is
        // no pause between turns: the answer function decides how many turns there are, and false
        // ends the wait as cancelled.
        while (!done())
            if (!m_answer(text()))
                return false;
        return true;
    }

private:
    std::function<bool(const QString&)> m_answer;
};

} // namespace

// Each case and data row works on a small site of its own: two account files reading "old A" and
// "old B" and one backup reading "backup A". The changes under test write "new ..." texts, so a
// file's content tells on which side of a swap it stands. Cases use SiteChange to prepare and
// commit, FailingFileOps to cut a commit short at a chosen step, and recoverSite() to play the
// next start.
class TestSiteChange : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    // Both folder paths end in a slash, so the cases append bare file names. Where a path is
    // compared or linked it is first passed through QDir::cleanPath, which drops the slash.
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
        writeText(data + "Acct1.mdb", "old A");
        writeText(data + "Acct2.mdb", "old B");
        writeText(backup + "Acct1.Bak", "backup A");
    }
    void cleanup()
    {
        // The claim recoverSite() takes belongs to the process, not to the test object. It is
        // released here before its folder goes, also when a failed check ended the case early, so
        // the next case does not begin with it.
        platform::releaseSiteClaim();
        root.reset();
    }

    void commitSwapsEveryFileAndRemovesTheRecord()
    {
        // stage() gives back the path of a working copy for the named file, and the caller fills
        // that copy. The live file keeps its content until commit() swaps the copy into its place.
        SiteChange change(data);
        writeText(change.stage(data + "Acct1.mdb"), "new A");
        writeText(change.stage(data + "Acct2.mdb"), "new B");
        // There is no Acct3.mdb yet: a swap may also bring in a file that is new to the site.
        writeText(change.stage(data + "Acct3.mdb"), "new C");
        change.removeOnApply(backup + "Acct1.Bak");
        change.commit();
        QVERIFY(change.committed());
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("new A"));
        QCOMPARE(readText(data + "Acct2.mdb"), QByteArray("new B"));
        QCOMPARE(readText(data + "Acct3.mdb"), QByteArray("new C"));
        // The exact list matters here: neither a staged copy nor the change's record may be left
        // once all swaps are done.
        QCOMPARE(entries(data), (QStringList{"Acct1.mdb", "Acct2.mdb", "Acct3.mdb"}));
        QVERIFY(entries(backup).isEmpty());
    }

    void uncommittedChangeLeavesNothing()
    {
        {
            // Leaves its scope without a commit, and the destructor takes the staged copy away
            // again.
            SiteChange change(data);
            writeText(change.stage(data + "Acct1.mdb"), "new A");
        }
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("old A"));
        QCOMPARE(entries(data), (QStringList{"Acct1.mdb", "Acct2.mdb"}));
    }

    // The process dies after the commit, before any swap: start-up finishes the change.
    void startupFinishesACommittedChange()
    {
        SiteChange change(data);
        writeText(change.stage(data + "Acct1.mdb"), "new A");
        writeText(change.stage(data + "Acct2.mdb"), "new B");
        change.removeOnApply(backup + "Acct1.Bak");
        {
            // The first rename puts the record into place and thereby commits; the second would
            // swap Acct1.mdb. The block ends before recoverSite() is called, so the recovery's own
            // renames are not made to fail.
            testsupport::FailingFileOps ops("rename", 2); // the first swap after the record
            QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
        }
        // The change counts as committed although commit() threw. An exception alone therefore
        // does not tell a caller that nothing will happen; committed() does.
        QVERIFY(change.committed());
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("old A"));
        QVERIFY(QFile::exists(platform::siteChangeRecordPath(data)));
        const SiteRecovery r = platform::recoverSite(data, {backup});
        QCOMPARE(r.outcome, SiteRecovery::Finished);
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("new A"));
        QCOMPARE(readText(data + "Acct2.mdb"), QByteArray("new B"));
        QCOMPARE(entries(data), (QStringList{"Acct1.mdb", "Acct2.mdb"}));
        // The removal was noted in the record as well, so the start carries it out along with the
        // two swaps.
        QVERIFY(entries(backup).isEmpty());
    }

    // A record that names files outside the site's folders, or that is cut short, is left alone
    // with every file, and said.
    void startupLeavesARecordItCannotTrust_data()
    {
        // A record is a heading line, one line per step with its fields split by tabs, and a
        // closing "end". DATA and BACKUP stand for the two folders, whose paths are known only at
        // run time. Each row breaks one rule and keeps to the others as far as it can, so that the
        // refusal comes from that rule.
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("outside the folders") << QByteArray(
            "Quillon site change 1\nswap\t/etc/.passwd.staging-0123456789ab\t/etc/passwd\nend\n");
        // Both names have a valid form by themselves, but the staged copy is one of Acct2.mdb and
        // the target is Acct1.mdb. Accepting the pair would put one account's data under another's
        // name.
        QTest::newRow("staged name not beside the target")
            << QByteArray("Quillon site change "
                          "1\nswap\tDATA.Acct2.mdb.staging-0123456789ab\tDATAAcct1.mdb\nend\n");
        QTest::newRow("removal outside")
            << QByteArray("Quillon site change 1\nremove\t/tmp/x\nend\n");
        // The swap line is whole and valid; only the closing "end" is missing. Without it nobody
        // can tell whether more steps were to follow, so even the complete line is not carried
        // out.
        QTest::newRow("cut short") << QByteArray(
            "Quillon site change 1\nswap\tDATA.Acct1.mdb.staging-0123456789ab\tDATAAcct1.mdb\n");
        QTest::newRow("unknown line")
            << QByteArray("Quillon site change 1\nchmod\tDATAAcct1.mdb\nend\n");
        // The program's own files and a user's, though in the data folder, are not the site's.
        QTest::newRow("program executable")
            << QByteArray("Quillon site change "
                          "1\nswap\tDATA.Quillon32.staging-0123456789ab\tDATAQuillon32\nend\n");
        QTest::newRow("program library")
            << QByteArray("Quillon site change 1\nremove\tDATAlibPellion.so\nend\n");
        QTest::newRow("language database")
            << QByteArray("Quillon site change 1\nremove\tDATALanguage.mdb\nend\n");
        QTest::newRow("settings file")
            << QByteArray("Quillon site change "
                          "1\nswap\tDATA.Brevik.ini.staging-0123456789ab\tDATABrevik.ini\nend\n");
        QTest::newRow("help file")
            << QByteArray("Quillon site change 1\nremove\tDATAhelp/index.html\nend\n");
        QTest::newRow("user file")
            << QByteArray("Quillon site change 1\nremove\tDATAnotes.txt\nend\n");
        // Which names belong to the site depends on the folder: an account's .mdb in the data
        // folder, its .Bak in the Backup folder. This row and the next have a valid name in the
        // wrong one of the two.
        QTest::newRow("account name in the Backup folder")
            << QByteArray("Quillon site change 1\nremove\tBACKUPAcct1.mdb\nend\n");
        QTest::newRow("backup name in the data folder")
            << QByteArray("Quillon site change 1\nremove\tDATAAcct1.Bak\nend\n");
        QTest::newRow("removal of the index")
            << QByteArray("Quillon site change 1\nremove\tDATABrevik.mdb\nend\n");
        // The first line alone would be accepted. The whole record has to be checked before its
        // first step is taken, or Acct1.mdb would already be swapped when the second line is
        // refused.
        QTest::newRow("second of two lines") << QByteArray(
            "Quillon site change 1\nswap\tDATA.Acct1.mdb.staging-0123456789ab\tDATAAcct1.mdb\n"
            "remove\tDATALanguage.mdb\nend\n");
    }
    void startupLeavesARecordItCannotTrust()
    {
        QFETCH(QByteArray, record);
        // The folder paths end in a slash, so DATAAcct1.mdb becomes the full path of Acct1.mdb in
        // the data folder.
        record.replace("DATA", QFile::encodeName(data));
        record.replace("BACKUP", QFile::encodeName(backup));
        // Puts a real file under the names the rows use, so that a swap or removal wrongly carried
        // out changes the folder and does not just fail for want of a file.
        for (const char* name : {"Quillon32", "libPellion.so", "Language.mdb", "Brevik.ini",
                                 "Brevik.mdb", ".Quillon32.staging-0123456789ab",
                                 ".Brevik.ini.staging-0123456789ab", "notes.txt", "Acct1.Bak"})
            writeText(data + name, "program or user file");
        QVERIFY(QDir().mkpath(data + "help"));
        writeText(data + "help/index.html", "help");
        writeText(backup + "Acct1.mdb", "a user's copy");
        const QStringList backupBefore = entries(backup);
        // The staged copies exist too, so a refusal cannot be put down to a missing copy.
        writeText(data + ".Acct1.mdb.staging-0123456789ab", "staged A");
        writeText(data + ".Acct2.mdb.staging-0123456789ab", "staged B");
        writeText(platform::siteChangeRecordPath(data), record);
        // Taken after the record is written, so the comparison further down also shows that the
        // record itself is still there.
        const QStringList before = entries(data);
        const SiteRecovery r = platform::recoverSite(data, {backup});
        QCOMPARE(r.outcome, SiteRecovery::Pending);
        QVERIFY(!r.problem.isEmpty());
        QCOMPARE(entries(data), before);
        QCOMPARE(entries(backup), backupBefore);
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("old A"));
        QCOMPARE(readText(data + "Quillon32"), QByteArray("program or user file"));
        QVERIFY(QFile::exists(data + "help/index.html"));
    }

    // Staged copies, targets and files to remove must be regular files or missing, and the record
    // a regular file: a link is never followed, a FIFO never opened. Such a record is left alone
    // with every file, and said.
    void startupRefusesLinksAndFifos_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("staged copy is a link") << "staged link";
        QTest::newRow("target is a link") << "target link";
        QTest::newRow("file to remove is a link") << "removal link";
        QTest::newRow("record is a FIFO") << "fifo record";
        QTest::newRow("record is a link") << "record link";
    }
    void startupRefusesLinksAndFifos()
    {
        QFETCH(QString, kind);
        const QString outside = root->path() + QStringLiteral("/outside/");
        QVERIFY(QDir().mkpath(outside));
        const QString secret = outside + QStringLiteral("secret");
        writeText(secret, "outside");
        // The outside file is open to everyone while the account below is open to its owner only.
        // If a mode were carried across a link in either direction, one of the two would show it.
        QVERIFY(QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::WriteGroup |
                                                  QFile::ReadOther | QFile::WriteOther));
        const QFile::Permissions secretMode = QFile::permissions(secret);
        QVERIFY(QFile::setPermissions(data + "Acct1.mdb", QFile::ReadOwner | QFile::WriteOwner));
        const QString staged = data + QStringLiteral(".Acct1.mdb.staging-0123456789ab");
        const QString recordPath = platform::siteChangeRecordPath(data);
        // A complete and valid record for Acct1.mdb. In the rows that keep it, the refusal can
        // come only from the kind of file found under one of the names.
        QByteArray record = "Quillon site change 1\nswap\t" + QFile::encodeName(staged) + '\t' +
                            QFile::encodeName(data + "Acct1.mdb") + "\nend\n";
        if (kind == QStringLiteral("staged link")) {
            QVERIFY(QFile::link(secret, staged));
        } else {
            writeText(staged, "staged A");
            QVERIFY(QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner));
        }
        if (kind == QStringLiteral("target link")) {
            QVERIFY(QFile::remove(data + "Acct1.mdb"));
            QVERIFY(QFile::link(secret, data + "Acct1.mdb"));
        }
        if (kind == QStringLiteral("removal link")) {
            // The file has to go before the link can be made, as QFile::link does not replace an
            // existing name. The record is then written anew with a removal as its only step.
            QVERIFY(QFile::remove(data + "Acct2.mdb"));
            QVERIFY(QFile::link(secret, data + "Acct2.mdb"));
            record = "Quillon site change 1\nremove\t" + QFile::encodeName(data + "Acct2.mdb") +
                     "\nend\n";
        }
        if (kind == QStringLiteral("fifo record")) {
            // Nothing writes to this FIFO, so opening it for reading in the usual way would block
            // and the case would hang instead of failing.
            QCOMPARE(::mkfifo(QFile::encodeName(recordPath).constData(), 0600), 0);
        } else if (kind == QStringLiteral("record link")) {
            // The record's text is valid and readable through the link, which leaves the link
            // itself as the ground for refusal.
            writeText(outside + "record", record);
            QVERIFY(QFile::link(outside + "record", recordPath));
        } else {
            writeText(recordPath, record);
        }
        const QStringList before = entries(data);

        const SiteRecovery r = platform::recoverSite(data, {backup});
        QCOMPARE(r.outcome, SiteRecovery::Pending);
        QVERIFY(!r.problem.isEmpty());
        QCOMPARE(entries(data), before);
        QCOMPARE(readText(secret), QByteArray("outside"));
        QCOMPARE(QFile::permissions(secret), secretMode);
        const QFileInfo account(data + "Acct1.mdb");
        // The link must still be a link in the row that made the target one, and must not have
        // appeared in the others.
        QCOMPARE(account.isSymLink(), kind == QStringLiteral("target link"));
        if (!account.isSymLink()) {
            QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("old A"));
            // The group and other write bits that the outside file carries must not have reached
            // the account file.
            QCOMPARE(account.permissions() & (QFile::WriteGroup | QFile::WriteOther),
                     QFile::Permissions());
        }
    }

    // The swap of a change puts the staged copy in a link's place with the copy's own mode: the
    // mode of the file the link points to is neither taken (a world-writable account file) nor
    // changed.
    void commitOverALinkKeepsTheCopysOwnMode()
    {
        const QString outside = root->path() + QStringLiteral("/outside/");
        QVERIFY(QDir().mkpath(outside));
        const QString shared = outside + QStringLiteral("shared");
        writeText(shared, "outside");
        const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner |
                                            QFile::ReadGroup | QFile::WriteGroup |
                                            QFile::ReadOther | QFile::WriteOther;
        QVERIFY(QFile::setPermissions(shared, everyone));
        QVERIFY(QFile::remove(data + "Acct1.mdb"));
        // The live name is now a link to a file that everyone may write, so both its content and
        // its mode could leak into the swap.
        QVERIFY(QFile::link(shared, data + "Acct1.mdb"));
        SiteChange change(data);
        const QString staged = change.stage(data + "Acct1.mdb");
        writeText(staged, "new A");
        // Set by hand because writeText leaves the mode to the umask, and the check below compares
        // the exact owner bits.
        QVERIFY(QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner));
        change.commit();
        const QFileInfo account(data + "Acct1.mdb");
        QVERIFY(!account.isSymLink());
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("new A"));
        // QFile::permissions also reports the ReadUser and WriteUser bits for whoever runs the
        // test. They are masked out so that only the owner, group and other bits are compared.
        QCOMPARE(account.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readText(shared), QByteArray("outside"));
        QCOMPARE(QFile::permissions(shared) & ~(QFile::ReadUser | QFile::WriteUser), everyone);
    }

    // The program never writes a record start-up would refuse: a change that would touch a file
    // that is not the site's own fails before anything is changed.
    void changeOfAFileNotTheSitesIsNotRecorded()
    {
        writeText(data + "Language.mdb", "texts");
        SiteChange change(data);
        writeText(change.stage(data + "Acct1.mdb"), "new A");
        // stage() accepts the name; it is commit() that checks the change as a whole and refuses
        // it. Acct1.mdb, staged properly before it, must then stay unswapped as well.
        writeText(change.stage(data + "Language.mdb"), "new texts");
        QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
        QVERIFY(!change.committed());
        // The change object is still alive at this point, so it is the failed commit, not the
        // destructor, that has removed both staged copies.
        QCOMPARE(entries(data), (QStringList{"Acct1.mdb", "Acct2.mdb", "Language.mdb"}));
        QCOMPARE(readText(data + "Language.mdb"), QByteArray("texts"));
    }

    // Start-up removes the hidden working copies the program writes of its own files, in the
    // form and folder it writes them, and nothing else: no visible name, no folder it did not
    // make, nothing through a link. Each row puts one entry in the data or Backup folder.
    void startupRemovesOnlyTheProgramsWorkingCopies_data()
    {
        // The names that go are hidden, belong to a file of the program in the folder where it
        // lives, and end in .part- or .staging- with twelve hex digits, at times with a database
        // suffix after them. The rows that stay miss at least one of these points or differ in the
        // kind of entry.
        QTest::addColumn<QString>("where"); // "data" or "backup"
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // file, link (to an outside file), folder (with
                                           // its files given after ':'), folder link
        QTest::addColumn<bool>("removed");
        // A user's files, never the program's.
        QTest::newRow("dated text file") << "data"
                                         << "notes.txt.tmp-20240101"
                                         << "file" << false;
        QTest::newRow("hex-named report") << "data"
                                          << "report.tmp-deadbeef"
                                          << "file" << false;
        QTest::newRow("name with blanks") << "data"
                                          << "Site plan.pdf.tmp-12345678"
                                          << "file" << false;
        QTest::newRow("journal-like name") << "data"
                                           << "photo.tmp-cafebabe-journal"
                                           << "file" << false;
        QTest::newRow("hidden user copy") << "data"
                                          << ".notes.txt.part-0123456789ab"
                                          << "file" << false;
        // Everything but the leading dot fits, and that alone keeps the file.
        QTest::newRow("visible part name") << "data"
                                           << "Acct1.mdb.part-0123456789ab"
                                           << "file" << false;
        // The part after .part- is too short and not hex, so the known account name in front of it
        // does not count.
        QTest::newRow("short id") << "data"
                                  << ".Acct1.mdb.part-notours"
                                  << "file" << false;
        QTest::newRow("earlier re-key form") << "data"
                                             << ".Acct1.mdb.tmp-0a1b2c3d"
                                             << "file" << false;
        QTest::newRow("language database copy") << "data"
                                                << ".Language.mdb.part-0123456789ab"
                                                << "file" << false;
        QTest::newRow("hidden note") << "data"
                                     << ".hidden-note"
                                     << "file" << false;
        QTest::newRow("dated backup") << "backup"
                                      << "Acct1.bak.tmp-20231231"
                                      << "file" << false;
        QTest::newRow("user folder in Backup") << "backup"
                                               << ".staging-0123456789ab"
                                               << "folder:holiday.jpg" << false;
        // A staging folder may hold a set of backups or a set of live files, as the two rows at
        // the end show. One that mixes Acct1.Bak with Acct1.mdb is neither and stays.
        QTest::newRow("staging folder of backups and live files")
            << "backup"
            << ".staging-0123456789ab"
            << "folder:Acct1.Bak,Acct1.mdb" << false;
        QTest::newRow("copy of a user's .bak file") << "backup"
                                                    << ".My thesis.bak.part-0123456789ab"
                                                    << "file" << false;
        QTest::newRow("staging folder with a subfolder") << "backup"
                                                         << ".staging-0123456789ab"
                                                         << "folder:Acct1.Bak,sub/" << false;
        QTest::newRow("staging name in the data folder") << "data"
                                                         << ".staging-0123456789ab"
                                                         << "folder:Acct1.Bak" << false;
        // The outside folder the link leads to holds an Acct1.Bak, which would pass as a staging
        // folder's content. Only the check for a link keeps it from being removed.
        QTest::newRow("staging folder link") << "backup"
                                             << ".staging-0123456789ab"
                                             << "folder link" << false;
        QTest::newRow("own name, but a link") << "data"
                                              << ".Acct1.mdb.part-0123456789ab"
                                              << "link" << false;
        QTest::newRow("account copy in Backup") << "backup"
                                                << ".Acct1.mdb.part-0123456789ab"
                                                << "file" << false;
        // The program's own leftovers.
        QTest::newRow("account copy") << "data"
                                      << ".Acct1.mdb.part-0123456789ab"
                                      << "file" << true;
        // The engine's journal of a working copy goes with the copy's own name. The row also has
        // an account number of two digits.
        QTest::newRow("account copy journal") << "data"
                                              << ".Acct12.mdb.part-0123456789ab-journal"
                                              << "file" << true;
        QTest::newRow("staged index") << "data"
                                      << ".Brevik.mdb.staging-0123456789ab"
                                      << "file" << true;
        QTest::newRow("settings copy") << "data"
                                       << ".Brevik.ini.part-0123456789ab"
                                       << "file" << true;
        // Two dots, because the copy's own leading dot comes before a name that already starts
        // with one.
        QTest::newRow("record copy") << "data"
                                     << "..site-change.part-0123456789ab"
                                     << "file" << true;
        QTest::newRow("staged backup") << "backup"
                                       << ".Acct1.Bak.staging-0123456789ab"
                                       << "file" << true;
        QTest::newRow("backup index copy") << "backup"
                                           << ".Brevik.bak.part-0123456789ab-wal"
                                           << "file" << true;
        QTest::newRow("restore staging folder")
            << "backup"
            << ".staging-0123456789ab"
            << "folder:Acct1.mdb,.Brevik.mdb.part-0123456789ab" << true;
        QTest::newRow("backup staging folder") << "backup"
                                               << ".staging-0123456789ab"
                                               << "folder:Acct1.Bak,Brevik.bak" << true;
    }
    void startupRemovesOnlyTheProgramsWorkingCopies()
    {
        QFETCH(QString, where);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        const QString folder = where == QStringLiteral("data") ? data : backup;
        const QString path = folder + name;
        const QString outside = root->path() + QStringLiteral("/outside/");
        QVERIFY(QDir().mkpath(outside));
        writeText(outside + "keep.txt", "outside");
        QStringList inside;
        if (kind == QStringLiteral("file")) {
            writeText(path, "x");
        } else if (kind == QStringLiteral("link")) {
            QVERIFY(QFile::link(outside + "keep.txt", path));
        } else if (kind == QStringLiteral("folder link")) {
            writeText(outside + "Acct1.Bak", "outside");
            QVERIFY(QFile::link(QDir::cleanPath(outside), path));
        } else {
            QVERIFY(QDir().mkpath(path));
            // The names after the colon are split at commas, and one ending in a slash becomes a
            // subfolder: "folder:Acct1.Bak,sub/" makes the file Acct1.Bak and the empty folder
            // sub.
            for (const QString& entry :
                 kind.mid(kind.indexOf(QLatin1Char(':')) + 1).split(QLatin1Char(','))) {
                if (entry.endsWith(QLatin1Char('/')))
                    QVERIFY(QDir().mkpath(path + QLatin1Char('/') + entry));
                else
                    writeText(path + QLatin1Char('/') + entry, "x");
            }
            // Kept so that a folder which stays can be shown to have lost none of its files
            // either.
            inside = entries(path);
        }
        const QStringList dataBefore = entries(data);
        const QStringList backupBefore = entries(backup);

        const SiteRecovery r = platform::recoverSite(data, {backup});
        // The outcome is Clean whether or not leftovers were found; what was cleared away is told
        // by the removed list alone.
        QCOMPARE(r.outcome, SiteRecovery::Clean);
        // A staging folder is reported as one entry under its own path, without the files that
        // went with it.
        QCOMPARE(r.removed, removed ? QStringList{QDir::cleanPath(path)} : QStringList());
        QStringList expected = where == QStringLiteral("data") ? dataBefore : backupBefore;
        if (removed)
            expected.removeAll(name);
        QCOMPARE(entries(folder), expected);
        // The folder that the row did not touch has to come out exactly as it was.
        QCOMPARE(entries(where == QStringLiteral("data") ? backup : data),
                 where == QStringLiteral("data") ? backupBefore : dataBefore);
        if (!removed && kind.startsWith(QStringLiteral("folder:")))
            QCOMPARE(entries(path), inside);
        QCOMPARE(readText(outside + "keep.txt"), QByteArray("outside"));
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("old A"));
    }

    // Another running instance uses the folder: nothing is finished or removed.
    void startupLeavesAFolderInUse()
    {
        // The change outlives the failed commit below and leaves a committed record with its
        // staged copy, so the folder holds something a start would finish.
        SiteChange change(data);
        writeText(change.stage(data + "Acct1.mdb"), "new A");
        {
            testsupport::FailingFileOps ops("rename", 2);
            QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
        }
        // A leftover that a start with the folder to itself would clear away. With the folder in
        // use it might be a file the other program is writing, so it has to stay.
        writeText(data + ".Acct1.mdb.part-0123456789ab", "x");
        const QStringList before = entries(data);
        {
            // Another program's claim (a lock of its own on the folder's lock file).
            platform::SiteLockFile other;
            // The lock is taken in this same process, so it has to keep out another holder inside
            // one process as well as one outside.
            QVERIFY(other.open(data));
            // false asks for the shared lock that a running program holds. Being shared does not
            // make it harmless to a recovery, which needs the folder to itself.
            QCOMPARE(other.take(false), platform::SiteLockFile::Take::Taken);
            // The committed change waits there: the start is told, so that it reads nothing.
            QCOMPARE(platform::recoverSite(data, {backup}).outcome, SiteRecovery::Waiting);
            QCOMPARE(entries(data), before);
        }
        // The other instance ended: the next start finishes.
        QCOMPARE(platform::recoverSite(data, {backup}).outcome, SiteRecovery::Finished);
        // The list also shows that the .part- leftover went this time, together with the record
        // and the staged copy.
        QCOMPARE(entries(data), (QStringList{"Acct1.mdb", "Acct2.mdb"}));
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("new A"));
    }

    // Two programs started together: the second, finding the first still in its start-up
    // recovery (the folder held exclusively), waits for it (and says so) and then holds a claim of
    // its own, so that a third program started later sees the folder in use.
    void programStartedDuringAnotherStartHoldsItsClaim()
    {
        // Held by pointer so that the first program can end in the middle of the case, while the
        // second one is still running.
        auto first = std::make_unique<platform::SiteLockFile>();
        QVERIFY(first->open(data));
        QCOMPARE(first->take(true), platform::SiteLockFile::Take::Taken);
        testsupport::ClaimHolder second(data);
        // Returns once the second program reports either that it waits or how its start ended. The
        // next check then tells the two apart, so a start that did not wait gives its own message
        // instead of a time-out.
        QVERIFY2(second.awaitWaitingOrOutcome(), second.said().constData());
        QVERIFY2(second.waiting(),
                 qPrintable(QStringLiteral("the second program did not wait for "
                                           "the first one's start-up; it said: ") +
                            QString::fromUtf8(second.said())));
        // The same lock goes from exclusive to shared, as a start does when its recovery is over.
        // That lets the second program in while the first still counts as a user of the folder.
        QCOMPARE(first->take(false), platform::SiteLockFile::Take::Taken); // recovery done
        QVERIFY2(second.awaitOutcome(), second.said().constData());
        // Busy, not Clean: the first program still holds its shared claim when the second gets its
        // own.
        QCOMPARE(second.outcome(), static_cast<int>(SiteRecovery::Busy));
        first.reset(); // the first program ends
        platform::SiteLockFile third;
        QVERIFY(third.open(data));
        // With the first program gone, only the second one's claim can refuse the exclusive lock.
        // Had it merely waited without taking a claim, this would be Taken.
        QVERIFY2(third.take(true) == platform::SiteLockFile::Take::Held,
                 "a program started now would take the folder for its own");
    }

    // A start that waits for the folder can be given up: nothing is claimed or touched, and the
    // lock file of the program that holds the folder says who that is.
    void startGivesUpWaitingWhenCancelled()
    {
        platform::SiteLockFile holder;
        QVERIFY(holder.open(data));
        QCOMPARE(holder.take(true), platform::SiteLockFile::Take::Taken);
        // Stored with the lock file, so that a waiting program can name what the holder is doing.
        holder.writeHolder(QStringLiteral("Full Backup"));
        QString shownText;
        int turns = 0;
        WaitAnswer prompt([&](const QString& text) {
            shownText = text;
            // Turns 1 and 2 answer yes and turn 3 answers no, so the wait goes round more than
            // once before it is given up.
            return ++turns < 3; // a few turns, then Cancel
        });
        platform::setPrompt(&prompt);
        // The second field makes the text from the holder's details each time it is asked for.
        // Joining the three parts with bars lets one comparison below check them all.
        const platform::FolderWait wait{QStringLiteral("Waiting"),
                                        [](const platform::FolderHolder& h) {
                                            return QStringLiteral("%1|%2|%3")
                                                .arg(h.program, QString::number(h.pid), h.activity);
                                        }};
        const SiteRecovery r = platform::recoverSite(data, {backup}, wait);
        // The prompt is a local object that the platform keeps by pointer. It is taken out before
        // the checks, since a failed one returns at once and would leave the pointer to a dead
        // object.
        platform::setPrompt(nullptr);
        QCOMPARE(r.outcome, SiteRecovery::Cancelled);
        // A cancelled start must not keep a claim, or other programs would see the folder used by
        // one that never got going.
        QCOMPARE(platform::claimedSiteFolder(), QString());
        // The holder is a lock of this very process, so the name and process number expected are
        // the test program's own.
        QCOMPARE(shownText, QStringLiteral("%1|%2|Full Backup")
                                .arg(QCoreApplication::applicationName())
                                .arg(QCoreApplication::applicationPid()));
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
        QVERIFY2(first.awaitOutcome(), first.said().constData());
        // The helper has finished its recovery and keeps its claim, as a program does while it
        // runs.
        QCOMPARE(first.outcome(), static_cast<int>(SiteRecovery::Clean));
        if (recordWaiting) {
            // Committed while the helper already runs, so the helper's own start cannot have
            // finished it. The failed second rename leaves the record in place, and it outlives
            // the change object that goes out of scope here.
            SiteChange change(data);
            writeText(change.stage(data + "Acct1.mdb"), "new A");
            testsupport::FailingFileOps ops("rename", 2);
            QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
        }
        const QStringList before = entries(data);
        const SiteRecovery r = platform::recoverSite(data, {backup});
        // Both outcomes mean that the folder is in use. Waiting adds that account files may be
        // half way through a change, so the caller must not read them yet.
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
            // Ends in the middle of a swap line, with no names and no "end". In the unreadable row
            // the permissions go as well, and a user whom they do not stop still finds a record
            // that is cut short.
            writeText(record, "Quillon site change 1\nswap\t");
            if (kind == QLatin1String("unreadable"))
                QVERIFY(QFile::setPermissions(record, {}));
        }
        // The copies carry ids that the broken record does not mention, and those of the two
        // folders differ. The setting aside therefore has to find them by the form of their names,
        // not through the record.
        writeText(data + ".Acct1.mdb.staging-0123456789ab", "staged A");
        writeText(data + ".Acct1.mdb.staging-0123456789ab-journal", "journal");
        writeText(backup + ".Acct1.Bak.staging-abcdef012345", "staged backup");
        // A full backup's staging folder goes with them; a folder of the user's that only looks
        // like one stays.
        QVERIFY(QDir().mkpath(backup + ".staging-0123456789ab"));
        writeText(backup + ".staging-0123456789ab/Acct1.Bak", "kept set");
        QVERIFY(QDir().mkpath(backup + ".staging-abcdef012345"));
        // The folder's name fits, but notes.txt is no file of the site, so the folder is taken for
        // the user's.
        writeText(backup + ".staging-abcdef012345/notes.txt", "mine");
        writeText(data + "notes.txt", "mine");
        // A waiting change is seen by its record's being there, even when that is a FIFO or cannot
        // be read.
        QVERIFY(platform::siteChangeWaiting(data));

        const QString aside = platform::setSiteChangeAside(data, {backup});
        QVERIFY(QFileInfo(aside).isDir());
        QVERIFY(QFileInfo(aside).fileName().startsWith(QStringLiteral("Unfinished change ")));
        QVERIFY(!platform::siteChangeWaiting(data));
        // The moved files lose their leading dot: .Acct1.mdb.staging-0123456789ab turns up without
        // it. Those of the Backup folder go into a subfolder of that name, so that equal names
        // from the two folders cannot meet.
        QCOMPARE(entries(aside), (QStringList{"Acct1.mdb.staging-0123456789ab",
                                              "Acct1.mdb.staging-0123456789ab-journal", "Backup",
                                              "site-change record"}));
        QCOMPARE(readText(aside + "/Acct1.mdb.staging-0123456789ab"), QByteArray("staged A"));
        QCOMPARE(entries(aside + "/Backup"),
                 (QStringList{"Acct1.Bak.staging-abcdef012345", "staging-0123456789ab"}));
        QCOMPARE(readText(aside + "/Backup/Acct1.Bak.staging-abcdef012345"),
                 QByteArray("staged backup"));
        QCOMPARE(readText(aside + "/Backup/staging-0123456789ab/Acct1.Bak"),
                 QByteArray("kept set"));
        // The new folder lies in the data folder itself. Its capital U sorts it after the accounts
        // and before notes.txt.
        QCOMPARE(entries(data),
                 (QStringList{"Acct1.mdb", "Acct2.mdb", QFileInfo(aside).fileName(), "notes.txt"}));
        QCOMPARE(entries(backup), (QStringList{".staging-abcdef012345", "Acct1.Bak"}));
        QCOMPARE(readText(backup + ".staging-abcdef012345/notes.txt"), QByteArray("mine"));
        // Clean shows that a later start neither sees a waiting change any more nor takes the
        // folder just made for a leftover, which the next line checks on disk.
        QCOMPARE(platform::recoverSite(data, {backup}).outcome, SiteRecovery::Clean);
        QVERIFY(QFileInfo(aside).isDir());
        platform::releaseSiteClaim();
    }

    // A kept folder whose name is taken by the time the change is applied (at the commit, or at the
    // start that finishes it) takes the next free name: it never goes into or over what has the
    // name, and the start can finish the change.
    void keptFolderTakesAFreeName_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QString>("taken"); // what has the name
        QTest::newRow("at the commit, a folder with a file") << false << "folder";
        // The system's rename puts a folder over an empty one without an error, so a failing
        // rename alone would not reveal this case; the name has to be found taken.
        QTest::newRow("at the commit, an empty folder") << false << "empty folder";
        QTest::newRow("at the start, a folder with a file") << true << "folder";
        QTest::newRow("at the start, a file") << true << "file";
    }
    void keptFolderTakesAFreeName()
    {
        QFETCH(bool, atStart);
        QFETCH(QString, taken);
        // A staging folder with only Acct1.Bak in it has just the form that start-up clears as a
        // leftover. At the start the record's move has to come before that clearing, or the kept
        // set would be lost.
        const QString staging = QDir::cleanPath(backup + ".staging-0123456789ab");
        const QString kept = QDir::cleanPath(backup + "Replaced 2024-01-02 03.04.05");
        QVERIFY(QDir().mkpath(staging));
        writeText(staging + "/Acct1.Bak", "kept set");
        if (taken == QStringLiteral("file")) {
            writeText(kept, "mine");
        } else {
            QVERIFY(QDir().mkpath(kept));
            if (taken == QStringLiteral("folder"))
                writeText(kept + "/notes.txt", "mine");
        }
        QStringList keptNames;
        if (atStart) {
            // The record is written by hand, so that the name is already taken when the start
            // reads it. A "folder" line holds the staging folder and the name it is to be kept
            // under.
            writeText(platform::siteChangeRecordPath(data),
                      "Quillon site change 1\nfolder\t" + QFile::encodeName(staging) + '\t' +
                          QFile::encodeName(kept) + "\nend\n");
            const SiteRecovery r = platform::recoverSite(data, {backup});
            QCOMPARE(r.outcome, SiteRecovery::Finished);
            keptNames = r.kept;
        } else {
            SiteChange change(data);
            writeText(change.stage(backup + "Acct1.Bak"), "new backup");
            // Moves the staging folder as part of the same change that brings in the new backup,
            // so the kept set and its replacement stand or fall together.
            change.keepFolderOnApply(staging, kept);
            change.commit();
            keptNames = change.keptFolders();
            QCOMPARE(readText(backup + "Acct1.Bak"), QByteArray("new backup"));
        }
        // The name really given is reported back, by SiteRecovery at the start and by
        // keptFolders() after a commit, because it can differ from the one asked for.
        QCOMPARE(keptNames, QStringList{kept + " (2)"});
        QCOMPARE(entries(kept + " (2)"), QStringList{"Acct1.Bak"});
        QCOMPARE(readText(kept + " (2)/Acct1.Bak"), QByteArray("kept set"));
        QVERIFY(!QFileInfo::exists(staging));
        QVERIFY(!platform::siteChangeWaiting(data));
        if (taken == QStringLiteral("file")) {
            QCOMPARE(readText(kept), QByteArray("mine"));
        } else {
            QVERIFY(QFileInfo(kept).isDir());
            // An empty folder must still be empty; otherwise the kept set went into it and not
            // beside it.
            QCOMPARE(entries(kept),
                     taken == QStringLiteral("folder") ? QStringList{"notes.txt"} : QStringList());
        }
    }

    // The data folder cannot be flushed after the record went into place: the change is
    // committed, but nothing is swapped now (a swap could outlast a record that a power cut takes
    // away, leaving a mix); the next start finishes all of it.
    void folderFlushFailingAfterTheRecordLeavesTheSwapToTheStart()
    {
        SiteChange change(data);
        writeText(change.stage(data + "Acct1.mdb"), "new A");
        change.removeOnApply(backup + "Acct1.Bak");
        {
            // The first flush of the data folder is that of the staged copy's name, before the
            // record.
            testsupport::FailingFileOps ops("syncdir", 2);
            QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
            QVERIFY(ops.fired());
            // Confirms that the first folder flush was indeed that of the data folder and came
            // through, so the one that failed is a later one, after the record's rename.
            QCOMPARE(ops.calls().filter("syncdir").first(), "syncdir " + QDir::cleanPath(data));
        }
        QVERIFY(change.committed());
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("old A"));
        // The removal is held back just like the swap; no step of the change is taken before the
        // record is known to last.
        QCOMPARE(readText(backup + "Acct1.Bak"), QByteArray("backup A"));
        QVERIFY(platform::siteChangeWaiting(data));
        // The failing operations are gone by now, so the start can flush the folder and carry out
        // both steps.
        const SiteRecovery r = platform::recoverSite(data, {backup});
        QCOMPARE(r.outcome, SiteRecovery::Finished);
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("new A"));
        QVERIFY(entries(backup).isEmpty());
        QCOMPARE(entries(data), (QStringList{"Acct1.mdb", "Acct2.mdb"}));
    }

    // A record is checked on the path its swap really takes. A path through ".." (with the Backup
    // folder a link elsewhere, "<data>/Backup/../Brevik.mdb" is a file out there), a file in a
    // Backup folder that is a link, and a staged copy that is a hard link to a file elsewhere are
    // refused: the record is left with every file, nothing elsewhere changes, and it can be set
    // aside, which takes nothing through the link.
    void recordIsCheckedOnTheRealPath_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("path through .. and a linked Backup folder") << "dot dot";
        QTest::newRow("replacing in a linked Backup folder") << "linked swap";
        QTest::newRow("removing in a linked Backup folder") << "linked removal";
        QTest::newRow("staged copy hard-linked to a file elsewhere") << "hard link";
    }
    void recordIsCheckedOnTheRealPath()
    {
        QFETCH(QString, kind);
        const QString outside = root->path() + QStringLiteral("/outside/");
        // The linked Backup folder points one level below the outside folder, so going up from it
        // with ".." ends in the outside folder and not in the data folder.
        const QString elsewhere = outside + QStringLiteral("deep/");
        QVERIFY(QDir().mkpath(elsewhere));
        writeText(outside + "Brevik.mdb", "outside index");
        writeText(outside + "secret", "outside secret");
        writeText(elsewhere + "Acct1.Bak", "outside backup");
        const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner |
                                            QFile::ReadGroup | QFile::WriteGroup |
                                            QFile::ReadOther | QFile::WriteOther;
        QVERIFY(QFile::setPermissions(outside + "secret", everyone));
        QVERIFY(QFile::setPermissions(data + "Acct1.mdb", QFile::ReadOwner | QFile::WriteOwner));
        // The data folder's Backup folder is a link to a folder elsewhere.
        const QString linkedBackup = data + QStringLiteral("Backup");
        QVERIFY(QFile::link(QDir::cleanPath(elsewhere), linkedBackup));
        QByteArray record = "Quillon site change 1\n";
        const QByteArray d = QFile::encodeName(data);
        if (kind == QStringLiteral("dot dot")) {
            // The staged copy lies where the system would really look for it. Tidied as text, the
            // path Backup/../Brevik.mdb seems to name the index in the data folder, but followed
            // through the link it reaches the outside Brevik.mdb, and the swap would work.
            writeText(outside + ".Brevik.mdb.staging-0123456789ab", "staged index");
            record += "swap\t" + d + "Backup/../.Brevik.mdb.staging-0123456789ab\t" + d +
                      "Backup/../Brevik.mdb\n";
        } else if (kind == QStringLiteral("linked swap")) {
            writeText(elsewhere + ".Acct1.Bak.staging-0123456789ab", "staged backup");
            record += "swap\t" + d + "Backup/.Acct1.Bak.staging-0123456789ab\t" + d +
                      "Backup/Acct1.Bak\n";
        } else if (kind == QStringLiteral("linked removal")) {
            record += "remove\t" + d + "Backup/Acct1.Bak\n";
        } else {
            // The staged name and the outside file are now one and the same file. A swap would
            // make the account share its content and its open mode with the file elsewhere, though
            // no symbolic link is involved.
            QCOMPARE(::link(QFile::encodeName(outside + "secret").constData(),
                            (d + ".Acct1.mdb.staging-0123456789ab").constData()),
                     0);
            record += "swap\t" + d + ".Acct1.mdb.staging-0123456789ab\t" + d + "Acct1.mdb\n";
        }
        // The closing "end" is added in each row, so the record is complete and is refused for its
        // paths or files.
        writeText(platform::siteChangeRecordPath(data), record + "end\n");
        const QStringList outsideBefore = entries(outside);
        const QStringList elsewhereBefore = entries(elsewhere);
        const QStringList dataBefore = entries(data);
        // Used twice, after the refused recovery and again after the record is set aside. A failed
        // comparison returns from the lambda only and marks the case failed.
        const auto outsideIntact = [&]() {
            QCOMPARE(entries(outside), outsideBefore);
            QCOMPARE(entries(elsewhere), elsewhereBefore);
            QCOMPARE(readText(outside + "Brevik.mdb"), QByteArray("outside index"));
            QCOMPARE(readText(outside + "secret"), QByteArray("outside secret"));
            QCOMPARE(QFile::permissions(outside + "secret") & ~(QFile::ReadUser | QFile::WriteUser),
                     everyone);
            QCOMPARE(readText(elsewhere + "Acct1.Bak"), QByteArray("outside backup"));
            QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("old A"));
            // Acct1.mdb was set to its owner alone; any of these bits would mean that the mode of
            // the outside file had come across.
            QCOMPARE(QFile::permissions(data + "Acct1.mdb") &
                         (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther),
                     QFile::Permissions());
        };

        const SiteRecovery r = platform::recoverSite(data, {linkedBackup});
        QCOMPARE(r.outcome, SiteRecovery::Pending);
        // Tells the caller that waiting or starting again will not help with this record, and that
        // setting it aside is the way on.
        QVERIFY(r.recordUnusable);
        QVERIFY(!r.problem.isEmpty());
        QCOMPARE(entries(data), dataBefore);
        outsideIntact();
        platform::releaseSiteClaim();

        const QString aside = platform::setSiteChangeAside(data, {linkedBackup});
        // Whatever the row, the record itself must have been moved into the new folder.
        QVERIFY(QFileInfo(aside + "/site-change record").isFile());
        QCOMPARE(platform::recoverSite(data, {linkedBackup}).outcome, SiteRecovery::Clean);
        outsideIntact();
    }

    // The program never records a change through a Backup folder that is a link, or with a staged
    // copy that is not a file of its own: the commit fails and nothing changes, there or elsewhere.
    void changeThroughALinkIsNotRecorded_data()
    {
        QTest::addColumn<bool>("hardLink");
        QTest::newRow("Backup folder is a link") << false;
        QTest::newRow("staged copy is a hard link") << true;
    }
    void changeThroughALinkIsNotRecorded()
    {
        QFETCH(bool, hardLink);
        const QString outside = root->path() + QStringLiteral("/outside/");
        QVERIFY(QDir().mkpath(outside));
        writeText(outside + "secret", "outside secret");
        writeText(outside + "Acct1.Bak", "outside backup");
        const QFile::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner |
                                            QFile::ReadGroup | QFile::WriteGroup |
                                            QFile::ReadOther | QFile::WriteOther;
        QVERIFY(QFile::setPermissions(outside + "secret", everyone));
        QVERIFY(QFile::setPermissions(data + "Acct1.mdb", QFile::ReadOwner | QFile::WriteOwner));
        if (!hardLink) {
            // The folder has to make way first, as the link takes its name.
            QVERIFY(QDir(backup).removeRecursively());
            QVERIFY(QFile::link(QDir::cleanPath(outside), QDir::cleanPath(backup)));
        }
        {
            SiteChange change(data);
            if (hardLink) {
                const QString staged = change.stage(data + "Acct1.mdb");
                // ::link fails if the name exists, so this relies on stage() handing out a path
                // without creating the file. The staged copy then is the outside file under a
                // second name.
                QCOMPARE(::link(QFile::encodeName(outside + "secret").constData(),
                                QFile::encodeName(staged).constData()),
                         0);
            } else {
                writeText(change.stage(backup + "Acct1.Bak"), "new backup");
            }
            QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
            // Checked while the change is alive; the files are compared only after its destructor
            // has run, so that its clearing up is covered too.
            QVERIFY(!change.committed());
        }
        QVERIFY(!platform::siteChangeWaiting(data));
        QCOMPARE(entries(data), (QStringList{"Acct1.mdb", "Acct2.mdb"}));
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("old A"));
        // With the linked Backup folder the staged copy was itself written into the outside
        // folder, so this list also shows that it was taken away there again.
        QCOMPARE(entries(outside), (QStringList{"Acct1.Bak", "secret"}));
        QCOMPARE(readText(outside + "secret"), QByteArray("outside secret"));
        QCOMPARE(readText(outside + "Acct1.Bak"), QByteArray("outside backup"));
        // In the hard link row, a mode set on the staged copy would have landed on the outside
        // file, as both names share one mode.
        QCOMPARE(QFile::permissions(outside + "secret") & ~(QFile::ReadUser | QFile::WriteUser),
                 everyone);
    }

    // A refused step before the commit leaves every file as it was and no copy.
    void refusedStepBeforeCommitChangesNothing_data()
    {
        // The rows follow the order of the commit: the copies' content, their folder, the record's
        // text and the rename that puts it into place. That rename is the last step that can fail
        // and still leave nothing behind.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        // There are two staged copies, so the failure comes after one flush has already gone
        // through.
        QTest::newRow("flush") << "flush" << 2;
        QTest::newRow("the staged copies' folder") << "syncdir" << 1;
        QTest::newRow("record") << "write" << 1;
        QTest::newRow("commit rename") << "rename" << 1;
    }
    void refusedStepBeforeCommitChangesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        SiteChange change(data);
        writeText(change.stage(data + "Acct1.mdb"), "new A");
        writeText(change.stage(data + "Acct2.mdb"), "new B");
        // Set up after the copies are written, so it is the steps of commit() that are counted.
        testsupport::FailingFileOps ops(kind, nth);
        QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
        // Without this an exception from some other cause would pass for the step the row is
        // about.
        QVERIFY(ops.fired());
        QVERIFY(!change.committed());
        // The change still exists here, so the refused commit has itself cleared both staged
        // copies and whatever there was of the record.
        QCOMPARE(entries(data), (QStringList{"Acct1.mdb", "Acct2.mdb"}));
        QCOMPARE(readText(data + "Acct1.mdb"), QByteArray("old A"));
    }
};

// Written out in place of the QTest macro because this program has a second role: it can be
// started as the ClaimHolder that plays another program on the folder. That is settled before
// QCoreApplication and QTest see the arguments, and such a run ends with its own exit code and no
// tests.
int main(int argc, char** argv)
{
    int rc = 0;
    if (testsupport::runAsClaimHolder(argc, argv, rc))
        return rc;
    // Has to exist before the cases run; one of them compares the application's name and process
    // number.
    QCoreApplication app(argc, argv);
    TestSiteChange test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sitechange.moc"
