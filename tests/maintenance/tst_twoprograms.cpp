// Two programs on one data folder, each a real process that makes the main program's own start
// (support/ProgramChild.h): two program folders whose settings name the same data folder, or one
// program folder used from two places. A change to the whole site never runs beside another
// program, a start waits (and says so) while another program has the folder to itself, and a
// program that finds the site changed under it writes nothing. Each case ends with a site whose
// every account in the index opens with the one password and where nothing was lost, or with a
// refusal that says why.

#include "MaintenanceFixture.h"

#include "maintenance/AccountExport.h"
#include "maintenance/BackupRestore.h"
#include "platform/ProfileFile.h"
#include "platform/SiteChange.h"
#include "platform/SiteClaim.h"
#include "support/ProgramChild.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRegularExpression>
#include <QSysInfo>

using namespace maintenance;
using testsupport::ProgramProcess;

namespace {

const QString Password = QStringLiteral("pw1");
const QString NewPassword = QStringLiteral("pw2");

// A site of two accounts with a full backup and an export of one account in the Import folder, and
// a second program folder whose settings name the same data folder.
struct SharedSite {
    MaintenanceFixture f{Password};
    QString programB;

    SharedSite()
    {
        // The accounts, the backup and the export are made by the first case and copied for the
        // others; the two accounts share one salt, so that each program derives their key once.
        datastore::current().CurAcctFile =
            f.steps->take(QStringLiteral("two accounts, a full backup, an export of one"), [&] {
                const QString shop = f.makeAccount(QStringLiteral("Shop"), 5);
                f.copyAccount(shop, QStringLiteral("Depot"), 7);
                f.prompt->expectMessage(QString(), platform::MsgAnswer::Yes)
                    .expectMessage(QString());
                const bool made =
                    FullBackup(f.host) &&
                    ExportAcct(importFolder(),
                               {{QStringLiteral("Shop"), QStringLiteral("Acct1.mdb")}}, f.host);
                return made ? shop : QString();
            });
        datastore::current().CurAcctDesc = QStringLiteral("Shop");
        programB = f.folders->root() + QStringLiteral("/programB/");
        for (const char* sub : {"", "Backup", "Export", "Import"})
            QDir().mkpath(programB + QString::fromLatin1(sub));
        for (const QString& folder : {f.programDir(), programB}) {
            const QString ini = folder + QStringLiteral("Brevik.ini");
            platform::ProfileFile::write(ini, QStringLiteral("StartUp"),
                                         QStringLiteral("Directory"), f.dataDir());
            platform::ProfileFile::write(ini, QStringLiteral("Options"),
                                         QStringLiteral("TimeDatePrompt"), QStringLiteral("False"));
        }
    }
    QString data() const { return f.dataDir(); }
};

// Every file under folder (sub-folders too) with a digest of its bytes, but the lock file of the
// folder's claim, whose text says who holds the folder.
QStringList filesWithDigests(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() == platform::siteLockFileName())
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        out.append(QDir(folder).relativeFilePath(path) + QLatin1Char(' ') +
                   QString::fromLatin1(
                       QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex()));
    }
    out.sort();
    return out;
}

QStringList siteSnapshot(const SharedSite& site)
{
    return filesWithDigests(site.data()) + filesWithDigests(backupFolder()) +
           filesWithDigests(importFolder());
}

// What is wrong with the site: the index must take password, every row's account file must be
// whole under it, every account file must be listed and no working copy left. Empty when nothing.
QString siteProblems(const QString& data, const QString& password)
{
    QStringList problems;
    const QString index = data + QStringLiteral("Brevik.mdb");
    try {
        platform::Database db = platform::Database::open(index, QString(), {false, true});
        if (!shell::CheckPassword(
                 password, db.scalar(QStringLiteral("SELECT Password FROM [Password]")).toString(),
                 true)
                 .accepted)
            problems.append(QStringLiteral("the index does not take ") + password);
    } catch (const platform::DbError& e) {
        return QStringLiteral("index: ") + e.description();
    }
    QStringList listed;
    for (const ListRow& row : indexRows(index)) {
        listed.append(row.file);
        if (const QString p = platform::integrityProblem(data + row.file, password); !p.isEmpty())
            problems.append(row.description + QStringLiteral(" (") + row.file +
                            QStringLiteral("): ") + p);
    }
    for (const QString& name :
         QDir(data).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (name.startsWith(QStringLiteral("Acct")) && !listed.contains(name))
            problems.append(name + QStringLiteral(" is listed by no index"));
        if (name.startsWith(QLatin1Char('.')) && name != platform::siteLockFileName())
            problems.append(QStringLiteral("left over: ") + name);
    }
    return problems.join(QStringLiteral("; "));
}

QStringList descriptions(const QString& data)
{
    QStringList out;
    for (const ListRow& row : indexRows(data + QStringLiteral("Brevik.mdb")))
        out.append(row.description);
    out.sort();
    return out;
}

// The refusal of a change to the whole site while another program has the folder open.
QString refusalOf(int commandText, const QString& data)
{
    return texts::LangText(3300).arg(texts::LangText(commandText), QDir::toNativeSeparators(data));
}

bool anyContains(const QStringList& lines, const QString& part)
{
    for (const QString& line : lines)
        if (line.contains(part))
            return true;
    return false;
}

} // namespace

class TestTwoPrograms : public QObject {
    Q_OBJECT
private slots:
    void wholeSiteChangeRefusedBesideAnotherProgram_data();
    void wholeSiteChangeRefusedBesideAnotherProgram();
    void newAccountWaitsForAWholeSiteChange_data();
    void newAccountWaitsForAWholeSiteChange();
    void writeRefusedAfterTheSiteChangedUnderIt_data();
    void writeRefusedAfterTheSiteChangedUnderIt();
    void twoFullBackupsNeverRunTogether();
    void writeRefusedAfterItsLockFileWasTakenAway_data();
    void writeRefusedAfterItsLockFileWasTakenAway();
    void wholeSiteChangeRefusedAfterItsLockFileWasTakenAway();
};

void TestTwoPrograms::wholeSiteChangeRefusedBesideAnotherProgram_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("name"); // the text naming the command
    QTest::newRow("Full Backup") << "fullbackup" << 1111;
    QTest::newRow("Backup Selected") << "backupselected" << 1112;
    QTest::newRow("Full Restore") << "fullrestore" << 1109;
    QTest::newRow("Restore Selected") << "restoreselected" << 1110;
    QTest::newRow("Import Account File") << "importaccountfile Brought" << 3167;
    QTest::newRow("Import from Index") << "importfromindex" << 3168;
    QTest::newRow("Compact All") << "compactall" << 1113;
    QTest::newRow("Compact Selected") << "compactselected" << 1114;
    QTest::newRow("Repair All") << "repairall" << 1115;
    QTest::newRow("Repair Selected") << "repairselected" << 1116;
    QTest::newRow("password change") << "password pw1 pw2" << 2201;
}

// Program A is open on the folder; the command in program B (the same program folder, used from
// another place) does not start, says which folder, that another program has it open and what to
// do, and changes nothing. Once A has ended, the same command runs in B.
void TestTwoPrograms::wholeSiteChangeRefusedBesideAnotherProgram()
{
    QFETCH(QString, command);
    QFETCH(int, name);
    SharedSite site;
    ProgramProcess a(QStringLiteral("main"), site.f.programDir(), Password);
    QVERIFY2(a.says(QStringLiteral("started 0")), qPrintable(a.said()));
    ProgramProcess b(QStringLiteral("main"), site.f.programDir(), Password);
    QVERIFY2(b.says(QStringLiteral("started 0")), qPrintable(b.said()));
    const QString verb = command.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ');
    const QStringList before = siteSnapshot(site);

    b.send(command);
    const std::optional<QString> refused = b.await(verb);
    QVERIFY2(refused, qPrintable(b.said()));
    const QString refusal = refusalOf(name, site.data());
    QVERIFY2(anyContains(b.messages() << *refused, refusal),
             qPrintable(QStringLiteral("no refusal \"%1\" in:\n%2").arg(refusal, b.said())));
    QVERIFY(
        anyContains(b.messages() << *refused, texts::LangText(3301).arg(texts::LangText(name))));
    QCOMPARE(siteSnapshot(site), before);

    a.quit();
    const qsizetype told = b.messages().size();
    b.send(command);
    const std::optional<QString> ran = b.await(verb);
    QVERIFY2(ran, qPrintable(b.said()));
    QVERIFY2(!anyContains(b.messages().mid(told) << *ran, refusal), qPrintable(b.said()));
    b.quit();
    const bool changed = command.startsWith(QStringLiteral("password"));
    QCOMPARE(siteProblems(site.data(), changed ? NewPassword : Password), QString());
}

void TestTwoPrograms::newAccountWaitsForAWholeSiteChange_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("name");
    QTest::addColumn<QString>("passwordAfter");
    QTest::addColumn<QStringList>("accountsAfter");
    QTest::newRow("import from index") << "importfromindex" << 3168 << Password
                                       << QStringList{"Depot", "Shop", "Shop Imported", "Yard"};
    QTest::newRow("password change")
        << "password pw1 pw2" << 2201 << NewPassword << QStringList{"Depot", "Shop", "Yard"};
}

// Program A's change to the whole site stops half-way (as its commit writes the record) while
// program B starts: B's start waits for the folder and says for what, and B makes its account only
// once A's change is wholly in place. Both end with every account opening with the one password.
void TestTwoPrograms::newAccountWaitsForAWholeSiteChange()
{
    QFETCH(QString, command);
    QFETCH(int, name);
    QFETCH(QString, passwordAfter);
    QFETCH(QStringList, accountsAfter);
    SharedSite site;
    ProgramProcess a(QStringLiteral("main"), site.f.programDir(), Password);
    QVERIFY2(a.says(QStringLiteral("started 0")), qPrintable(a.said()));
    a.send(QStringLiteral("pause-at-commit"));
    a.send(command);
    QVERIFY2(a.await(QStringLiteral("paused")), qPrintable(a.said()));

    ProgramProcess b(QStringLiteral("main"), site.programB, passwordAfter);
    const std::optional<QString> first =
        b.await({QStringLiteral("waiting: "), QStringLiteral("started ")});
    QVERIFY2(first && first->startsWith(QStringLiteral("waiting: ")),
             qPrintable(QStringLiteral("program B did not wait for the folder while A's change "
                                       "held it; it said:\n") +
                        b.said()));
    // The wait names the folder, the program that has it and what it does.
    QVERIFY2(first->contains(QDir::toNativeSeparators(site.data())), qPrintable(*first));
    QVERIFY2(first->contains(texts::LangText(3306).arg(
                 QCoreApplication::applicationName(), QString::number(a.pid()),
                 QSysInfo::machineHostName(), texts::LangText(name))),
             qPrintable(*first));

    a.send(QStringLiteral("go"));
    QVERIFY2(a.await(command.section(QLatin1Char(' '), 0, 0) + QLatin1Char(' ')),
             qPrintable(a.said()));
    QVERIFY2(b.says(QStringLiteral("started 0")), qPrintable(b.said()));
    b.send(QStringLiteral("newaccount Yard"));
    const std::optional<QString> made = b.await(QStringLiteral("newaccount "));
    QVERIFY2(made && made->contains(QStringLiteral(".mdb")), qPrintable(b.said()));
    a.quit();
    b.quit();
    QCOMPARE(descriptions(site.data()), accountsAfter);
    QCOMPARE(siteProblems(site.data(), passwordAfter), QString());
}

void TestTwoPrograms::writeRefusedAfterTheSiteChangedUnderIt_data()
{
    QTest::addColumn<bool>("cutShort");
    QTest::addColumn<int>("why");
    QTest::addColumn<bool>("claimless");
    QTest::newRow("password changed") << false << 3311 << false;
    QTest::newRow("password change cut short after its commit") << true << 3312 << false;
    QTest::newRow("B without a claim, password changed") << false << 3311 << true;
    QTest::newRow("B without a claim, password change cut short") << true << 3312 << true;
}

// Program B is open when program A changes the program password, and the two programs' claims do
// not meet (as on a network share whose locks stay on each computer; here the lock file B holds is
// taken away under it, or B started when its lock file was a folder and so holds no claim at all).
// B's New Account and its edit of an account are refused, saying that another program changed the
// site and what to do, and write nothing: the next start finds every account opening with the new
// password and no file of B's.
void TestTwoPrograms::writeRefusedAfterTheSiteChangedUnderIt()
{
    QFETCH(bool, cutShort);
    QFETCH(int, why);
    QFETCH(bool, claimless);
    SharedSite site;
    const QString lockFile = platform::siteLockPath(site.data());
    if (claimless)
        QVERIFY(QDir().mkdir(lockFile));
    ProgramProcess b(QStringLiteral("main"), site.programB, Password);
    QVERIFY2(b.says(QStringLiteral("started 0")), qPrintable(b.said()));
    if (claimless) {
        QVERIFY2(anyContains(b.messages(), texts::LangText(3512)), qPrintable(b.said()));
        QVERIFY(QDir().rmdir(lockFile));
    } else {
        QVERIFY(QFile::remove(lockFile));
    }
    {
        ProgramProcess a(QStringLiteral("main"), site.f.programDir(), Password);
        QVERIFY2(a.says(QStringLiteral("started 0")), qPrintable(a.said()));
        if (cutShort)
            a.send(QStringLiteral("kill-after-commit"));
        a.send(QStringLiteral("password pw1 pw2"));
        if (cutShort) {
            QVERIFY(a.awaitEnd());
            QVERIFY(platform::siteChangeWaiting(site.data()));
        } else {
            QVERIFY2(a.says(QStringLiteral("password 0 ")), qPrintable(a.said()));
            a.quit();
        }
    }
    const QString lead = texts::LangText(3310).arg(QDir::toNativeSeparators(site.data()));
    b.send(QStringLiteral("newaccount Yard"));
    const std::optional<QString> made = b.await(QStringLiteral("newaccount"));
    QVERIFY2(made && *made == QStringLiteral("newaccount "), qPrintable(b.said()));
    QVERIFY2(anyContains(b.messages(), lead), qPrintable(b.said()));
    QVERIFY2(anyContains(b.messages(), texts::LangText(why)), qPrintable(b.said()));
    QVERIFY(anyContains(b.messages(), texts::LangText(3314)));
    b.send(QStringLiteral("edit Acct1.mdb"));
    const std::optional<QString> edit = b.await(QStringLiteral("edit "));
    QVERIFY2(edit && edit->startsWith(QStringLiteral("edit refused: ") + lead),
             qPrintable(b.said()));
    b.quit();

    // The next start (finishing the change cut short) finds one password and nothing of B's.
    const platform::SiteRecovery r = platform::recoverSite(site.data(), {backupFolder()});
    platform::releaseSiteClaim();
    QCOMPARE(r.outcome,
             cutShort ? platform::SiteRecovery::Finished : platform::SiteRecovery::Clean);
    QCOMPARE(descriptions(site.data()), (QStringList{"Depot", "Shop"}));
    QCOMPARE(siteProblems(site.data(), NewPassword), QString());
    platform::Database acct = platform::Database::open(site.data() + "Acct1.mdb", NewPassword);
    QCOMPARE(acct.scalar("SELECT count(*) FROM Users WHERE FirstName = 'Edited'").toInt(), 0);
}

// Two programs of one program folder (one Backup folder) make a Full Backup one just after the
// other: the second program's start waits while the first backs up; beside the first, still open,
// its Full Backup is refused; once the first has ended it runs, and keeps the first one's set whole
// in the folder its closing message names.
void TestTwoPrograms::twoFullBackupsNeverRunTogether()
{
    SharedSite site;
    ProgramProcess a(QStringLiteral("main"), site.f.programDir(), Password);
    QVERIFY2(a.says(QStringLiteral("started 0")), qPrintable(a.said()));
    a.send(QStringLiteral("pause-at-commit"));
    a.send(QStringLiteral("fullbackup"));
    QVERIFY2(a.await(QStringLiteral("paused")), qPrintable(a.said()));

    ProgramProcess b(QStringLiteral("main"), site.f.programDir(), Password);
    const std::optional<QString> first =
        b.await({QStringLiteral("waiting: "), QStringLiteral("started ")});
    QVERIFY2(first && first->startsWith(QStringLiteral("waiting: ")),
             qPrintable(QStringLiteral("the second program did not wait for the first one's "
                                       "backup; it said:\n") +
                        b.said()));
    QVERIFY2(first->contains(texts::LangText(1111)), qPrintable(*first));
    a.send(QStringLiteral("go"));
    QVERIFY2(a.says(QStringLiteral("fullbackup true")), qPrintable(a.said()));
    const QStringList setOfA = filesWithDigests(backupFolder());

    QVERIFY2(b.says(QStringLiteral("started 0")), qPrintable(b.said()));
    b.send(QStringLiteral("fullbackup"));
    QVERIFY2(b.says(QStringLiteral("fullbackup false")), qPrintable(b.said()));
    QVERIFY2(anyContains(b.messages(), refusalOf(1111, site.data())), qPrintable(b.said()));
    QCOMPARE(filesWithDigests(backupFolder()), setOfA);

    a.quit();
    b.send(QStringLiteral("fullbackup"));
    QVERIFY2(b.says(QStringLiteral("fullbackup true")), qPrintable(b.said()));
    b.quit();
    // One set kept: the first program's, whole, where the closing message says.
    const QStringList kept = QDir(backupFolder())
                                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)
                                 .filter(QRegularExpression(QStringLiteral("^Replaced ")));
    QCOMPARE(kept.size(), 1);
    const QString keptFolder = backupFolder() + kept.first();
    QVERIFY2(anyContains(b.messages(), QDir::toNativeSeparators(keptFolder)), qPrintable(b.said()));
    QStringList setOfAFiles;
    for (const QString& line : setOfA)
        if (!line.contains(QLatin1Char('/')))
            setOfAFiles.append(line);
    QCOMPARE(filesWithDigests(keptFolder), setOfAFiles);
    QCOMPARE(siteProblems(site.data(), Password), QString());
}

void TestTwoPrograms::writeRefusedAfterItsLockFileWasTakenAway_data()
{
    QTest::addColumn<bool>("replaced");
    QTest::newRow("removed") << false;
    QTest::newRow("replaced by another file") << true;
}

// Program B is open when its lock file is removed (or replaced), so program A, started next, finds
// the folder free and runs Import Account File. B's New Account and its edit of an account, while
// A's import is under way, are refused, naming the lock file and saying what to do: nothing of
// B's is left outside A's index, which lists the imported account.
void TestTwoPrograms::writeRefusedAfterItsLockFileWasTakenAway()
{
    QFETCH(bool, replaced);
    SharedSite site;
    ProgramProcess b(QStringLiteral("main"), site.programB, Password);
    QVERIFY2(b.says(QStringLiteral("started 0")), qPrintable(b.said()));
    const QString lockFile = platform::siteLockPath(site.data());
    QVERIFY(QFile::remove(lockFile));
    if (replaced) {
        QFile other(lockFile);
        QVERIFY(other.open(QIODevice::WriteOnly));
    }
    ProgramProcess a(QStringLiteral("main"), site.f.programDir(), Password);
    QVERIFY2(a.says(QStringLiteral("started 0")), qPrintable(a.said()));
    a.send(QStringLiteral("pause-at-commit"));
    a.send(QStringLiteral("importaccountfile Brought"));
    QVERIFY2(a.await(QStringLiteral("paused")), qPrintable(a.said()));

    const QString refusal = texts::LangText(3515).arg(QDir::toNativeSeparators(lockFile)) +
                            QStringLiteral(" |  | ") + texts::LangText(3516);
    b.send(QStringLiteral("newaccount Yard"));
    const std::optional<QString> made = b.await(QStringLiteral("newaccount"));
    QVERIFY2(made && *made == QStringLiteral("newaccount "), qPrintable(b.said()));
    QVERIFY2(anyContains(b.messages(), refusal), qPrintable(b.said()));
    b.send(QStringLiteral("edit Acct1.mdb"));
    QVERIFY2(b.says(QStringLiteral("edit refused: ") + refusal), qPrintable(b.said()));

    a.send(QStringLiteral("go"));
    QVERIFY2(a.says(QStringLiteral("importaccountfile true")), qPrintable(a.said()));
    a.quit();
    b.quit();
    QCOMPARE(descriptions(site.data()), (QStringList{"Brought", "Depot", "Shop"}));
    QCOMPARE(siteProblems(site.data(), Password), QString());
}

// Program B's Import Account File holds the folder to itself and stops just before it records its
// change; its lock file is removed meanwhile, so program A starts (finding the folder free, it
// clears what it takes for leftovers: B's staged copies) and makes a New Account. B's import then
// does not commit (it would swap in nothing, or an index without A's account, and say that it
// imported), naming the lock file and what to do; A's account stays listed.
void TestTwoPrograms::wholeSiteChangeRefusedAfterItsLockFileWasTakenAway()
{
    SharedSite site;
    ProgramProcess b(QStringLiteral("main"), site.f.programDir(), Password);
    QVERIFY2(b.says(QStringLiteral("started 0")), qPrintable(b.said()));
    b.send(QStringLiteral("pause-at-record"));
    b.send(QStringLiteral("importaccountfile Brought"));
    QVERIFY2(b.await(QStringLiteral("paused")), qPrintable(b.said()));
    const QString lockFile = platform::siteLockPath(site.data());
    QVERIFY(QFile::remove(lockFile));

    ProgramProcess a(QStringLiteral("main"), site.programB, Password);
    QVERIFY2(a.says(QStringLiteral("started 0")), qPrintable(a.said()));
    a.send(QStringLiteral("newaccount Yard"));
    const std::optional<QString> made = a.await(QStringLiteral("newaccount "));
    QVERIFY2(made && made->contains(QStringLiteral(".mdb")), qPrintable(a.said()));

    b.send(QStringLiteral("go"));
    QVERIFY2(b.says(QStringLiteral("importaccountfile false")), qPrintable(b.said()));
    QVERIFY2(
        anyContains(b.messages(), texts::LangText(3515).arg(QDir::toNativeSeparators(lockFile))),
        qPrintable(b.said()));
    a.quit();
    b.quit();
    QCOMPARE(descriptions(site.data()), (QStringList{"Depot", "Shop", "Yard"}));
    QCOMPARE(siteProblems(site.data(), Password), QString());
}

int main(int argc, char** argv)
{
    int rc = 0;
    if (testsupport::runAsProgramChild(argc, argv, rc))
        return rc;
    QCoreApplication app(argc, argv);
    TestTwoPrograms t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_twoprograms.moc"
