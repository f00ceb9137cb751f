// libFuzzer entry point over both decoders whole: LoadEventLog and LoadEventLog4 decode the bytes
// into a real lock's Log table (a plain account file, so that each run is quick). Whatever the
// bytes, the result is empty or "Error", CarrelLogFix ends clear, the table keeps its rows and no
// text exceeds its field. In the normal build the seed corpus is replayed by tst_fuzzreplay_db.

#include "FuzzInputs.h"

#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "eventlog/EventLog.h"
#include "platform/Database.h"
#include "texts/TextTable.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr int TableRows = 120;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Account {
    QTemporaryDir dir;
    Account()
    {
        for (int n = 1000; n <= 3000; ++n)
            texts::setLangText(
                n, QStringLiteral("Text %1 of a length that needs cutting in places").arg(n));
        datastore::State& s = datastore::current();
        s.DataDir = dir.path() + QLatin1Char('/');
        s.CurAcctFile = QStringLiteral("Acct1.mdb");
        s.CurLockNo = 1;
        s.CurLockFile = QStringLiteral("User Data 1");
        s.CurModel = QStringLiteral("VR7");
        platform::Database db = platform::Database::create(datastore::accountDbPath());
        accounts::CreateLockTables(db, 1, datastore::LockFamily::Three);
        db.execute(QStringLiteral("DELETE FROM Log1 WHERE LogNo > ?"), {TableRows});
    }
};

void checkTable()
{
    platform::Database db = platform::Database::open(datastore::accountDbPath());
    require(db.scalar(QStringLiteral("SELECT count(*) FROM Log1")).toInt() == TableRows);
    const QVariant longest =
        db.scalar(QStringLiteral("SELECT count(*) FROM Log1 WHERE length(Date) > 10 OR "
                                 "length(Time) > 14 OR length(UserID) > 4 OR "
                                 "length(User) > 30 OR length(Event) > 50"));
    require(longest.toInt() == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Account account;
    eventlog::state().CarrelLogFix = size > 1 && (data[1] & 1);
    const QByteArray year = size > 2 ? QByteArray(1, static_cast<char>(data[2])) : QByteArray();
    const QString one = eventlog::LoadEventLog(fuzzlog::family1Image(data, size), year);
    require(one.isEmpty() || one == eventlog::ResultError);
    require(!eventlog::state().CarrelLogFix);
    const QString four =
        eventlog::LoadEventLog4(fuzzlog::logPages(data, size), fuzzlog::clockPage(data, size));
    require(four.isEmpty() || four == eventlog::ResultError);
    checkTable();
    return 0;
}
