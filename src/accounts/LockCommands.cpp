/*
 * Creates, selects and deletes accounts' locks, adds time zones and writes a lock's VRX mode,
 * keeping the shared datastore state in step with the account database. A new lock first changes
 * the current model, then does its database work in one transaction; the state moves to the lock
 * after the commit, or goes back to a snapshot on failure. Selecting an account or deleting a lock
 * first resolves the account's description through the index to a checked file name. Deleting from
 * the tree wraps the plain delete with a question and window updates. Window calls are skipped
 * when no host is set.
 */
#include "accounts/LockCommands.h"

#include "accounts/LockProvisioning.h"
#include "datastore/AccountDb.h"
#include "datastore/Binary.h"
#include "datastore/Descriptions.h"
#include "datastore/DoorNumbers.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QRegularExpression>

#include <optional>

namespace accounts {

using platform::Database;
using platform::DbError;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

AccountsState g_state;
// Borrowed, not owned: whoever sets the host must set null before destroying it.
MainWindowHost* g_host = nullptr;

// The current lock and its model as they were before a New Lock, to put back on a refusal.
struct LockSnapshot {
    QString CurModel;
    datastore::LockFamily ModelFamily;
    bool ModelIsVRX, ModelIsVR1, KeypadOnlyModel, ModelIsVK4, ModelIsVS2;
    QString CurLockFile;
    int CurLockNo;

    static LockSnapshot take()
    {
        const datastore::State& s = datastore::current();
        // The values are matched to the members by position. The five flags are all bool, so a
        // swapped pair would compile and restore the wrong model.
        return {s.CurModel,   s.ModelFamily, s.ModelIsVRX,  s.ModelIsVR1, s.KeypadOnlyModel,
                s.ModelIsVK4, s.ModelIsVS2,  s.CurLockFile, s.CurLockNo};
    }
    // Covers what CreateNewLock may have changed before its commit. The description, door and
    // schedule fields are not held, because they are set after the commit, when nothing can be
    // refused any more.
    void restore() const
    {
        datastore::State& s = datastore::current();
        s.CurModel = CurModel;
        s.ModelFamily = ModelFamily;
        s.ModelIsVRX = ModelIsVRX;
        s.ModelIsVR1 = ModelIsVR1;
        s.KeypadOnlyModel = KeypadOnlyModel;
        s.ModelIsVK4 = ModelIsVK4;
        s.ModelIsVS2 = ModelIsVS2;
        s.CurLockFile = CurLockFile;
        s.CurLockNo = CurLockNo;
    }
};

// An empty table name and lock number 0 stand for no current lock. The door and schedule fields
// keep their old values, so the lock number or file is what tells whether a lock is open.
void forgetCurrentLock()
{
    datastore::State& s = datastore::current();
    s.CurLockFile.clear();
    s.CurLockNo = 0;
    s.CurLockDesc.clear();
}

// The account file of an Index row, validated before any use; empty when there is none.
QString accountFileOf(const QString& accountDescription)
{
    Database index = Database::open(datastore::indexDbPath());
    // If descriptions repeat, the row with the lowest rowid wins.
    const QString file =
        index
            .scalar(QStringLiteral(
                        "SELECT File FROM [Index] WHERE Description = ? ORDER BY rowid LIMIT 1"),
                    {accountDescription})
            .toString();
    // Accepts Acct1.mdb to Acct999.mdb in any letter case. Acct0.mdb, Acct1000.mdb or a name with
    // a folder in front is refused, so an index row cannot lead outside the data folder.
    static const QRegularExpression valid(QStringLiteral("^Acct[1-9][0-9]{0,2}\\.mdb$"),
                                          QRegularExpression::CaseInsensitiveOption);
    // A damaged name throws, while a missing row returns empty text, so callers can report the two
    // differently.
    if (!file.isEmpty() && !valid.match(file).hasMatch())
        throw DbError(platform::DbErrorNo::Generic,
                      QStringLiteral("The account's file name is damaged: ") + file);
    return file;
}

} // namespace

AccountsState& state()
{
    return g_state;
}

// The window host is not part of this state and stays set.
void resetState()
{
    g_state = AccountsState();
}

void setMainWindowHost(MainWindowHost* host)
{
    g_host = host;
}

MainWindowHost* mainWindowHost()
{
    return g_host;
}

// The caller's text is replaced by the trimmed and cut form even when the answer is false. A
// refusal has already been shown to the user. CreateNewLock repeats the trimming and the
// description rule for requests that did not come through here.
bool CheckNewLockDescription(QString& description)
{
    description = datastore::cutName(description.trimmed());
    const datastore::DescriptionFault fault = datastore::descriptionFault(description);
    if (fault != datastore::DescriptionFault::None) {
        platform::tell(
            fault == datastore::DescriptionFault::Empty
                ? texts::LangText(1586)
                : datastore::nameRefusal(datastore::NameWay::NewLock, fault, description),
            MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    // The name must be free in the open account, so CurAcctFile has to be set before this is
    // called.
    if (!datastore::LockNameFree(datastore::current().CurAcctFile, description)) {
        platform::tell(texts::LangText(1587) + QStringLiteral("\r") + texts::LangText(1588),
                       MsgIcon::Exclamation, texts::LangText(1573));
        return false;
    }
    return true;
}

// A clone is offered the models of its own family, since CreateNewLock refuses a clone whose
// family differs.
QStringList newLockModels(bool clone, datastore::LockFamily family)
{
    return clone ? datastore::modelNamesOfFamily(family) : datastore::modelNames();
}

// Refused means a rule was broken, Failed means the database could not be opened or gave an error,
// and Created means the new lock is stored and current. The first two put the previous lock and
// model back and set NewLockFailed. Success does not clear that flag.
NewLockOutcome CreateNewLock(const NewLockRequest& request)
{
    datastore::State& s = datastore::current();
    AccountsState& a = g_state;
    // Must come before the model is changed below, or a refusal would restore the new model.
    const LockSnapshot before = LockSnapshot::take();
    a.SavedModel = s.CurModel;
    a.SavedFamily = s.ModelFamily;
    // The lock to clone is the current one, so its number is read before the state moves to the
    // new lock. It is 0 when this is no clone or the current table name yields no number.
    const int sourceNo = request.clone ? datastore::lockNumberOfUserTable(s.CurLockFile) : 0;

    // On a receive the model is already in CurModel, and request.model is ignored. SetModelFlags
    // then brings the family and the flags into line with it.
    if (!request.fromReceive)
        s.CurModel = request.model.trimmed();
    datastore::SetModelFlags();

    auto refuse = [&](const QString& text, MsgIcon icon, const QString& title) {
        // The state is put back before the message appears, so anything that runs while the box is
        // open sees the previous lock.
        before.restore();
        a.NewLockFailed = true;
        if (!text.isEmpty())
            platform::tell(text, icon, title);
        return NewLockOutcome::Refused;
    };
    // SavedFamily still holds the source lock's family, while ModelFamily now belongs to the
    // requested model.
    if (request.clone && s.ModelFamily != a.SavedFamily)
        return refuse(QStringLiteral("Only similar locks can be cloned"), MsgIcon::None,
                      texts::ProgramTitle);
    if (request.clone && sourceNo == 0)
        return refuse(texts::LangText(1612), MsgIcon::Exclamation, texts::ProgramTitle);
    if (datastore::familyOfModel(s.CurModel) == datastore::LockFamily::None)
        return refuse(texts::LangText(1590), MsgIcon::Exclamation, QStringLiteral("Error"));
    // Whatever way the description came, it is trimmed and cut as the New Lock dialog does and
    // obeys its rule.
    const QString description = datastore::cutName(request.description.trimmed());
    if (const auto fault = datastore::descriptionFault(description);
        fault != datastore::DescriptionFault::None)
        return refuse(fault == datastore::DescriptionFault::Empty
                          ? texts::LangText(1586)
                          : datastore::nameRefusal(datastore::NameWay::NewLock, fault, description),
                      MsgIcon::Exclamation, texts::ProgramTitle);

    platform::BusyPointer busy;
    auto db = datastore::openAccountDbOrShow();
    if (!db) {
        before.restore();
        a.NewLockFailed = true;
        return NewLockOutcome::Failed;
    }
    int lockNo = 0;
    int door = 0;
    try {
        // Accounts without a Version column are turned away before anything is written.
        if (!db->hasColumn(QStringLiteral("Accounts"), QStringLiteral("Version")))
            return refuse(texts::LangText(1611), MsgIcon::None, texts::ProgramTitle);
        // The lock's record, its tables, its door number and the cloned data are committed
        // together, so an error half way leaves no partial lock.
        platform::Transaction tx(*db);
        lockNo = NextLockNumber(*db);
        // Zero means that no lock number is free. Clone mode ends here too, as a second try would
        // meet the same limit.
        if (lockNo == 0) {
            a.CloneMode = false;
            return refuse(texts::LangText(1684), MsgIcon::None, texts::ProgramTitle);
        }
        // Checked before the first write. A source with a table missing throws, and the handler
        // below restores the state and shows the error.
        if (request.clone &&
            existingLockTables(*db, sourceNo).size() != lockTableNames(sourceNo).size())
            throw DbError(platform::DbErrorNo::TableNotFound,
                          QStringLiteral("The tables of the lock to clone are incomplete."));
        // Tables of a number that no Accounts row names belong to no lock: they would only block
        // it.
        DropLockTables(*db, lockNo);
        AddLockRecord(*db, description, lockNo, s.CurModel);
        LockTablesOptions options;
        options.modelIsVS2 = s.ModelIsVS2;
        options.progress = request.progress;
        CreateLockTables(*db, lockNo, s.ModelFamily, options);
        // The door is settled before anything reads it, so the users' door bits are set once,
        // right.
        door = SettleDoorNumber(*db, lockNo);
        WriteDoorNumber(*db, lockNo, door);
        // The copied features and users take the new lock's door, not the source's, which is why
        // the door is settled first.
        if (request.clone) {
            CopyLockFeatures(*db, lockNo, sourceNo, s.ModelFamily, door);
            CopyLockUsers(*db, lockNo, sourceNo, door, s.ModelIsVR1);
            CopyLockTimeZones(*db, lockNo, sourceNo);
            CopyLockSchedule(*db, lockNo, sourceNo);
            CopyLockScheduleB(*db, lockNo, sourceNo);
        }
        tx.commit();
    } catch (const DbError& e) {
        before.restore();
        a.NewLockFailed = true;
        texts::ShowErrorBox(e, QStringLiteral("NewLock"));
        return NewLockOutcome::Failed;
    }
    db->close();

    // From here on the lock is committed, so the state may name it. The lock that was current
    // becomes the previous one.
    s.PrevLockFile = before.CurLockFile;
    s.PrevLockNo = before.CurLockNo;
    s.CurLockNo = lockNo;
    s.CurLockFile = userTableName(lockNo);
    s.OpenLockModel = s.CurModel;
    s.CurLockDesc = description;
    s.CurScheduleTable = scheduleTableName(lockNo);
    s.SlotDoorNo = QString::number(lockNo);
    s.DoorNoText = QString::number(door);
    s.CurDoorNo = static_cast<int16_t>(door);
    s.VersionMismatch = false;
    a.CloneMode = false;
    s.Form1Open = s.Form18Open = s.Form19Open = s.Form20Open = s.Form21Open = s.SchedTimeOpen =
        false;
    if (s.TextImportMode) {
        // A user-list import only records the new lock; no window opens.
        s.LastLockDesc = description;
    } else if (g_host) {
        g_host->showLockData();
        g_host->refreshDeviceGrid();
        g_host->setFileMenuEnabled(true);
        g_host->loadAccountTree(false);
        g_host->setLockButtonsEnabled(true, true);
    }
    return NewLockOutcome::Created;
}

// Adds a time zone to the current lock and returns its number. A return of 0 means that none was
// added: the database did not open, no number was free or an error was shown. The number is chosen
// and its rows are written in the same transaction.
int AddTimeZone()
{
    const datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    auto db = datastore::openAccountDbOrShow();
    if (!db)
        return 0;
    try {
        platform::Transaction tx(*db);
        const int zone = NextTimeZoneId(*db, s.CurLockNo);
        if (zone == 0) {
            platform::tell(texts::LangText(1686), MsgIcon::Exclamation);
            return 0;
        }
        AddTimeZoneRows(*db, s.CurLockNo, zone);
        tx.commit();
        return zone;
    } catch (const DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("AddTimeZone"));
        return 0;
    }
}

// Series Six starts in Prv. Other models, including those outside the VRX series, start in Res.
VrxMode defaultVrxMode(const QString& model)
{
    return datastore::vrxSeriesOf(model) == datastore::VrxSeries::Six ? VrxMode::Prv : VrxMode::Res;
}

// Turns the mode into three flags: Res sets EntPass and ExtPass, Prv sets PrvEnbl, PrvPass sets
// EntPass and PrvEnbl, and Man sets none. Database errors are thrown to the caller, not shown here
// as in the other commands.
void WriteVrxMode(VrxMode mode)
{
    const datastore::State& s = datastore::current();
    bool entPass = false, extPass = false, prvEnbl = false;
    switch (mode) {
    case VrxMode::Res:
        entPass = extPass = true;
        break;
    case VrxMode::Prv:
        prvEnbl = true;
        break;
    case VrxMode::PrvPass:
        entPass = prvEnbl = true;
        break;
    case VrxMode::Man:
        break;
    }
    Database db = datastore::openAccountDb();
    // The update has no WHERE, so it applies to the whole feature table of the current lock.
    // PRVDur is written as the text 10 whatever the mode.
    const int changed =
        db.execute(QStringLiteral("UPDATE %1 SET EntPass = ?, ExtPass = ?, PrvEnbl = ?, PRVDur = ?")
                       .arg(Database::quoteIdentifier(featureTableName(s.CurLockNo))),
                   {entPass, extPass, prvEnbl, QStringLiteral("10")});
    // No row changed means that the feature table is empty, so the mode was not stored and the
    // caller must hear of it.
    if (changed == 0)
        throw DbError(platform::DbErrorNo::NoCurrentRecord, QStringLiteral("No current record."));
}

// The caller's description is replaced by the stored form. LastAcctDesc and LastAcctFile are set
// even when no file was made, in which case the file is empty and the answer is false.
bool NewAcct(QString& description)
{
    datastore::State& s = datastore::current();
    // The dialog's box holds at most 30 characters: a longer description is cut, at the end of a
    // whole character, as every other way in cuts it.
    description = datastore::cutName(description.trimmed()).trimmed();
    const QString file = datastore::NewAccountFile(description);
    s.LastAcctDesc = description;
    s.LastAcctFile = file;
    if (file.isEmpty())
        return false;
    try {
        Database index = Database::open(datastore::indexDbPath());
        index.execute(QStringLiteral("UPDATE [Index] SET Version = ? WHERE Description = ?"),
                      {datastore::ProgramVersion, description});
    } catch (const DbError& e) {
        // The account file exists by now, so a failure to record the version is shown but the
        // answer is still true.
        texts::ShowErrorBox(e, QStringLiteral("NewAcct"));
    }
    // The new account is open and has no lock yet: the previous account's lock is not current.
    forgetCurrentLock();
    if (g_host)
        g_host->disableWorkingDirectoryChoice();
    s.CarrelConfigIdx = 0;
    return true;
}

// Gives the account for either kind of tree node: an account has no parent and is its own answer,
// a lock answers with its parent. Without a selection the result is empty.
QString accountOfNode(const TreeSelection& selection)
{
    if (!selection.hasSelection)
        return {};
    return selection.parentText.isEmpty() ? selection.text : selection.parentText;
}

// The state changes after the file has been found and checked, so a failure leaves the open
// account and its lock as they were.
bool SelectAccount(const QString& accountDescription)
{
    datastore::State& s = datastore::current();
    QString file;
    try {
        file = accountFileOf(accountDescription);
    } catch (const DbError& e) {
        texts::ShowDbFailure(e);
        return false;
    }
    if (file.isEmpty()) {
        platform::tell(texts::LangText(1677), MsgIcon::Exclamation, texts::ProgramTitle);
        return false;
    }
    // Choosing the open account again keeps its current lock.
    if (file != s.CurAcctFile)
        forgetCurrentLock();
    s.CurAcctFile = file;
    s.CurAcctDesc = accountDescription;
    return true;
}

// Skips the first colon and the character after it: "3: Front" gives "Front", and "3: A:B" gives
// "A:B". A text without a colon is returned whole.
QString lockDescriptionOfNode(const QString& nodeText)
{
    const qsizetype colon = nodeText.indexOf(QLatin1Char(':'));
    return colon < 0 ? nodeText : nodeText.mid(colon + 2);
}

// Deletes the lock's row, its tables and its door from the users who hold a slot in it. The
// account stays the open one even if the deletion is then refused or fails.
DeleteLockOutcome DeleteLock(const QString& accountDescription, const QString& lockDescription)
{
    datastore::State& s = datastore::current();
    platform::BusyPointer busy;
    QString acctFile;
    try {
        acctFile = accountFileOf(accountDescription);
    } catch (const DbError& e) {
        texts::ShowDbFailure(e);
        return DeleteLockOutcome::Failed;
    }
    if (acctFile.isEmpty()) {
        platform::tell(texts::LangText(1677), MsgIcon::Exclamation, texts::ProgramTitle);
        return DeleteLockOutcome::Failed;
    }
    // The command works on the node's account: it becomes the open account, and a current lock of
    // another account is forgotten with it.
    if (acctFile != s.CurAcctFile)
        forgetCurrentLock();
    s.CurAcctFile = acctFile;
    s.CurAcctDesc = accountDescription;

    auto db = datastore::openAccountDbOrShow(acctFile);
    if (!db)
        return DeleteLockOutcome::Failed;
    try {
        // An account keeps its last lock. With no rows at all the count is 0, and the search below
        // reports that the lock was not found.
        if (db->scalar(QStringLiteral("SELECT count(*) FROM Accounts")).toInt() == 1) {
            platform::tell(texts::LangText(2454) + QStringLiteral("\r\n") + texts::LangText(2455),
                           MsgIcon::Exclamation);
            return DeleteLockOutcome::OnlyLock;
        }
        // With repeated descriptions the first row is taken. Its rowid is kept, so the later
        // DELETE removes that row and leaves its namesakes.
        platform::Recordset row =
            db->query(QStringLiteral("SELECT rowid AS r, File, DoorNo FROM Accounts WHERE "
                                     "Description = ? ORDER BY rowid LIMIT 1"),
                      {lockDescription});
        if (row.isEOF()) {
            platform::tell(texts::LangText(2376), MsgIcon::Exclamation, texts::ProgramTitle);
            return DeleteLockOutcome::Failed;
        }
        const QString file = row.text(QStringLiteral("File"));
        // The number comes from the table name, not from DoorNo, and decides which tables are
        // dropped. A name that yields no number stops the command before any change.
        const int lockNo = datastore::lockNumberOfUserTable(file);
        if (lockNo == 0)
            throw DbError(platform::DbErrorNo::Generic,
                          QStringLiteral("The lock's table name is damaged: ") + file);
        const int door = row.isNull(QStringLiteral("DoorNo"))
                             ? 0
                             : static_cast<int>(row.number(QStringLiteral("DoorNo")));

        platform::Transaction tx(*db);
        // A missing or out-of-range door, or a missing user table, skips the users' door lists,
        // but the lock itself is still deleted.
        if (door >= 1 && door <= kMaxLockNo && db->tableExists(file)) {
            // A GblUsNo of 0 marks a free slot. DISTINCT handles a user with several slots in this
            // lock once.
            platform::Recordset holders =
                db->query(QStringLiteral("SELECT DISTINCT GblUsNo FROM %1 WHERE GblUsNo <> 0")
                              .arg(Database::quoteIdentifier(file)));
            for (; !holders.isEOF(); holders.moveNext()) {
                platform::Recordset user = db->query(
                    QStringLiteral(
                        "SELECT rowid AS r, UserInLock, UserEnabled FROM Users WHERE UserID = ?"),
                    {holders.value(QStringLiteral("GblUsNo"))});
                for (; !user.isEOF(); user.moveNext()) {
                    auto cleared = [&](const char* column) {
                        try {
                            return datastore::withDoor(user.value(QString::fromLatin1(column)),
                                                       door, false);
                        } catch (const datastore::HexFormatError&) {
                            // The handler at the end catches DbError, so a damaged door list is
                            // turned into one. The commit is then not reached, and the lock stays
                            // rather than vanishing with some users' lists still naming its door.
                            throw DbError(
                                platform::DbErrorNo::Generic,
                                QStringLiteral("A global user's door list is not hex text."));
                        }
                    };
                    db->execute(
                        QStringLiteral(
                            "UPDATE Users SET UserInLock = ?, UserEnabled = ? WHERE rowid = ?"),
                        {cleared("UserInLock"), cleared("UserEnabled"),
                         user.value(QStringLiteral("r"))});
                }
            }
        }
        db->execute(QStringLiteral("DELETE FROM Accounts WHERE rowid = ?"),
                    {row.value(QStringLiteral("r"))});
        // The tables go last, because the holders above are read from the lock's user table.
        DropLockTables(*db, lockNo);
        tx.commit();
        // Done after the commit, so a failed deletion keeps the current lock. Deleting another
        // lock leaves it current as well.
        if (s.CurLockFile == file)
            forgetCurrentLock();
    } catch (const DbError& e) {
        texts::ShowErrorBox(e, QStringLiteral("DeleteLock"));
        return DeleteLockOutcome::Failed;
    }
    return DeleteLockOutcome::Deleted;
}

DeleteLockOutcome TreeDeleteLock(const TreeSelection& selection)
{
    // The lock windows are closed before the question, so they stay closed even if the user
    // declines.
    if (g_host)
        g_host->closeLockWindows(true);
    // Asked for any selected node without children, which includes an account that has no locks.
    if (selection.hasSelection && selection.children == 0) {
        if (!platform::askYesNo(texts::LangText(2456) + QStringLiteral(" ") + selection.text,
                                MsgIcon::None))
            return DeleteLockOutcome::Declined;
    }
    // An account node has no parent, so this is filled when a lock is selected and empty
    // otherwise.
    const QString account = selection.hasSelection ? selection.parentText : QString();
    DeleteLockOutcome outcome = DeleteLockOutcome::NothingToDelete;
    if (!account.isEmpty() && selection.children == 0) {
        outcome = DeleteLock(account, lockDescriptionOfNode(selection.text));
        // Nothing was removed, so the tree, its selection and the buttons are left as they are.
        if (outcome == DeleteLockOutcome::OnlyLock)
            return outcome;
    } else if (selection.children == 0) {
        // Reached for an account without locks or for no selection. An account that still has
        // locks matches neither branch and ends as NothingToDelete, without a message.
        platform::tell(QStringLiteral("No locks to delete"));
        outcome = DeleteLockOutcome::NoLocks;
    }
    // Runs after a failed deletion too, so the tree is reloaded from what is stored.
    if (g_host) {
        g_host->clearTreeName();
        g_host->setLockButtonsEnabled(false, false);
        g_host->loadAccountTree(false);
    }
    return outcome;
}

} // namespace accounts
