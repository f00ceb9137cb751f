// Repair All never loses a file, also when the program is killed: it runs in a child process that
// is killed with SIGKILL just before and just after each rename and link it makes (a preloaded
// library counts them), over a site whose account and index are damaged. After every kill the
// start-up recovery runs, and then each file is under its own name, whole as before the repair
// (with no second name left beside it) or repaired with its damaged copy kept beside it; no
// working copy is left, and a second start finds nothing to do.

#include "MaintenanceFixture.h"

#include "maintenance/CompactRepair.h"
#include "platform/DatabaseRepair.h"
#include "platform/SiteChange.h"
#include "support/KilledChild.h"

#include <optional>

using namespace maintenance;
using platform::MsgAnswer;

namespace {

const char* const ChildSwitch = "--repairkill-child";
const QString Password = QStringLiteral("pw1");

// A file system without hard links: the damaged file is kept by a copy.
class NoLinks final : public platform::FileOps {
public:
    NoLinks() { platform::setFileOps(this); }
    ~NoLinks() override { platform::setFileOps(nullptr); }
    NoLinks(const NoLinks&) = delete;
    NoLinks& operator=(const NoLinks&) = delete;
    void link(const QString&, const QString&) override
    {
        throw platform::DbError(platform::FileErrorNo::PermissionDenied,
                                QStringLiteral("No hard links here."));
    }
};

// The child: Repair All on the site of the program and data folder given, its report and the
// index's taken, the compaction declined.
int runChild(const QString& programDir, const QString& dataDir, bool noLinks)
{
    datastore::reset();
    shell::resetState();
    auto& s = datastore::current();
    s.ProgramDir = programDir;
    s.DataDir = dataDir;
    s.CurPassword = Password;
    testsupport::loadEnglishTexts();
    std::optional<NoLinks> linkless;
    if (noLinks)
        linkless.emplace();
    testsupport::ScriptedPrompt prompt;
    prompt.expectMessage({}).expectMessage({}).expectMessage({}, MsgAnswer::Cancel);
    TestHost host;
    RepairAll(host);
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

// Overwrites whole 4 KB blocks from the given fraction of the file's length on.
void overwriteBlocks(const QString& path, double place, int count)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 first = static_cast<qint64>(f.size() / 4096 * place);
    for (qint64 b = first; b < first + count; ++b) {
        QVERIFY(f.seek(b * 4096));
        f.write(QByteArray(4096, '\x5a'));
    }
}

QStringList entriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(platform::siteLockFileName());
    return names;
}

int rowsOf(const QString& path, const QString& password, const QString& table)
{
    platform::Database db = platform::Database::open(path, password, {false, true});
    return db.scalar(QStringLiteral("SELECT count(*) FROM [%1]").arg(table)).toInt();
}

// One damaged file of the site after the kill and the start: "before" (the damaged file, no copy
// beside it) or "after" (repaired, holding what the full run's repair held, its damaged copy
// beside it); anything else is the problem, in words.
QString stateOf(const QString& folder, const QString& file, const platform::FileDigest& damaged,
                const QString& password, const QString& table, int repairedRows)
{
    const QString path = folder + file;
    const QStringList copies = entriesOf(folder).filter(
        QRegularExpression(QStringLiteral("^%1\\.damaged-").arg(QRegularExpression::escape(file))));
    if (!QFileInfo::exists(path))
        return file + QStringLiteral(" is missing");
    if (platform::digestOf(path) == damaged)
        return copies.isEmpty()
                   ? QStringLiteral("before")
                   : file + QStringLiteral(" not repaired, beside ") + copies.join(',');
    if (const QString p = platform::integrityProblem(path, password); !p.isEmpty())
        return file + QStringLiteral(": ") + p;
    if (const int rows = rowsOf(path, password, table); rows != repairedRows)
        return file + QStringLiteral(" holds %1 rows, not %2").arg(rows).arg(repairedRows);
    if (copies.size() != 1)
        return file + QStringLiteral(" repaired, damaged copies: ") + copies.join(',');
    if (!(platform::digestOf(folder + copies.first()) == damaged))
        return copies.first() + QStringLiteral(" is not the damaged file");
    return QStringLiteral("after");
}

} // namespace

class TestRepairKill : public QObject {
    Q_OBJECT
private slots:
    void killedRepairLosesNoFile_data();
    void killedRepairLosesNoFile();
};

void TestRepairKill::killedRepairLosesNoFile_data()
{
    QTest::addColumn<bool>("noLinks");
    QTest::newRow("hard links") << false;
    QTest::newRow("no hard links") << true;
}

void TestRepairKill::killedRepairLosesNoFile()
{
    QFETCH(bool, noLinks);
    MaintenanceFixture f(Password);
    const QString shop = f.addAccount("Shop", 1500);
    QCOMPARE(f.copyAccount(shop, "Depot", 3), QStringLiteral("Acct2.mdb"));
    // Long names make the user table most of the account, so the spoiled blocks are its pages.
    f.account("Acct1.mdb").execute("UPDATE [User Data 1] SET Name = ?", {QString(300, 'n')});
    overwriteBlocks(f.dataDir() + "Acct1.mdb", 0.5, 2);
    QVERIFY(!f.sound(f.dataDir() + "Acct1.mdb"));
    // The index gets a table of notes after its own tables, one of whose pages is spoiled: it fails
    // its check while its list of accounts still reads.
    const QString index = datastore::indexDbPath();
    {
        platform::Database db = platform::Database::open(index);
        db.execute("CREATE TABLE Notes (Id INTEGER PRIMARY KEY, Text TEXT)");
        platform::Transaction t(db);
        for (int i = 0; i < 400; ++i)
            db.execute("INSERT INTO Notes (Text) VALUES (?)", {QString(300, 'n')});
        t.commit();
    }
    overwriteBlocks(index, 0.75, 1);
    QVERIFY(!platform::integrityProblem(index, QString()).isEmpty());
    QCOMPARE(f.liveRows().size(), 2);

    const QString pristine = f.folders->root() + QStringLiteral("/pristine/");
    QVERIFY(QDir().mkpath(pristine));
    QVERIFY(testsupport::replaceFolderFiles(f.dataDir(), pristine));
    const platform::FileDigest damagedAccount = platform::digestOf(f.dataDir() + "Acct1.mdb");
    const platform::FileDigest damagedIndex = platform::digestOf(index);
    QStringList args{QString::fromLatin1(ChildSwitch), f.programDir(), f.dataDir()};
    if (noLinks)
        args.append(QStringLiteral("nolinks"));

    // One run to the end, counting the renames and links.
    const QString renameLog = f.folders->root() + QStringLiteral("/renames.log");
    int exitCode = -1;
    QVERIFY(!runChildAtRename(args, {}, renameLog, &exitCode));
    QCOMPARE(exitCode, 0);
    QFile logFile(renameLog);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QStringList renames =
        QString::fromUtf8(logFile.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY(!renames.isEmpty());
    const int repairedUsers = rowsOf(f.dataDir() + "Acct1.mdb", Password, "User Data 1");
    const int repairedNotes = rowsOf(index, QString(), "Notes");
    QVERIFY(repairedUsers > 0 && repairedUsers < 1500);
    QCOMPARE(
        stateOf(f.dataDir(), "Acct1.mdb", damagedAccount, Password, "User Data 1", repairedUsers),
        QStringLiteral("after"));
    QCOMPARE(stateOf(f.dataDir(), "Brevik.mdb", damagedIndex, QString(), "Notes", repairedNotes),
             QStringLiteral("after"));

    QMap<QString, int> seen;
    for (int n = 1; n <= renames.size(); ++n) {
        for (const char* when : {"before", "after"}) {
            const QString point = QStringLiteral("%1:%2").arg(QString::fromLatin1(when)).arg(n);
            QVERIFY(testsupport::replaceFolderFiles(pristine, f.dataDir()));
            QVERIFY2(runChildAtRename(args, point), qPrintable(point + " did not kill the child"));
            const QString at = QStringLiteral("killed %1 %2: ").arg(point, renames.value(n - 1));
            const platform::SiteRecovery r = platform::recoverSite(f.dataDir(), {backupFolder()});
            platform::releaseSiteClaim();
            QVERIFY2(r.outcome == platform::SiteRecovery::Clean, qPrintable(at + r.problem));
            const QString account = stateOf(f.dataDir(), "Acct1.mdb", damagedAccount, Password,
                                            "User Data 1", repairedUsers);
            const QString ofIndex =
                stateOf(f.dataDir(), "Brevik.mdb", damagedIndex, QString(), "Notes", repairedNotes);
            QVERIFY2(account == "before" || account == "after", qPrintable(at + account));
            QVERIFY2(ofIndex == "before" || ofIndex == "after", qPrintable(at + ofIndex));
            // The account is repaired before the index.
            QVERIFY2(!(ofIndex == "after" && account == "before"), qPrintable(at + "index first"));
            QVERIFY2(f.sound(f.dataDir() + "Acct2.mdb"), qPrintable(at + "Depot"));
            QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", Password), 3);
            QCOMPARE(f.liveRows().size(), 2);
            const QStringList hidden = entriesOf(f.dataDir()).filter(QRegularExpression("^\\."));
            QVERIFY2(hidden.isEmpty(), qPrintable(at + hidden.join(',')));
            // The next start finds nothing more to do.
            const platform::SiteRecovery again =
                platform::recoverSite(f.dataDir(), {backupFolder()});
            platform::releaseSiteClaim();
            QVERIFY2(again.removed.isEmpty() && again.restored.isEmpty(),
                     qPrintable(at + again.removed.join(',')));
            ++seen[account + QLatin1Char('/') + ofIndex];
        }
    }
    QStringList tally;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        tally.append(QStringLiteral("%1 x%2").arg(it.key()).arg(it.value()));
    qInfo("%s: %d renames and links (%s); account/index after the kills: %s",
          QTest::currentDataTag(), int(renames.size()),
          qPrintable(renames.join(QStringLiteral(", "))), qPrintable(tally.join(", ")));
    QVERIFY(seen.contains("before/before"));
    QVERIFY(seen.contains("after/after"));
}

int main(int argc, char** argv)
{
    if (argc >= 4 && qstrcmp(argv[1], ChildSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        argc >= 5 && qstrcmp(argv[4], "nolinks") == 0);
    }
    QCoreApplication app(argc, argv);
    TestRepairKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_repairkill.moc"
