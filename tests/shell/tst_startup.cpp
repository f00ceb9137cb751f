#include "IndexFixture.h"

#include "datastore/State.h"
#include "platform/ProfileFile.h"
#include "platform/SiteChange.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/SiteHold.h"
#include "shell/Startup.h"
#include "support/ClaimHolder.h"
#include "support/CopyFiles.h"
#include "support/FailingFileOps.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The test's process acts as the user nobody (file access checks and files it makes) while this
// lives.
struct ActingAsNobody {
    static constexpr uid_t Nobody = 65534;
    bool acting = false;
    ActingAsNobody() { acting = ::setegid(Nobody) == 0 && ::seteuid(Nobody) == 0; }
    ~ActingAsNobody()
    {
        [[maybe_unused]] const int u = ::seteuid(0);
        [[maybe_unused]] const int g = ::setegid(0);
    }
};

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

    // A site of two accounts under the program password "old"; with changeWaiting, a change of it
    // to "new" committed but cut short before its swap, as a killed program leaves it.
    void makeSiteWithPassword(const QString& data, bool changeWaiting)
    {
        makeSiteIn(data);
        shelltest::setPasswordRow(data + QStringLiteral("Brevik.mdb"),
                                  HashPassword(QStringLiteral("old"), 100), true);
        for (int n = 1; n <= 2; ++n)
            shelltest::addAccount(data, QStringLiteral("Site %1").arg(n), n, QStringLiteral("old"));
        if (!changeWaiting)
            return;
        datastore::current().DataDir = data;
        ApplyPasswordRow(ReadPasswordRow(data + QStringLiteral("Brevik.mdb")));
        datastore::current().CurPassword = QStringLiteral("old");
        testsupport::FailingFileOps ops(QStringLiteral("rename"), 2);
        ChangePassword(QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new"));
        QVERIFY(ops.fired());
        QVERIFY(platform::siteChangeWaiting(data));
        datastore::reset();
        resetState();
    }

    // How a start on a folder whose lock file it cannot use ends, by what waits there: with
    // nothing waiting it opens the site under the old password; with a change waiting it asks, and
    // finishes it (the new password) or ends without opening anything.
    // A file the lock file's name leads to must hold "victim!" still, whatever the start did.
    void expectStartWithoutClaim(const QString& data, const QString& waiting,
                                 const QString& untouched = {})
    {
        const QString lockFile = QDir::toNativeSeparators(platform::siteLockPath(data));
        TypingHost host;
        host.typed =
            waiting == QStringLiteral("finish") ? QStringLiteral("new") : QStringLiteral("old");
        if (waiting == QStringLiteral("nothing")) {
            prompt->expectMessage(texts::LangText(3512));
        } else {
            prompt->expectMessage(texts::LangText(3514), waiting == QStringLiteral("finish")
                                                             ? platform::MsgAnswer::Yes
                                                             : platform::MsgAnswer::No);
            if (waiting == QStringLiteral("leave"))
                prompt->expectMessage(texts::LangText(3517));
        }
        QCOMPARE(RunStartup(host), waiting == QStringLiteral("leave") ? StartupOutcome::SiteNotReady
                                                                      : StartupOutcome::Ready);
        if (!untouched.isEmpty())
            QCOMPARE(readAll(untouched), QByteArray("victim!"));
        // Told once, naming the lock file.
        const QString told = prompt->shown().value(0);
        QVERIFY2(told.contains(texts::LangText(3500).arg(QDir::toNativeSeparators(data), lockFile)),
                 qPrintable(told));
        QCOMPARE(host.asked, waiting == QStringLiteral("leave") ? 0 : 1);
        QCOMPARE(platform::siteChangeWaiting(data), waiting == QStringLiteral("leave"));
        for (int n = 1; n <= 2; ++n)
            QVERIFY(shelltest::opensWith(data + QStringLiteral("Acct%1.mdb").arg(n), host.typed));
    }

    // The shipped English texts, as an installation reads them from its program folder, so that
    // the messages are checked by their words.
    void loadEnglish()
    {
        const QString installed = programDir() + texts::LanguageDbName;
        QVERIFY(testsupport::copyFile(QStringLiteral(QUILLON_LANGUAGE_DB), installed));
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

    // A whole-site command refused beside another program says why even when the text table has
    // none of its texts (no language database): the program's own English, never a blank box.
    void wholeSiteRefusalWithoutTexts()
    {
        const QString data = folders->dataDir();
        makeSiteIn(data);
        testsupport::ClaimHolder other(data);
        QVERIFY2(other.awaitOutcome(), other.said().constData());
        QuietHost host;
        QCOMPARE(RunStartup(host), StartupOutcome::Ready);
        const shell::WholeSiteChange site(1111);
        prompt->expectMessage(QStringLiteral("another program has the data folder"));
        QVERIFY(site.refusedAndTold());
        const QString told = prompt->shown().value(0);
        QVERIFY2(told.contains(QDir::toNativeSeparators(data)), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("Close the other program")), qPrintable(told));
        platform::releaseSiteClaim();
    }

    // The lock file of the data folder is something the program cannot use as its claim. The start
    // says so, naming the lock file, what it is and what to do; it never writes or empties a file
    // the lock file's name leads to; with a change of the program password waiting it asks before
    // finishing it, and without a Yes it opens nothing.
    void startWithALockFileItCannotUse_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("waiting"); // nothing / finish / leave
        QTest::addColumn<int>("cause");
        QTest::addColumn<int>("remedy");
        // A folder is removed as a folder, and the remedy says that its name begins with a dot,
        // which file managers hide.
        const struct {
            const char* name;
            int cause;
            int remedy;
        } kinds[] = {{"link to a user's file", 3501, 3508},
                     {"link to /dev/null", 3501, 3508},
                     {"dangling link", 3501, 3508},
                     {"folder", 3502, 3714},
                     {"fifo", 3503, 3508},
                     {"hard link to a user's file", 3504, 3508}};
        for (const auto& k : kinds)
            for (const char* waiting : {"nothing", "finish", "leave"})
                QTest::addRow("%s, %s", k.name, waiting)
                    << QString::fromLatin1(k.name) << QString::fromLatin1(waiting) << k.cause
                    << k.remedy;
    }
    void startWithALockFileItCannotUse()
    {
        QFETCH(QString, kind);
        QFETCH(QString, waiting);
        QFETCH(int, cause);
        QFETCH(int, remedy);
        loadEnglish();
        const QString data = folders->dataDir();
        makeSiteWithPassword(data, waiting != QStringLiteral("nothing"));
        const QString lock = platform::siteLockPath(data);
        const QString users = folders->root() + QStringLiteral("/victim.txt");
        writeFile(users, "victim!");
        const QByteArray nativeLock = QFile::encodeName(lock);
        if (kind == QStringLiteral("link to a user's file"))
            QVERIFY(QFile::link(users, lock));
        else if (kind == QStringLiteral("link to /dev/null"))
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), lock));
        else if (kind == QStringLiteral("dangling link"))
            QVERIFY(QFile::link(folders->root() + QStringLiteral("/missing"), lock));
        else if (kind == QStringLiteral("folder"))
            QVERIFY(QDir().mkdir(lock));
        else if (kind == QStringLiteral("fifo"))
            QCOMPARE(::mkfifo(nativeLock.constData(), 0644), 0);
        else
            QCOMPARE(::link(QFile::encodeName(users).constData(), nativeLock.constData()), 0);

        expectStartWithoutClaim(data, waiting, users);
        const QString told = prompt->shown().value(0);
        QVERIFY2(told.contains(texts::LangText(cause)), qPrintable(told));
        const QString remedyText =
            remedy == 3714 ? texts::LangText(3714).arg(".site-lock") : texts::LangText(3508);
        QVERIFY2(told.contains(remedyText), qPrintable(told));
        // What the name leads to is as it was, and so is the name.
        QCOMPARE(readAll(users), QByteArray("victim!"));
        QVERIFY(!QFileInfo(folders->root() + QStringLiteral("/missing")).exists());
        struct stat st {};
        QCOMPARE(::lstat(nativeLock.constData(), &st), 0);
        QCOMPARE(S_ISLNK(st.st_mode),
                 kind.contains(QStringLiteral("link")) && !kind.startsWith(QStringLiteral("hard")));
        platform::releaseSiteClaim();
    }

    // The file system opens the lock file but refuses to lock it (a network share without file
    // locks): the start says so, naming the folder, the lock file and the system's words, and
    // that the folder is to be put where locks work; it opens the site without a claim, and a
    // change to the whole site is refused with the same cause.
    void startOnAShareThatRefusesLocks()
    {
        loadEnglish();
        const QString data = folders->dataDir();
        makeSiteWithPassword(data, false);
        platform::setLockCall([](int, struct flock*) {
            errno = ENOLCK;
            return -1;
        });
        TypingHost host;
        host.typed = QStringLiteral("old");
        prompt->expectMessage(texts::LangText(3512));
        const StartupOutcome got = RunStartup(host);
        const shell::WholeSiteChange site(1113);
        platform::setLockCall(nullptr);
        platform::releaseSiteClaim();
        QCOMPARE(got, StartupOutcome::Ready);
        const QString lockFile = QDir::toNativeSeparators(platform::siteLockPath(data));
        const QString system = QString::fromLocal8Bit(std::strerror(ENOLCK));
        const QString told = prompt->shown().value(0);
        QVERIFY2(told.contains(texts::LangText(3500).arg(QDir::toNativeSeparators(data), lockFile)),
                 qPrintable(told));
        QVERIFY2(told.contains(texts::LangText(3506).arg(system)), qPrintable(told));
        QVERIFY2(told.contains(texts::LangText(3510)), qPrintable(told));
        QVERIFY2(!told.contains(texts::LangText(3511)), qPrintable(told));
        QVERIFY(!site.held());
        QVERIFY2(site.refusal().contains(texts::LangText(3302).arg(texts::LangText(1113),
                                                                   QDir::toNativeSeparators(data))),
                 qPrintable(site.refusal()));
        QVERIFY2(site.refusal().contains(lockFile) && site.refusal().contains(system),
                 qPrintable(site.refusal()));
    }

    // The lock file belongs to another user, who made it with the usual mode 0644: this user may
    // read it but not lock the folder for itself. The start says whose file it is, its mode and
    // what to do, instead of that another program uses the folder; a change waiting is finished
    // when the user says no other program uses the folder. The program runs as the user nobody
    // on a site of nobody's, beside a lock file of root's.
    void startWithAnotherUsersLockFile_data()
    {
        QTest::addColumn<QString>("waiting");
        for (const char* waiting : {"nothing", "finish", "leave"})
            QTest::newRow(waiting) << QString::fromLatin1(waiting);
    }
    void startWithAnotherUsersLockFile()
    {
        QFETCH(QString, waiting);
        if (::geteuid() != 0)
            QSKIP("needs root, to act as another user");
        loadEnglish();
        const QString data = folders->dataDir();
        makeSiteWithPassword(data, waiting != QStringLiteral("nothing"));
        QDirIterator it(folders->root(),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        QStringList all{folders->root()};
        while (it.hasNext())
            all.append(it.next());
        for (const QString& path : all)
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), ActingAsNobody::Nobody,
                              ActingAsNobody::Nobody),
                     0);
        QCOMPARE(::chmod(QFile::encodeName(folders->root()).constData(), 0755), 0);
        const QString lock = platform::siteLockPath(data);
        writeFile(lock, QByteArray());
        QCOMPARE(::chmod(QFile::encodeName(lock).constData(), 0644), 0);
        {
            ActingAsNobody nobody;
            QVERIFY(nobody.acting);
            expectStartWithoutClaim(data, waiting);
            platform::releaseSiteClaim();
        }
        const QString told = prompt->shown().value(0);
        QVERIFY2(told.contains(
                     texts::LangText(3505).arg(QStringLiteral("root"), QStringLiteral("0644"))),
                 qPrintable(told));
        QVERIFY2(told.contains(texts::LangText(3509)), qPrintable(told));
        QVERIFY(QFileInfo(lock).isFile());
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
            QVERIFY(testsupport::copyFile(data + QStringLiteral("Brevik.mdb"), backup));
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
