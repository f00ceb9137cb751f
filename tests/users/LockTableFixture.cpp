/*
 * Sets up a temporary account database holding the user table of one lock, and gives tests short
 * ways to read and write its rows. The constructor fills the global datastore state first, since
 * the database path and the password used by later calls come from there. Each access opens its
 * own Database object, so nothing stays open between calls. Because that state is shared, creating
 * a second fixture redirects the first one as well.
 */
#include "LockTableFixture.h"

#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "support/KeyedCopies.h"
#include "texts/TextTable.h"
#include "users/UserTable.h"

using platform::Database;

namespace userstest {

LockTableFixture::LockTableFixture(int family, int lockNo, const QString& password)
    : m_family(family), m_table(QStringLiteral("User Data ") + QString::number(lockNo)),
      m_folders(std::make_unique<testsupport::TempFolders>())
{
    datastore::State& s = datastore::current();
    s.DataDir = m_folders->dataDir();
    s.ProgramDir = m_folders->programDir();
    s.CurPassword = password;
    s.CurAcctFile = QStringLiteral("Acct1.mdb");
    s.CurLockFile = m_table;
    s.CurLockNo = lockNo;
    s.ModelFamily = datastore::familyOfNumber(family);
    // Each text gets a recognisable value built from its number, for example "Default 2254", so
    // results do not depend on a language file.
    for (int t : {2254, 2502, 2343, 2256, 2501, 2259, 2253, 2257, 2258})
        texts::setLangText(t, QStringLiteral("Default %1").arg(t));

    Database db = testsupport::createKeyedDatabase(dbPath(), password);
    accounts::LockTablesOptions options;
    options.tableMask = accounts::UserTableBit;
    options.codes = accounts::LockCodes{};
    accounts::CreateLockTables(db, lockNo, datastore::familyOfNumber(family), options);
}

LockTableFixture::~LockTableFixture() = default;

QString LockTableFixture::dbPath() const
{
    return datastore::accountDbPath();
}

QVector<users::UserRow> LockTableFixture::rows() const
{
    Database db = Database::open(dbPath(), datastore::current().CurPassword);
    return users::readUserRows(db, m_table);
}

// The same number serves as both ends of the range. If no row is found, the result is a
// default-constructed UserRow, not an error.
users::UserRow LockTableFixture::row(int userNumber) const
{
    Database db = Database::open(dbPath(), datastore::current().CurPassword);
    const auto rs = users::readUserRows(db, m_table, userNumber, userNumber);
    return rs.isEmpty() ? users::UserRow{} : rs.first();
}

void LockTableFixture::write(const users::UserRow& row) const
{
    Database db = Database::open(dbPath(), datastore::current().CurPassword);
    users::writeUserRows(db, m_table, {row},
                         users::ColName | users::ColCode | users::ColStatus | users::ColLevels |
                             users::ColGroups | users::ColCard);
    // Facility is stored by a separate statement, with an unset value written as NULL. The table
    // name contains blanks and cannot be a bound parameter, so it is quoted and inserted into the
    // text.
    db.execute(QStringLiteral("UPDATE %1 SET [Facility] = ? WHERE [User Number] = ?")
                   .arg(Database::quoteIdentifier(m_table)),
               {row.facility ? QVariant(*row.facility) : QVariant(), row.userNumber});
}

void LockTableFixture::exec(const QString& sql, const QVariantList& params) const
{
    Database db = Database::open(dbPath(), datastore::current().CurPassword);
    db.execute(sql, params);
}

// Both ends are included: 2 and 4 give rows 2, 3 and 4, while a first above last gives an empty
// list.
QVector<users::UserRow> blankRows(int first, int last)
{
    QVector<users::UserRow> rows;
    for (int i = first; i <= last; ++i) {
        users::UserRow r;
        r.userNumber = i;
        r.level = {false, false, false, false};
        r.group = {false, false, false, false};
        r.status1 = false;
        r.proxType = QStringLiteral("0");
        r.rawCardData = QString();
        r.proxLength = QStringLiteral("0");
        rows.append(r);
    }
    return rows;
}

} // namespace userstest
