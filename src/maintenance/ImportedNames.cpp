/*
 * Applies the name rule to text that comes in with account and index databases. Lock descriptions
 * and index descriptions are only tested: the first refused one becomes a message that the caller
 * gets back, and the database stays as it was. User names are instead cleared in the file, and
 * each user affected adds a line to a list. The clearing runs in two passes over one open
 * database, first the lock user tables and then the global Users table, inside a single
 * transaction.
 */
#include "maintenance/ImportedNames.h"

#include "datastore/AccountDb.h"
#include "platform/Database.h"
#include "texts/TextTable.h"

#include <QFileInfo>

namespace maintenance {

namespace {

// The first and last name of a global user: their columns' size.
constexpr int kGlobalNamePartMaxLength = 20;

// A name from a file that is empty has nothing visible in it either.
datastore::DescriptionFault faultOfFileName(const QString& name, int maxLength)
{
    // An Empty fault is turned into NothingVisible here because lock and index descriptions must
    // have a name. User names are tested without this step, since a slot or user with no name is
    // acceptable.
    const datastore::DescriptionFault fault = datastore::descriptionFault(name, maxLength);
    return fault == datastore::DescriptionFault::Empty ? datastore::DescriptionFault::NothingVisible
                                                       : fault;
}

} // namespace

// Stops at the first refused description, so later ones are not reported until that one is
// corrected and the file is tried again.
std::optional<QString> refusedLockName(const QString& path, const QString& password,
                                       datastore::NameWay way, const QString& shownFile)
{
    platform::Database db = platform::Database::open(path, password, {false, true});
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT Description FROM Accounts ORDER BY rowid"));
    // The number counts rows in rowid order and is not the rowid itself: with rowids 4, 7 and 9, a
    // refusal at rowid 9 is reported as row 3.
    for (int row = 1; !rs.isEOF(); rs.moveNext(), ++row) {
        const QString description = rs.text(QStringLiteral("Description"));
        const datastore::DescriptionFault fault =
            faultOfFileName(description, datastore::DescriptionMaxLength);
        if (fault != datastore::DescriptionFault::None)
            return datastore::nameRefusal(way, fault, description, datastore::DescriptionMaxLength,
                                          {shownFile, row, true});
    }
    return std::nullopt;
}

namespace {

// The slots of each lock whose Name the rule refuses lose their name; one line each in skipped.
void leaveOutSlotNames(platform::Database& db, const QString& wayText, const QString& shownFile,
                       QStringList& skipped)
{
    using datastore::DescriptionFault;
    struct Lock {
        QString table;
        QString description;
    };
    // The locks are gathered first, so that this recordset is gone before the user tables are
    // queried and updated.
    QVector<Lock> locks;
    {
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT File, Description FROM Accounts ORDER BY rowid"));
        for (; !rs.isEOF(); rs.moveNext()) {
            const QString table = rs.text(QStringLiteral("File"));
            // The File value becomes part of the SQL below, so only names that parse as a lock's
            // user table and exist in this database go on. Other rows of Accounts are passed over.
            if (datastore::lockNumberOfUserTable(table) != 0 && db.tableExists(table))
                locks.append({table, rs.text(QStringLiteral("Description"))});
        }
    }
    for (const Lock& lock : locks) {
        // A table name cannot be bound as a parameter, so it is quoted and put into the statement
        // text.
        const QString table = platform::Database::quoteIdentifier(lock.table);
        // Numbers are collected while reading, and the updates wait until the recordset's block
        // has ended: they change the very column that the query filters on.
        QVariantList refused; // their User Number
        {
            platform::Recordset rs = db.query(
                QStringLiteral("SELECT [User Number], Name FROM %1 WHERE Name IS NOT NULL AND "
                               "Name <> '' ORDER BY [User Number]")
                    .arg(table));
            for (; !rs.isEOF(); rs.moveNext()) {
                const QString name = rs.text(QStringLiteral("Name"));
                const DescriptionFault fault =
                    datastore::descriptionFault(name, datastore::UserNameMaxLength);
                if (fault == DescriptionFault::None)
                    continue;
                const QVariant number = rs.value(QStringLiteral("User Number"));
                refused.append(number);
                // All values go in through one arg call, so a percent sign followed by a digit
                // inside a name is not taken for a placeholder.
                skipped.append(texts::MessageText(3422).arg(
                    wayText, shownFile, datastore::withHiddenCharactersShown(lock.description),
                    number.toString(), datastore::withHiddenCharactersShown(name),
                    datastore::descriptionFaultText(fault, datastore::UserNameMaxLength)));
            }
        }
        for (const QVariant& number : refused)
            db.execute(
                QStringLiteral("UPDATE %1 SET Name = NULL WHERE [User Number] = ?").arg(table),
                {number});
    }
}

// The global users whose name as the list shows it (User), or one of its two parts, the rule
// refuses lose all three; one line each in skipped.
void leaveOutGlobalUserNames(platform::Database& db, const QString& wayText,
                             const QString& shownFile, QStringList& skipped)
{
    using datastore::DescriptionFault;
    if (!db.tableExists(QStringLiteral("Users")))
        return;
    const QStringList columns = db.columnNames(QStringLiteral("Users"));
    const std::pair<const char*, int> nameColumns[] = {{"User", datastore::UserNameMaxLength},
                                                       {"FirstName", kGlobalNamePartMaxLength},
                                                       {"LastName", kGlobalNamePartMaxLength}};
    QVector<std::pair<QString, int>> present; // column, its most characters
    for (const auto& [column, most] : nameColumns) {
        // Columns the table lacks are dropped here, as naming one in the SELECT or UPDATE would
        // make the statement fail.
        if (columns.contains(QString::fromLatin1(column), Qt::CaseInsensitive))
            present.append({QString::fromLatin1(column), most});
    }
    // With no name column left, the SELECT list would end in a comma and the SET clause would be
    // empty.
    if (present.isEmpty())
        return;
    // Both lists follow the order of present. With only User and LastName there, the query reads
    // rowid, UserID, User and LastName, and the update sets User and LastName to NULL.
    QStringList selected;
    QStringList cleared;
    for (const auto& [column, most] : present) {
        selected.append(platform::Database::quoteIdentifier(column));
        cleared.append(platform::Database::quoteIdentifier(column) + QStringLiteral(" = NULL"));
    }
    QVector<qint64> refused; // their rowid
    {
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT rowid, UserID, %1 FROM Users ORDER BY rowid")
                         .arg(selected.join(QStringLiteral(", "))));
        for (; !rs.isEOF(); rs.moveNext()) {
            for (const auto& [column, most] : present) {
                const QString name = rs.text(column);
                const DescriptionFault fault = datastore::descriptionFault(name, most);
                // The query does not filter out empty names as the one for slots does, so Empty is
                // let through here.
                if (fault == DescriptionFault::None || fault == DescriptionFault::Empty)
                    continue;
                refused.append(rs.value(0).toLongLong());
                skipped.append(texts::MessageText(3423).arg(
                    wayText, shownFile, rs.text(QStringLiteral("UserID")),
                    datastore::withHiddenCharactersShown(name),
                    datastore::descriptionFaultText(fault, most)));
                // One bad part is enough, because the update clears every name column of the row.
                // A FirstName over 20 characters also costs the user a good LastName, and the user
                // is listed once, with the first fault found.
                break;
            }
        }
    }
    for (const qint64 rowid : refused)
        db.execute(QStringLiteral("UPDATE Users SET %1 WHERE rowid = ?")
                       .arg(cleared.join(QStringLiteral(", "))),
                   {rowid});
}

} // namespace

QStringList leaveOutRefusedUserNames(const QString& path, const QString& password,
                                     datastore::NameWay way, const QString& shownFile)
{
    const QString wayText = datastore::nameWayText(way);
    QStringList skipped;
    platform::Database db = platform::Database::open(path, password);
    // Both passes share this transaction, and commit is reached only when neither has thrown. The
    // lines are returned after the commit, so a caller never receives them for changes that were
    // not committed.
    platform::Transaction tx(db);
    leaveOutSlotNames(db, wayText, shownFile, skipped);
    leaveOutGlobalUserNames(db, wayText, shownFile, skipped);
    tx.commit();
    return skipped;
}

int indexRowNumber(const QString& indexPath, const QString& file, const QString& description)
{
    try {
        platform::Database db = platform::Database::open(indexPath, QString(), {false, true});
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT File, Description FROM [Index] ORDER BY rowid"));
        for (int row = 1; !rs.isEOF(); rs.moveNext(), ++row) {
            // Both values must match exactly, including letter case. If two rows are identical,
            // the first one's number is returned.
            if (rs.text(QStringLiteral("File")) == file &&
                rs.text(QStringLiteral("Description")) == description)
                return row;
        }
    } catch (const platform::DbError&) {
    }
    // Also reached when the index cannot be read: the error is swallowed, so 0 can mean either no
    // such row or an unreadable index.
    return 0;
}

// The text tested is stored, while file and description serve only to find the row and so must be
// given as the index holds them. The index is opened only after a refusal, and if the row is not
// found the message is still made, with row number 0.
std::optional<QString> refusedIndexName(datastore::NameWay way, const QString& stored,
                                        int maxLength, const QString& indexPath,
                                        const QString& file, const QString& description)
{
    const datastore::DescriptionFault fault = faultOfFileName(stored, maxLength);
    if (fault == datastore::DescriptionFault::None)
        return std::nullopt;
    return datastore::nameRefusal(
        way, fault, stored, maxLength,
        {QFileInfo(indexPath).fileName(), indexRowNumber(indexPath, file, description), true});
}

} // namespace maintenance
