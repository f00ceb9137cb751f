/*
 * Writes the named user slots of one lock to a text file, one comma-joined line per slot.
 * ExportUserList takes the first ticked account, lets the host's dialog choose a lock, and reads
 * that lock's user table. The dialog and this code talk through the shared datastore state:
 * CurAcctFile and TextExportMode go in, LastLockDesc comes out. The lines are gathered in memory
 * first, so a database error during reading leaves no half-written file.
 */
#include "maintenance/UserListExport.h"

#include "accounts/LockCommands.h"
#include "datastore/AccountDb.h"
#include "datastore/Models.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QDir>
#include <QFile>

namespace maintenance {

using platform::Database;
using platform::DbError;
using texts::LangText;

namespace {

// A null value still yields a pair of quotes, so the number of fields in a line stays the same.
QString quoted(const QVariant& v)
{
    return QLatin1Char('"') + (v.isNull() ? QString() : v.toString()) + QLatin1Char('"');
}

QString flag(bool b)
{
    return b ? QStringLiteral("#TRUE#") : QStringLiteral("#FALSE#");
}

} // namespace

bool isSpecialSlot(int userNumber, datastore::LockFamily family)
{
    if (family == datastore::LockFamily::One)
        return userNumber == 299;
    // Applies to every family other than One, including None, which ExportUserList passes when the
    // Accounts table has no Model column.
    return userNumber >= 297 && userNumber <= 300;
}

QString userListLine(const UserSlot& slot, datastore::LockFamily family, bool* proxTypeValid)
{
    int kind = 0;
    bool valid = true;
    // A null kind is written as 0 and counts as valid; only a value that is there but unusable
    // clears the flag.
    if (!slot.proxType.isNull()) {
        const int value = slot.proxType.toString().trimmed().toInt(&valid);
        // The kind must also fit a signed 16-bit number: " 12 " gives 12, while "abc" and "40000"
        // are both written as 0 and reported as invalid.
        valid = valid && value >= -32768 && value <= 32767;
        kind = valid ? value : 0;
    }
    if (proxTypeValid)
        *proxTypeValid = valid;
    const bool special = isSpecialSlot(slot.userNumber, family);
    // A slot 5 named Ann with code 1234, no card data, no kind, status on and no groups gives
    // "Ann","1234","",0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#. A special slot shows its number in
    // place of the name, such as "299".
    QStringList fields{quoted(special ? QVariant(QString::number(slot.userNumber)) : slot.name),
                       quoted(slot.code), quoted(slot.cardData), QString::number(kind),
                       flag(slot.status)};
    for (bool g : slot.groups)
        fields.append(flag(g));
    return fields.join(QLatin1Char(','));
}

// Control characters are replaced as well: "Door 3/4" becomes "Door 3_4.TXT". Different
// descriptions can meet in one name, as "A/B" and "A:B" do.
QString exportFileNameFor(const QString& lockDescription)
{
    QString name = lockDescription;
    for (QChar& c : name)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return name + QStringLiteral(".TXT");
}

bool ExportUserList(const Rows& ticked, Host& host)
{
    datastore::State& s = datastore::current();
    host.status(LangText(1455));
    if (ticked.isEmpty() || datastore::accountNumberOfIndexFile(ticked.first().file) == 0) {
        host.status(LangText(1457));
        platform::tell(LangText(1622));
        return false;
    }
    host.status(LangText(1257));
    // A copy, taken before events are processed, so the rest of the export does not depend on the
    // caller's list staying unchanged.
    const ListRow account = ticked.first();
    platform::prompt().processEvents();
    host.status(LangText(1456));

    const QString savedAcctFile = s.CurAcctFile;
    s.CurAcctDesc = account.description;
    s.CurAcctFile = account.file;
    // Emptied before the dialog, so that a description found afterwards can only come from this
    // choice and not from an earlier one.
    s.LastLockDesc.clear();
    s.TextExportMode = true;
    const bool chosen = host.chooseExportLock();
    s.TextExportMode = false;
    accounts::state().DlgCancelled = false;
    // Puts CurAcctFile back on every way out from here on, including the early returns and the
    // error path.
    struct Restore {
        datastore::State& s;
        QString file;
        ~Restore() { s.CurAcctFile = file; }
    } restore{s, savedAcctFile};
    if (!chosen || s.LastLockDesc.isEmpty())
        return false;

    platform::BusyPointer busy;
    QStringList lines;
    QString path;
    bool lastNamed = false;
    int badKinds = 0;
    try {
        Database db = datastore::openAccountDb(account.file, {false, true});
        platform::Recordset lock = db.query(
            QStringLiteral("SELECT * FROM Accounts WHERE Description = ?"), {s.LastLockDesc});
        // The lock is looked up again by its description, and its row may no longer be there.
        if (lock.isEOF()) {
            platform::tell(LangText(1623));
            return false;
        }
        const QString table = lock.text(QStringLiteral("File"));
        // The table name comes from the database and goes into the query text below, so it must
        // first pass as a user table name. The error is caught at the end of this block and shown
        // in the error box.
        if (datastore::lockNumberOfUserTable(table) == 0)
            throw DbError(platform::DbErrorNo::TableNotFound,
                          QStringLiteral("Item not found in this collection."));
        s.LastLockDesc = lock.text(QStringLiteral("Description"));
        const datastore::LockFamily family =
            lock.hasField(QStringLiteral("Model"))
                ? datastore::familyOfModel(lock.text(QStringLiteral("Model")))
                : datastore::LockFamily::None;
        path = exportFolder() + exportFileNameFor(s.LastLockDesc);
        // The query asks for numbers greater than this, so the export starts at slot 12 when
        // MasterSecurityLevel is 1 and at slot 2 otherwise.
        const int first = s.MasterSecurityLevel == 1 ? 11 : 1;
        platform::PreparedStatement rows = db.prepare(
            QStringLiteral("SELECT [User Number], Name, Code, RawCardData, ProxType, Status1, "
                           "Group1, Group2, Group3, "
                           "Group4 FROM %1 WHERE [User Number] > ? ORDER BY [User Number]")
                .arg(Database::quoteIdentifier(table)));
        rows.bind({first});
        while (rows.next()) {
            const QString name = rows.isNull(1) ? QString() : rows.value(1).toString();
            // Set before unnamed slots are skipped, so after the loop it tells whether the last
            // row read had a name.
            lastNamed = !name.isEmpty();
            if (!lastNamed)
                continue;
            UserSlot slot;
            slot.userNumber = rows.value(0).toInt();
            slot.name = name;
            slot.code = rows.value(2);
            slot.cardData = rows.value(3);
            slot.proxType = rows.value(4);
            slot.status = rows.value(5).toLongLong() != 0;
            // Columns 6 to 9 of the query are Group1 to Group4; the indexes used here follow the
            // order of the SELECT list.
            for (int g = 0; g < 4; ++g)
                slot.groups[g] = rows.value(6 + g).toLongLong() != 0;
            bool valid = true;
            lines.append(userListLine(slot, family, &valid));
            if (!valid)
                ++badKinds;
        }
    } catch (const DbError& e) {
        texts::ShowErrorBox(e.number(), QStringLiteral("Export Text"), e.description());
        return false;
    }
    host.status(LangText(1458) + QLatin1Char(' ') + QDir::toNativeSeparators(path));
    // The file holds door codes: readable by its owner only.
    if (const QString why = platform::writeTextLines(path, lines, platform::FileAccess::SiteData);
        !why.isEmpty()) {
        platform::tell(LangText(2945) + QStringLiteral("\r\n") + QDir::toNativeSeparators(path) +
                           QStringLiteral("\r\n") + why,
                       platform::MsgIcon::Exclamation);
        return false;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // A warning only: the file is already written, with kind 0 in those lines, and the export
    // still counts as done.
    if (badKinds > 0)
        texts::ShowErrorBox(
            13, QStringLiteral("Export Text"),
            QStringLiteral("Type mismatch (%1 lines written with kind 0)").arg(badKinds));
    // The closing status depends on the last row read. With no rows at all lastNamed is still
    // false, so the path is shown, and the file was written without lines.
    host.status(lastNamed
                    ? LangText(1629)
                    : QStringLiteral("Completed Export of ") + QDir::toNativeSeparators(path));
    return true;
}

} // namespace maintenance
