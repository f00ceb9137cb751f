/*
 * Turns a received log into rows of the current lock's Log table, with one path for family 1
 * images and one for the page logs of families 2 and 3. Both check and join the raw bytes first,
 * then read the lock's user names and row count, load the texts, decode, and replace the table's
 * rows last, so a fault found earlier leaves the table as it was. The overloads without a
 * connection open the account database and pass it on. Lock number, file and model come from the
 * shared datastore state, which must describe the right lock before either call.
 */
#include "eventlog/EventLog.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "eventlog/EventLogRecord.h"
#include "eventlog/LogImage.h"
#include "eventlog/LogTable.h"
#include "eventlog/LogTexts.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <optional>

namespace eventlog {
namespace {

EventLogState g_state;

constexpr int TextBadLog = 1571;
constexpr int TextLogFailed = 2408;

void tell(int textNumber, platform::MsgIcon icon)
{
    platform::prompt().message(texts::LangText(textNumber), platform::MsgButtons::Ok, icon,
                               texts::ProgramTitle);
}

// Clears CarrelLogFix however LoadEventLog ends.
struct CarrelLogFixReset {
    ~CarrelLogFixReset() { g_state.CarrelLogFix = false; }
};

struct LockTables {
    QString logTable;
    UserNames users;
    int rowCount = 0;
};

LockTables readCurrentLock(platform::Database& db)
{
    const datastore::State& s = datastore::current();
    LockTables lock;
    lock.logTable = accounts::logTableName(s.CurLockNo);
    const QString userTable = checkedUserTableName(s.CurLockFile);
    lock.users = readUserNames(db, userTable);
    // The table's present row count becomes the decoder's limit: with 100 rows, a log of 120
    // records yields its newest 100.
    lock.rowCount = logRowCount(db, lock.logTable);
    return lock;
}

DecoderSetup setupFor(RecordFamily family, const QString& startDate)
{
    // deviceYear stays empty here; the family 1 path fills it in when the log came through the
    // transfer device.
    DecoderSetup setup;
    setup.family = family;
    setup.model = datastore::current().CurModel;
    setup.startDate = startDate;
    setup.currentYear = platform::clock().currentDateTime().date().year();
    return setup;
}

} // namespace

EventLogState& state()
{
    return g_state;
}

void resetState()
{
    g_state = EventLogState();
}

QString LoadEventLog(const QByteArray& image, const QByteArray& year)
{
    // Declared outside the try block so that the connection outlives it and errors raised while
    // decoding stay out of this handler.
    std::optional<platform::Database> db;
    try {
        db.emplace(datastore::openAccountDb());
    } catch (const platform::DbError& error) {
        // The overload that otherwise clears the flag is not reached on this path, so the reset
        // has to happen here too.
        CarrelLogFixReset clearFix;
        texts::ShowErrorBox(error, QStringLiteral("LoadEventLog"));
        return ResultError;
    }
    return LoadEventLog(*db, image, year);
}

QString LoadEventLog(platform::Database& db, const QByteArray& image, const QByteArray& year)
{
    const CarrelLogFixReset clearFix;
    // Copied at the start because the decision about the year comes much later, while clearFix
    // resets the shared flag on every return.
    const bool throughDevice = g_state.CarrelLogFix;

    const Family1Log log = unrollFamily1(image);
    switch (log.fault) {
    case ImageFault::None:
        break;
    case ImageFault::TooLong:
    case ImageFault::TooShort:
        tell(TextBadLog, platform::MsgIcon::Exclamation);
        return ResultError;
    case ImageFault::ZeroPointer:
    case ImageFault::PointerOutsideArea:
        tell(TextBadLog, platform::MsgIcon::None);
        return ResultError;
    }

    const platform::BusyPointer busy;
    try {
        const LockTables lock = readCurrentLock(db);
        // fromTextTables copies out of the log text tables, so they are loaded before it runs.
        LoadLogTexts();
        const RecordTexts texts = RecordTexts::fromTextTables();
        DecoderSetup setup = setupFor(RecordFamily::One, log.clockDate);
        // Only the first byte counts, read as two hex digits: 0x24 becomes the year "24". Without
        // it the date records keep their own years.
        if (throughDevice && !year.isEmpty())
            setup.deviceYear = hexDigits(static_cast<unsigned char>(year.front()));
        RecordDecoder decoder(setup, texts, lock.users);
        const QVector<LogRow> rows = decodeOldestFirst(log.run, decoder, lock.rowCount);
        replaceLogRows(db, lock.logTable, rows);
        platform::prompt().processEvents();
    } catch (const platform::DbError& error) {
        texts::ShowErrorBox(error, QStringLiteral("LoadEventLog"));
        return ResultError;
    }
    return QString();
}

QString LoadEventLog4(const QVector<QByteArray>& pages, const QByteArray& clockPage)
{
    std::optional<platform::Database> db;
    try {
        db.emplace(datastore::openAccountDb());
    } catch (const platform::DbError&) {
        // Database failures in this family show one fixed text, where the family 1 path shows the
        // error's own details.
        tell(TextLogFailed, platform::MsgIcon::Exclamation);
        return ResultError;
    }
    return LoadEventLog4(*db, pages, clockPage);
}

QString LoadEventLog4(platform::Database& db, const QVector<QByteArray>& pages,
                      const QByteArray& clockPage)
{
    const PageRun joined = joinLogPages(pages);
    if (joined.fault == PagesFault::NoNewestPage) {
        tell(TextBadLog, platform::MsgIcon::Exclamation);
        return ResultError;
    }

    const platform::BusyPointer busy;
    if (joined.fault == PagesFault::ShortPage) {
        tell(TextLogFailed, platform::MsgIcon::Exclamation);
        return ResultError;
    }
    try {
        const LockTables lock = readCurrentLock(db);
        LoadLogTexts();
        const RecordTexts texts = RecordTexts::fromTextTables();
        RecordDecoder decoder(setupFor(RecordFamily::TwoThree, clockPageDate(clockPage)), texts,
                              lock.users);
        // The joined pages already run from newest to oldest, so this walk goes forward, unlike
        // the family 1 walk.
        const QVector<LogRow> rows = decodeNewestFirst(joined.run, decoder, lock.rowCount);
        replaceLogRows(db, lock.logTable, rows);
        platform::prompt().processEvents();
    } catch (const platform::DbError&) {
        tell(TextLogFailed, platform::MsgIcon::Exclamation);
        return ResultError;
    }
    return QString();
}

} // namespace eventlog
