/*
 * Tests how passwords are hashed, checked, upgraded and changed, against real database files in a
 * temporary data folder. A typical test writes a password row to the index, loads it with
 * ApplyPasswordRow, calls a password function, then compares three places: the row on disk, the
 * global state and the key that opens the account files. The change tests also block an account,
 * cap the file size or refuse a file operation. They then expect index and accounts to agree on
 * one password. Global state is shared between tests, so it is reset before each one.
 */
#include "IndexFixture.h"

#include "datastore/State.h"
#include "platform/SiteChange.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "support/FailingFileOps.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolders.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace shell;

// Qt Test runs the private slots as tests, with init and cleanup around each data row as well as
// each plain test. A slot ending in _data fills the table for the slot of the same name, and
// QFETCH names must match its columns.
class TestPasswords : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;
    // The file name is appended without a separator, so dataDir() has to end in one.
    QString indexPath() const { return folders->dataDir() + QStringLiteral("Brevik.mdb"); }
    // Reads the row from disk on each call, so a test sees what was written and not a copy held in
    // memory.
    PasswordRow storedRow() { return ReadPasswordRow(indexPath()); }

private slots:
    // The order matters: resetting the datastore comes before its folders are set, and the index
    // is made last because indexPath() needs the new folder.
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        datastore::reset();
        resetState();
        datastore::current().DataDir = folders->dataDir();
        datastore::current().ProgramDir = folders->programDir();
        shelltest::makeIndexDb(indexPath());
    }
    void cleanup() { folders.reset(); }

    // Digests are upper-case hex. The empty password is a case of its own: it gives an empty
    // string, not the MD5 of zero bytes.
    void legacyDigestIsMd5OfWindows1252Bytes_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("digest");
        QTest::newRow("ascii") << "abc"
                               << "900150983CD24FB0D6963F7D28E17F72";
        // The euro sign tells the encodings apart: it is the single byte 0x80 in Windows-1252,
        // three bytes in UTF-8, and absent from Latin-1. Another conversion would give another
        // digest and lock out the owners of such passwords.
        QTest::newRow("accents and euro")
            << QStringLiteral("Pässwörd€") << "F0E671A4452C41ACF0024D363DD8D629";
        QTest::newRow("empty") << ""
                               << "";
    }
    void legacyDigestIsMd5OfWindows1252Bytes()
    {
        QFETCH(QString, password);
        QFETCH(QString, digest);
        QCOMPARE(LegacyMd5Digest(password), digest);
    }

    // The value carries its scheme and iteration count in front, separated by dollar signs, so a
    // check can repeat the derivation without outside settings. Changing the default count
    // therefore leaves stored values readable.
    void saltedHashIsSelfDescribingAndSalted()
    {
        const QString a = HashPassword(QStringLiteral("secret"), 1000);
        const QString b = HashPassword(QStringLiteral("secret"), 1000);
        QVERIFY(isSaltedHash(a));
        QVERIFY(a.startsWith(QStringLiteral("pbkdf2-sha256$1000$")));
        QVERIFY(a != b);          // a fresh salt every time
        // For scale, the stored values with a six-digit count used further down are 90 characters
        // long, which leaves 38 to spare.
        QVERIFY(a.size() <= 128); // fits the Password column
        QVERIFY(!a.contains(QStringLiteral("secret")));
        // An empty password is stored as an empty string, the mark for no password; hashing it
        // would make a site without a password ask for one.
        QVERIFY(HashPassword(QString()).isEmpty());
        // Without a second argument the count is DefaultHashIterations.
        QVERIFY(HashPassword(QStringLiteral("x"))
                    .startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(DefaultHashIterations)));
    }

    // The upgrade column is true only where an accepted value is in an older form, MD5 or plain
    // text. A rejected password must not ask for an upgrade, or the row would be rewritten from a
    // wrong entry.
    void checkAcceptsEveryStoredForm_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isDigest");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("upgrade");
        // Made once and shared by three rows. Its count of 500 and the 150000 of the fixed values
        // below both expect no upgrade, so the iteration count alone does not cause a rewrite.
        const QString salted = HashPassword(QStringLiteral("Door42"), 500);
        QTest::newRow("salted right") << "Door42" << salted << true << true << false;
        QTest::newRow("salted wrong case") << "door42" << salted << true << false << false;
        QTest::newRow("md5 right") << "abc"
                                   << "900150983CD24FB0D6963F7D28E17F72" << true << true << true;
        // The digest function gives upper-case hex, so the comparison has to ignore the case of
        // the stored digits.
        QTest::newRow("md5 lower-case stored")
            << "abc"
            << "900150983cd24fb0d6963f7d28e17f72" << true << true << true;
        QTest::newRow("md5 wrong") << "abd"
                                   << "900150983CD24FB0D6963F7D28E17F72" << true << false << false;
        QTest::newRow("plain right") << "Door42"
                                     << "Door42" << false << true << true;
        QTest::newRow("plain wrong") << "Door4"
                                     << "Door42" << false << false << false;
        // The flag decides how the stored value is read. Marked as a digest, "Door42" is not
        // compared as text, so typing the very same characters is refused.
        QTest::newRow("plain text marked as digest") << "Door42"
                                                     << "Door42" << true << false << false;
        QTest::newRow("no password, empty typed") << ""
                                                  << "" << true << true << false;
        // An empty stored value matches only an empty entry; it does not let arbitrary text
        // through.
        QTest::newRow("no password, something typed") << "x"
                                                      << "" << true << false << false;
        QTest::newRow("empty typed against salted") << "" << salted << true << false << false;
        // The prefix is right, but the count is not a number and the salt and key are empty. Such
        // a value must be refused, not matched against an empty key.
        QTest::newRow("damaged salted value") << "Door42"
                                              << "pbkdf2-sha256$x$$" << true << false << false;
        // Hashes stored by earlier builds keep verifying.
        const QString earlier = QStringLiteral("pbkdf2-sha256$150000$AxQlNkdYaXqLnK2+z+DxAg==$"
                                               "a96LSeiTXFYXz8hxR7zPg3wuwcJ1NE1iP21+av2nxV8=");
        QTest::newRow("stored earlier, right") << "Secret 1" << earlier << true << true << false;
        QTest::newRow("stored earlier, wrong") << "Secret 2" << earlier << true << false << false;
        // Fixes the bytes a non-ASCII password is turned into before hashing. A changed encoding
        // would still pass the ASCII rows but lock out users with such passwords.
        QTest::newRow("stored earlier, non-ASCII")
            << QStringLiteral("Gr\u00fc\u00dfe \u20ac\u00e9")
            << QStringLiteral("pbkdf2-sha256$150000$AxQlNkdYaXqLnK2+z+DxAg==$"
                              "rbUhLX7Bv6XYPHMmwmRuYSmT00frLoVhpiuMSWprW5w=")
            << true << true << false;
    }
    void checkAcceptsEveryStoredForm()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, isDigest);
        QFETCH(bool, accepted);
        QFETCH(bool, upgrade);
        const PasswordMatch m = CheckPassword(typed, stored, isDigest);
        QCOMPARE(m.accepted, accepted);
        QCOMPARE(m.upgrade, upgrade);
    }

    // Both rows stand for the same password, "Door42", once as plain text with the flag off and
    // once as a digest with the flag on.
    void olderRowsAreUpgradedOnTheRightPassword_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("passSecure");
        QTest::newRow("plain row") << "Door42" << false;
        QTest::newRow("md5 row") << LegacyMd5Digest(QStringLiteral("Door42")) << true;
    }
    void olderRowsAreUpgradedOnTheRightPassword()
    {
        QFETCH(QString, stored);
        QFETCH(bool, passSecure);
        shelltest::setPasswordRow(indexPath(), stored, passSecure);
        ApplyPasswordRow(storedRow());

        // The wrong password goes first, as the right one replaces the stored value and there
        // would be nothing left to compare with.
        QCOMPARE(QuillonPassword(QStringLiteral("wrong")), Verdict::Rejected);
        QCOMPARE(storedRow().Password, stored); // nothing written on a wrong password
        QVERIFY(datastore::current().CurPassword.isEmpty());

        QCOMPARE(QuillonPassword(QStringLiteral("Door42")), Verdict::Accepted);
        QCOMPARE(datastore::current().CurPassword, QStringLiteral("Door42"));
        const PasswordRow row = storedRow();
        QVERIFY(isSaltedHash(row.Password));
        QVERIFY(row.PassSecure);
        // The copy in memory has to follow the rewritten row, or the two would disagree about the
        // stored form for the rest of the session.
        QCOMPARE(state().StoredPassword, row.Password);
        QVERIFY(CheckPassword(QStringLiteral("Door42"), row.Password, true).accepted);
    }

    // ApplyPasswordRow is not called here, so the functions under test have to fetch the stored
    // row themselves. Asking whether a password is needed, or giving a wrong one, leaves the
    // recheck flag set.
    void acceptedPasswordEndsTheRecheckOnly()
    {
        shelltest::setPasswordRow(indexPath(), HashPassword(QStringLiteral("pw"), 100), true);
        state().PasswordRecheck = true;
        QVERIFY(PasswordNeeded());
        QVERIFY(state().PasswordRecheck); // still set until the password is given
        QCOMPARE(QuillonPassword(QStringLiteral("nope")), Verdict::Rejected);
        QVERIFY(state().PasswordRecheck);
        QCOMPARE(QuillonPassword(QStringLiteral("pw")), Verdict::Accepted);
        QVERIFY(!state().PasswordRecheck);
    }

    // Starts with a recheck pending and a leftover current password. With no password stored, both
    // must be cleared, since no prompt will follow to do it.
    void noPasswordNeedsNoPrompt()
    {
        state().PasswordRecheck = true;
        datastore::current().CurPassword = QStringLiteral("old");
        QVERIFY(!PasswordNeeded()); // the empty table gets its default row
        QVERIFY(!state().PasswordRecheck);
        QVERIFY(datastore::current().CurPassword.isEmpty());
        const PasswordRow row = storedRow();
        QVERIFY(row.Password.isEmpty());
        QVERIFY(row.PassSecure);
        QVERIFY(row.OptionRO);
    }

    // Builds an index in the older layout, with a plain-text password, and adds the newer columns.
    // The inner block closes the connection before the row is read through a new one.
    void previousReleaseIndexGainsColumnsWithDefaults()
    {
        const QString path = folders->dataDir() + QStringLiteral("old.mdb");
        shelltest::makeIndexDb(path, true);
        {
            platform::Database db = platform::Database::open(path);
            db.execute(QStringLiteral("INSERT INTO \"Password\" (\"Password\") VALUES (?)"),
                       {QStringLiteral("plain")});
            UpgradeIndexColumns(db);
            UpgradeIndexColumns(db); // a second run changes nothing
            QVERIFY(db.hasColumn(QStringLiteral("Index"), QStringLiteral("Version")));
        }
        const PasswordRow row = ReadPasswordRow(path);
        QCOMPARE(row.Password, QStringLiteral("plain"));
        // The default must be false for an old row: with true, "plain" would be taken for a digest
        // and the right password refused.
        QVERIFY(!row.PassSecure);
        QVERIFY(row.SuperPassword.isEmpty());
        QCOMPARE(row.MasterSecurity, 0);
        QVERIFY(row.OptionRO);
    }

    // Goes from no password to "n3w" and back. The accounts start without a key, so the change has
    // to add one to each file and later take it away again.
    void changeRekeysEveryAccount()
    {
        shelltest::addAccount(folders->dataDir(), QStringLiteral("North"), 1, QString());
        shelltest::addAccount(folders->dataDir(), QStringLiteral("South"), 2, QString());
        ApplyPasswordRow(storedRow());
        const ChangeResult r =
            ChangePassword(QString(), QStringLiteral("n3w"), QStringLiteral("n3w"));
        QCOMPARE(r.kind, ChangeResult::Changed);
        QVERIFY(shelltest::opensWith(folders->dataDir() + QStringLiteral("Acct1.mdb"),
                                     QStringLiteral("n3w")));
        QVERIFY(shelltest::opensWith(folders->dataDir() + QStringLiteral("Acct2.mdb"),
                                     QStringLiteral("n3w")));
        QCOMPARE(datastore::current().CurPassword, QStringLiteral("n3w"));
        QVERIFY(CheckPassword(QStringLiteral("n3w"), storedRow().Password, true).accepted);

        // Back to no password: every account opens without one and the row is empty again.
        QCOMPARE(ChangePassword(QStringLiteral("n3w"), QString(), QString()).kind,
                 ChangeResult::Changed);
        QVERIFY(shelltest::opensWith(folders->dataDir() + QStringLiteral("Acct1.mdb"), QString()));
        QVERIFY(storedRow().Password.isEmpty());
    }

    // The blocked account sits between two free ones, so a change that worked file by file would
    // leave North on the new password and South on the old.
    void changeIsAllOrNothing()
    {
        shelltest::setPasswordRow(indexPath(), HashPassword(QStringLiteral("old"), 100), true);
        datastore::current().CurPassword = QStringLiteral("old");
        shelltest::addAccount(folders->dataDir(), QStringLiteral("North"), 1,
                              QStringLiteral("old"));
        shelltest::addAccount(folders->dataDir(), QStringLiteral("Busy"), 2, QStringLiteral("old"));
        shelltest::addAccount(folders->dataDir(), QStringLiteral("South"), 3,
                              QStringLiteral("old"));
        ApplyPasswordRow(storedRow());
        const QString before = storedRow().Password;
        {
            // Another connection holds one account: it cannot be opened exclusively.
            platform::Database holder =
                platform::Database::open(folders->dataDir() + QStringLiteral("Acct2.mdb"),
                                         QStringLiteral("old"), {true, false});
            const ChangeResult r =
                ChangePassword(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new"));
            QCOMPARE(r.kind, ChangeResult::Failed);
            // The failure is reported by account name, "Busy", not by the file name Acct2.mdb.
            QCOMPARE(r.failedAccounts, QStringList{QStringLiteral("Busy")});
        }
        // The holder is out of scope by now, so its connection no longer stands in the way of
        // opening Acct2.mdb.
        for (int n : {1, 2, 3})
            QVERIFY(shelltest::opensWith(folders->dataDir() + QStringLiteral("Acct%1.mdb").arg(n),
                                         QStringLiteral("old")));
        // Comparing the whole text is strict: each hash has a fresh salt, so even a rewrite with
        // the same password would show.
        QCOMPARE(storedRow().Password, before);
        QCOMPARE(datastore::current().CurPassword, QStringLiteral("old"));
    }

    // The third of four accounts opens but its re-keyed copy cannot be written (the disk refuses it
    // past the file size the process may write): nothing is swapped in, every account opens with
    // the old password and no copy is left.
    void changeRollsBackWhenARekeyFails()
    {
        shelltest::setPasswordRow(indexPath(), HashPassword(QStringLiteral("old"), 100), true);
        datastore::current().CurPassword = QStringLiteral("old");
        const QStringList names{QStringLiteral("North"), QStringLiteral("East"),
                                QStringLiteral("Large"), QStringLiteral("West")};
        for (int n = 1; n <= 4; ++n)
            shelltest::addAccount(folders->dataDir(), names[n - 1], n, QStringLiteral("old"));
        {
            // This connection lives in its own block, as ChangePassword needs to open the account
            // exclusively afterwards.
            platform::Database large = platform::Database::open(
                folders->dataDir() + QStringLiteral("Acct3.mdb"), QStringLiteral("old"));
            large.execute(QStringLiteral("CREATE TABLE \"Filler\" (\"Data\" BLOB)"));
            // Inserts 800 rows of 1000 random bytes, at least 800,000 bytes in all. That is well
            // over the 262,144 bytes allowed below, so a full copy of this account cannot be
            // written.
            large.execute(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800) "
                "INSERT INTO \"Filler\" SELECT randomblob(1000) FROM n"));
        }
        ApplyPasswordRow(storedRow());
        const QString before = storedRow().Password;
        ChangeResult r;
        {
            // The limit covers the change alone; the block ends it before the checks that follow.
            // The result is declared outside so that it outlives the block.
            const testsupport::FileSizeLimit limit(256 * 1024);
            r = ChangePassword(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new"));
        }
        QCOMPARE(r.kind, ChangeResult::Failed);
        QCOMPARE(r.failedAccounts, QStringList{QStringLiteral("Large")});
        QVERIFY(!r.error.isEmpty()); // failed in the re-key, not in the exclusive open before it
        for (int n = 1; n <= 4; ++n) {
            const QString path = folders->dataDir() + QStringLiteral("Acct%1.mdb").arg(n);
            QVERIFY2(shelltest::opensWith(path, QStringLiteral("old")), qPrintable(path));
            QVERIFY(!shelltest::opensWith(path, QStringLiteral("new")));
        }
        // Opening with the old password shows only that the key is unchanged; the row count shows
        // that the contents are still there too.
        QCOMPARE(platform::Database::open(folders->dataDir() + QStringLiteral("Acct3.mdb"),
                                          QStringLiteral("old"))
                     .scalar(QStringLiteral("SELECT count(*) FROM \"Filler\""))
                     .toInt(),
                 800);
        QCOMPARE(storedRow().Password, before);
        QCOMPARE(datastore::current().CurPassword, QStringLiteral("old"));
    }

    // The disk refuses a step of the change (writing a staged copy, flushing one, writing or
    // renaming the commit record): the site stays on the old password with no copy left behind.
    // Refused after the commit (a swap), the change is in force and start-up finishes it.
    void changeSurvivesARefusedStep_data()
    {
        // The nth value counts operations of one kind, starting at 1. Flush 1 is the index copy
        // and flush 2 a re-keyed account. Rename 1 puts the commit record in place, so rename 3
        // falls among the swaps after it. The committed column says on which side of that record
        // the refusal lands.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        QTest::addColumn<bool>("committed");
        QTest::newRow("copying the index") << "copy" << 1 << false;
        QTest::newRow("flushing the index copy") << "flush" << 1 << false;
        QTest::newRow("flushing a re-keyed copy") << "flush" << 2 << false;
        QTest::newRow("writing the record") << "write" << 1 << false;
        QTest::newRow("renaming the record") << "rename" << 1 << false;
        QTest::newRow("a swap") << "rename" << 3 << true;
        // Here the swaps are done but the record still stands, so start-up still has work to
        // finish.
        QTest::newRow("removing the record") << "remove" << 1 << true;
    }
    void changeSurvivesARefusedStep()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        QFETCH(bool, committed);
        shelltest::setPasswordRow(indexPath(), HashPassword(QStringLiteral("old"), 100), true);
        datastore::current().CurPassword = QStringLiteral("old");
        for (int n = 1; n <= 3; ++n)
            shelltest::addAccount(folders->dataDir(), QStringLiteral("Site %1").arg(n), n,
                                  QStringLiteral("old"));
        ApplyPasswordRow(storedRow());
        ChangeResult r;
        {
            // The refusal applies only inside this block, so the recovery below runs with file
            // operations that work.
            testsupport::FailingFileOps ops(kind, nth);
            r = ChangePassword(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new"));
            // Guards the table: if the change made fewer operations of this kind than nth, nothing
            // would be refused and the row would test an ordinary change.
            QVERIFY(ops.fired());
        }
        QVERIFY(!r.error.isEmpty());
        // Committed but not wholly swapped is not reported as a plain change: the caller ends the
        // program, and the next start finishes it.
        QCOMPARE(r.kind, committed ? ChangeResult::Recorded : ChangeResult::Failed);
        // Recovery runs only for committed rows. In the others ChangePassword itself must have
        // removed its copies before returning, as the folder listing at the end shows.
        if (committed) {
            QCOMPARE(platform::recoverSite(folders->dataDir()).outcome,
                     platform::SiteRecovery::Finished);
            platform::releaseSiteClaim();
        }
        const QString inForce = committed ? QStringLiteral("new") : QStringLiteral("old");
        // Once the record is in place the new password is the current one in memory too, even
        // though the result is Recorded and not Changed.
        QCOMPARE(datastore::current().CurPassword, inForce);
        QVERIFY(CheckPassword(inForce, storedRow().Password, true).accepted);
        for (int n = 1; n <= 3; ++n) {
            const QString path = folders->dataDir() + QStringLiteral("Acct%1.mdb").arg(n);
            QVERIFY2(shelltest::opensWith(path, inForce), qPrintable(path));
        }
        // QDir sorts by name, so the expected list is alphabetical. Hidden files are included so
        // that a leftover working copy or record makes the lists differ.
        QCOMPARE(QDir(folders->dataDir()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("Acct1.mdb"), QStringLiteral("Acct2.mdb"),
                              QStringLiteral("Acct3.mdb"), QStringLiteral("Brevik.mdb")}));
    }

    // Each row has one fault: the first has a matching new pair but a wrong old password, the
    // second the right old password but a differing confirmation. The kind is cast to int so that
    // the column needs no registered enum type.
    void changeChecksOldAndConfirmation_data()
    {
        QTest::addColumn<QString>("oldPw");
        QTest::addColumn<QString>("newPw");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<int>("kind");
        QTest::newRow("wrong old") << "nope"
                                   << "a"
                                   << "a" << int(ChangeResult::WrongOld);
        QTest::newRow("confirmation differs") << "old"
                                              << "a"
                                              << "b" << int(ChangeResult::Mismatch);
    }
    void changeChecksOldAndConfirmation()
    {
        QFETCH(QString, oldPw);
        QFETCH(QString, newPw);
        QFETCH(QString, confirm);
        QFETCH(int, kind);
        shelltest::setPasswordRow(indexPath(), HashPassword(QStringLiteral("old"), 100), true);
        datastore::current().CurPassword = QStringLiteral("old");
        for (int n = 1; n <= 2; ++n)
            shelltest::addAccount(folders->dataDir(), QStringLiteral("Site %1").arg(n), n,
                                  QStringLiteral("old"));
        ApplyPasswordRow(storedRow());
        const QString before = storedRow().Password;
        QCOMPARE(int(ChangePassword(oldPw, newPw, confirm).kind), kind);
        QCOMPARE(storedRow().Password, before);
        // No key the refused change derived ahead is kept for the typed password: a file made
        // with it derives its own.
        const int derived = platform::Database::keyDerivations();
        // Both rows use "a" as the new password. The counter must rise by exactly 1; a rise of 0
        // would mean that a key from the refused change was reused.
        platform::Database::create(folders->dataDir() + QStringLiteral("probe.mdb"), newPw);
        QCOMPARE(platform::Database::keyDerivations() - derived, 1);
    }

    // Follows the supervisor password from none to "boss" and back to none, while the program
    // password stays empty.
    void supervisorPasswordLifecycle()
    {
        shelltest::setPasswordRow(indexPath(), QString(), true, QString(), QStringLiteral("1"),
                                  false);
        ApplyPasswordRow(storedRow());
        // From none to a new one with an empty old box.
        QCOMPARE(
            ChangeSuperPassword(QString(), QStringLiteral("boss"), QStringLiteral("boss")).kind,
            ChangeResult::Changed);
        QVERIFY(isSaltedHash(storedRow().SuperPassword));

        QCOMPARE(SuperVPassword(QStringLiteral("Boss")), Verdict::Rejected);
        QVERIFY(state().SuperEntered.isEmpty());
        QCOMPARE(SuperVPassword(QStringLiteral("boss")), Verdict::Accepted);
        QCOMPARE(state().SuperEntered, QStringLiteral("boss"));
        // The level 1 and the cleared read-only flag come from the row written at the top, where
        // the level is stored as the text "1".
        QCOMPARE(datastore::current().MasterSecurityLevel, 1);
        QVERIFY(!datastore::current().OptionROFlag);

        // The old password is checked even when the new one is empty, so removing the supervisor
        // password also takes knowing it.
        QCOMPARE(ChangeSuperPassword(QStringLiteral("x"), QString(), QString()).kind,
                 ChangeResult::WrongOld);
        QCOMPARE(ChangeSuperPassword(QStringLiteral("boss"), QString(), QString()).kind,
                 ChangeResult::Changed);
        QVERIFY(storedRow().SuperPassword.isEmpty());
    }

    // The import hash may be in the MD5 or the salted form, like the program password. An accepted
    // entry is kept in ImportPassword; a rejected one leaves it empty.
    void importCheckUsesTheSameRule()
    {
        state().ImportHash.clear();
        // Without a hash there is nothing to compare with, so the verdict is Failed; Rejected is
        // kept for a password that does not match.
        QCOMPARE(PasswordCheck(QStringLiteral("x")), Verdict::Failed);
        state().ImportHash = LegacyMd5Digest(QStringLiteral("theirs"));
        QCOMPARE(PasswordCheck(QStringLiteral("ours")), Verdict::Rejected);
        QVERIFY(state().ImportPassword.isEmpty());
        QCOMPARE(PasswordCheck(QStringLiteral("theirs")), Verdict::Accepted);
        QCOMPARE(state().ImportPassword, QStringLiteral("theirs"));
        state().ImportHash = HashPassword(QStringLiteral("salted"), 100);
        QCOMPARE(PasswordCheck(QStringLiteral("salted")), Verdict::Accepted);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
