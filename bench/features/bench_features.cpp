// The features window on a family-3 lock of an account with 96 locks: opening it, a door-number
// change that moves the bits of 2000 linked users, and each printed layout to a PDF file.
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "features/DoorNumberChange.h"
#include "features/FeatureForm.h"
#include "features/FeatureReports.h"
#include "features/ui/FeaturesWindow.h"
#include "platform/Database.h"
#include "shell/ui/ReportPrinter.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times the features window's work from opening to paper, with a fresh temporary site for each
// benchmark that needs a database. The Account96 constructor builds the site and points the shared
// datastore state at it, which is how the window and the door change find the account without
// being handed a path. The site is built ahead of each timed loop, so its cost stays out of the
// figures. The PDF benchmark works from a row made in memory and needs no site.
struct Account96 {
    QTemporaryDir dir;
    Account96()
    {
        auto& s = datastore::current();
        s.DataDir = dir.path() + QStringLiteral("/");
        s.ProgramDir = s.DataDir;
        s.CurPassword = QStringLiteral("pw");
        datastore::CreateIndexDb(s.DataDir);
        datastore::NewAccountFile(QStringLiteral("Site"));
        // Nothing here names the account file, so the path is asked for only after NewAccountFile
        // has run.
        platform::Database db = platform::Database::open(datastore::accountDbPath(), s.CurPassword);
        // One transaction holds all 96 locks and both updates, which spares a commit for each
        // statement.
        platform::Transaction tx(db);
        for (int n = 1; n <= 96; ++n) {
            accounts::CreateLockTables(db, n, datastore::LockFamily::Three);
            db.execute(
                QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, DoorNo, "
                               "Version, Model) VALUES (?, ?, ?, ?, ?, '3.0', 'VK2')"),
                {QStringLiteral("Lock %1").arg(n), accounts::userTableName(n), n, n, n});
        }
        // Lock 1's 2000 slots are all linked to account users who hold door 1.
        db.execute(QStringLiteral("UPDATE \"User Data 1\" SET GblUsNo = \"User Number\""));
        db.execute(QStringLiteral("UPDATE Users SET UserInLock = '01', UserEnabled = '01'"));
        tx.commit();
        // The model goes in first because SetModelFlags is passed nothing. It matches the Model of
        // the rows inserted above.
        s.CurModel = s.OpenLockModel = QStringLiteral("VK2");
        datastore::SetModelFlags();
        s.CurLockNo = 1;
        s.CurLockFile = accounts::userTableName(1);
        s.CurDoorNo = 1;
    }
};

void BM_OpenFeaturesWindow(benchmark::State& state)
{
    Account96 account;
    for (auto _ : state) {
        features::ui::FeaturesWindow w;
        if (!w.load())
            state.SkipWithError("load failed");
    }
}
BENCHMARK(BM_OpenFeaturesWindow)->Unit(benchmark::kMillisecond);

void BM_DoorNumberChange(benchmark::State& state)
{
    Account96 account;
    // Doors 1 to 96 are taken: free one by moving lock 96 out of the way.
    {
        // The block closes this connection before the window loads.
        platform::Database db =
            platform::Database::open(datastore::accountDbPath(), datastore::current().CurPassword);
        db.execute(QStringLiteral("UPDATE Accounts SET DoorNo = NULL WHERE LockID = 96"));
    }
    features::ui::FeaturesWindow w;
    w.load();
    // Lock 1 holds door 1, so the first target has to be the freed door 96.
    int door = 96;
    for (auto _ : state) {
        // Back and forth between door 1 and door 96, each a whole change.
        if (features::ChangeDoorNumber(*w.form(), QString::number(door)) !=
            features::DoorChange::Changed)
            state.SkipWithError("change failed");
        // Each change frees the door just left: the targets run 96, 1, 96, and no pass asks for
        // the door already held.
        door = door == 96 ? 1 : 96;
    }
}
BENCHMARK(BM_DoorNumberChange)->Unit(benchmark::kMillisecond);

void BM_PrintToPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::PrinterChoice choice;
    choice.pdfPath = dir.path() + QStringLiteral("/features.pdf");
    features::FeatureRow row;
    row.Feature1 = true;
    row.DayLight = 5;
    for (auto _ : state) {
        // Printer and document are new in each pass, so their setup is timed along with the layout
        // and the output.
        shell::ReportPrinter printer(choice);
        shell::gridprint::Document doc = printer.newDocument(QStringLiteral("Sans Serif"), 9);
        if (state.range(0) == 1)
            features::printFeaturesFamily1(doc, printer, row, QStringLiteral("Site"),
                                           QStringLiteral("Door"));
        else
            features::printFeaturesFamily23(doc, printer, row, QStringLiteral("Site"),
                                            QStringLiteral("Door"));
        if (!printer.print(doc))
            state.SkipWithError("print failed");
    }
}
// Argument 1 picks the family 1 layout; 3 falls to the else branch, the layout shared by families
// 2 and 3.
BENCHMARK(BM_PrintToPdf)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this when the application object is constructed, so it must come first; no display
    // is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
