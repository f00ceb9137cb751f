#include "IndexFixture.h"

#include "datastore/State.h"
#include "platform/ProfileFile.h"
#include "platform/SiteChange.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/Startup.h"
#include "support/ClaimHolder.h"
#include "support/FailingFileOps.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace shell;

namespace {

// A start-up host without windows: no program password, no maintenance request, time and date
// changes counted.
struct QuietHost final : StartupHost {
    bool menusEnabled = false;
    int timeAndDateChanges = 0;
    void setProtectedMenus(bool enabled) override { menusEnabled = enabled; }
    bool askProgramPassword() override { return false; }
    bool maintenanceRequested() override { return false; }
    bool showMaintenance() override { return false; }
    bool canChangeTimeAndDate() override { return true; }
    void changeTimeAndDate() override { ++timeAndDateChanges; }
};

// A host that types one password into the program password prompt.
struct TypingHost final : StartupHost {
    QString typed;
    int asked = 0;
    void setProtectedMenus(bool) override {}
    bool askProgramPassword() override
    {
        ++asked;
        return QuillonPassword(typed) == Verdict::Accepted;
    }
    bool maintenanceRequested() override { return false; }
    bool showMaintenance() override { return false; }
    bool canChangeTimeAndDate() override { return false; }
    void changeTimeAndDate() override {}
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    QString programDir() const { return folders->programDir(); }
    QString settingsPath() const { return programDir() + QStringLiteral("Brevik.ini"); }
    // The settings name data as the data folder (no time question), which holds a new index.
    void makeSiteIn(const QString& data)
    {
        QVERIFY(platform::ProfileFile::write(settingsPath(), QStringLiteral("Options"),
                                             QStringLiteral("TimeDatePrompt"),
                                             QStringLiteral("False")));
        QVERIFY(platform::ProfileFile::write(settingsPath(), QStringLiteral("StartUp"),
                                             QStringLiteral("Directory"), data));
        shelltest::makeIndexDb(data + QStringLiteral("Brevik.mdb"));
    }

    // The shipped English texts, as an installation reads them from its program folder, so that
    // the messages are checked by their words.
    void loadEnglish()
    {
        const QString installed = programDir() + texts::LanguageDbName;
        QVERIFY(QFile::copy(QStringLiteral(QUILLON_LANGUAGE_DB), installed));
        QFile(installed).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(texts::LoadLang(programDir(), QStringLiteral("English")));
    }

private slots:
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        datastore::reset();
        resetState();
        texts::resetTextTable();
    }
    void cleanup()
    {
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        platform::setPrompt(nullptr);
        prompt.reset();
        folders.reset();
    }

    // An index database that is not a database is reported as such, naming the file; only a
    // keyed file with a wrong key is a wrong password, and the index is never keyed.
    void indexThatIsNoDatabaseIsNamed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QByteArray noise(4096, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QTest::newRow("random bytes, page-sized") << noise << "is not a database";
        QTest::newRow("random bytes, odd size") << noise.left(1500) << "is not a database";
        QTest::newRow("empty file") << QByteArray() << "is empty";
    }
    void indexThatIsNoDatabaseIsNamed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString index = programDir() + QStringLiteral("Brevik.mdb");
        writeFile(index, content);
        prompt->expectMessage(QDir::toNativeSeparators(index) + QStringLiteral("': the file ") +
                              reason);
        QuietHost host;
        QCOMPARE(RunStartup(host), StartupOutcome::NoIndexDatabase);
        QVERIFY(!prompt->shown().join(QLatin1Char('\n')).contains(QStringLiteral("password")));
        QFile f(index);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content); // left as it was
    }

    // The data folder setting typed without its trailing separator: an existing folder is used as
    // that folder; any other value keeps the file name glued to it, and the user is told which
    // index file is being made.
    void dataFolderSettingWithoutSeparator()
    {
        const QString data = folders->dataDir().chopped(1);
        QVERIFY(platform::ProfileFile::write(settingsPath(), QStringLiteral("Options"),
                                             QStringLiteral("TimeDatePrompt"),
                                             QStringLiteral("False")));
        QVERIFY(platform::ProfileFile::write(settingsPath(), QStringLiteral("StartUp"),
                                             QStringLiteral("Directory"), data));
        QuietHost host;
        QCOMPARE(RunStartup(host), StartupOutcome::Ready);
        QCOMPARE(datastore::current().DataDir, folders->dataDir());
        QVERIFY(QFile::exists(folders->dataDir() + QStringLiteral("Brevik.mdb")));
        QVERIFY(!QFile::exists(data + QStringLiteral("Brevik.mdb")));

        const QString glued = data + QStringLiteral("2");
        QVERIFY(platform::ProfileFile::write(settingsPath(), QStringLiteral("StartUp"),
                                             QStringLiteral("Directory"), glued));
        prompt->expectMessage(QStringLiteral("A new index database is being created as \"") +
                              QDir::toNativeSeparators(glued + QStringLiteral("Brevik.mdb")) +
                              QLatin1Char('"'));
        datastore::reset();
        resetState();
        QCOMPARE(RunStartup(host), StartupOutcome::Ready);
        QVERIFY(QFile::exists(glued + QStringLiteral("Brevik.mdb")));
    }

    // Start-up rewrites the three keys whose value (a missing key counting as "0") is one
    // character long as "False": a stored "1" included, which would otherwise be read as True.
    // Longer values stay as they are.
    void startRewritesOneCharacterSettings_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("after");
        QTest::newRow("0") << true << "0"
                           << "False";
        QTest::newRow("1") << true << "1"
                           << "False";
        QTest::newRow("other single character") << true << "T"
                                                << "False";
        QTest::newRow("1 between blanks") << true << " 1 "
                                          << "False";
        QTest::newRow("missing key") << false << ""
                                     << "False";
        QTest::newRow("True") << true << "True"
                              << "True";
        QTest::newRow("False") << true << "False"
                               << "False";
        QTest::newRow("-1") << true << "-1"
                            << "-1";
        QTest::newRow("10") << true << "10"
                            << "10";
        QTest::newRow("empty") << true << ""
                               << "";
    }
    void startRewritesOneCharacterSettings()
    {
        QFETCH(bool, present);
        QFETCH(QString, stored);
        QFETCH(QString, after);
        makeSiteIn(folders->dataDir());
        const QList<QPair<QString, QString>> keys = {
            {"Options", "Reader"}, {"Settings", "UserAdd"}, {"Settings", "UserDelete"}};
        // A neighbour of one character that start-up has no business with.
        QVERIFY(platform::ProfileFile::write(settingsPath(), "Settings", "Neighbour", "1"));
        for (const auto& [section, key] : keys)
            if (present)
                QVERIFY(platform::ProfileFile::write(settingsPath(), section, key, stored));
        QuietHost host;
        QCOMPARE(RunStartup(host), StartupOutcome::Ready);
        for (const auto& [section, key] : keys)
            QCOMPARE(platform::ProfileFile::read(settingsPath(), section, key, "<none>"), after);
        QCOMPARE(platform::ProfileFile::read(settingsPath(), "Settings", "Neighbour", "<none>"),
                 QString("1"));
        platform::releaseSiteClaim();
    }

    // A password change cut short: committed (the swap refused at its first file) it is finished
    // by the start before the password is asked, and the new password opens the site; never
    // committed (the record refused) the old one does. No working copy is left either way.
    void startFinishesOrDropsAPasswordChange_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("inForce");
        QTest::newRow("committed") << "rename" << 2 << "new";
        QTest::newRow("not committed") << "write" << 1 << "old";
    }
    void startFinishesOrDropsAPasswordChange()
    {
        QFETCH(QString, kind);
        QFETCH(int, nth);
        QFETCH(QString, inForce);
        const QString data = folders->dataDir();
        makeSiteIn(data);
        shelltest::setPasswordRow(data + QStringLiteral("Brevik.mdb"),
                                  HashPassword(QStringLiteral("old"), 100), true);
        for (int n = 1; n <= 3; ++n)
            shelltest::addAccount(data, QStringLiteral("Site %1").arg(n), n, QStringLiteral("old"));
        datastore::current().DataDir = data;
        ApplyPasswordRow(ReadPasswordRow(data + QStringLiteral("Brevik.mdb")));
        datastore::current().CurPassword = QStringLiteral("old");
        {
            testsupport::FailingFileOps ops(kind, nth);
            ChangePassword(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new"));
            QVERIFY(ops.fired());
        }
        QCOMPARE(QFile::exists(platform::siteChangeRecordPath(data)),
                 inForce == QStringLiteral("new"));

        // The program starts again.
        datastore::reset();
        resetState();
        TypingHost host;
        host.typed = inForce;
        QCOMPARE(RunStartup(host), StartupOutcome::Ready);
        QCOMPARE(host.asked, 1);
        QCOMPARE(datastore::current().CurPassword, inForce);
        for (int n = 1; n <= 3; ++n)
            QVERIFY(shelltest::opensWith(data + QStringLiteral("Acct%1.mdb").arg(n), inForce));
        // No working copy is left; the lock file of this program's claim is there.
        QCOMPARE(QDir(data)
                     .entryList(QDir::Files | QDir::Hidden)
                     .filter(QRegularExpression(QStringLiteral("^\\.(?!site-lock$)"))),
                 QStringList());
        platform::releaseSiteClaim();
    }

    // The start removes the program's own leftovers without a box, and notes each one in the
    // start-up log; a user's file that only looks like one stays and is not mentioned.
    void startLogsTheWorkingCopiesItRemoved()
    {
        const QString data = folders->dataDir();
        makeSiteIn(data);
        const QString leftover = data + QStringLiteral(".Acct1.mdb.part-0123456789ab");
        const QString users = data + QStringLiteral("notes.txt.tmp-20240101");
        writeFile(leftover, "x");
        writeFile(users, "the user's");
        QuietHost host;
        QCOMPARE(RunStartup(host), StartupOutcome::Ready);
        QVERIFY(!QFile::exists(leftover));
        QVERIFY(QFile::exists(users));
        QFile log(programDir() + QStringLiteral("Startup.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY2(text.contains(QDir::toNativeSeparators(leftover)), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("notes.txt")));
        QCOMPARE(log.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        platform::releaseSiteClaim();
    }

    // A record of a change the start cannot use is described as it is (nothing was changed), with
    // its path shown whole; the user may set it aside, after which the start goes on on a clean
    // folder, or leave it, with its copies, where it is.
    void startOffersToSetAsideARecordItCannotUse_data()
    {
        QTest::addColumn<bool>("setAside");
        QTest::newRow("left in place") << false;
        QTest::newRow("set aside") << true;
    }
    void startOffersToSetAsideARecordItCannotUse()
    {
        QFETCH(bool, setAside);
        loadEnglish();
        const QString data = folders->dataDir();
        makeSiteIn(data);
        const QString record = platform::siteChangeRecordPath(data);
        writeFile(record, QByteArray("Quillon site change 1\nremove\t/etc/ho\0sts\nend\n", 45));
        const QString staged = data + QStringLiteral(".Acct1.mdb.staging-0123456789ab");
        writeFile(staged, "x");
        prompt->expectMessage(texts::LangText(3121),
                              setAside ? platform::MsgAnswer::Yes : platform::MsgAnswer::No);
        if (setAside)
            prompt->expectMessage(texts::LangText(3122));
        QuietHost host;
        QCOMPARE(RunStartup(host), StartupOutcome::Ready);
        const QString shown = prompt->shown().value(0);
        QVERIFY2(shown.contains(QStringLiteral("/etc/ho\u2400sts")), qPrintable(shown));
        QVERIFY2(shown.contains(QDir::toNativeSeparators(record)), qPrintable(shown));
        QVERIFY(!shown.contains(QStringLiteral("left in place")));
        QCOMPARE(QFile::exists(record), !setAside);
        QCOMPARE(QFile::exists(staged), !setAside);
        const QStringList aside =
            QDir(data).entryList({QStringLiteral("Unfinished change *")}, QDir::Dirs);
        QCOMPARE(aside.size(), setAside ? 1 : 0);
        if (setAside) {
            QVERIFY(QFile::exists(data + aside.first() + QStringLiteral("/site-change record")));
            QVERIFY(QFile::exists(data + aside.first() +
                                  QStringLiteral("/Acct1.mdb.staging-0123456789ab")));
        }
        platform::releaseSiteClaim();
    }

    // A committed record that this start trusts but cannot finish (a swap refused): the site is
    // part old, part new, so the start says so and stops before reading the index.
    void startStopsOnAChangeItCannotFinish()
    {
        loadEnglish();
        const QString data = folders->dataDir();
        makeSiteIn(data);
        shelltest::addAccount(data, QStringLiteral("Site 1"), 1, QString());
        {
            platform::SiteChange change(data);
            writeFile(change.stage(data + QStringLiteral("Acct1.mdb")), "new");
            testsupport::FailingFileOps ops(QStringLiteral("rename"), 2);
            QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
        }
        prompt->expectMessage(texts::LangText(3124));
        QuietHost host;
        {
            testsupport::FailingFileOps ops(QStringLiteral("rename"), 1);
            QCOMPARE(RunStartup(host), StartupOutcome::SiteNotReady);
        }
        QVERIFY(prompt->shown().value(0).contains(texts::LangText(3125)));
        QVERIFY(QFile::exists(platform::siteChangeRecordPath(data)));
        QVERIFY(!host.menusEnabled);
        platform::releaseSiteClaim();
    }

    // Another program holds the data folder while a committed change waits there: the start says
    // so and reads nothing of the site (the index here is no database: reading it would fail).
    // With no change waiting it goes on beside the other program.
    void startBesideAnotherProgram_data()
    {
        QTest::addColumn<bool>("changeWaiting");
        QTest::newRow("a committed change waiting") << true;
        QTest::newRow("nothing waiting") << false;
    }
    void startBesideAnotherProgram()
    {
        QFETCH(bool, changeWaiting);
        loadEnglish();
        const QString data = folders->dataDir();
        makeSiteIn(data);
        testsupport::ClaimHolder other(data);
        QVERIFY2(other.awaitOutcome(), other.said().constData());
        QCOMPARE(other.outcome(), static_cast<int>(platform::SiteRecovery::Clean));
        if (changeWaiting) {
            platform::SiteChange change(data);
            writeFile(change.stage(data + QStringLiteral("Brevik.mdb")), "not a database");
            testsupport::FailingFileOps ops(QStringLiteral("rename"), 2);
            QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
            // Swapped already: the index as the change leaves it, not readable as a database.
            writeFile(data + QStringLiteral("Brevik.mdb"), "half changed");
            prompt->expectMessage(texts::LangText(3120).arg(QDir::toNativeSeparators(data)));
        }
        QuietHost host;
        QCOMPARE(RunStartup(host),
                 changeWaiting ? StartupOutcome::SiteNotReady : StartupOutcome::Ready);
        QCOMPARE(host.menusEnabled, !changeWaiting);
        QCOMPARE(QFile::exists(platform::siteChangeRecordPath(data)), changeWaiting);
        platform::releaseSiteClaim();
    }

    // The index is missing while account files are there (real accounts, or files known only by
    // their names): no new empty index without a password is made over them in either folder;
    // the start says what is missing, naming the files, and stops; when the Backup folder holds
    // the index of the last full backup it also says where and how to bring it back. With no
    // account file a new index is made, as before.
    void missingIndexBesideAccountsStopsTheStart_data()
    {
        QTest::addColumn<QString>("accounts");
        QTest::addColumn<QString>("backupIndex"); // its name in the Backup folder
        QTest::newRow("accounts present") << "databases"
                                          << "";
        QTest::newRow("accounts present, a full backup") << "databases"
                                                         << "Brevik.Bak";
        QTest::newRow("account files by name, a full backup in lower case") << "names"
                                                                            << "brevik.bak";
        QTest::newRow("no accounts") << ""
                                     << "";
    }
    void missingIndexBesideAccountsStopsTheStart()
    {
        QFETCH(QString, accounts);
        QFETCH(QString, backupIndex);
        loadEnglish();
        const QString data = folders->dataDir();
        makeSiteIn(data);
        const QString backup = programDir() + QStringLiteral("Backup/") + backupIndex;
        if (!backupIndex.isEmpty()) {
            QVERIFY(QDir().mkpath(programDir() + QStringLiteral("Backup")));
            QVERIFY(QFile::copy(data + QStringLiteral("Brevik.mdb"), backup));
        }
        if (accounts == QStringLiteral("databases")) {
            shelltest::addAccount(data, QStringLiteral("Site 1"), 1, QStringLiteral("pw"));
            shelltest::addAccount(data, QStringLiteral("Site 2"), 2, QStringLiteral("pw"));
        } else if (accounts == QStringLiteral("names")) {
            writeFile(data + QStringLiteral("Acct1.mdb"), "account");
            writeFile(data + QStringLiteral("Acct2.mdb"), "account");
        }
        if (!accounts.isEmpty())
            prompt->expectMessage(texts::LangText(3128).arg(
                QDir::toNativeSeparators(data + QStringLiteral("Brevik.mdb")),
                QStringLiteral("Acct1.mdb, Acct2.mdb")));
        QVERIFY(QFile::remove(data + QStringLiteral("Brevik.mdb")));
        QuietHost host;
        QCOMPARE(RunStartup(host),
                 accounts.isEmpty() ? StartupOutcome::Ready : StartupOutcome::SiteNotReady);
        QVERIFY(prompt->allAnswered());
        const QString toBringBack = texts::LangText(3342).arg(
            QDir::toNativeSeparators(backup),
            QLocale::system().toString(QFileInfo(backup).lastModified(), QLocale::ShortFormat));
        if (!accounts.isEmpty())
            QCOMPARE(prompt->shown().last().endsWith(QStringLiteral("\r\n\r\n") + toBringBack),
                     !backupIndex.isEmpty());
        QCOMPARE(QFile::exists(data + QStringLiteral("Brevik.mdb")), accounts.isEmpty());
        QVERIFY(!QFile::exists(programDir() + QStringLiteral("Brevik.mdb")));
        QCOMPARE(host.menusEnabled, accounts.isEmpty());
        platform::releaseSiteClaim();
    }
};

int main(int argc, char** argv)
{
    int rc = 0;
    if (testsupport::runAsClaimHolder(argc, argv, rc))
        return rc;
    QCoreApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
