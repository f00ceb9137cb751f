/*
 * Makes an account, and then one of its locks, the current one, and keeps the shared State in line
 * with that choice. OpenAccount comes first and records the account. OpenTreeLock then takes a
 * lock's description from a tree node, has SetCurrentLock check the database and fill in the lock
 * fields, and lets ShowLockWindows open the windows. CloseLockForms undoes the lock part and
 * leaves the account. Windows are reached only through an installed host, and the code also runs
 * without one.
 */
#include "datastore/CurrentLock.h"

#include "datastore/AccountDb.h"
#include "datastore/DoorNumbers.h"
#include "datastore/IndexDb.h"
#include "datastore/Models.h"
#include "datastore/Settings.h"
#include "datastore/State.h"
#include "platform/Clock.h"
#include "platform/EventWait.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

namespace datastore {
namespace {

// Both pointers are borrowed and stay null until the window layer installs them, so each use tests
// them first.
LockWindowHost* g_host = nullptr;
NewLockHook g_newLockHook = nullptr;

// How long ShowLockWindows waits for a window it loaded to report itself open.
constexpr qint64 kWindowLoadWaitMs = 10000;

using platform::MsgButtons;
using platform::MsgIcon;

bool isNullOrZero(const QVariant& v)
{
    // Text that is not a number converts to 0 and therefore counts as zero too.
    return !v.isValid() || v.isNull() || v.toLongLong() == 0;
}

// Steps after the lookup are each skipped when they fail, as the lock still opens without them.
template <typename F> void tryStep(F&& step)
{
    try {
        // Only database errors are swallowed, and whatever the step wrote before the error is not
        // undone here.
        step();
    } catch (const platform::DbError&) {
    }
}

// Brings the lock's Feature row and its Accounts row to one door number, then loads that number
// into the State. The caller must have set CurLockNo and CurLockDesc, since these pick the table
// and the row. Each stage is a step of its own, so the later ones still run when an earlier one
// fails.
void repairDoorNumber(platform::Database& db, State& s)
{
    const QString featureTable = QStringLiteral("Feature%1").arg(s.CurLockNo);
    // Lock 7 has the table Feature7. A table name cannot be bound as a parameter, so it is quoted
    // and put into the SQL text.
    const QString q = platform::Database::quoteIdentifier(featureTable);
    tryStep([&] {
        const QVariant featureDoor =
            db.scalar(QStringLiteral("SELECT DoorNo FROM %1 LIMIT 1").arg(q));
        if (!isNullOrZero(featureDoor))
            return;
        const QVariant tz = db.scalar(
            QStringLiteral("SELECT Tz FROM Accounts WHERE Description = ?"), {s.CurLockDesc});
        const QString r = CheckDoorNo(tz.toString());
        // Stays 0 unless one of the two verdicts below supplies a number, so any other verdict is
        // stopped by the range check.
        int door = 0;
        if (r == QLatin1String("Good"))
            door = tz.toInt();
        else if (r == QLatin1String("Bad"))
            door = NextDoorNo();
        // "Error" or no free number: the user has been told; nothing is written.
        if (door < 1 || door > 96)
            return;
        // The Feature row is written first. Should the second update fail, the next step copies
        // the number across.
        db.execute(QStringLiteral("UPDATE %1 SET DoorNo = ?").arg(q), {door});
        db.execute(QStringLiteral("UPDATE Accounts SET DoorNo = ? WHERE Description = ?"),
                   {door, s.CurLockDesc});
    });
    tryStep([&] {
        // The Feature row's number always wins.
        const QVariant featureDoor =
            db.scalar(QStringLiteral("SELECT DoorNo FROM %1 LIMIT 1").arg(q));
        const QVariant acctDoor = db.scalar(
            QStringLiteral("SELECT DoorNo FROM Accounts WHERE Description = ?"), {s.CurLockDesc});
        // With 12 in the Feature row and 7 in Accounts, Accounts becomes 12. A Null in the Feature
        // row leaves Accounts as it is.
        if (featureDoor.isValid() && !featureDoor.isNull() &&
            (isNullOrZero(acctDoor) || acctDoor.toLongLong() != featureDoor.toLongLong()))
            db.execute(QStringLiteral("UPDATE Accounts SET DoorNo = ? WHERE Description = ?"),
                       {featureDoor, s.CurLockDesc});
    });
    tryStep([&] {
        // Read back after both repairs, so the State gets what is really stored; when that is
        // Null, CurDoorNo keeps its former value.
        const QVariant acctDoor = db.scalar(
            QStringLiteral("SELECT DoorNo FROM Accounts WHERE Description = ?"), {s.CurLockDesc});
        if (acctDoor.isValid() && !acctDoor.isNull())
            s.CurDoorNo = static_cast<int16_t>(acctDoor.toInt());
    });
}

} // namespace

void setLockWindowHost(LockWindowHost* host)
{
    g_host = host;
}

LockWindowHost* lockWindowHost()
{
    return g_host;
}

void setNewLockHook(NewLockHook hook)
{
    g_newLockHook = hook;
}

bool OpenAccount(const QString& description)
{
    State& s = current();
    platform::BusyPointer busy;
    // Cleared before the lookup, so that a description that is not found does not leave the
    // previous account's file in place.
    s.CurAcctFile.clear();
    try {
        platform::Database index = platform::Database::open(indexDbPath());
        platform::Recordset rs = index.table(QStringLiteral("Index"), QStringLiteral("Descript"));
        if (!rs.seek(QStringLiteral("="), {description})) {
            platform::tell(texts::LangText(1677), MsgIcon::Exclamation, texts::ProgramTitle);
            return false;
        }
        s.CurAcctFile = rs.text(QStringLiteral("File"));
        s.CurAcctDesc = rs.text(QStringLiteral("Description"));
        s.LastAcctDesc = s.CurAcctDesc;
        s.LastAcctFile = s.CurAcctFile;
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return false;
    }
    // The current lock belonged to the account that was open before.
    s.CurLockFile.clear();
    // A user-list import only records the account; its dialog goes on to the lock.
    if (s.TextImportMode)
        return true;

    try {
        platform::Database acct = openAccountDb();
        const int locks = acct.scalar(QStringLiteral("SELECT count(*) FROM Accounts")).toInt();
        // Closed before the question, so the database is not held open while the user decides or
        // the New Lock hook runs.
        acct.close();
        // The question is asked only when the account has no lock. Yes returns before the opening
        // is counted; No goes on like an account that has locks.
        if (locks == 0 &&
            platform::askYesNo(texts::LangText(2379), MsgIcon::Question, texts::ProgramTitle)) {
            if (g_newLockHook)
                g_newLockHook();
            return true;
        }
    } catch (const platform::DbError& e) {
        texts::ShowDbFailure(e);
        return false;
    }

    // Only the leading digits count: "12x" becomes 13, and empty text or text without leading
    // digits becomes 1.
    const QString count = s.AcctOpenCount.trimmed();
    qsizetype digits = 0;
    while (digits < count.size() && count[digits].isDigit())
        ++digits;
    s.AcctOpenCount = QString::number(count.left(digits).toLongLong() + 1);
    if (FileExists(settingsPath()))
        WriteSetting(QStringLiteral("Database"), QStringLiteral("Counter"), s.AcctOpenCount);
    s.CarrelConfigIdx = 0;
    return true;
}

LockOpenOutcome SetCurrentLock(platform::Database& db, const QString& description)
{
    State& s = current();
    const QString savedFile = s.CurLockFile;
    const int savedNo = s.CurLockNo;
    // Closes the database on every way out. It is declared before the try block, so the recordsets
    // opened inside that block are gone before the close.
    struct Closer {
        platform::Database& db;
        ~Closer() { db.close(); }
    } closer{db};

    try {
        const QString accounts = QStringLiteral("Accounts");
        // A database without the Version column skips this check, and an unknown description is
        // then only noticed by the seek below, as NotFound instead of NoSuchLock.
        if (db.hasColumn(accounts, QStringLiteral("Version"))) {
            platform::Recordset rows = db.query(
                QStringLiteral("SELECT Version FROM Accounts WHERE Description = ? ORDER BY rowid"),
                {description});
            if (rows.isEOF())
                return LockOpenOutcome::NoSuchLock;
            // Only the first three characters must agree, so "1.2.3" and "1.2.9" would match. A
            // Null version is accepted.
            if (!rows.isNull(QStringLiteral("Version")) &&
                rows.text(QStringLiteral("Version")).left(3) != ProgramVersion.left(3))
                s.VersionMismatch = true;
        }
        // The flag is not reset in this function. OpenTreeLock clears it before the call;
        // otherwise an earlier mismatch would refuse this lock as well.
        if (s.VersionMismatch)
            return LockOpenOutcome::OtherVersion;

        if (!db.hasColumn(accounts, QStringLiteral("Model"))) {
            db.addColumn(accounts,
                         {QStringLiteral("Model"), platform::FieldType::Text, 30, true, false});
        } else if (!db.hasColumn(accounts, QStringLiteral("DoorNo"))) {
            // The column and its index are committed together.
            platform::Transaction tx(db);
            db.addColumn(accounts,
                         {QStringLiteral("DoorNo"), platform::FieldType::Integer, 0, true, false});
            db.createIndex(
                accounts,
                {QStringLiteral("DoorNo"), {QStringLiteral("DoorNo")}, false, false, true});
            tx.commit();
            s.DoorNoText = QString::number(NextDoorNo());
            db.execute(QStringLiteral("UPDATE Accounts SET DoorNo = ?"), {s.DoorNoText.toInt()});
        }
        // Also fills the rows of a Model column that was only just added, before the lock's model
        // is read below.
        db.execute(QStringLiteral("UPDATE Accounts SET Model = ? WHERE Model IS NULL"),
                   {DefaultModel});

        s.CurLockDesc = description;
        platform::Recordset lock = db.table(accounts, QStringLiteral("Descript"));
        const bool found = lock.seek(QStringLiteral("="), {description});
        int lockNo = 0;
        if (found) {
            lockNo = lockNumberOfUserTable(lock.text(QStringLiteral("File")));
            // The number in the table name must agree with Tz, because it also picks the lock's
            // Feature and Schedule tables. The error goes to the catch below, which restores the
            // former lock and shows the message.
            if (lockNo == 0 || lock.number(QStringLiteral("Tz")) != lockNo)
                throw platform::DbError(platform::DbErrorNo::Generic,
                                        QStringLiteral("The lock's table name is damaged: ") +
                                            lock.text(QStringLiteral("File")));
            s.CurModel = lock.text(QStringLiteral("Model"));
        }
        SetModelFlags();
        if (found) {
            s.OpenLockModel = s.CurModel;
            // The outgoing lock must be remembered before the next lines overwrite its file and
            // number.
            s.PrevLockFile = s.CurLockFile;
            s.PrevLockNo = s.CurLockNo;
            s.CurLockFile = lock.text(QStringLiteral("File"));
            s.CurLockNo = lockNo;
        }
        s.CurScheduleTable = QStringLiteral("Schedule%1").arg(s.CurLockNo);
        s.SlotDoorNo = QString::number(s.CurLockNo);
        if (!found) {
            s.CurLockFile = savedFile;
            s.CurLockNo = savedNo;
            return LockOpenOutcome::NotFound;
        }
    } catch (const platform::DbError& e) {
        s.CurLockFile = savedFile;
        s.CurLockNo = savedNo;
        texts::ShowErrorBox(e, QStringLiteral("SetCurrentLock"));
        return LockOpenOutcome::Failed;
    }

    // From here on the lock counts as open: failures in the repairs do not change the outcome.
    repairDoorNumber(db, s);
    tryStep([&] {
        // In SQL a comparison with Null is never true, so Null needs its own test beside the <>.
        db.execute(QStringLiteral("UPDATE %1 SET LockID = ? WHERE LockID IS NULL OR LockID <> ?")
                       .arg(platform::Database::quoteIdentifier(s.CurLockFile)),
                   {s.CurLockNo, s.CurLockNo});
    });

    // Import ends with the TextExport outcome as well, which makes OpenTreeLock return false
    // without opening windows.
    if (s.TextExportMode || s.TextImportMode) {
        s.LastLockDesc = description;
        return LockOpenOutcome::TextExport;
    }
    return LockOpenOutcome::Opened;
}

bool OpenTreeLock(QString& description, const QString& selectedNodeText)
{
    State& s = current();
    s.VersionMismatch = false;
    s.ModelIsVS2 = false;

    const qsizetype colon = selectedNodeText.indexOf(QLatin1Char(':'));
    // Node texts have the form "12 : Front Door": the colon is at 3, so the name starts at 5. Only
    // the first colon matters, and a name with a colon of its own stays whole. Without a colon
    // just the first character is dropped.
    description = selectedNodeText.mid(colon < 0 ? 1 : colon + 2);
    if (description.size() > 30)
        description.truncate(30);
    if (description.isEmpty()) {
        platform::tell(texts::LangText(2375), MsgIcon::Exclamation, QStringLiteral("ERROR"));
        return false;
    }

    // Held in an optional so that it can be opened inside the try block and still be there for
    // SetCurrentLock, which closes it.
    std::optional<platform::Database> db;
    {
        platform::BusyPointer busy;
        try {
            db = openAccountDb();
        } catch (const platform::DbError& e) {
            platform::prompt().message(e.description(), MsgButtons::Ok, MsgIcon::None,
                                       QStringLiteral("Error"));
            return false;
        }
        if (g_host && g_host->globalUsersLoaded())
            g_host->unloadGlobalUsers();

        switch (SetCurrentLock(*db, description)) {
        case LockOpenOutcome::Opened:
            break;
        case LockOpenOutcome::NoSuchLock:
            platform::tell(texts::LangText(2376), MsgIcon::Exclamation, QStringLiteral("ERROR"));
            return false;
        case LockOpenOutcome::OtherVersion:
            platform::tell(texts::LangText(2469), MsgIcon::Exclamation, texts::ProgramTitle);
            return false;
        case LockOpenOutcome::NotFound:
            platform::tell(QStringLiteral("Illegal Entry, Try Again"), MsgIcon::Exclamation,
                           QStringLiteral("Quillon"));
            return false;
        // Failed has already shown its error box, and the text modes need no message.
        case LockOpenOutcome::TextExport:
        case LockOpenOutcome::Failed:
            return false;
        }
    }

    // ShowLockWindows waits for some of these flags to become true; one left over from an earlier
    // lock would end its wait at once.
    s.Form1Open = s.Form18Open = s.Form19Open = s.Form20Open = s.Form21Open = s.SchedTimeOpen =
        false;
    platform::prompt().processEvents();
    platform::BusyPointer busy;
    // The result is not passed on: the lock is open even when a window failed, and the user has
    // been told.
    ShowLockWindows();
    return true;
}

bool ShowLockWindows()
{
    // Without a host there is nothing to open, and that is no failure.
    if (!g_host)
        return true;
    State& s = current();
    bool allOpened = g_host->show(LockWindow::LockData);
    struct Choice {
        LockWindow window;
        bool wanted;
        // Points to the State flag that the window sets, so one loop can wait for whichever window
        // it is showing.
        bool State::*flag;
    };
    const Choice choices[] = {
        {LockWindow::Features, s.StartFeatures, &State::Form18Open},
        {LockWindow::ScheduleView, s.StartScheduleView, &State::Form20Open},
        {LockWindow::EventLog, s.StartEventLog, &State::Form19Open},
        {LockWindow::TimeZones, s.StartSchedule, &State::SchedTimeOpen},
    };
    for (const Choice& c : choices) {
        if (!c.wanted || !g_host->isAvailable(c.window))
            continue;
        // Must be asked before show, which loads the window when needed. A window that was loaded
        // already is not waited for.
        const bool wasLoaded = g_host->isLoaded(c.window);
        bool ok = g_host->show(c.window);
        if (ok && !wasLoaded) {
            // The window's load sets its flag; wait for it, but never for ever.
            platform::waitFor(kWindowLoadWaitMs, [&s, &c] { return s.*c.flag; });
            // The flag decides, not the wait: a window that has not reported itself within the
            // time counts as failed.
            ok = s.*c.flag;
        }
        allOpened = allOpened && ok;
    }
    // The other windows were shown after Lock Data and may cover it.
    g_host->bringToFront(LockWindow::LockData);
    if (!allOpened)
        platform::tell(QStringLiteral("A lock window could not be opened."), MsgIcon::Exclamation,
                       texts::ProgramTitle);
    return allOpened;
}

void CloseLockForms()
{
    // The windows go first, while the State still names the lock they belong to.
    if (g_host)
        g_host->closeLockForms();
    State& s = current();
    s.CurLockFile.clear();
    s.CurLockNo = 0;
    s.CurLockDesc.clear();
}

} // namespace datastore
