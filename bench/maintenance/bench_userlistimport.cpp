// User lists of 50 MB picked for import: 50 MB of CR bytes, and a valid CSV list of 50 MB
// (2.6 million lines). Each goes through the whole Import CSV and Import Lock File commands into a
// family-3 lock of 2000 slots (the CR file and the CSV list as a lock file are refused by their
// first lines; the CSV list fills the lock's free slots and stops). The two "every line" cases
// read the whole file a line at a time into the lock without the first-lines check: all 52
// million empty lines, or 2.6 million lines that are all skipped.
//
// Counters: peak_rss_MB is the process's peak resident memory (getrusage maxrss) after the case,
// rss_growth_MB how far this case raised it. The files are written in pieces, so that their
// making adds nothing to the peak.
#include "accounts/LockProvisioning.h"
#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "maintenance/UserListImport.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "platform/TextLineReader.h"
#include "support/QuietPrompt.h"
#include "texts/TextList.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr qint64 kFileBytes = 50LL * 1024 * 1024;

double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Answers the import's questions: Yes to importing, the bench's file, an existing account.
class ImportPrompt final : public testsupport::QuietPrompt {
public:
    QString file;
    platform::MsgAnswer message(const QString&, platform::MsgButtons buttons, platform::MsgIcon,
                                const QString&) override
    {
        switch (buttons) {
        case platform::MsgButtons::YesNo:
            return platform::MsgAnswer::Yes;
        case platform::MsgButtons::YesNoCancel:
            return platform::MsgAnswer::No;
        default:
            return platform::MsgAnswer::Ok;
        }
    }
    QString openFileName(const QString&, const QString&, const QString&) override { return file; }
};

struct LockHost final : maintenance::Host {
    void status(const QString&) override {}
    std::optional<QString> askPassword(const QString&) override { return std::nullopt; }
    bool askImportPassword() override { return false; }
    bool chooseExportLock() override { return false; }
    bool chooseImportLock(bool) override
    {
        datastore::current().LastAcctFile = QStringLiteral("Acct1.mdb");
        datastore::current().LastLockDesc = QStringLiteral("Lock 1");
        return true;
    }
};

// The installation and the two files, made once.
struct Installation {
    QTemporaryDir root;
    ImportPrompt prompt;
    LockHost host;
    QString crFile;
    QString csvFile;

    Installation()
    {
        // The program's English texts, so that the messages are built as the program builds them.
        QFile english(QStringLiteral(QUILLON_ENGLISH_TEXTS));
        if (!english.open(QIODevice::ReadOnly))
            std::abort();
        const QMap<int, QString> texts = texts::parseTextList(english.readAll(), nullptr);
        for (auto it = texts.begin(); it != texts.end(); ++it)
            texts::setLangText(it.key(), it.value());
        platform::setPrompt(&prompt);
        datastore::reset();
        auto& s = datastore::current();
        s.ProgramDir = root.path() + QStringLiteral("/program/");
        s.DataDir = root.path() + QStringLiteral("/data/");
        QDir().mkpath(s.ProgramDir + QStringLiteral("Import"));
        QDir().mkpath(s.DataDir);
        datastore::CreateIndexDb(s.DataDir);
        s.CurPassword = QStringLiteral("bench");
        const QString file = datastore::NewAccountFile(QStringLiteral("North"));
        platform::Database db = platform::Database::open(s.DataDir + file, s.CurPassword);
        platform::Transaction tx(db);
        accounts::AddLockRecord(db, QStringLiteral("Lock 1"), 1, QStringLiteral("VR5"));
        accounts::CreateLockTables(db, 1, datastore::LockFamily::Three);
        tx.commit();

        crFile = s.ProgramDir + QStringLiteral("Import/cr.txt");
        csvFile = s.ProgramDir + QStringLiteral("Import/users.csv");
        writeFile(crFile, [](QByteArray& piece, qint64) { piece.fill('\r', 1024 * 1024); });
        writeFile(csvFile, [](QByteArray& piece, qint64 line) {
            piece.clear();
            for (int i = 0; i < 50000; ++i, ++line)
                piece += "User " + QByteArray::number(line) + ',' +
                         QByteArray::number(line % 1000000) + "\r\n";
        });
    }

    // Writes a file of kFileBytes from pieces that fill makes.
    template <typename Fill> static void writeFile(const QString& path, Fill fill)
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            std::abort();
        QByteArray piece;
        qint64 line = 1;
        while (out.size() < kFileBytes) {
            fill(piece, line);
            line += 50000;
            out.write(piece.left(kFileBytes - out.size()));
        }
    }

    // Frees every slot but the first, as before each run.
    static void emptyTheLock()
    {
        auto& s = datastore::current();
        platform::Database db =
            platform::Database::open(s.DataDir + QStringLiteral("Acct1.mdb"), s.CurPassword);
        db.execute(QStringLiteral(
            "UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] > 1"));
    }
};

Installation& installation()
{
    static Installation inst;
    return inst;
}

void reportMemory(benchmark::State& state, double before)
{
    const double peak = peakRssMb();
    state.counters["peak_rss_MB"] = peak;
    state.counters["rss_growth_MB"] = peak - before;
}

// The whole command, from the file question to the closing message.
void BM_Command(benchmark::State& state, maintenance::ListKind kind, bool crBytes)
{
    Installation& inst = installation();
    inst.prompt.file = crBytes ? inst.crFile : inst.csvFile;
    const double before = peakRssMb();
    for (auto _ : state) {
        state.PauseTiming();
        Installation::emptyTheLock();
        state.ResumeTiming();
        benchmark::DoNotOptimize(kind == maintenance::ListKind::Csv
                                     ? maintenance::ImportCsv(inst.host)
                                     : maintenance::ImportLockFile(inst.host));
    }
    reportMemory(state, before);
}
BENCHMARK_CAPTURE(BM_Command, csv_of_cr_bytes, maintenance::ListKind::Csv, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Command, lock_file_of_cr_bytes, maintenance::ListKind::LockFile, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Command, csv_valid_list, maintenance::ListKind::Csv, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Command, lock_file_valid_csv_list, maintenance::ListKind::LockFile, false)
    ->Unit(benchmark::kMillisecond);

// Every line of the file into the lock, without the first-lines check.
void BM_EveryLine(benchmark::State& state, bool crBytes, maintenance::ListKind kind)
{
    Installation& inst = installation();
    auto& s = datastore::current();
    const double before = peakRssMb();
    maintenance::UserListImportResult result;
    for (auto _ : state) {
        state.PauseTiming();
        Installation::emptyTheLock();
        state.ResumeTiming();
        QFile file(crBytes ? inst.crFile : inst.csvFile);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open the list");
        platform::TextLineReader reader(file, maintenance::MaxListLineBytes);
        platform::Database db =
            platform::Database::open(s.DataDir + QStringLiteral("Acct1.mdb"), s.CurPassword);
        platform::Transaction tx(db);
        result = maintenance::importUserList(db, QStringLiteral("User Data 1"), kind,
                                             datastore::LockFamily::Three, reader);
        if (!reader.stopped() && !reader.failed())
            tx.commit();
    }
    state.counters["lines_skipped"] = static_cast<double>(result.skippedCount);
    state.counters["names_added"] = result.imported;
    reportMemory(state, before);
}
BENCHMARK_CAPTURE(BM_EveryLine, cr_bytes, true, maintenance::ListKind::Csv)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EveryLine, valid_csv_list_as_lock_file, false, maintenance::ListKind::LockFile)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
