#include "maintenance/ImportedNames.h"

#include "platform/Database.h"

#include <QFileInfo>

namespace maintenance {

namespace {

// A name from a file that is empty has nothing visible in it either.
datastore::DescriptionFault faultOfFileName(const QString& name, int maxLength)
{
    const datastore::DescriptionFault fault = datastore::descriptionFault(name, maxLength);
    return fault == datastore::DescriptionFault::Empty ? datastore::DescriptionFault::NothingVisible
                                                       : fault;
}

} // namespace

QString refusedLockName(const QString& path, const QString& password, datastore::NameWay way,
                        const QString& shownFile)
{
    platform::Database db = platform::Database::open(path, password, {false, true});
    platform::Recordset rs =
        db.query(QStringLiteral("SELECT Description FROM Accounts ORDER BY rowid"));
    for (int row = 1; !rs.isEOF(); rs.moveNext(), ++row) {
        const QString description = rs.text(QStringLiteral("Description"));
        const datastore::DescriptionFault fault =
            faultOfFileName(description, datastore::DescriptionMaxLength);
        if (fault != datastore::DescriptionFault::None)
            return datastore::nameRefusal(way, fault, description, datastore::DescriptionMaxLength,
                                          {shownFile, row, true});
    }
    return {};
}

int indexRowNumber(const QString& indexPath, const QString& file, const QString& description)
{
    try {
        platform::Database db = platform::Database::open(indexPath, QString(), {false, true});
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT File, Description FROM [Index] ORDER BY rowid"));
        for (int row = 1; !rs.isEOF(); rs.moveNext(), ++row) {
            if (rs.text(QStringLiteral("File")) == file &&
                rs.text(QStringLiteral("Description")) == description)
                return row;
        }
    } catch (const platform::DbError&) {
    }
    return 0;
}

QString refusedIndexName(datastore::NameWay way, const QString& stored, int maxLength,
                         const QString& indexPath, const QString& file, const QString& description)
{
    const datastore::DescriptionFault fault = faultOfFileName(stored, maxLength);
    if (fault == datastore::DescriptionFault::None)
        return {};
    return datastore::nameRefusal(
        way, fault, stored, maxLength,
        {QFileInfo(indexPath).fileName(), indexRowNumber(indexPath, file, description), true});
}

} // namespace maintenance
