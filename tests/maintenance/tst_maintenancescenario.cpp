#include "MaintenanceFixture.h"

#include "maintenance/AccountEdit.h"
#include "maintenance/AccountExport.h"
#include "maintenance/AccountImport.h"
#include "maintenance/BackupRestore.h"
#include "maintenance/CompactRepair.h"
#include "maintenance/UserListExport.h"
#include "support/CopyFiles.h"

#include <QDirIterator>

using namespace maintenance;
using platform::MsgAnswer;

namespace {

// Every database file under folder (backups included) opens with its password and passes the check:
// the index databases without a key, every account with the password in force.
QStringList unsound(const QString& folder)
{
    QStringList bad;
    QDirIterator it(folder, {"*.mdb", "*.bak"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const bool index = QFileInfo(path).baseName().compare("Brevik", Qt::CaseInsensitive) == 0;
        if (!platform::integrityProblem(path, index ? QString() : datastore::current().CurPassword)
                 .isEmpty())
            bad.append(path);
    }
    return bad;
}

} // namespace

// What a new user does from the toolbar, in one run: back up everything, delete an account and
// restore it from a selected backup, compact and repair all, export two accounts and import one
// into a second installation with another password, export a lock's users.
class TestMaintenanceScenario : public QObject {
    Q_OBJECT

private slots:
    void wholeRound()
    {
        auto first = std::make_unique<MaintenanceFixture>("pw1");
        MaintenanceFixture& f = *first;
        f.addAccount("Shop", 20);
        f.addAccount("Depot", 10);
        f.addAccount("Yard", 5);

        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage(texts::LangText(1624));
        QVERIFY(FullBackup(f.host));
        f.prompt->expectMessage(texts::LangText(1624));
        QVERIFY(BackupSelected({{"Depot", "Acct2.mdb"}}, f.host));
        const QStringList backupsBefore = f.filesIn(backupFolder());

        f.prompt->expectMessage(texts::LangText(1499), MsgAnswer::Ok)
            .expectMessage(texts::LangText(1285));
        DeleteSelected(AccountsTab, {{"Depot", "Acct2.mdb"}}, f.host);
        const ListRow selected = backupRows().last();
        QVERIFY(selected.description.startsWith("Depot "));
        RestoreSelected({selected}, f.host);
        QCOMPARE(f.liveRows().last().file, QString("Acct2.mdb"));
        QCOMPARE(f.users(f.dataDir() + "Acct2.mdb", "pw1"), 10);

        f.prompt->expectMessage(texts::LangText(1273))
            .expectMessage(texts::LangText(1274), MsgAnswer::No);
        CompactAll(f.host);
        f.prompt->expectMessage(texts::LangText(1292))
            .expectMessage(texts::LangText(1295), MsgAnswer::Ok)
            .expectMessage(texts::LangText(1273))
            .expectMessage(texts::LangText(1274), MsgAnswer::No);
        RepairAll(f.host);

        const QString out = f.folders->root() + "/out/";
        QDir().mkpath(out);
        f.prompt->expectInput("", out).expectMessage(texts::LangText(1267));
        ExportAccounts({{"Shop", "Acct1.mdb"}, {"Yard", "Acct3.mdb"}}, f.host);

        f.host.exportLocks = {"Door"};
        QVERIFY(ExportUserList({{"Shop", "Acct1.mdb"}}, f.host));
        QVERIFY(QFile::exists(exportFolder() + "Door.TXT"));

        QVERIFY(f.prompt->allAnswered());
        QVERIFY2(unsound(f.folders->root()).isEmpty(),
                 qPrintable(unsound(f.folders->root()).join(", ")));
        // No earlier backup is gone: the full backup's files are all still there.
        for (const QString& file : backupsBefore)
            if (file != "Acct4.Bak") // the selected backup that was restored
                QVERIFY2(QFile::exists(backupFolder() + file), qPrintable(file));

        MaintenanceFixture second("pw2");
        second.addAccount("Home", 1);
        for (const QString& file : QDir(out).entryList(QDir::Files))
            QVERIFY(testsupport::copyFile(out + file, importFolder() + file));
        second.host.importPasswords = {"pw1"};
        QCOMPARE(ImportFromIndex({{"Yard", "Acct3.mdb"}}, second.host), 1);
        QCOMPARE(second.liveRows().last(), (ListRow{"Yard Imported", "Acct2.mdb"}));
        QVERIFY(second.prompt->allAnswered());
        QVERIFY2(unsound(second.dataDir()).isEmpty(),
                 qPrintable(unsound(second.dataDir()).join(", ")));
    }
};

QTEST_GUILESS_MAIN(TestMaintenanceScenario)
#include "tst_maintenancescenario.moc"
