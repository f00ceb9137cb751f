// Every maintenance command that writes site data is all or nothing, also when the program is
// killed. Each command runs in a child process that is killed with SIGKILL just before and just
// after each rename it makes (a preloaded library counts them) and at a few random moments. After
// every kill the start-up recovery runs, and then:
//  - one password opens the index and every account, every database is whole, no account or
//    backup file is missing from its index or left out of it, no working copy is left;
//  - the data and Backup folders are wholly as before the command or wholly as after it, and a
//    backup set that was replaced is kept (and said to be) exactly when the new one is in force;
//  - an import whose account did not arrive is still in the Import folder;
//  - the export folder holds either no index or an index whose every file is there and whole, and
//    the next export there removes what the cut one left and says so.

#include "MaintenanceFixture.h"

#include "maintenance/AccountExport.h"
#include "maintenance/AccountImport.h"
#include "maintenance/BackupRestore.h"
#include "platform/SiteChange.h"
#include "support/KilledChild.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <optional>

using namespace maintenance;
using platform::MsgAnswer;

namespace {

const char* const ChildSwitch = "--sitekill-child";
const QString Password = QStringLiteral("pw1");

enum Command {
    CmdFullBackup,
    CmdBackupSelected,
    CmdImportAccountFile,
    CmdImportFromIndex,
    CmdExport
};

QString exportTarget()
{
    return QDir::cleanPath(datastore::current().ProgramDir + QStringLiteral("../out")) +
           QLatin1Char('/');
}

// The child: run one command on the site of the program and data folder given, answering its
// prompts as a user who goes on would.
int runChild(Command command, const QString& programDir, const QString& dataDir, bool slow)
{
    datastore::reset();
    shell::resetState();
    importState() = ImportState();
    auto& s = datastore::current();
    s.ProgramDir = programDir;
    s.DataDir = dataDir;
    s.CurPassword = Password;
    testsupport::ScriptedPrompt prompt;
    TestHost host;
    std::optional<testsupport::SlowFileOps> slowOps;
    if (slow)
        slowOps.emplace();
    testsupport::tellChangeStarted();
    QElapsedTimer timer;
    timer.start();
    switch (command) {
    case CmdFullBackup:
        prompt.expectMessage({}, MsgAnswer::Yes).expectMessage({});
        FullBackup(host);
        break;
    case CmdBackupSelected:
        prompt.expectMessage({});
        BackupSelected(accountRows(), host);
        break;
    case CmdImportAccountFile:
        importState().ImportFolder = importFolder();
        importState().ImportPath = importFolder() + QStringLiteral("Acct1.mdb");
        prompt.expectInput({}, QStringLiteral("Brought"));
        ImportAccountFile(host);
        break;
    case CmdImportFromIndex:
        ImportFromIndex(importRows(), host);
        break;
    case CmdExport:
        prompt.expectInput({}, exportTarget()).expectMessage({}, MsgAnswer::Yes).expectMessage({});
        ExportAccounts(accountRows(), host);
        break;
    }
    testsupport::tellChangeEnded(timer.elapsed());
    for (const QString& shown : prompt.unexpected())
        std::fprintf(stderr, "unexpected prompt: %s\n", qPrintable(shown));
    return prompt.allAnswered() ? 0 : 1;
}

// The child killed at killSpec by the rename library (testsupport::runChildAtRename).
bool runChildAtRename(const QStringList& args, const QString& killSpec,
                      const QString& renameLog = {}, int* exitCode = nullptr)
{
    return testsupport::runChildAtRename(QStringLiteral(QUILLON_KILLATRENAME_LIB), args, killSpec,
                                         renameLog, exitCode);
}

// What a folder of the site holds, in a form that compares across runs: the visible files, the
// rows of its index and the users of every account file.
QString folderState(const QString& folder, const QString& indexName)
{
    QStringList parts;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    parts.append(QStringLiteral("files: ") + files.join(QLatin1Char(' ')));
    if (files.contains(indexName)) {
        // A kill inside a write in place (the Import folder's index loses its imported rows one
        // by one) leaves a hot journal, which a read-only opening refuses: part of the state.
        try {
            QStringList rows;
            for (const ListRow& row : indexRows(folder + indexName))
                rows.append(row.description + QLatin1Char('=') + row.file);
            rows.sort();
            parts.append(QStringLiteral("rows: ") + rows.join(QStringLiteral(", ")));
        } catch (const platform::DbError& e) {
            parts.append(indexName + QStringLiteral(" unreadable: ") + e.description());
        }
    }
    for (const QString& file : files) {
        if (!file.startsWith(QStringLiteral("Acct")))
            continue;
        try {
            platform::Database db =
                platform::Database::open(folder + file, Password, {false, true});
            parts.append(file + QStringLiteral(" users ") +
                         db.scalar("SELECT count(*) FROM [User Data 1]").toString());
        } catch (const platform::DbError& e) {
            parts.append(file + QStringLiteral(" unreadable: ") + e.description());
        }
    }
    return parts.join(QStringLiteral("; "));
}

struct SiteState {
    QString data, backup, import, out;
    bool operator==(const SiteState&) const = default;
    QString site() const { return data + QStringLiteral(" | ") + backup; }
};

SiteState siteState()
{
    return {folderState(datastore::current().DataDir, QStringLiteral("Brevik.mdb")),
            folderState(backupFolder(), QStringLiteral("Brevik.Bak")),
            folderState(importFolder(), QStringLiteral("Brevik.mdb")),
            folderState(exportTarget(), QStringLiteral("Brevik.mdb"))};
}

QStringList replacedSets()
{
    return QDir(backupFolder())
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)
        .filter(QRegularExpression(QStringLiteral("^Replaced ")));
}

// What is wrong with the site after recovery: one password for the index and every account,
// every database whole, no orphan, no working copy. Empty when nothing.
QString siteProblems()
{
    QStringList problems;
    const QString data = datastore::current().DataDir;
    try {
        platform::Database index =
            platform::Database::open(datastore::indexDbPath(), QString(), {false, true});
        const QString digest = index.scalar("SELECT Password FROM [Password]").toString();
        if (!shell::CheckPassword(Password, digest, true).accepted)
            problems.append(QStringLiteral("the password does not open the index"));
    } catch (const platform::DbError& e) {
        problems.append(QStringLiteral("index: ") + e.description());
    }
    // Each folder with its index: every row's file whole under the password, every account file
    // listed.
    const struct {
        QString folder;
        QString index;
        bool backup;
    } sets[] = {{data, QStringLiteral("Brevik.mdb"), false},
                {backupFolder(), QStringLiteral("Brevik.Bak"), true}};
    for (const auto& set : sets) {
        QStringList listed;
        if (const QString p = platform::integrityProblem(set.folder + set.index, QString());
            !p.isEmpty()) {
            problems.append(set.index + QStringLiteral(": ") + p);
            continue;
        }
        for (const ListRow& row : indexRows(set.folder + set.index)) {
            const QString file = set.backup ? backupNameOf(row.file) : row.file;
            listed.append(file);
            if (const QString p = platform::integrityProblem(set.folder + file, Password);
                !p.isEmpty())
                problems.append(file + QStringLiteral(": ") + p);
        }
        for (const QString& file : QDir(set.folder).entryList(QDir::Files))
            if (file.startsWith(QStringLiteral("Acct")) && !listed.contains(file))
                problems.append(file + QStringLiteral(" is listed by no index"));
        for (const QString& name :
             QDir(set.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (name.startsWith(QLatin1Char('.')) || name.contains(QStringLiteral(".tmp-")) ||
                name.endsWith(QStringLiteral("-journal")))
                problems.append(QStringLiteral("left over: ") + set.folder + name);
    }
    return problems.join(QStringLiteral("; "));
}

// The export folder never holds an index whose files are not all there and whole.
QString exportProblems()
{
    const QString out = exportTarget();
    if (!QFileInfo::exists(out + QStringLiteral("Brevik.mdb")))
        return {};
    QStringList problems;
    for (const ListRow& row : indexRows(out + QStringLiteral("Brevik.mdb")))
        if (const QString p = platform::integrityProblem(out + row.file, Password); !p.isEmpty())
            problems.append(QStringLiteral("exported ") + row.file + QStringLiteral(": ") + p);
    return problems.join(QStringLiteral("; "));
}

QStringList hiddenIn(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

} // namespace

class TestSiteKill : public QObject {
    Q_OBJECT
private slots:
    void killedCommandLeavesBeforeOrAfter_data();
    void killedCommandLeavesBeforeOrAfter();
};

void TestSiteKill::killedCommandLeavesBeforeOrAfter_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("Full Backup") << int(CmdFullBackup);
    QTest::newRow("Backup Selected") << int(CmdBackupSelected);
    QTest::newRow("Import Account File") << int(CmdImportAccountFile);
    QTest::newRow("Import from Index") << int(CmdImportFromIndex);
    QTest::newRow("Export") << int(CmdExport);
}

void TestSiteKill::killedCommandLeavesBeforeOrAfter()
{
    QFETCH(int, command);
    MaintenanceFixture f(Password);
    // A site of three accounts with a full backup of it; then one account goes, one comes and one
    // loses users, so that a new full backup replaces, adds and removes backup files. The accounts
    // share one salt, so that each child derives their key once.
    const QString shop = f.addAccount("Shop", 5);
    QCOMPARE(f.copyAccount(shop, "Depot", 7), QStringLiteral("Acct2.mdb"));
    QCOMPARE(f.copyAccount(shop, "Gone", 2), QStringLiteral("Acct3.mdb"));
    f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
    QVERIFY(FullBackup(f.host));
    QCOMPARE(f.copyAccount(shop, "Yard", 9), QStringLiteral("Acct4.mdb"));
    QVERIFY(QFile::remove(f.dataDir() + "Acct3.mdb"));
    platform::Database::open(datastore::indexDbPath())
        .execute("DELETE FROM [Index] WHERE File = 'Acct3.mdb'");
    f.account("Acct1.mdb").execute("DELETE FROM [User Data 1] WHERE [User Number] > 1");
    // An export of two accounts in the Import folder, and an earlier export of one in the export
    // folder.
    const QString exported = f.folders->root() + QStringLiteral("/exported/");
    QVERIFY(QDir().mkpath(exported));
    QVERIFY(ExportAcct(exported, {{"Shop", "Acct1.mdb"}, {"Depot", "Acct2.mdb"}}, f.host));
    QVERIFY(testsupport::replaceFolderFiles(exported, importFolder()));
    QVERIFY(QDir().mkpath(exportTarget()));
    QVERIFY(ExportAcct(exportTarget(), {{"Shop", "Acct1.mdb"}}, f.host));
    QVERIFY(f.prompt->allAnswered());

    const QStringList folders{f.dataDir(), backupFolder(), importFolder(), exportTarget()};
    QStringList pristine;
    for (int i = 0; i < folders.size(); ++i) {
        pristine.append(f.folders->root() + QStringLiteral("/pristine%1/").arg(i));
        QVERIFY(QDir().mkpath(pristine.last()));
        QVERIFY(testsupport::replaceFolderFiles(folders[i], pristine.last()));
    }
    const auto restorePristine = [&]() {
        for (int i = 0; i < folders.size(); ++i)
            if (!testsupport::replaceFolderFiles(pristine[i], folders[i]))
                return false;
        return true;
    };
    const QStringList args{QString::fromLatin1(ChildSwitch), QString::number(command),
                           f.programDir(), f.dataDir()};

    const SiteState before = siteState();
    const QStringList oldBackupFiles = QDir(backupFolder()).entryList(QDir::Files, QDir::Name);
    // One run to the end, counting the renames.
    const QString renameLog = f.folders->root() + QStringLiteral("/renames.log");
    int exitCode = -1;
    QVERIFY(!runChildAtRename(args, {}, renameLog, &exitCode));
    QCOMPARE(exitCode, 0);
    QFile logFile(renameLog);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QStringList renames =
        QString::fromUtf8(logFile.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!renames.isEmpty());
    const SiteState after = siteState();
    QVERIFY(!(after == before));
    QCOMPARE(siteProblems(), QString());
    QVERIFY(hiddenIn(exportTarget()).isEmpty());

    int sawBefore = 0;
    int sawAfter = 0;
    int finished = 0;
    int exportWhole = 0;     // kills after which the export folder held a whole export
    int exportLeftovers = 0; // kills after which the next export removed working copies
    QStringList points;
    for (int n = 1; n <= renames.size(); ++n)
        for (const char* when : {"before", "after"})
            points.append(QStringLiteral("%1:%2").arg(QString::fromLatin1(when)).arg(n));
    int changeMs = 0;
    QVERIFY(restorePristine());
    QVERIFY(testsupport::runChildKilledAfter(args + QStringList{QStringLiteral("slow")}, -1,
                                             &changeMs));
    for (int k = 0; k < 3; ++k)
        points.append(QStringLiteral("random:%1").arg(testsupport::killPoint(k, changeMs)));

    for (const QString& point : points) {
        QVERIFY(restorePristine());
        if (point.startsWith(QStringLiteral("random:")))
            QVERIFY(testsupport::runChildKilledAfter(args + QStringList{QStringLiteral("slow")},
                                                     point.mid(7).toInt()));
        else
            QVERIFY2(runChildAtRename(args, point), qPrintable(point + " did not kill the child"));
        const platform::SiteRecovery r = platform::recoverSite(f.dataDir(), {backupFolder()});
        // The start ends, as the next child (another program) needs the folder to itself.
        platform::releaseSiteClaim();
        const QString at = QStringLiteral("killed at %1 (%2): ")
                               .arg(point, point.startsWith(QStringLiteral("random"))
                                               ? QStringLiteral("ms")
                                               : renames.value(point.section(':', 1).toInt() - 1));
        QVERIFY2(r.outcome == platform::SiteRecovery::Clean ||
                     r.outcome == platform::SiteRecovery::Finished,
                 qPrintable(at + r.problem));
        finished += r.outcome == platform::SiteRecovery::Finished;
        const QString problems = siteProblems();
        QVERIFY2(problems.isEmpty(), qPrintable(at + problems));
        const SiteState now = siteState();
        QVERIFY2(now.site() == before.site() || now.site() == after.site(),
                 qPrintable(at + QStringLiteral("a mix:\n") + now.site() +
                            QStringLiteral("\nbefore:\n") + before.site() +
                            QStringLiteral("\nafter:\n") + after.site()));
        const bool isAfter = now.site() == after.site() && !(before.site() == after.site());
        // An import that did not arrive is still there to import.
        if (!isAfter)
            QVERIFY2(now.import == before.import, qPrintable(at + now.import));
        if (command == CmdFullBackup) {
            // The set replaced is kept exactly when the new one is in force, and when the start-up
            // finished the change it says where.
            const QStringList kept = replacedSets();
            if (isAfter) {
                QVERIFY2(kept.size() == 1, qPrintable(at + kept.join(',')));
                QCOMPARE(QDir(backupFolder() + kept.first()).entryList(QDir::Files, QDir::Name),
                         oldBackupFiles);
                if (r.outcome == platform::SiteRecovery::Finished)
                    QVERIFY2(r.kept == QStringList{QDir::cleanPath(backupFolder() + kept.first())},
                             qPrintable(at + r.kept.join(',')));
            } else {
                QVERIFY2(kept.isEmpty(), qPrintable(at + kept.join(',')));
            }
        }
        if (command == CmdExport) {
            const QString p = exportProblems();
            QVERIFY2(p.isEmpty(), qPrintable(at + p));
            // The next export there removes what this one left, says so, and is whole.
            const bool leftovers = !hiddenIn(exportTarget()).isEmpty();
            exportLeftovers += leftovers;
            exportWhole += QFileInfo::exists(exportTarget() + "Brevik.mdb");
            f.prompt->expectInput("", exportTarget());
            if (leftovers)
                f.prompt->expectMessage(texts::LangText(3102));
            if (QFileInfo::exists(exportTarget() + "Brevik.mdb"))
                f.prompt->expectMessage("", MsgAnswer::Yes);
            f.prompt->expectMessage(texts::LangText(1267));
            ExportAccounts(accountRows(), f.host);
            QVERIFY2(f.prompt->allAnswered(), qPrintable(at + f.prompt->unexpected().join(',')));
            QVERIFY2(hiddenIn(exportTarget()).isEmpty(),
                     qPrintable(at + hiddenIn(exportTarget()).join(',')));
            QCOMPARE(folderState(exportTarget(), "Brevik.mdb"), after.out);
        }
        ++(isAfter ? sawAfter : sawBefore);
    }
    qInfo("%s: %d renames (%s); %d kills: %d left it as before, %d as after (%d finished at "
          "start-up)",
          QTest::currentDataTag(), int(renames.size()),
          qPrintable(renames.join(QStringLiteral(", "))), int(points.size()), sawBefore, sawAfter,
          finished);
    if (command == CmdExport)
        qInfo("export folder: %d kills left a whole export, %d no index; the next export removed "
              "working copies after %d",
              exportWhole, int(points.size()) - exportWhole, exportLeftovers);
    platform::releaseSiteClaim();
}

int main(int argc, char** argv)
{
    if (argc >= 5 && qstrcmp(argv[1], ChildSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return runChild(static_cast<Command>(QByteArray(argv[2]).toInt()),
                        QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                        argc >= 6 && qstrcmp(argv[5], "slow") == 0);
    }
    QCoreApplication app(argc, argv);
    TestSiteKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_sitekill.moc"
