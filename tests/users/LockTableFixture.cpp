#include "LockTableFixture.h"

#include "datastore/State.h"
#include "platform/Database.h"
#include "shell/TextTable.h"
#include "users/UserTable.h"

using platform::Database;
using platform::FieldType;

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
    s.ModelFamily = family;
    for (int t : {2254, 2502, 2343, 2256, 2501, 2259, 2253, 2257, 2258})
        shell::setLangText(t, QStringLiteral("Default %1").arg(t));

    Database db = Database::create(dbPath(), password);
    platform::TableDef def;
    def.name = m_table;
    def.add(QStringLiteral("RecNo"), FieldType::Integer)
        .add(QStringLiteral("LockID"), FieldType::Integer)
        .text(QStringLiteral("Name"), 35)
        .add(QStringLiteral("User Number"), FieldType::Integer)
        .text(QStringLiteral("Code"), 6);
    for (const char* f : {"Level1", "Level2", "Level3", "Level4", "Group1", "Group2", "Group3", "Group4", "Status1"})
        def.add(QString::fromLatin1(f), FieldType::Boolean);
    def.add(QStringLiteral("Tz1"), FieldType::Integer)
        .text(QStringLiteral("TzT"), 2)
        .text(QStringLiteral("ProxType"), 25)
        .text(QStringLiteral("RawCardData"), 48)
        .text(QStringLiteral("ProxLength"), 20)
        .text(QStringLiteral("CardID"), 11)
        .text(QStringLiteral("CardType"), 20)
        .text(QStringLiteral("CardCode"), 12)
        .add(QStringLiteral("GblUsNo"), FieldType::Integer)
        .text(QStringLiteral("Facility"), 6);
    def.index(QStringLiteral("Name"), {QStringLiteral("Name")});
    def.index(QStringLiteral("User"), {QStringLiteral("User Number")}, true, true);
    db.createTable(def);

    platform::Transaction tx(db);
    const QString insert = QStringLiteral(
        "INSERT INTO %1 ([LockID], [Name], [User Number], [Code], [Level1], [Level2], [Level3], [Level4], "
        "[Group1], [Group2], [Group3], [Group4], [Status1], [ProxType], [RawCardData], [ProxLength], [GblUsNo]) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', '0', 0)")
                               .arg(Database::quoteIdentifier(m_table));
    for (int i = 1; i <= slotCount(); ++i) {
        QVariant name, code;
        int levels = 0;
        bool status = false;
        QString proxType = QStringLiteral("0");
        if (i == 1) {
            name = shell::LangText(2254);
            code = QStringLiteral("407182");
            levels = 4;
            status = true;
        } else if (i <= 3) {
            name = shell::LangText(2502);
            levels = 4;
        } else if (i <= 6) {
            name = shell::LangText(2343);
            levels = 3;
        } else if (i <= 9) {
            name = shell::LangText(2256);
            levels = 2;
        } else if (i <= 11) {
            name = shell::LangText(2501);
            levels = 1;
        }
        const int groupNo = i >= 51 && i <= 250 ? (i - 1) / 50 : 0; // 1 to 4
        const QHash<int, QPair<int, QString>> special = {{297, {2259, QStringLiteral("614")}},
                                                         {298, {2253, QStringLiteral("625")}},
                                                         {299, {2257, QStringLiteral("638")}},
                                                         {300, {2258, QStringLiteral("647")}}};
        if (special.contains(i) && (i == 299 || family >= 2)) {
            name = shell::LangText(special[i].first);
            code = special[i].second;
            proxType = QStringLiteral("1");
        }
        QVariantList p{lockNo, name, i, code};
        for (int k = 1; k <= 4; ++k)
            p << (levels >= k ? -1 : 0);
        for (int k = 1; k <= 4; ++k)
            p << (groupNo == k ? -1 : 0);
        p << (status ? -1 : 0) << proxType;
        db.execute(insert, p);
    }
    tx.commit();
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
                         users::ColName | users::ColCode | users::ColStatus | users::ColLevels | users::ColGroups |
                             users::ColCard);
    db.execute(QStringLiteral("UPDATE %1 SET [Facility] = ? WHERE [User Number] = ?").arg(Database::quoteIdentifier(m_table)),
               {row.facility ? QVariant(*row.facility) : QVariant(), row.userNumber});
}

void LockTableFixture::exec(const QString& sql, const QVariantList& params) const
{
    Database db = Database::open(dbPath(), datastore::current().CurPassword);
    db.execute(sql, params);
}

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
