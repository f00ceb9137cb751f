#include "upgrade/SchemaUpgrade.h"

#include "accounts/LockTables.h"
#include "datastore/AccountDb.h"
#include "datastore/Models.h"
#include "platform/Database.h"
#include "platform/Prompt.h"
#include "shell/Passwords.h"

#include <QFileInfo>

namespace upgrade {

using platform::Database;
using platform::DbError;
using platform::FieldDef;
using platform::TableDef;

namespace {

constexpr int kTrue = -1; // a stored Boolean True
constexpr int kFalse = 0;

QString q(const QString& identifier)
{
    return Database::quoteIdentifier(identifier);
}

// One table of an account being upgraded: the column test over the names as stored, and the
// statements that add a column of the program's own definition and give every row a value.
class TableUpgrade {
public:
    TableUpgrade(Database& db, const QString& table, TableDef target)
        : m_db(db), m_table(table), m_target(std::move(target)), m_columns(db.columnNames(table))
    {
    }

    // The name the table gives the column (compared without letter case), or empty when missing.
    QString probe(const QString& column) const
    {
        for (const QString& c : m_columns) {
            if (c.compare(column, Qt::CaseInsensitive) == 0)
                return c;
        }
        return {};
    }
    bool missing(const QString& column) const { return probe(column).isEmpty(); }
    // Present under exactly this name; a column stored in other letter case is left alone.
    bool presentExactly(const QString& column) const { return probe(column) == column; }

    void add(const QString& column)
    {
        const FieldDef* def = nullptr;
        for (const FieldDef& f : m_target.fields) {
            if (f.name.compare(column, Qt::CaseInsensitive) == 0)
                def = &f;
        }
        if (!def)
            throw DbError(platform::DbErrorNo::ItemNotFound,
                          QStringLiteral("Item not found in this collection: ") + column);
        m_db.addColumn(m_table, *def);
        m_columns.append(def->name);
    }

    // Adds the column when missing and then writes value into every row (a null QVariant: no
    // value). True when the column was added.
    bool ensure(const QString& column, const QVariant& value = {})
    {
        if (!missing(column))
            return false;
        add(column);
        if (!value.isNull())
            setAll(column, value);
        return true;
    }

    void setAll(const QString& column, const QVariant& value)
    {
        m_db.execute(QStringLiteral("UPDATE %1 SET %2 = ?").arg(q(m_table), q(column)), {value});
    }

    // Every column and index the program's own table has that this one still lacks, added
    // without a value, so an upgraded table reads like a new one.
    void addRemaining()
    {
        for (const FieldDef& f : m_target.fields) {
            if (missing(f.name)) {
                m_db.addColumn(m_table, f);
                m_columns.append(f.name);
            }
        }
        const QStringList indexes = m_db.indexNames(m_table);
        for (const platform::IndexDef& index : m_target.indexes) {
            if (!indexes.contains(index.name, Qt::CaseInsensitive))
                m_db.createIndex(m_table, index);
        }
    }

    const TableDef& target() const { return m_target; }

private:
    Database& m_db;
    QString m_table;
    TableDef m_target;
    QStringList m_columns;
};

void upgradeTimeZone(Database& db, const QString& table)
{
    TableUpgrade t(db, table, accounts::timeZoneTableDef(1));
    t.ensure(QStringLiteral("DayNo"));
    t.addRemaining();
}

// User slot tables: columns, slot 1 enabled, credential kinds in range, kinds of card-less slots.
void upgradeUserData(Database& db, const QString& table)
{
    TableUpgrade t(db, table, accounts::userTableDef(1));
    const QString status = QStringLiteral("Status1");
    const QString prox = QStringLiteral("ProxType");
    const QString raw = QStringLiteral("RawCardData");
    const QString length = QStringLiteral("ProxLength");

    if (!t.ensure(status, kFalse) && t.presentExactly(status))
        db.execute(
            QStringLiteral("UPDATE %1 SET Status1 = ? WHERE \"User Number\" = 1").arg(q(table)),
            {kTrue});

    if (!t.ensure(prox, QStringLiteral("0")) && t.presentExactly(prox)) {
        // A kind that is no number 1 to 5 (Null, a letter, "6") is no credential.
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT rowid, ProxType FROM %1").arg(q(table)));
        platform::PreparedStatement reset = db.prepare(
            QStringLiteral("UPDATE %1 SET ProxType = '0' WHERE rowid = ?").arg(q(table)));
        for (; !rs.isEOF(); rs.moveNext()) {
            const QVariant v = rs.value(1);
            bool number = false;
            const double kind = v.toString().trimmed().toDouble(&number);
            if (v.isNull() || !number || kind < 1 || kind > 5)
                reset.execute({rs.value(0)});
        }
    }

    // The kinds of card-less slots follow their codes also when the column was just added, so a
    // slot with a keypad code never ends as "no credential".
    if (t.ensure(raw, QString()) || t.presentExactly(raw)) {
        const bool hasLength = !t.missing(length);
        db.execute(
            QStringLiteral("UPDATE %1 SET ProxType = CASE WHEN Code IS NULL OR Code = '' "
                           "THEN '0' ELSE '1' END%2 WHERE RawCardData IS NULL OR "
                           "RawCardData = ''")
                .arg(q(table), hasLength ? QStringLiteral(", ProxLength = '0'") : QString()));
    }

    t.ensure(QStringLiteral("GblUsNo"), 0);
    for (const char* column : {"CardID", "CardType", "Facility", "CardCode"})
        t.ensure(QString::fromLatin1(column));
    t.ensure(length, QStringLiteral("0"));
    t.addRemaining();
}

const char* const kScheduleActions[] = {"UnLock",
                                        "Lock",
                                        "Disable Group",
                                        "Enable Group",
                                        "Disable User",
                                        "Enable User",
                                        "Passage Mode by Grp1-Open Window",
                                        "Relay Activation by Grp1-Open Window",
                                        "Enable Group 4 by Grp1-Open Window",
                                        "Passage Mode by Grp1-Close Window",
                                        "Relay Activation by Grp1-Close Window",
                                        "Enable Group 4 by Grp1-Close Window"};

// Schedule entries name their action by text in the previous release; now by its event code. A
// view table (Scheduleb n) is left as it is; an Event without a value stays without one.
void upgradeSchedule(Database& db, const QString& table)
{
    if (table.startsWith(QLatin1String("Scheduleb")))
        return;
    QString cases;
    QVariantList params;
    for (int i = 0; i < 12; ++i) {
        cases += QStringLiteral(" WHEN ? THEN '%1'").arg(i + 1);
        params.append(QString::fromLatin1(kScheduleActions[i]));
    }
    QVariantList all = params;
    all += params;
    QString marks = QStringLiteral("?");
    for (int i = 1; i < 12; ++i)
        marks += QStringLiteral(", ?");
    db.execute(QStringLiteral("UPDATE %1 SET Event = CASE Event COLLATE BINARY%2 END "
                              "WHERE Event COLLATE BINARY IN (%3)")
                   .arg(q(table), cases, marks),
               all);
}

void upgradeFeature(Database& db, const QString& table)
{
    TableUpgrade t(db, table, accounts::featureTableDef(1));
    struct Column {
        const char* name;
        QVariant value;
    };
    const Column columns[] = {
        {"PassOn", {}},
        {"SounderOff", {}},
        {"EntryDelay", {}},
        {"PassToggle", {}},
        {"StatusRelay", {}},
        {"DisableUnit", {}},
        {"CommMode", {}},
        {"ForceUnlock", {}},
        {"ForceLock", {}},
        {"Doorbell", {}},
        {"EntrySound", {}},
        {"AjarSound", {}},
        {"DoorNo", {}},
        {"G2Pass", {}},
        {"G23Pass", {}},
        {"DayLight", 12},
        {"LockBit", {}},
        {"LogMaxSize", {}},
        {"GroupMaster1", kTrue},
        {"GroupMaster2", kTrue},
        {"GroupMaster3", kTrue},
        {"GroupMaster4", kTrue},
        {"SendDoor", {}},
        {"MaxLogLength", {}},
        {"EntPass", kFalse},
        {"ExtPass", kFalse},
        {"PrvEnbl", kFalse},
        {"PRVDur", QStringLiteral("10")},
        {"Grp3Once", kFalse},
        {"DoorAjar", kFalse},
        {"DoorAjarDur", QStringLiteral("20")},
        {"RelayOnAjar", kFalse},
    };
    for (const Column& c : columns)
        t.ensure(QString::fromLatin1(c.name), c.value);
    t.addRemaining();
}

// Model names earlier releases stored ("VK Series") become the model's name.
void renameFormerModels(Database& db, const QString& table)
{
    for (const datastore::ModelInfo& m : datastore::modelTable()) {
        if (m.formerName)
            db.execute(QStringLiteral("UPDATE %1 SET Model = ? WHERE Model COLLATE BINARY = ?")
                           .arg(q(table)),
                       {QString::fromLatin1(m.name), QString::fromLatin1(m.formerName)});
    }
}

void upgradeAccounts(Database& db, const QString& table)
{
    TableUpgrade t(db, table, datastore::accountsTable());
    if (t.presentExactly(QStringLiteral("Description")))
        db.execute(QStringLiteral("UPDATE %1 SET Description = replace(Description, '''', ' ') "
                                  "WHERE instr(Description, '''') > 0")
                       .arg(q(table)));
    if (!t.ensure(QStringLiteral("Model")) && t.presentExactly(QStringLiteral("Model")))
        renameFormerModels(db, table);
    t.ensure(QStringLiteral("ModelID"));
    if (t.ensure(QStringLiteral("DoorNo"))) {
        for (const platform::IndexDef& index : t.target().indexes) {
            if (index.name == QLatin1String("DoorNo") &&
                !db.indexNames(table).contains(index.name, Qt::CaseInsensitive))
                db.createIndex(table, index);
        }
    }
    const QString version = QStringLiteral("Version");
    if (t.ensure(version) || t.presentExactly(version))
        t.setAll(version, ProgramVersion);
    t.addRemaining();
}

void upgradeVorm(Database& db, const QString& table)
{
    TableUpgrade t(db, table, datastore::vormTable());
    if (!t.ensure(QStringLiteral("Model")) && t.presentExactly(QStringLiteral("Model")))
        renameFormerModels(db, table);
    t.addRemaining();
}

void upgradeUsers(Database& db, const QString& table)
{
    TableUpgrade t(db, table, datastore::usersTable());
    const QString empty = QString(""); // empty text, not Null
    t.ensure(QStringLiteral("User"), empty);
    t.ensure(QStringLiteral("Description"));

    // Rows up to global user 2000, numbered on from the highest number there is.
    t.ensure(QStringLiteral("UserID"));
    const int highest =
        db.scalar(QStringLiteral("SELECT MAX(UserID) FROM %1").arg(q(table))).toInt();
    if (highest < 2000)
        db.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n "
                                  "WHERE i < 2000) INSERT INTO %1 (UserID, \"User\") "
                                  "SELECT i, '' FROM n")
                       .arg(q(table)),
                   {highest + 1});

    t.ensure(QStringLiteral("Code"), empty);
    t.ensure(QStringLiteral("RawCardData"), empty);
    for (const char* column :
         {"UserEnabled", "UserInLock", "FirstName", "LastName", "Address", "City", "State", "Zip",
          "Social", "Phone", "Comments", "PinCode", "CardType", "Facility", "CardCode"})
        t.ensure(QString::fromLatin1(column));
    t.ensure(QStringLiteral("ProxLength"), QStringLiteral("0"));
    t.ensure(QStringLiteral("CardID"));
    for (const char* column : {"G1", "G2", "G3", "G4", "L1", "L2", "L3", "L4"})
        t.ensure(QString::fromLatin1(column), kFalse);
    t.addRemaining();
}

// The index's Password row as the main program expects it: a default row when there is none, a
// value in place of each Null, and the salted hash where an older form was accepted.
void settlePasswordRow(Database& db, const UpgradeContext& ctx)
{
    const QString table = QStringLiteral("Password");
    if (!db.tableExists(table))
        return;
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Password\"")).toInt() == 0) {
        db.execute(
            QStringLiteral("INSERT INTO \"Password\" (\"Password\", PassSecure, SuperPassword, "
                           "MasterSecurity, OptionRO) VALUES (?, ?, ?, ?, ?)"),
            {QString(""), kTrue, QString(""), QStringLiteral("0"), kTrue});
        return;
    }
    const QString first = QStringLiteral(" WHERE rowid = (SELECT MIN(rowid) FROM \"Password\")");
    struct Fix {
        const char* column;
        QVariant value;
    };
    for (const Fix& f :
         {Fix{"Password", QString("")}, Fix{"PassSecure", kFalse},
          Fix{"SuperPassword", QString("")}, Fix{"MasterSecurity", QStringLiteral("0")}}) {
        const QString column = QString::fromLatin1(f.column);
        db.execute(
            QStringLiteral("UPDATE \"Password\" SET %1 = ?%2 AND %1 IS NULL").arg(q(column), first),
            {f.value});
    }
    if (ctx.storePasswordHash)
        db.execute(QStringLiteral("UPDATE \"Password\" SET \"Password\" = ?, PassSecure = ?") +
                       first,
                   {shell::HashPassword(ctx.dbPassword), kTrue});
}

struct IndexRow {
    qint64 rowid = 0;
    QString file;
};

QVector<IndexRow> indexRows(Database& index)
{
    QVector<IndexRow> rows;
    platform::Recordset rs =
        index.query(QStringLiteral("SELECT rowid, File FROM \"Index\" ORDER BY rowid"));
    for (; !rs.isEOF(); rs.moveNext())
        rows.append({rs.value(0).toLongLong(), rs.text(QStringLiteral("File"))});
    return rows;
}

} // namespace

void upgradeAccountTables(Database& db)
{
    for (const QString& name : db.tableNames()) {
        if (name.startsWith(QLatin1String("TimeZone")))
            upgradeTimeZone(db, name);
        if (name.startsWith(QLatin1String("User Data")))
            upgradeUserData(db, name);
        if (name.startsWith(QLatin1String("Schedule")))
            upgradeSchedule(db, name);
        if (name.startsWith(QLatin1String("Feature")))
            upgradeFeature(db, name);
        if (name == QLatin1String("Accounts"))
            upgradeAccounts(db, name);
        if (name == QLatin1String("Vorm"))
            upgradeVorm(db, name);
        if (name == QLatin1String("Users"))
            upgradeUsers(db, name);
    }
}

bool UpDateDatabase(UpgradeContext& ctx)
{
    platform::BusyPointer busy;
    QString source = ctx.indexFileName;
    try {
        // Index: rows of missing account files go, the columns of this release come, the Password
        // row gets its values. A row naming no account file (Acct1.mdb to Acct300.mdb) is left
        // alone and not upgraded.
        Database index = Database::open(ctx.indexPath());
        {
            platform::Transaction trans(index);
            for (const IndexRow& row : indexRows(index)) {
                if (datastore::accountNumberOfIndexFile(row.file) == 0)
                    continue;
                if (!QFileInfo(ctx.pathOf(row.file)).isFile())
                    index.execute(QStringLiteral("DELETE FROM \"Index\" WHERE rowid = ?"),
                                  {row.rowid});
            }
            shell::UpgradeIndexColumns(index);
            settlePasswordRow(index, ctx);
            trans.commit();
        }

        QVector<IndexRow> accounts;
        for (const IndexRow& row : indexRows(index)) {
            if (datastore::accountNumberOfIndexFile(row.file) != 0)
                accounts.append(row);
        }
        if (accounts.isEmpty()) {
            say(QStringLiteral("No Accounts to modify!"));
            return false;
        }
        for (const IndexRow& row : accounts) {
            platform::prompt().processEvents();
            source = row.file;
            {
                Database db = Database::open(ctx.pathOf(row.file), ctx.dbPassword);
                platform::Transaction trans(db);
                upgradeAccountTables(db);
                trans.commit();
            }
            source = ctx.indexFileName;
            index.execute(QStringLiteral("UPDATE \"Index\" SET Version = ? WHERE rowid = ?"),
                          {ProgramVersion, row.rowid});
        }
    } catch (const DbError& e) {
        showErrorBox(QStringLiteral("UpDateDatabase"), e, source);
        return false;
    }
    return true;
}

} // namespace upgrade
