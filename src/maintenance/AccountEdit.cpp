/*
 * Deletes or renames the ticked accounts or backups, keeping files and index rows in step. The tab
 * selects the index database, and for a delete also the folder, after which both tabs share the
 * same steps. Deletion carries on past a failing item and reports the failures together, while
 * renaming stops at the first item it can't complete. Each item opens the index afresh, and
 * changes already made to earlier items stay.
 */
#include "maintenance/AccountEdit.h"

#include "datastore/AccountDb.h"
#include "datastore/Descriptions.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/Prompt.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QFileInfo>

namespace maintenance {

using platform::Database;
using platform::DbError;
using texts::LangText;

namespace {

QString indexOfTab(int tab)
{
    // Every tab value other than BackupsTab falls through to the live index.
    return tab == BackupsTab ? backupIndexPath() : datastore::indexDbPath();
}

QString fileOfRow(int tab, const ListRow& row)
{
    // The name comes from an index row, so it is checked before a path is built from it and handed
    // to a file removal.
    if (datastore::accountNumberOfIndexFile(row.file) == 0)
        throw DbError(platform::DbErrorNo::ItemNotFound,
                      QStringLiteral("Item not found in this collection."));
    return tab == BackupsTab ? fileInFolder(backupFolder(), backupNameOf(row.file))
                             : datastore::current().DataDir + row.file;
}

} // namespace

DeleteOutcome DeleteSelected(int tab, const Rows& ticked, Host& host)
{
    DeleteOutcome outcome;
    if (ticked.isEmpty()) {
        platform::tell(LangText(1626));
        return outcome;
    }
    if (platform::prompt().message(LangText(1499), platform::MsgButtons::OkCancel,
                                   platform::MsgIcon::Question,
                                   LangText(1641)) != platform::MsgAnswer::Ok)
        return outcome;
    outcome.asked = true;
    QStringList failed;
    {
        platform::BusyPointer busy;
        const QString index = indexOfTab(tab);
        for (const ListRow& row : ticked) {
            // Catching inside the loop confines a failure to its own item. The file goes before
            // the row, so if the removal throws, the row still lists the item. If only the row
            // deletion fails, a later attempt finds no file, skips the removal and deletes the
            // row.
            try {
                const QString file = fileOfRow(tab, row);
                if (QFileInfo::exists(file))
                    platform::fileOps().remove(file);
                Database db = Database::open(index);
                db.execute(QStringLiteral("DELETE FROM [Index] WHERE File = ? AND Description = ?"),
                           {row.file, row.description});
            } catch (const DbError& e) {
                failed.append(row.description + QStringLiteral(": ") + e.description());
            }
        }
        if (tab == BackupsTab) {
            try {
                // Rows left by failed deletions keep the index in place. The existence test comes
                // first so that a missing index isn't read.
                if (QFileInfo::exists(index) && indexRows(index).isEmpty()) {
                    platform::fileOps().remove(index);
                    outcome.backupIndexRemoved = true;
                }
            } catch (const DbError& e) {
                failed.append(QFileInfo(index).fileName() + QStringLiteral(": ") + e.description());
            }
        }
    }
    if (outcome.backupIndexRemoved)
        platform::tell(LangText(1642));
    host.status(LangText(1285));
    platform::tell(withList(LangText(1285), LangText(2943), failed),
                   failed.isEmpty() ? platform::MsgIcon::None : platform::MsgIcon::Exclamation);
    datastore::State& s = datastore::current();
    // This runs after every confirmed delete, on either tab and even when items failed, so the
    // current selection can't point to a deleted account. The early returns above leave it
    // untouched.
    s.CurLockFile.clear();
    s.CurLockNo = 0;
    s.CurAcctFile.clear();
    return outcome;
}

bool RenameSelected(int tab, const Rows& ticked)
{
    if (ticked.isEmpty()) {
        platform::tell(LangText(1622));
        return false;
    }
    const QString index = indexOfTab(tab);
    bool renamed = false;
    for (const ListRow& row : ticked) {
        const std::optional<QString> answer =
            platform::prompt().input(LangText(1391), LangText(1390), row.description);
        // Trimming follows the cut, so a space exposed at the cut end goes too. A cancelled prompt
        // becomes an empty text and ends the loop below just as a blank answer does.
        const QString description = answer ? datastore::cutName(*answer).trimmed() : QString();
        if (description.isEmpty() || description == row.description)
            break;
        if (const auto fault = datastore::descriptionFault(description);
            fault != datastore::DescriptionFault::None) {
            platform::tell(datastore::nameRefusal(datastore::NameWay::Rename, fault, description),
                           platform::MsgIcon::Exclamation);
            break;
        }
        try {
            if (datastore::accountNumberOfIndexFile(row.file) == 0)
                throw DbError(platform::DbErrorNo::ItemNotFound,
                              QStringLiteral("Item not found in this collection."));
            if (descriptionTaken(index, description, row.file)) {
                platform::tell(LangText(2934) + QLatin1Char(' ') + description,
                               platform::MsgIcon::Exclamation);
                break;
            }
            Database db = Database::open(index);
            // Matching the old description as well as the file leaves alone another row that names
            // the same file, or one whose description has changed since the list was read.
            db.execute(QStringLiteral(
                           "UPDATE [Index] SET Description = ? WHERE File = ? AND Description = ?"),
                       {description, row.file, row.description});
            renamed = true;
        } catch (const DbError& e) {
            texts::ShowErrorBox(e, QStringLiteral("UpDateDatabase"));
            break;
        }
    }
    // Still true when a later item broke off the loop, because the earlier renames are already in
    // the index.
    return renamed;
}

} // namespace maintenance
