// Export Accounts killed at every point where it touches the disk (support/KillAtStep.h), replacing
// an earlier export in a folder the user chose. After each kill the program starts again, and then
// that folder holds the earlier export as it was or the whole new one, nothing else: no working
// copy, no account file of an export that was not finished, never an index whose files are not all
// there; the program folder keeps no record of it, and the start said what it did with an export
// it found cut short.

#include "MaintenanceFixture.h"

#include "maintenance/AccountExport.h"
#include "platform/ProfileFile.h"
#include "platform/SiteClaim.h"
#include "shell/Startup.h"
#include "support/KillAtStep.h"
#include "support/KilledChild.h"
#include "support/QuietPrompt.h"

using namespace maintenance;

namespace {

const char* const ChildSwitch = "--exportkill-child";
const QString Password = QStringLiteral("pw1");
const Rows Exported{{QStringLiteral("Shop"), QStringLiteral("Acct1.mdb")},
                    {QStringLiteral("Yard"), QStringLiteral("Acct3.mdb")}};

QString outFolder(const QString& programDir)
{
    return QDir::cleanPath(programDir + QStringLiteral("../out")) + QLatin1Char('/');
}

// The child: exports Shop and Yard into the out folder over the earlier export there, answering
// as a user who goes on, killed just before step killAt (0: not killed; it then says how many
// steps it made).
int runChild(const QString& programDir, const QString& dataDir, int killAt)
{
    datastore::reset();
    shell::resetState();
    auto& s = datastore::current();
    s.ProgramDir = programDir;
    s.DataDir = dataDir;
    s.CurPassword = Password;
    testsupport::ScriptedPrompt prompt;
    prompt.expectInput({}, outFolder(programDir))
        .expectMessage({}, platform::MsgAnswer::Yes)
        .expectMessage({});
    TestHost host;
    const testsupport::KillAtStep kill(killAt);
    ExportAccounts(Exported, host);
    std::printf("steps %d\n", testsupport::KillAtStep::steps());
    std::fflush(stdout);
    return prompt.allAnswered() ? 0 : 1;
}

using testsupport::ChildRun;

ChildRun runChildAt(const QString& programDir, const QString& dataDir, int killAt)
{
    return testsupport::runChild(
        {QString::fromLatin1(ChildSwitch), programDir, dataDir, QString::number(killAt)});
}

// Every name in the folder (hidden ones too), the rows of its index and the users of each account
// file: a form that compares across runs.
QString folderState(const QString& folder)
{
    QStringList parts;
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    parts.append(QStringLiteral("names: ") + names.join(QLatin1Char(' ')));
    if (names.contains(QStringLiteral("Brevik.mdb"))) {
        QStringList rows;
        for (const ListRow& row : indexRows(folder + QStringLiteral("Brevik.mdb")))
            rows.append(row.description + QLatin1Char('=') + row.file);
        parts.append(QStringLiteral("rows: ") + rows.join(QStringLiteral(", ")));
    }
    for (const QString& name : names) {
        if (!name.startsWith(QStringLiteral("Acct")))
            continue;
        try {
            platform::Database db =
                platform::Database::open(folder + name, Password, {false, true});
            parts.append(name + QStringLiteral(" users ") +
                         db.scalar("SELECT count(*) FROM [User Data 1]").toString());
        } catch (const platform::DbError& e) {
            parts.append(name + QStringLiteral(" unreadable: ") + e.description());
        }
    }
    return parts.join(QStringLiteral("; "));
}

// The files of export records in the program folder: the records alone, or with their commits.
QStringList exportRecords(const QString& programDir, bool recordsOnly = false)
{
    return QDir(programDir)
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression(recordsOnly ? QStringLiteral("^\\.export-[0-9a-f]{12}$")
                                               : QStringLiteral("^\\.export-")));
}

// The start types the program password; every box it shows is kept.
struct TypingHost final : shell::StartupHost {
    void setProtectedMenus(bool) override {}
    bool askProgramPassword() override
    {
        return shell::QuillonPassword(Password) == shell::Verdict::Accepted;
    }
    bool maintenanceRequested() override { return false; }
    bool showMaintenance() override { return false; }
    bool canChangeTimeAndDate() override { return false; }
    void changeTimeAndDate() override {}
};
struct KeepingPrompt final : testsupport::QuietPrompt {
    QStringList told;
    platform::MsgAnswer message(const QString& text, platform::MsgButtons, platform::MsgIcon,
                                const QString&) override
    {
        told.append(text);
        return platform::MsgAnswer::Ok;
    }
};

} // namespace

class TestExportKill : public QObject {
    Q_OBJECT
private slots:
    void killedExportLeavesTheEarlierOneOrTheWholeNewOne();
};

void TestExportKill::killedExportLeavesTheEarlierOneOrTheWholeNewOne()
{
    MaintenanceFixture f(Password);
    const QString shop = f.addAccount(QStringLiteral("Shop"), 5);
    QCOMPARE(f.copyAccount(shop, QStringLiteral("Depot"), 7), QStringLiteral("Acct2.mdb"));
    QCOMPARE(f.copyAccount(shop, QStringLiteral("Yard"), 9), QStringLiteral("Acct3.mdb"));
    const QString programDir = f.programDir();
    const QString dataDir = f.dataDir();
    const QString out = outFolder(programDir);
    QVERIFY(QDir().mkpath(out));
    // The earlier export there: Depot alone, which the new one replaces.
    QVERIFY(ExportAcct(out, {{QStringLiteral("Depot"), QStringLiteral("Acct2.mdb")}}, f.host));
    const QString pristine = f.folders->root() + QStringLiteral("/pristine/");
    QVERIFY(QDir().mkpath(pristine));
    QVERIFY(testsupport::replaceFolderFiles(out, pristine));
    for (const QString& ini : {programDir + QStringLiteral("Brevik.ini")}) {
        platform::ProfileFile::write(ini, QStringLiteral("StartUp"), QStringLiteral("Directory"),
                                     dataDir);
        platform::ProfileFile::write(ini, QStringLiteral("Options"),
                                     QStringLiteral("TimeDatePrompt"), QStringLiteral("False"));
    }
    const QString before = folderState(out);

    const ChildRun whole = runChildAt(programDir, dataDir, 0);
    QVERIFY2(!whole.killed && whole.exitCode == 0, whole.said.constData());
    const int steps = whole.said.mid(whole.said.indexOf("steps ") + 6).trimmed().toInt();
    QVERIFY(steps > 10);
    const QString after = folderState(out);
    QVERIFY2(after.contains(QStringLiteral("rows: Shop=Acct1.mdb, Yard=Acct3.mdb")),
             qPrintable(after));
    QVERIFY2(!after.contains(QStringLiteral("Acct2.mdb")), qPrintable(after));
    QVERIFY(exportRecords(programDir).isEmpty());

    const QString shownOut = QDir::toNativeSeparators(out);
    int sawBefore = 0;
    int sawAfter = 0;
    int told = 0;
    for (int at = 1; at <= steps; ++at) {
        QVERIFY(testsupport::replaceFolderFiles(pristine, out));
        for (const QString& left : exportRecords(programDir))
            QVERIFY(QFile::remove(programDir + left));
        const ChildRun run = runChildAt(programDir, dataDir, at);
        const QString where = QStringLiteral("killed before step %1 of %2: ").arg(at).arg(steps);
        QVERIFY2(run.killed, qPrintable(where + QString::fromUtf8(run.said)));
        const bool recorded = !exportRecords(programDir, true).isEmpty();

        // The next start.
        KeepingPrompt start;
        platform::setPrompt(&start);
        TypingHost host;
        const shell::StartupOutcome outcome = shell::RunStartup(host);
        platform::setPrompt(nullptr);
        platform::releaseSiteClaim();
        QVERIFY2(outcome == shell::StartupOutcome::Ready, qPrintable(where + start.told.join('|')));

        const QString now = folderState(out);
        QVERIFY2(now == before || now == after,
                 qPrintable(where + QStringLiteral("a mix:\n") + now +
                            QStringLiteral("\nbefore:\n") + before + QStringLiteral("\nafter:\n") +
                            after));
        QVERIFY2(exportRecords(programDir).isEmpty(),
                 qPrintable(where + exportRecords(programDir).join(',')));
        const bool isAfter = now == after;
        ++(isAfter ? sawAfter : sawBefore);
        // A record found is told as what became of its export; none, nothing is told.
        if (recorded) {
            ++told;
            const QString expected = texts::LangText(isAfter ? 3731 : 3730).arg(shownOut);
            QVERIFY2(start.told == QStringList{expected}, qPrintable(where + start.told.join('|')));
        } else {
            QVERIFY2(start.told.isEmpty(), qPrintable(where + start.told.join('|')));
        }
    }
    qInfo("%d steps: %d kills left the earlier export, %d the whole new one; %d told at the start",
          steps, sawBefore, sawAfter, told);
    QVERIFY(sawBefore > 0 && sawAfter > 0);
}

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], ChildSwitch) == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QByteArray(argv[4]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestExportKill t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_exportkill.moc"
