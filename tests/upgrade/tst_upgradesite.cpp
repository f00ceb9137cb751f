// The upgrade program works on whole sites only, and its update of the databases is one change of
// the site: it first finishes a change of the site cut short (a program password change committed
// but not yet swapped in), so that what it upgrades and what it backs up is under one password and
// is never undone by a later start; and a child process running the update, killed just before or
// just after each of its renames, leaves a site that the next start brings wholly to before or
// wholly to after the upgrade.

#include "OlderRelease.h"

#include "datastore/ProgramFolders.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "platform/Prompt.h"
#include "platform/SiteChange.h"
#include "platform/SiteClaim.h"
#include "shell/Passwords.h"
#include "support/FailingFileOps.h"
#include "support/KilledChild.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "upgrade/UpgradeRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <functional>

using platform::Database;
using platform::MsgAnswer;
using namespace upgrade;

using olderrelease::dump;

namespace {

const char* const ChildSwitch = "--upgrade-child";
const QString OldKey = QStringLiteral("old");
const QString NewKey = QStringLiteral("new");
constexpr int AccountCount = 2;

olderrelease::Lock door(int n)
{
    olderrelease::Lock l;
    l.lockNo = 1;
    l.description = QStringLiteral("Door %1").arg(n);
    l.slots_ = {{1, QStringLiteral("Master"), QStringLiteral("4071%1").arg(n)}};
    l.events = {QStringLiteral("UnLock")};
    return l;
}

QString accountName(int n)
{
    return QStringLiteral("Acct%1.mdb").arg(n);
}

// An older-release site in dataDir, keyed with key, and the settings file of programDir naming it.
void makeOlderSite(const QString& programDir, const QString& dataDir, const QString& key)
{
    QStringList files;
    for (int n = 1; n <= AccountCount; ++n)
        files.append(accountName(n));
    olderrelease::createIndex(dataDir, files, key);
    for (int n = 1; n <= AccountCount; ++n)
        olderrelease::createAccount(dataDir + accountName(n), key, {door(n)}, 3);
    QVERIFY(platform::ProfileFile::write(programDir + QStringLiteral("Brevik.ini"),
                                         QStringLiteral("StartUp"), QStringLiteral("Directory"),
                                         dataDir));
}

// The index and every account of the site, each as text. The upgrade stores the program password
// as a salted hash, new at each run: it is checked to be of the password key and then left out.
QStringList siteDump(const QString& dataDir, const QString& key)
{
    const QString index = dataDir + QStringLiteral("Brevik.mdb");
    const StoredPassword stored = readStoredPassword(index);
    if (!shell::CheckPassword(key, stored.password, stored.passSecure).accepted)
        return {QStringLiteral("the index does not take the password")};
    QStringList out{dump(index, QString()).replace(stored.password, QStringLiteral("(password)"))};
    for (int n = 1; n <= AccountCount; ++n)
        out.append(dump(dataDir + accountName(n), key));
    return out;
}

// Working copies left in folder (the lock file of a program's claim is none).
QStringList workingCopies(const QString& folder)
{
    QStringList found = QDir(folder)
                            .entryList(QDir::Files | QDir::Hidden | QDir::System)
                            .filter(QRegularExpression(QStringLiteral("^\\.|\\.tmp-|-journal$")));
    found.removeAll(platform::siteLockFileName());
    return found;
}

// In the child: the process is killed with SIGKILL just before or just after the n-th rename.
class KillingFileOps final : public platform::FileOps {
public:
    KillingFileOps(bool after, int nth) : m_after(after), m_nth(nth) { platform::setFileOps(this); }
    ~KillingFileOps() override { platform::setFileOps(nullptr); }
    KillingFileOps(const KillingFileOps&) = delete;
    KillingFileOps& operator=(const KillingFileOps&) = delete;
    void rename(const QString& from, const QString& to) override
    {
        killAround([&] { FileOps::rename(from, to); });
    }
    void renameUnflushed(const QString& from, const QString& to) override
    {
        killAround([&] { FileOps::renameUnflushed(from, to); });
    }
    int count() const { return m_count; }

private:
    template <typename Step> void killAround(const Step& step)
    {
        const bool now = ++m_count == m_nth;
        if (now && !m_after)
            std::raise(SIGKILL);
        step();
        if (now && m_after)
            std::raise(SIGKILL);
    }

    bool m_after;
    int m_nth;
    int m_count = 0;
};

// The child: runs the update of the site the settings of programDir name, as the upgrade
// program's Update command does, with the kill armed; prints the number of renames it made.
int runChild(const QString& programDir, bool after, int nth)
{
    platform::setProgramFolder(programDir);
    testsupport::ScriptedPrompt prompt;
    platform::setPrompt(&prompt);
    prompt.expectMessage(QString(), MsgAnswer::Yes).expectMessage(QStringLiteral("Successful"));
    KillingFileOps ops(after, nth);
    UpgradeContext ctx;
    UpgradeRun run(ctx, [] { return std::optional<QString>(OldKey); });
    if (!run.startUp())
        return 2;
    run.update();
    std::printf("%d\n", ops.count());
    std::fflush(stdout);
    platform::setPrompt(nullptr);
    return prompt.allAnswered() ? 0 : 3;
}

// Passes every message on, after calling check with its text (what a test checks while the box is
// open).
class CheckingPrompt final : public platform::ForwardingPrompt {
public:
    CheckingPrompt(platform::Prompt& inner, std::function<void(const QString&)> check)
        : ForwardingPrompt(inner), m_check(std::move(check))
    {
    }
    MsgAnswer message(const QString& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                      const QString& title) override
    {
        m_check(text);
        return ForwardingPrompt::message(text, buttons, icon, title);
    }

private:
    std::function<void(const QString&)> m_check;
};

} // namespace

class TestUpgradeSite : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;

private slots:
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
    }
    void cleanup()
    {
        platform::releaseSiteClaim();
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        platform::setPrompt(nullptr);
        prompt.reset();
        folders.reset();
    }

    // A password change committed but not swapped in (or swapped for some accounts only) is
    // finished before the upgrade reads anything: the new password is asked for and opens every
    // database, the upgrade and its backup are under that one password, and a later start finds
    // nothing to undo.
    void upgradeFinishesACommittedPasswordChangeFirst_data()
    {
        QTest::addColumn<int>("refusedRename");
        QTest::newRow("committed, nothing swapped") << 2;
        QTest::newRow("committed, two accounts swapped") << 4;
    }
    void upgradeFinishesACommittedPasswordChangeFirst()
    {
        QFETCH(int, refusedRename);
        const QString data = folders->dataDir();
        const QString index = data + QStringLiteral("Brevik.mdb");
        makeOlderSite(folders->programDir(), data, OldKey);
        olderrelease::createAccount(data + accountName(3), OldKey, {door(3)}, 3);
        {
            Database db = Database::open(index);
            db.execute(QStringLiteral("INSERT INTO \"Index\" (Description, File) VALUES (?, ?)"),
                       {QStringLiteral("Site 3"), accountName(3)});
        }
        // The password change as the main program makes it: re-keyed copies of the accounts and
        // a copy of the index with the new password, then the commit; the swap is refused.
        {
            platform::SiteChange change(data);
            for (int n = 1; n <= 3; ++n) {
                Database db = Database::open(data + accountName(n), OldKey);
                db.writeKeyedCopy(change.stage(data + accountName(n)), NewKey);
            }
            const QString stagedIndex = change.stage(index);
            platform::copyDatabaseFile(index, stagedIndex, {QString()});
            Database::open(stagedIndex)
                .execute(QStringLiteral("UPDATE \"Password\" SET \"Password\" = ?"), {NewKey});
            testsupport::FailingFileOps ops(QStringLiteral("rename"), refusedRename);
            QVERIFY_THROWS_EXCEPTION(platform::DbError, change.commit());
            QVERIFY(change.committed());
        }

        int asked = 0;
        UpgradeContext ctx;
        UpgradeRun run(ctx, [&asked]() -> std::optional<QString> {
            if (asked++)
                return std::nullopt; // asked again: the password was refused
            return NewKey;
        });
        QVERIFY(run.startUp());
        QVERIFY(run.passwordSettled());
        QCOMPARE(asked, 1);
        prompt->expectMessage(QString(), MsgAnswer::Yes)
            .expectMessage(QStringLiteral("Update was Successful"));
        run.update();
        QVERIFY(prompt->allAnswered());

        const QString original = data + QStringLiteral("Original Files/");
        for (int n = 1; n <= 3; ++n) {
            Database db = Database::open(data + accountName(n), NewKey);
            QVERIFY(db.columnNames(QStringLiteral("Accounts")).contains(QStringLiteral("Version")));
            // The backup was taken from the whole site: one key.
            Database::open(original + accountName(n), NewKey).close();
        }
        QVERIFY(!platform::siteChangeWaiting(data));
        QCOMPARE(workingCopies(data), QStringList());
        // A later start of the main program finds nothing to finish, and the upgrade stays.
        const QStringList upgraded = siteDump(data, NewKey);
        platform::releaseSiteClaim();
        QCOMPARE(platform::recoverSite(data, {datastore::backupFolder()}).outcome,
                 platform::SiteRecovery::Clean);
        QCOMPARE(siteDump(data, NewKey), upgraded);
    }

    // The upgrade does not start while another program holds the data folder, nor on a site with
    // a record of a change it cannot use, nor where the folder's lock file cannot be used (it
    // cannot know that no program reads what it rewrites); it says why, and writes nothing.
    void upgradeRefusesAFolderItCannotHave_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("another program holds it") << "other"
                                                  << "Another program is using the data folder";
        QTest::newRow("a record that cannot be used")
            << "record"
            << "it could not be finished here:\r\nThe record is incomplete.";
        QTest::newRow("its lock file a folder") << "lock folder"
                                                << "cannot have the data folder %1 to itself: "
                                                   "The lock file '%2' is a folder.";
    }
    void upgradeRefusesAFolderItCannotHave()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString data = folders->dataDir();
        makeOlderSite(folders->programDir(), data, OldKey);
        // Another program's claim: a shared lock of its own on the folder's lock file.
        platform::SiteLockFile other;
        if (kind == QStringLiteral("other")) {
            QVERIFY(other.open(data));
            QCOMPARE(other.take(false), platform::SiteLockFile::Take::Taken);
        } else if (kind == QStringLiteral("record")) {
            QFile record(platform::siteChangeRecordPath(data));
            QVERIFY(record.open(QIODevice::WriteOnly));
            record.write("Quillon site change 1\n");
        } else {
            QVERIFY(QDir().mkdir(platform::siteLockPath(data)));
            message = message.arg(QDir::toNativeSeparators(data),
                                  QDir::toNativeSeparators(platform::siteLockPath(data)));
        }
        const QStringList before = siteDump(data, OldKey);
        prompt->expectMessage(message);
        UpgradeContext ctx;
        UpgradeRun run(ctx, [] { return std::optional<QString>(OldKey); });
        QVERIFY(!run.startUp());
        QCOMPARE(siteDump(data, OldKey), before);
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("Original Files")));
    }

    // A program that starts on the folder while the upgrade program is open: the update waits for
    // the folder to itself, says so, and neither backs up nor changes anything.
    void updateWaitsForTheFolderToItself()
    {
        const QString data = folders->dataDir();
        makeOlderSite(folders->programDir(), data, OldKey);
        UpgradeContext ctx;
        UpgradeRun run(ctx, [] { return std::optional<QString>(OldKey); });
        QVERIFY(run.startUp());
        auto other = std::make_unique<platform::SiteLockFile>();
        QVERIFY(other->open(data));
        QCOMPARE(other->take(false), platform::SiteLockFile::Take::Taken);
        const QStringList before = siteDump(data, OldKey);
        prompt->expectMessage(QStringLiteral("Another program is using the data folder"));
        run.update();
        QVERIFY(prompt->allAnswered());
        QCOMPARE(siteDump(data, OldKey), before);
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("Original Files")));
        // The upgrade program still holds its claim: a third program finds the folder in use.
        other.reset();
        platform::SiteLockFile third;
        QVERIFY(third.open(data));
        QCOMPARE(third.take(true), platform::SiteLockFile::Take::Held);
    }

    // The import has the folder to itself from its update to its end, in one hold: a program that
    // starts meanwhile does not get the folder, neither while the box between the update and the
    // import is open nor during the import; the upgrade program shares the folder again at the end.
    void importHoldsTheFolderFromUpdateToItsEnd()
    {
        const QString data = folders->dataDir();
        makeOlderSite(folders->programDir(), data, OldKey);
        UpgradeContext ctx;
        UpgradeProgress progress;
        ctx.progress = &progress;
        UpgradeRun run(ctx, [] { return std::optional<QString>(OldKey); });
        QVERIFY(run.startUp());
        // A program that starts takes the folder shared, once no one has it to itself.
        const auto startWouldGetTheFolder = [&data] {
            platform::SiteLockFile other;
            return other.open(data) && other.take(false) == platform::SiteLockFile::Take::Taken;
        };
        QVERIFY(startWouldGetTheFolder());
        QStringList seen; // what the upgrade said, and whether a start got the folder then
        const auto note = [&](const QString& said) {
            seen.append(
                said.section(QLatin1Char('\r'), 0, 0).trimmed() +
                (startWouldGetTheFolder() ? QStringLiteral(": free") : QStringLiteral(": held")));
        };
        CheckingPrompt checking(*prompt, note);
        platform::setPrompt(&checking);
        connect(&progress, &UpgradeProgress::status, this, note);
        prompt->expectMessage(QStringLiteral("Backed Up first"), MsgAnswer::Yes)
            .expectMessage(QStringLiteral("Now the import will Proceed"));
        run.importUsers();
        platform::setPrompt(prompt.get());
        QVERIFY(prompt->allAnswered());
        for (const QString& said :
             {QStringLiteral("Update was Successful, Now the import will "
                             "Proceed: held"),
              QStringLiteral("Importing Users: held"), QStringLiteral("Import Complete: held")})
            QVERIFY2(seen.contains(said), qPrintable(seen.join(QLatin1Char('\n'))));
        QVERIFY(startWouldGetTheFolder());
    }

    // The update killed just before or just after each of its renames (the backup's copies, the
    // commit, the swaps): after the next start's recovery every database is as before the update,
    // or every one as after it, with no working copy left.
    void killedUpdateLeavesTheSiteBeforeOrAfter()
    {
        const QString data = folders->dataDir();
        makeOlderSite(folders->programDir(), data, OldKey);
        const QString pristine = folders->root() + QStringLiteral("/pristine/");
        QVERIFY(QDir().mkpath(pristine));
        QVERIFY(testsupport::replaceFolderFiles(data, pristine));
        const QStringList before = siteDump(data, OldKey);

        const auto runChild = [&](bool after, int nth, QByteArray* said = nullptr) {
            QVERIFY(testsupport::replaceFolderFiles(pristine, data));
            QProcess child;
            child.setProgram(QCoreApplication::applicationFilePath());
            child.setArguments({QString::fromLatin1(ChildSwitch), folders->programDir(),
                                after ? QStringLiteral("after") : QStringLiteral("before"),
                                QString::number(nth)});
            child.start();
            QVERIFY(child.waitForFinished(120000));
            if (said)
                *said = child.readAllStandardOutput();
            if (nth > 0)
                QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            else
                QCOMPARE(child.exitCode(), 0);
        };

        // Not killed: the upgraded site, and how many renames the update makes.
        QByteArray said;
        runChild(false, 0, &said);
        const int renames = said.trimmed().toInt();
        // The backup's renames, the commit, then one swap for the index and each account.
        const int commit = renames - (AccountCount + 1);
        QVERIFY2(commit > 1, said.constData());
        const QStringList after = siteDump(data, OldKey);
        QVERIFY(after != before);

        int sawBefore = 0;
        int sawAfter = 0;
        for (int nth = 1; nth <= renames; ++nth) {
            for (const bool killAfter : {false, true}) {
                const QString point =
                    QStringLiteral("killed %1 rename %2 of %3")
                        .arg(killAfter ? QStringLiteral("after") : QStringLiteral("before"))
                        .arg(nth)
                        .arg(renames);
                runChild(killAfter, nth);
                if (QTest::currentTestFailed())
                    QFAIL(qPrintable(point));
                const platform::SiteRecovery r =
                    platform::recoverSite(data, {datastore::backupFolder()});
                platform::releaseSiteClaim();
                QVERIFY2(r.outcome == platform::SiteRecovery::Clean ||
                             r.outcome == platform::SiteRecovery::Finished,
                         qPrintable(point + QStringLiteral(": ") + r.problem));
                const QStringList now = siteDump(data, OldKey);
                const bool committed = nth > commit || (nth == commit && killAfter);
                QVERIFY2(now == (committed ? after : before), qPrintable(point));
                QVERIFY2(workingCopies(data).isEmpty(),
                         qPrintable(point + QStringLiteral(": ") +
                                    workingCopies(data).join(QLatin1Char(' '))));
                ++(committed ? sawAfter : sawBefore);
            }
        }
        qInfo("%d renames; %d kills left the site as before the update, %d as after it", renames,
              sawBefore, sawAfter);
    }
};

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], ChildSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "after") == 0,
                        QByteArray(argv[4]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestUpgradeSite test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_upgradesite.moc"
