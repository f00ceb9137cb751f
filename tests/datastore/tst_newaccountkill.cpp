// New Account killed at every point where it touches the disk (support/KillAtStep.h: each file
// step of the database engine and of the whole-file operations) on a keyed site of four accounts.
// After each kill the next start's recovery runs, and then the site holds either the four accounts
// or the four and the new one, whole and listed; no account file the index does not list, no
// working copy, and the next New Account takes the lowest free number (none is skipped).

#include "AccountFixture.h"

#include "platform/FileOps.h"
#include "platform/SiteChange.h"
#include "platform/SiteClaim.h"
#include "support/KillAtStep.h"
#include "support/KilledChild.h"
#include "texts/TextTable.h"

#include <QDir>

using namespace datastore;

namespace {

const char* const ChildSwitch = "--newaccount-child";
const QString Password = QStringLiteral("pw1");

// The child: New Account "Yard" on the site, killed just before step killAt (0: not killed; it
// then says how many steps it made).
int runChild(const QString& programDir, const QString& dataDir, int killAt)
{
    testsupport::ScriptedPrompt prompt;
    datastore::reset();
    State& s = current();
    s.ProgramDir = programDir;
    s.DataDir = dataDir;
    s.CurPassword = Password;
    const testsupport::KillAtStep kill(killAt);
    const QString made = NewAccountFile(QStringLiteral("Yard"));
    std::printf("made %s\nsteps %d\n", qPrintable(made), testsupport::KillAtStep::steps());
    std::fflush(stdout);
    return made.isEmpty() ? 1 : 0;
}

using testsupport::ChildRun;

ChildRun runChildAt(const QString& programDir, const QString& dataDir, int killAt)
{
    return testsupport::runChild(
        {QString::fromLatin1(ChildSwitch), programDir, dataDir, QString::number(killAt)});
}

QStringList listedFiles()
{
    QStringList files;
    platform::Database index =
        platform::Database::open(indexDbPath(), QString(), {false, true, true});
    for (platform::Recordset rs = index.query("SELECT File FROM [Index] ORDER BY File");
         !rs.isEOF(); rs.moveNext())
        files.append(rs.text("File"));
    return files;
}

// What is wrong with the site: an account file the index does not list, a listed one that does
// not open whole, a working copy or a journal left. Empty when nothing. A journal of the index the
// engine left when it was killed in the index's commit is the engine's to deal with (it rolls it
// back, or drops it, at the next write there) unless indexJournalToo.
QString siteProblems(bool indexJournalToo = true)
{
    QStringList problems;
    const QString data = current().DataDir;
    const QStringList listed = listedFiles();
    for (const QString& file : listed)
        if (const QString p = platform::integrityProblem(data + file, Password); !p.isEmpty())
            problems.append(file + QStringLiteral(": ") + p);
    for (const QString& name : QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot)) {
        if (name.startsWith(QStringLiteral("Acct")) && !listed.contains(name))
            problems.append(name + QStringLiteral(" is listed by no index"));
        if (name.startsWith(QLatin1Char('.')) && name != platform::siteLockFileName())
            problems.append(QStringLiteral("left over: ") + name);
        if (name.endsWith(QStringLiteral("-journal")) &&
            (indexJournalToo || name != QStringLiteral("Brevik.mdb-journal")))
            problems.append(QStringLiteral("journal left: ") + name);
    }
    return problems.join(QStringLiteral("; "));
}

} // namespace

class TestNewAccountKill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        texts::setLangText(1682, "That account name is already in use.");
        texts::setLangText(1683, "No more accounts can be created.");
    }
    void killedNewAccountLeavesNothingBehind();
};

void TestNewAccountKill::killedNewAccountLeavesNothingBehind()
{
    AccountFixture fx;
    State& s = current();
    s.CurPassword = Password;
    for (const char* name : {"North", "South", "East", "West"})
        QVERIFY(!fx.newAccount(QString::fromLatin1(name)).isEmpty());
    const QString data = s.DataDir;
    const QString pristine = fx.folders->root() + QStringLiteral("/pristine/");
    QVERIFY(QDir().mkpath(pristine));
    QVERIFY(testsupport::replaceFolderFiles(data, pristine));

    // One run to the end, counting the steps.
    const ChildRun whole = runChildAt(s.ProgramDir, data, 0);
    QVERIFY2(!whole.killed && whole.exitCode == 0, whole.said.constData());
    QVERIFY2(whole.said.contains("made Acct5.mdb"), whole.said.constData());
    const int steps = whole.said.mid(whole.said.indexOf("steps ") + 6).trimmed().toInt();
    QVERIFY(steps > 10);
    QCOMPARE(siteProblems(), QString());

    // Every step: New Account is short, and each point is a position in its work.
    int kept = 0;
    int dropped = 0;
    for (int at = 1; at <= steps; ++at) {
        QVERIFY(testsupport::replaceFolderFiles(pristine, data));
        const ChildRun run = runChildAt(s.ProgramDir, data, at);
        const QString where = QStringLiteral("killed before step %1 of %2: ").arg(at).arg(steps);
        QVERIFY2(run.killed, qPrintable(where + QString::fromUtf8(run.said)));
        const platform::SiteRecovery r = platform::recoverSite(data);
        platform::releaseSiteClaim();
        QVERIFY2(r.outcome == platform::SiteRecovery::Clean, qPrintable(where + r.problem));
        const QString problems = siteProblems(false);
        QVERIFY2(problems.isEmpty(), qPrintable(where + problems));
        const QStringList listed = listedFiles();
        const bool made = listed.size() == 5;
        QVERIFY2(made || listed.size() == 4, qPrintable(where + listed.join(',')));
        if (made) {
            ++kept;
            QCOMPARE(listed.last(), QStringLiteral("Acct5.mdb"));
            platform::Database acct = platform::Database::open(data + "Acct5.mdb", Password);
            QCOMPARE(acct.scalar("SELECT count(*) FROM Users").toInt(), 2000);
            QCOMPARE(acct.scalar("SELECT count(*) FROM Vorm").toInt(), 96);
        } else {
            ++dropped;
        }
        // The next account takes the lowest free number: nothing holds the cut one's number.
        QCOMPARE(fx.newAccount(QStringLiteral("Next")),
                 made ? QStringLiteral("Acct6.mdb") : QStringLiteral("Acct5.mdb"));
        const QString after = siteProblems();
        QVERIFY2(after.isEmpty(),
                 qPrintable(where + QStringLiteral("after the next account: ") + after));
    }
    qInfo("%d steps: %d kills left the new account whole and listed, %d left nothing of it", steps,
          kept, dropped);
    QVERIFY(kept > 0 && dropped > 0);
}

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], ChildSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QByteArray(argv[4]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestNewAccountKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_newaccountkill.moc"
