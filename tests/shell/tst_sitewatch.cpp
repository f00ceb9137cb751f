// A program that finds its site changed under it by another program writes nothing more to it, and
// says what happened and what to do (shell/SiteWatch). The other program's change is made here the
// way its commit and swap leave the folder: a record of a change waiting, an index or an account
// file renamed over.

#include "IndexFixture.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/ProfileFile.h"
#include "platform/SiteChange.h"
#include "platform/SiteClaim.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/Startup.h"
#include "support/CopyFiles.h"
#include "support/EnglishTexts.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdio>

using namespace shell;

namespace {

const QString Key = QStringLiteral("pw1");

struct TypingHost final : StartupHost {
    void setProtectedMenus(bool) override {}
    bool askProgramPassword() override { return QuillonPassword(Key) == Verdict::Accepted; }
    bool maintenanceRequested() override { return false; }
    bool showMaintenance() override { return false; }
    bool canChangeTimeAndDate() override { return false; }
    void changeTimeAndDate() override {}
};

// Replaces path by a copy of itself, as another program's swap does (a new file under the name).
void renameOver(const QString& path)
{
    const QString copy = path + QStringLiteral(".other");
    QVERIFY(testsupport::copyFile(path, copy));
    QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) ==
            0);
}

} // namespace

class TestSiteWatch : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    QString data;

    QString lead() const { return texts::LangText(3310).arg(QDir::toNativeSeparators(data)); }
    int indexRows() const
    {
        return platform::Database::open(data + "Brevik.mdb", {}, {false, true})
            .scalar("SELECT count(*) FROM [Index]")
            .toInt();
    }

private slots:
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        datastore::reset();
        resetState();
        testsupport::loadEnglishTexts();
        data = folders->dataDir();
        const QString ini = folders->programDir() + "Brevik.ini";
        QVERIFY(platform::ProfileFile::write(ini, "StartUp", "Directory", data));
        QVERIFY(platform::ProfileFile::write(ini, "Options", "TimeDatePrompt", "False"));
        shelltest::makeIndexDb(data + "Brevik.mdb");
        shelltest::setPasswordRow(data + "Brevik.mdb", HashPassword(Key, 1000), true);
        shelltest::addAccount(data, "Shop", 1, Key);
        TypingHost host;
        QCOMPARE(RunStartup(host), StartupOutcome::Ready);
    }
    void cleanup()
    {
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join('\n')));
        platform::releaseSiteClaim();
        platform::setPrompt(nullptr);
        prompt.reset();
        folders.reset();
    }

    // Another program's change put its index in the place of this one's. When it changed the
    // program password, New Account is refused, saying so, and makes neither file nor row; when
    // the password in force still opens it (another program's restore or import, this program's
    // own compaction), New Account goes on.
    void replacedIndexStopsWritesUnderANewKey_data()
    {
        QTest::addColumn<QString>("password"); // of the index put in place
        QTest::newRow("another password") << "pw2";
        QTest::newRow("the same password") << Key;
    }
    void replacedIndexStopsWritesUnderANewKey()
    {
        QFETCH(QString, password);
        const QString other = data + "Brevik.mdb.other";
        QVERIFY(testsupport::copyFile(data + "Brevik.mdb", other));
        shelltest::setPasswordRow(other, HashPassword(password, 1000), true);
        QVERIFY(::rename(QFile::encodeName(other).constData(),
                         QFile::encodeName(data + "Brevik.mdb").constData()) == 0);
        if (password == Key) {
            QCOMPARE(datastore::NewAccountFile("Yard"), QStringLiteral("Acct2.mdb"));
            QCOMPARE(indexRows(), 2);
            return;
        }
        prompt->expectMessage(lead());
        QCOMPARE(datastore::NewAccountFile("Yard"), QString());
        QVERIFY(prompt->shown().last().contains(texts::LangText(3311)));
        QVERIFY(prompt->shown().last().contains(texts::LangText(3314)));
        QCOMPARE(indexRows(), 1);
        QVERIFY(!QFile::exists(data + "Acct2.mdb"));
    }

    // A record of another program's change appeared (cut short after its commit): an account is
    // not opened for writing, since the next start would swap it out and undo what is written; a
    // change this program makes itself, holding the folder, is not stopped by the watch.
    void waitingChangeStopsWrites()
    {
        QFile record(platform::siteChangeRecordPath(data));
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write("Quillon site change 1\nend\n");
        record.close();
        try {
            platform::Database::open(data + "Acct1.mdb", Key);
            QFAIL("the account was opened for writing");
        } catch (const platform::DbError& e) {
            QVERIFY2(e.description().startsWith(lead()), qPrintable(e.description()));
            QVERIFY(e.description().contains(texts::LangText(3312)));
        }
        // Reading stays possible, and so does this program's own change of the whole site.
        platform::Database::open(data + "Acct1.mdb", Key, {false, true}).close();
        const platform::FolderToItself hold(data, QStringLiteral("test"));
        QVERIFY(hold.held());
        platform::Database::open(data + "Acct1.mdb", Key).close();
    }

    // An account file renamed over while this program had it open: the engine refuses the write,
    // and the refusal says that another program replaced the file, not only "read-only".
    void writeToAReplacedFileNamesTheCause()
    {
        platform::Database acct = platform::Database::open(data + "Acct1.mdb", Key);
        acct.scalar("SELECT count(*) FROM Accounts");
        renameOver(data + "Acct1.mdb");
        try {
            acct.execute("INSERT INTO Accounts VALUES ('Yard')");
            QFAIL("the write to a replaced file went through");
        } catch (const platform::DbError& e) {
            QVERIFY2(e.description().startsWith(lead()), qPrintable(e.description()));
            QVERIFY(e.description().contains(
                texts::LangText(3313).arg(QDir::toNativeSeparators(data + "Acct1.mdb"))));
        }
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestSiteWatch t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sitewatch.moc"
