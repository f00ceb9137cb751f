/*
 * Splits tree node texts into door and name, applies the version rule, and renames accounts and
 * locks in the databases. An account rename touches only the index, while a lock rename first
 * looks up the account's file in the index and then works in that account database. Both look for
 * a clash before they write, take an empty new name as the old one, and turn a database error into
 * Failed, with its description in error if one was passed. Neither shortens the name or tests it
 * for refused characters, so that has to happen before the call.
 */
#include "shell/TreeOps.h"

#include "datastore/AccountDb.h"
#include "datastore/State.h"
#include "platform/Database.h"

#include <QRegularExpression>

namespace shell {

using platform::Database;
using platform::DbError;

QString lockNameOfNode(const QString& nodeText)
{
    const qsizetype colon = nodeText.indexOf(QLatin1Char(':'));
    // Skips the colon and the blank after it: in "1 : Front" the colon is at 2, so the name starts
    // at 4. Without a colon the whole text is the name.
    return colon < 0 ? nodeText : nodeText.mid(colon + 2);
}

QString doorOfNode(const QString& nodeText)
{
    const qsizetype colon = nodeText.indexOf(QLatin1Char(':'));
    // Drops the blank before the colon too, so "12 : Front" gives "12". No colon, or one at the
    // very start, gives an empty door.
    return colon < 1 ? QString() : nodeText.left(colon - 1);
}

QString cleanNewName(const QString& edited)
{
    QString name = edited;
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        name = name.mid(colon + 2);
    // Cut after the prefix is gone, so the door does not count towards the 30; the end of a long
    // name is kept, not its beginning.
    if (name.size() > 30)
        name = name.right(30);
    return name;
}

bool nameHasRefusedCharacters(const QString& name)
{
    return name.contains(QLatin1Char('\'')) || name.contains(QLatin1Char(':')) ||
           name.contains(QLatin1Char('!'));
}

bool versionMatches(const QString& version)
{
    // With program version "4.10", both "4.1" and "4.12" pass, and "4.2" does not.
    return version.trimmed().isEmpty() || version.left(3) == datastore::ProgramVersion.left(3);
}

QString accountVersion(const QString& accountDescription)
{
    Database db = Database::open(datastore::indexDbPath());
    // An index without this column gives an empty version, which versionMatches lets pass.
    if (!db.hasColumn(QStringLiteral("Index"), QStringLiteral("Version")))
        return QString();
    return db
        .scalar(QStringLiteral("SELECT \"Version\" FROM \"Index\" WHERE \"Description\" = ?"),
                {accountDescription})
        .toString();
}

RenameResult RenameAccount(const QString& oldName, const QString& newName, QString* error)
{
    try {
        Database db = Database::open(datastore::indexDbPath());
        const QString name = newName.isEmpty() ? oldName : newName;
        // Counts rows that carry the new name in any letter case but are not the old name in any
        // case. Renaming "Shop" to "SHOP" therefore finds no clash with its own row.
        const int others =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Index\" WHERE \"Description\" = ? "
                                     "COLLATE NOCASE AND NOT (\"Description\" = ? COLLATE NOCASE)"),
                      {name, oldName})
                .toInt();
        if (others > 0)
            return RenameResult::NameTaken;
        // The old name must match in exact case here; if no row does, nothing changes and the
        // result is NotFound.
        const int changed = db.execute(QStringLiteral("UPDATE \"Index\" SET \"Description\" = ? "
                                                      "WHERE \"Description\" = ? COLLATE BINARY"),
                                       {name, oldName});
        return changed == 1 ? RenameResult::Renamed : RenameResult::NotFound;
    } catch (const DbError& e) {
        if (error)
            *error = e.description();
        return RenameResult::Failed;
    }
}

RenameResult RenameLock(const QString& accountDescription, const QString& oldName,
                        const QString& newName, QString* error)
{
    try {
        QString file;
        {
            Database index = Database::open(datastore::indexDbPath());
            file = index
                       .scalar(QStringLiteral(
                                   "SELECT \"File\" FROM \"Index\" WHERE \"Description\" = ?"),
                               {accountDescription})
                       .toString()
                       .trimmed();
        }
        // Also covers an account the index does not list, whose file name comes back empty.
        if (datastore::accountNumberOfIndexFile(file) == 0)
            return RenameResult::NotFound;
        datastore::State& s = datastore::current();
        if (s.CurAcctFile.isEmpty())
            s.CurAcctFile = file;
        Database db = datastore::openAccountDb(file);
        const QString name = newName.isEmpty() ? oldName : newName;
        if (db.scalar(
                  QStringLiteral(
                      "SELECT COUNT(*) FROM \"Accounts\" WHERE \"Description\" = ? COLLATE BINARY"),
                  {oldName})
                .toInt() == 0)
            return RenameResult::NotFound;
        // A change of case alone skips the count, since "Front" to "FRONT" would find the lock's
        // own row and be refused.
        if (name.compare(oldName, Qt::CaseInsensitive) != 0 &&
            db.scalar(
                  QStringLiteral(
                      "SELECT COUNT(*) FROM \"Accounts\" WHERE \"Description\" = ? COLLATE NOCASE"),
                  {name})
                    .toInt() > 0)
            return RenameResult::NameTaken;
        // Both tables refer to the lock by its description, so the two updates are committed
        // together; one alone would leave slots naming a lock that no longer exists.
        platform::Transaction trans(db);
        db.execute(QStringLiteral("UPDATE \"Accounts\" SET \"Description\" = ? WHERE "
                                  "\"Description\" = ? COLLATE BINARY"),
                   {name, oldName});
        if (db.tableExists(QStringLiteral("Vorm")))
            db.execute(QStringLiteral("UPDATE \"Vorm\" SET \"Description\" = ? WHERE "
                                      "\"Description\" = ? COLLATE BINARY"),
                       {name, oldName});
        trans.commit();
        // Keeps the current lock pointing at the renamed row, but only if it belongs to this
        // account: another account may have a lock of the same name.
        if (s.CurLockDesc == oldName && s.CurAcctDesc == accountDescription)
            s.CurLockDesc = name;
        return RenameResult::Renamed;
    } catch (const DbError& e) {
        if (error)
            *error = e.description();
        return RenameResult::Failed;
    }
}

} // namespace shell
