#pragma once

#include "platform/Database.h"

#include <QString>
#include <QVariantMap>
#include <QVector>

// Databases of the previous release, built at run time: the index Brevik.mdb (plain) with the
// tables Index and Password, and keyed account files whose tables lack the columns this release
// added, with the old card columns ProxFormat and ProxCode and schedule actions stored by name.
namespace olderrelease {

struct Slot {
    Slot(int n = 0, QString slotName = {}, QString slotCode = {}, bool enabled = true,
         int format = 0, QString facilityCode = {}, QString cardNumber = {})
        : number(n), name(std::move(slotName)), code(std::move(slotCode)), status(enabled),
          proxFormat(format), facility(std::move(facilityCode)), proxCode(std::move(cardNumber))
    {
    }
    int number = 0;
    QString name;
    QString code;
    bool status = true;
    int proxFormat = 0;
    QString facility;
    QString proxCode;
};

struct Lock {
    int lockNo = 1;
    QString description;
    QVariant lockId;      // Accounts.LockID
    QVariant featureDoor; // not set: the older Feature table has no DoorNo column
    QVector<Slot> slots_;
    QStringList events; // Schedule n rows' Event values
};

// Creates the index with one row per account file (a null password row when password is empty).
void createIndex(const QString& dataDir, const QStringList& accountFiles,
                 const QString& storedPassword = {});

// Creates an account database file keyed with password holding the given locks; users is the
// number of rows of its older Users table (numbered 1 up).
void createAccount(const QString& path, const QString& password, const QVector<Lock>& locks,
                   int users = 0);

// A row of a table as a map of column to value (first row in table order when where is empty).
QVariantMap row(platform::Database& db, const QString& table, const QString& where = {},
                const QVariantList& params = {});

// Every table's rows of a database as text, to tell whether a run changed anything.
QString dump(const QString& path, const QString& key);

} // namespace olderrelease
