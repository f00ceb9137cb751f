#pragma once

#include "platform/Database.h"
#include "support/KeyedCopies.h"

#include <QString>
#include <QStringList>

namespace shelltest {

// Index database layouts the shell meets: the current one, and that of the release before it
// (Index without Version, Password with only its Password column).
inline void makeIndexDb(const QString& path, bool previousRelease = false)
{
    using platform::FieldType;
    platform::Database db = platform::Database::create(path);
    platform::TableDef index;
    index.name = QStringLiteral("Index");
    index.text(QStringLiteral("Description"), 40, false).text(QStringLiteral("File"), 15, false);
    if (!previousRelease)
        index.text(QStringLiteral("Version"), 15, false);
    index.index(QStringLiteral("Descript"), {QStringLiteral("Description")}, true);
    db.createTable(index);
    platform::TableDef password;
    password.name = QStringLiteral("Password");
    password.text(QStringLiteral("Password"), 128);
    if (!previousRelease)
        password.add(QStringLiteral("PassSecure"), FieldType::Boolean)
            .text(QStringLiteral("SuperPassword"), 128)
            .text(QStringLiteral("MasterSecurity"), 6)
            .add(QStringLiteral("OptionRO"), FieldType::Boolean);
    db.createTable(password);
}

inline void setPasswordRow(const QString& path, const QString& password, bool passSecure,
                           const QString& super = QString(),
                           const QString& master = QStringLiteral("0"), bool optionRO = true)
{
    platform::Database db = platform::Database::open(path);
    db.execute(QStringLiteral("DELETE FROM \"Password\""));
    db.execute(
        QStringLiteral("INSERT INTO \"Password\" (\"Password\", \"PassSecure\", \"SuperPassword\", "
                       "\"MasterSecurity\", \"OptionRO\") VALUES (?, ?, ?, ?, ?)"),
        {password, passSecure ? -1 : 0, super, master, optionRO ? -1 : 0});
}

// Adds an account row and its database file (one table, so it can be opened and re-keyed). The
// accounts of one key share one salt (testsupport::createKeyedDatabase), so that a process working
// on all of them derives their key once.
inline void addAccount(const QString& dataDir, const QString& description, int number,
                       const QString& key)
{
    const QString file = QStringLiteral("Acct%1.mdb").arg(number);
    platform::Database index = platform::Database::open(dataDir + QStringLiteral("Brevik.mdb"));
    index.execute(
        QStringLiteral(
            "INSERT INTO \"Index\" (\"Description\", \"File\", \"Version\") VALUES (?, ?, ?)"),
        {description, file, QStringLiteral("3.0.4")});
    platform::Database acct = testsupport::createKeyedDatabase(dataDir + file, key);
    acct.execute(QStringLiteral("CREATE TABLE \"Accounts\" (\"Description\" TEXT)"));
    acct.execute(QStringLiteral("INSERT INTO \"Accounts\" VALUES (?)"), {description});
}

// True when the account file opens with key and reads its row.
inline bool opensWith(const QString& path, const QString& key)
{
    try {
        platform::Database db = platform::Database::open(path, key);
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Accounts\"")).toInt() == 1;
    } catch (const platform::DbError&) {
        return false;
    }
}

} // namespace shelltest
