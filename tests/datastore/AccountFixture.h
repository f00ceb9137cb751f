#pragma once

#include "datastore/AccountDb.h"
#include "datastore/IndexDb.h"
#include "datastore/State.h"
#include "platform/Database.h"
#include "support/FolderSteps.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"

#include <QTest>

#include <memory>

// A data folder with an index database and one account ("Site"), and helpers to add locks with the
// few per-lock columns the account store itself touches.
struct AccountFixture {
    std::unique_ptr<testsupport::TempFolders> folders =
        std::make_unique<testsupport::TempFolders>();
    std::unique_ptr<testsupport::ScriptedPrompt> prompt =
        std::make_unique<testsupport::ScriptedPrompt>();

    AccountFixture()
    {
        datastore::reset();
        auto& s = datastore::current();
        s.ProgramDir = folders->programDir();
        s.DataDir = folders->dataDir();
        datastore::CreateIndexDb(s.DataDir);
    }

    QString newAccount(const QString& name = QStringLiteral("Site"))
    {
        return datastore::NewAccountFile(name);
    }

    // The account a case starts from, as newAccount makes it: made by the first case and copied
    // for the others (see FolderSteps).
    QString newSite(const QString& name = QStringLiteral("Site"))
    {
        auto& s = datastore::current();
        steps = std::make_unique<testsupport::FolderSteps>(QStringList{s.ProgramDir, s.DataDir});
        const QString file =
            steps->take(QStringLiteral("account ") + name, [&] { return newAccount(name); });
        if (steps->copied()) {
            // What New Account sets.
            s.CurAcctFile = file;
            s.CurAcctDesc = name;
        }
        return file;
    }
    std::unique_ptr<testsupport::FolderSteps> steps;

    platform::Database db() const
    {
        return platform::Database::open(datastore::accountDbPath(),
                                        datastore::current().CurPassword);
    }

    // Adds lock n with the given door number (0 = Null) in Accounts, its Feature row door and
    // slots user slots, in one transaction (one write to the disk, not one a row).
    void addLock(int n, const QString& name, int accountsDoor, int featureDoor,
                 const QString& model = "VR2", int slotCount = 3,
                 const QVariant& version = datastore::ProgramVersion)
    {
        platform::Database d = db();
        platform::Transaction tx(d);
        d.execute("INSERT INTO Accounts (Description, File, Tz, LockID, Model, DoorNo, Version, "
                  "Password) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, 'x')",
                  {name, QString("User Data %1").arg(n), n, n, model,
                   accountsDoor ? QVariant(accountsDoor) : QVariant(), version});
        d.execute(QString("CREATE TABLE [Feature%1] (DoorNo INTEGER, Ambush TEXT)").arg(n));
        d.execute(QString("INSERT INTO [Feature%1] (DoorNo) VALUES (?)").arg(n),
                  {featureDoor ? QVariant(featureDoor) : QVariant()});
        d.execute(QString("CREATE TABLE [User Data %1] ([User Number] INTEGER, Code TEXT, GblUsNo "
                          "INTEGER, LockID INTEGER)")
                      .arg(n));
        for (int slot = 1; slot <= slotCount; ++slot)
            d.execute(QString("INSERT INTO [User Data %1] ([User Number]) VALUES (?)").arg(n),
                      {slot});
        tx.commit();
    }
};
