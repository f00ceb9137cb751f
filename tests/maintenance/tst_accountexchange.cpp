/*
 * Drives account export and import end to end against throwaway sites and checks the files, index
 * rows, messages and session state they leave. A test scripts the answers of the prompt first,
 * then runs the command, then looks at the folders and the index. Exports go to an out folder,
 * whose files are copied into the Import folder for the import tests. Session and import state is
 * global to the process, so it is reset between runs. Failures are injected into file operations
 * to show what remains when a copy or rename breaks off.
 */
#include "MaintenanceFixture.h"

#include "maintenance/AccountExport.h"
#include "maintenance/AccountImport.h"
#include "platform/SiteChange.h"
#include "shell/SiteNotices.h"
#include "support/CopyFiles.h"
#include "support/FailingFileOps.h"

#include <QRegularExpression>

using namespace maintenance;
using platform::MsgAnswer;
using testsupport::FailingFileOps;

namespace {

// Exports rows of f's site into a folder of its own and copies the export into the Import
// folder, as a user bringing another installation's accounts would.
void exportIntoImportFolder(MaintenanceFixture& f, const Rows& rows)
{
    // The folder has to be made first, because an export into a folder that does not exist fails
    // instead of creating it.
    const QString out = f.folders->root() + "/out/";
    QDir().mkpath(out);
    f.prompt->expectInput("", out).expectMessage(texts::LangText(1267));
    ExportAccounts(rows, f.host);
    QVERIFY(testsupport::copyFolderFiles(out, importFolder()));
}

} // namespace

// A slot named with the suffix _data supplies the rows for the test of the same name. QFETCH finds
// a column by its name and type, so the two must be changed together.
class TestAccountExchange : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row. Import state outlives a
    // fixture, and a path remembered from one test would make the next import skip its file
    // dialog.
    void init() { importState() = {}; }

    void exportWritesRowsFilesAndPasswordRow()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 4);
        f.addAccount("Depot", 2);
        f.addAccount("Yard", 1);
        const QString target = f.folders->root() + "/out/";
        QDir().mkpath(target);
        f.prompt->expectInput(texts::LangText(1261), target).expectMessage(texts::LangText(1267));
        // Depot is left out on purpose: Acct2.mdb must then be missing both from the folder and
        // from the rows of the exported index.
        ExportAccounts({{"Shop", "Acct1.mdb"}, {"Yard", "Acct3.mdb"}}, f.host);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.filesIn(target), (QStringList{"Acct1.mdb", "Acct3.mdb", "Brevik.mdb"}));
        QCOMPARE(indexRows(target + "Brevik.mdb"),
                 (Rows{{"Shop", "Acct1.mdb"}, {"Yard", "Acct3.mdb"}}));
        // The exported index carries the password row, so neither the group nor others may read
        // it. The mask keeps just those two bits, and both must be off.
        QCOMPARE(QFileInfo(target + "Brevik.mdb").permissions() &
                     (QFile::ReadOther | QFile::ReadGroup),
                 0);
        QCOMPARE(readPasswordRow(target + "Brevik.mdb").values,
                 readPasswordRow(datastore::indexDbPath()).values);
        // The exported copy opens with the site's own password and still holds Shop's 4 users, so
        // an export does not change the password of an account file.
        QCOMPARE(f.users(target + "Acct1.mdb", "pw1"), 4);
        QCOMPARE(datastore::current().CurPassword, QString("pw1"));
        QCOMPARE(datastore::current().CurAcctDesc, QString("Shop"));
    }

    void exportRefusesOwnFoldersAndReplacesOnlyTheEarlierExport()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 4);
        f.addAccount("Depot", 2);
        const QString target = f.folders->root() + "/out/";
        QDir().mkpath(target);
        f.prompt->expectInput("", target).expectMessage(texts::LangText(1267));
        ExportAccounts({{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}, f.host);
        // A file that no export wrote, put there to show that replacing the earlier export leaves
        // it alone.
        QFile(target + "notes.txt").open(QIODevice::WriteOnly);

        // One call of ExportAccounts uses up this whole script, as a refused folder leads back to
        // the folder question. The data folder and the backup folder are both refused, the latter
        // given without its trailing separator, so the check cannot be a plain comparison of text.
        // Answering No to replacing the earlier export also asks again, and Yes lets the export
        // run.
        f.prompt->expectInput("", f.dataDir())
            .expectMessage(texts::LangText(2941))
            .expectInput("", backupFolder().chopped(1))
            .expectMessage(texts::LangText(2941))
            .expectInput("", target)
            .expectMessage(texts::LangText(1271), MsgAnswer::No)
            .expectInput("", target)
            .expectMessage(texts::LangText(1271), MsgAnswer::Yes)
            .expectMessage(texts::LangText(1267));
        ExportAccounts({{"Depot", "Acct2.mdb"}}, f.host);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.prompt->shown().last().section('|', 0, 0), texts::LangText(1269));
        // Acct1.mdb came from the first export and is gone, since the second one holds Depot
        // alone.
        QCOMPARE(f.filesIn(target), (QStringList{"Acct2.mdb", "Brevik.mdb", "notes.txt"}));
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Acct2.mdb", "Brevik.mdb"}));

        // No value stands for a cancelled folder question: the export ends with a status text and
        // shows no message.
        f.prompt->expectInput("", std::nullopt);
        ExportAccounts({{"Depot", "Acct2.mdb"}}, f.host);
        QCOMPARE(f.host.statuses.last(), texts::LangText(1259));
    }

    void exportFailuresAreReported()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 4);
        // With no rows chosen the export stops at this message, before it asks for a folder.
        f.prompt->expectMessage(texts::LangText(1258));
        ExportAccounts({}, f.host);
        // A folder that does not exist is not created.
        const QString missing = f.folders->root() + "/nowhere/";
        f.prompt->expectInput("", missing)
            .expectMessage("")
            .expectMessage(texts::LangText(1620))
            .expectMessage(texts::LangText(1268));
        ExportAccounts({{"Shop", "Acct1.mdb"}}, f.host);
        QVERIFY(!QFileInfo::exists(missing));
        // A copy that fails is reported as a failed export.
        const QString target = f.folders->root() + "/out/";
        QDir().mkpath(target);
        // Set up after the account was added, so the first copy it sees, and fails, is the
        // export's own.
        FailingFileOps ops("copy", 1);
        f.prompt->expectInput("", target)
            .expectMessage("Disk full")
            .expectMessage(texts::LangText(1268));
        ExportAccounts({{"Shop", "Acct1.mdb"}}, f.host);
        QVERIFY(f.prompt->allAnswered());
        // No part of the account may be left under its final name, where it could pass for a
        // finished export.
        QVERIFY(!QFileInfo::exists(target + "Acct1.mdb"));
    }

    // Export two accounts, import one into a second installation with another password.
    void exportThenImportIndexIntoAnotherInstallation()
    {
        auto a = std::make_unique<MaintenanceFixture>("pw1");
        a->addAccount("Shop", 4);
        a->addAccount("Depot", 2);
        const QString out = a->folders->root() + "/out/";
        QDir().mkpath(out);
        a->prompt->expectInput("", out).expectMessage(texts::LangText(1267));
        ExportAccounts({{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}, a->host);

        MaintenanceFixture b("pw2");
        b.addAccount("Home", 1);
        // importFolder() takes no site and follows the current one, so the copy has to wait until
        // b is set up.
        QVERIFY(testsupport::copyFolderFiles(out, importFolder()));
        QCOMPARE(importRows(), (Rows{{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}));

        // A wrong password ends the command with nothing written.
        b.host.importPasswords = {"nope"};
        QCOMPARE(ImportFromIndex({{"Depot", "Acct2.mdb"}}, b.host), 0);
        QCOMPARE(b.liveRows().size(), 1);

        b.host.importPasswords = {"pw1"};
        QCOMPARE(ImportFromIndex({{"Depot", "Acct2.mdb"}}, b.host), 1);
        // The count runs over both calls, one prompt for each. A wrong password is therefore not
        // asked for again within the same command.
        QCOMPARE(b.host.importPrompts, 2);
        // The new name is the old one with " Imported" added. The file takes the next free number
        // of the receiving site, not its old one: Home is Acct1.mdb there, so Depot becomes
        // Acct2.mdb, and Shop, exported as Acct1.mdb, later becomes Acct3.mdb.
        QCOMPARE(b.liveRows().last(), (ListRow{"Depot Imported", "Acct2.mdb"}));
        // The account now opens with the password of the receiving site, pw2, instead of the pw1
        // it was exported with.
        QCOMPARE(b.users(b.dataDir() + "Acct2.mdb", "pw2"), 2);
        QVERIFY(b.sound(b.dataDir() + "Acct2.mdb"));
        // An imported account leaves the Import folder, row and file together, while the index
        // stays for the row still waiting.
        QCOMPARE(importRows(), (Rows{{"Shop", "Acct1.mdb"}}));
        QCOMPARE(b.filesIn(importFolder()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
        QCOMPARE(b.host.statuses.last(), texts::LangText(1630));
        // The password typed for the import must not outlive the command, which is why the next
        // import is given it again.
        QVERIFY(shell::state().ImportPassword.isEmpty());

        // The last one takes the import index with it.
        b.host.importPasswords = {"pw1"};
        QCOMPARE(ImportFromIndex({{"Shop", "Acct1.mdb"}}, b.host), 1);
        QCOMPARE(b.liveRows().last(), (ListRow{"Shop Imported", "Acct3.mdb"}));
        QVERIFY(b.filesIn(importFolder()).isEmpty());
        QCOMPARE(b.host.statuses.last(), texts::LangText(1252));
    }

    // An export cut short leaves working copies under hidden names; an import from that folder
    // removes exactly those and says so, and goes on.
    void importRemovesWhatAnExportCutShortLeft()
    {
        MaintenanceFixture f("pw1");
        f.addAccount("Shop", 4);
        exportIntoImportFolder(f, {{"Shop", "Acct1.mdb"}});
        // A working copy is named by a leading dot, the database name, ".part-" and twelve hex
        // digits, and may have a "-journal" beside it.
        const QStringList working{".Brevik.mdb.part-0123456789ab", ".Acct2.mdb.part-abcdef012345",
                                  ".Acct2.mdb.part-abcdef012345-journal"};
        // Near misses that must survive: no database name, no leading dot, a tail of four digits
        // instead of twelve, another word than "part", and a plain account file that the import
        // index does not list.
        const QStringList others{".notes.part-0123456789ab", "Acct3.mdb.part-0123456789ab",
                                 ".Acct2.mdb.part-0123", ".Acct2.mdb.staging-0123456789ab",
                                 "Acct2.mdb"};
        // The files are all created empty, so it is their names that decide which ones go.
        for (const QString& name : working + others)
            QVERIFY(QFile(importFolder() + name).open(QIODevice::WriteOnly));
        f.prompt->expectMessage(texts::LangText(3102));
        QCOMPARE(ImportFromIndex({{"Shop", "Acct1.mdb"}}, f.host), 1);
        QVERIFY(f.prompt->allAnswered());
        // Importing the one listed row also takes Acct1.mdb and the import index away, so exactly
        // the near misses remain. Both lists are sorted because the literal above is not in the
        // order of a folder listing.
        QStringList left = f.filesIn(importFolder());
        left.sort();
        QStringList kept = others;
        kept.sort();
        QCOMPARE(left, kept);
        QCOMPARE(f.liveRows().last(), (ListRow{"Shop Imported", "Acct2.mdb"}));
    }

    void importIndexEntryFailsAlone()
    {
        MaintenanceFixture f("pw1");
        f.addAccount("Shop", 4);
        f.addAccount("Depot", 2);
        exportIntoImportFolder(f, {{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}});
        // Same password: no prompt. "Shop Imported" is taken, so that entry stops and keeps its
        // file.
        f.addAccount("shop imported", 1);
        FailingFileOps ops;
        f.prompt->expectMessage("Shop Imported");
        // The names differ in case alone, so the comparison ignores case. The result counts the
        // accounts imported: Shop fails, Depot succeeds, giving 1. Depot becomes Acct4.mdb, as
        // "shop imported" already holds Acct3.mdb.
        QCOMPARE(ImportFromIndex({{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}, f.host), 1);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.host.importPrompts, 0);
        QCOMPARE(importRows(), (Rows{{"Shop", "Acct1.mdb"}}));
        QCOMPARE(f.liveRows().last(), (ListRow{"Depot Imported", "Acct4.mdb"}));
        QCOMPARE(f.users(f.dataDir() + "Acct4.mdb", "pw1"), 2);
    }

    // An import index that holds a trigger or whose Index is a view is refused as an account file
    // holding them is: nothing is imported and the Import folder stays as it was.
    void importRefusesAnIndexWithTriggersOrViews_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("trigger") << "trigger";
        QTest::newRow("view") << "view";
    }
    void importRefusesAnIndexWithTriggersOrViews()
    {
        QFETCH(QString, what);
        MaintenanceFixture f("pw1");
        f.addAccount("Shop", 4);
        exportIntoImportFolder(f, {{"Shop", "Acct1.mdb"}});
        // Planted after the export was copied, so the import index is affected and the live one is
        // not. The snapshots below are taken after it, so any later difference comes from the
        // import.
        plantInIndex(importIndexPath(), what);
        const Rows live = f.liveRows();
        const QStringList imports = f.filesIn(importFolder());

        f.prompt->expectMessage(texts::LangText(3551));
        QCOMPARE(ImportFromIndex({{"Shop", "Acct1.mdb"}}, f.host), 0);
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.liveRows(), live);
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
        QCOMPARE(f.filesIn(importFolder()), imports);
    }

    void importAccountFileWithAnotherPassword()
    {
        auto a = std::make_unique<MaintenanceFixture>("pw1");
        a->addAccount("Shop", 4);
        const QString out = a->folders->root() + "/out/";
        QDir().mkpath(out);
        a->prompt->expectInput("", out).expectMessage(texts::LangText(1267));
        ExportAccounts({{"Shop", "Acct1.mdb"}}, a->host);

        MaintenanceFixture b("pw2");
        b.addAccount("Home", 1);
        QVERIFY(testsupport::copyFolderFiles(out, importFolder()));
        b.prompt->expectMessage(texts::LangText(1625), MsgAnswer::Yes)
            .expectOpenFile(importFolder() + "Acct1.mdb");
        // Cancel at the password window: the file stays remembered.
        QVERIFY(!ImportAccountFile(b.host));
        QCOMPARE(importState().ImportPath, importFolder() + "Acct1.mdb");
        QCOMPARE(b.liveRows().size(), 1);

        // This call scripts no question and no file dialog, because the import goes on with the
        // path remembered from the cancelled one. It asks for the password, then for a name.
        b.host.importPasswords = {"pw1"};
        // Two blanks and 35 letters make 37 characters. Cutting to 30 keeps the blanks and 28
        // letters, and trimming then leaves 28. Trimming first would leave 30, so the expected
        // name pins the order of the two steps.
        b.prompt->expectInput(texts::LangText(1314), "  " + QString(35, 'S'));
        QVERIFY(ImportAccountFile(b.host));
        QVERIFY(b.prompt->allAnswered());
        const ListRow added = b.liveRows().last();
        QCOMPARE(added, (ListRow{QString(28, 'S'), "Acct2.mdb"})); // cut to 30, then trimmed
        QCOMPARE(b.users(b.dataDir() + "Acct2.mdb", "pw2"), 4);
        // Success clears the remembered path, so the next import starts with the file dialog
        // again.
        QVERIFY(importState().ImportPath.isEmpty());
        QVERIFY(shell::state().ImportPassword.isEmpty());
        // The source stays where it was.
        QVERIFY(QFile::exists(importFolder() + "Acct1.mdb"));
        QCOMPARE(platform::Database::open(datastore::indexDbPath())
                     .scalar("SELECT Version FROM [Index] WHERE File = 'Acct2.mdb'")
                     .toString(),
                 datastore::ProgramVersion); // the version of the account's first lock
    }

    void importAccountFileFailuresLeaveNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("corrupt");
        QTest::newRow("copy") << "copy" << false;
        // Here the copy is made but its content is wrong, which the import can notice only by
        // checking the copy against its source.
        QTest::newRow("copy differs") << "copy" << true;
        // The first rename comes no later than the one that commits the change, so a failure here
        // must still leave the site as it was.
        QTest::newRow("rename") << "rename" << false;
    }
    void importAccountFileFailuresLeaveNothing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, corrupt);
        MaintenanceFixture f("pw1");
        f.addAccount("Shop", 4);
        // Copied straight from the same site, so the password already fits and the script needs no
        // password.
        QVERIFY(testsupport::copyFile(f.dataDir() + "Acct1.mdb", importFolder() + "Acct1.mdb"));
        FailingFileOps ops(kind, 1, corrupt);
        f.prompt->expectMessage(texts::LangText(1625), MsgAnswer::Yes)
            .expectOpenFile(importFolder() + "Acct1.mdb")
            .expectInput("", "Again")
            .expectMessage("ImpAcct");
        QVERIFY(!ImportAccountFile(f.host));
        // Proves that the failure really struck. Without this the test could pass for some other
        // reason.
        QVERIFY(ops.fired());
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
        QCOMPARE(f.liveRows().size(), 1);
    }

    // Once committed, an import whose swap fails part-way says it is recorded and ends the program,
    // as the index and the account files need not match until the next start, which finishes it;
    // the sources stay in the Import folder until then.
    void importSwapFailingAfterTheCommitEndsTheProgram_data()
    {
        QTest::addColumn<bool>("fromIndex");
        QTest::newRow("import account file") << false;
        QTest::newRow("import from index") << true;
    }
    void importSwapFailingAfterTheCommitEndsTheProgram()
    {
        QFETCH(bool, fromIndex);
        // A site with one account and the same account ready in the Import folder.
        const auto prepare = [fromIndex](MaintenanceFixture& f) {
            f.addAccount("Shop", 4);
            if (fromIndex) {
                exportIntoImportFolder(f, {{"Shop", "Acct1.mdb"}});
            } else {
                QVERIFY(
                    testsupport::copyFile(f.dataDir() + "Acct1.mdb", importFolder() + "Acct1.mdb"));
            }
        };
        // ending: a message expected last.
        const auto import = [fromIndex](MaintenanceFixture& f, const QString& ending) {
            // An import from the index asks nothing when the password fits, while an import of a
            // file asks for confirmation, the file and a name.
            if (!fromIndex)
                f.prompt->expectMessage(texts::LangText(1625), MsgAnswer::Yes)
                    .expectOpenFile(importFolder() + "Acct1.mdb")
                    .expectInput("", "Again");
            if (!ending.isEmpty())
                f.prompt->expectMessage(ending);
            // Brings both results to one bool, true when the account counts as imported.
            return fromIndex ? ImportFromIndex({{"Shop", "Acct1.mdb"}}, f.host) == 1
                             : ImportAccountFile(f.host);
        };
        // The renames of an import that goes through: the first after the commit is a swap.
        int swap = 0;
        {
            importState() = {};
            // A rehearsal on a site of its own, where nothing fails, records the order of the file
            // operations. The position of the swap is looked up this way because it may differ
            // between the two kinds of import.
            MaintenanceFixture dry("pw1");
            prepare(dry);
            FailingFileOps ops;
            QVERIFY(import(dry, QString()));
            QVERIFY(dry.prompt->allAnswered());
            const QStringList renames = ops.calls().filter(QRegularExpression("^rename "));
            // The rename onto .site-change is the commit. The index i counts from 0 and
            // FailingFileOps from 1, so the commit is number i + 1 and the rename after it i + 2.
            // If the commit is renames[1], the failure is set for the third rename.
            for (qsizetype i = 0; i < renames.size() && swap == 0; ++i)
                if (renames[i].endsWith("/.site-change"))
                    swap = static_cast<int>(i) + 2;
            // A swap still at 0 means no commit was found, and one beyond the list means no rename
            // follows it. Either way the real run would have nothing to break.
            QVERIFY(swap > 0 && swap <= renames.size());
            platform::releaseSiteClaim();
        }
        // The rehearsal went through the same global import state, which must be empty again for
        // the real run.
        importState() = {};
        MaintenanceFixture f("pw1");
        prepare(f);
        // Cleared beforehand, so that a request seen afterwards can come from this import alone.
        shell::ResetProgramEndRequest();
        {
            // Built after prepare, as in the rehearsal, so that the renames are counted from the
            // same point. The block ends the failures before recovery runs.
            FailingFileOps ops("rename", swap);
            // The import reports success although the swap failed: after the commit the change
            // counts as made, and the message tells that it is still to be finished.
            QVERIFY(import(f, texts::LangText(3132)));
            QVERIFY(ops.fired());
        }
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(f.prompt->shown().constLast().contains(texts::LangText(3131)));
        QVERIFY(shell::ProgramEndRequested());
        // The request is global too and would otherwise be carried into the tests that follow.
        shell::ResetProgramEndRequest();
        // The record has to stay on disk, as it is what the recovery below works from.
        QVERIFY(QFile::exists(platform::siteChangeRecordPath(f.dataDir())));
        QVERIFY(QFile::exists(importFolder() + "Acct1.mdb"));
        if (fromIndex)
            QCOMPARE(importRows(), (Rows{{"Shop", "Acct1.mdb"}}));
        // The next start finishes it: the account and its row, together.
        QCOMPARE(platform::recoverSite(f.dataDir(), {backupFolder()}).outcome,
                 platform::SiteRecovery::Finished);
        platform::releaseSiteClaim();
        QCOMPARE(f.liveRows().size(), 2);
        QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Acct2.mdb", "Brevik.mdb"}));
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 4);
    }

    void importRefusesWhatIsNoAccountDatabase()
    {
        MaintenanceFixture f("pw1");
        {
            // The inner block closes the database before the import opens it. Its password is the
            // right one, so the refusal must come from what the file holds.
            platform::Database other =
                platform::Database::create(importFolder() + "Acct5.mdb", "pw1");
            other.execute("CREATE TABLE Accounts (Description TEXT, File TEXT, Version TEXT)");
            other.execute("CREATE VIEW Sneaky AS SELECT * FROM Accounts");
        }
        // The name is asked before the refusal appears, so the content is judged after the last
        // question.
        f.prompt->expectMessage(texts::LangText(1625), MsgAnswer::Yes)
            .expectOpenFile(importFolder() + "Acct5.mdb")
            .expectInput("", "Other")
            .expectMessage(texts::LangText(2942));
        QVERIFY(!ImportAccountFile(f.host));
        QVERIFY(f.prompt->allAnswered());
        // No account was added to this site, so any row, or any file besides the index, would be
        // left over from the refused import.
        QCOMPARE(f.liveRows().size(), 0);
        QCOMPARE(f.filesIn(f.dataDir()), QStringList{"Brevik.mdb"});
    }
};

// A QCoreApplication is enough, since the boxes are answered by the scripted prompt. The moc
// include below is needed because the class with Q_OBJECT is defined in a source file, not in a
// header.
QTEST_GUILESS_MAIN(TestAccountExchange)
#include "tst_accountexchange.moc"
