// The table of the site's file kinds (SiteFiles): which names are the site's, what kind each is,
// and which sets kept aside in the Backup folder are the program's own.

#include "platform/SiteFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace platform::sitefiles;

Q_DECLARE_METATYPE(std::optional<platform::sitefiles::FileKind>)
Q_DECLARE_METATYPE(platform::sitefiles::Place)

class TestSiteFiles : public QObject {
    Q_OBJECT

private slots:
    // Every reader (Full Backup, Full Restore, recovery, the write guard, the start) goes by these
    // answers. The scratch database is a kind of its own: backed up, never replaced in the data
    // folder by a change, and no account.
    void kindsOfNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Place>("place");
        QTest::addColumn<std::optional<FileKind>>("kind");
        QTest::addColumn<bool>("siteFile");
        const std::optional<FileKind> none;
        QTest::newRow("index") << "Brevik.mdb" << Place::Data << std::optional(FileKind::Index)
                               << true;
        QTest::newRow("index, other case")
            << "BREVIK.MDB" << Place::Data << std::optional(FileKind::Index) << true;
        QTest::newRow("first account")
            << "Acct1.mdb" << Place::Data << std::optional(FileKind::Account) << true;
        QTest::newRow("last account")
            << "acct300.MDB" << Place::Data << std::optional(FileKind::Account) << true;
        QTest::newRow("account 301") << "Acct301.mdb" << Place::Data << none << false;
        QTest::newRow("account 0") << "Acct0.mdb" << Place::Data << none << false;
        QTest::newRow("leading zero") << "Acct01.mdb" << Place::Data << none << false;
        QTest::newRow("no number") << "Acct.mdb" << Place::Data << none << false;
        QTest::newRow("not a number") << "Acct1x.mdb" << Place::Data << none << false;
        QTest::newRow("four digits") << "Acct1000.mdb" << Place::Data << none << false;
        QTest::newRow("scratch, data folder")
            << "TempFile.mdb" << Place::Data << std::optional(FileKind::Scratch) << false;
        QTest::newRow("language database") << "Language.mdb" << Place::Data << none << false;
        QTest::newRow("a backup name in the data folder")
            << "Acct1.Bak" << Place::Data << none << false;
        QTest::newRow("backup index")
            << "Brevik.bak" << Place::Backup << std::optional(FileKind::Index) << true;
        QTest::newRow("account backup")
            << "Acct12.Bak" << Place::Backup << std::optional(FileKind::Account) << true;
        QTest::newRow("scratch backup")
            << "TempFile.Bak" << Place::Backup << std::optional(FileKind::Scratch) << true;
        QTest::newRow("a user's file") << "My thesis.bak" << Place::Backup << none << false;
        QTest::newRow("a data name in the Backup folder")
            << "Acct1.mdb" << Place::Backup << none << false;
    }
    void kindsOfNames()
    {
        QFETCH(QString, name);
        QFETCH(Place, place);
        QFETCH(std::optional<FileKind>, kind);
        QFETCH(bool, siteFile);
        QCOMPARE(fileKindOf(name, place), kind);
        QCOMPARE(isSiteFileName(name, place), siteFile);
        QCOMPARE(isIndexName(name), place == Place::Data && kind == FileKind::Index);
    }

    // What each kind is to the commands.
    void theTable()
    {
        QCOMPARE(fileKinds().size(), size_t(3));
        const FileKindRow& index = fileKindRow(FileKind::Index);
        QVERIFY(index.takenByFullBackup && index.broughtBackByFullRestore &&
                index.recoveryMayReplace);
        QCOMPARE(index.check, FileCheck::Index);
        const FileKindRow& account = fileKindRow(FileKind::Account);
        QVERIFY(account.takenByFullBackup && account.broughtBackByFullRestore &&
                account.recoveryMayReplace);
        QCOMPARE(account.check, FileCheck::Account);
        const FileKindRow& scratch = fileKindRow(FileKind::Scratch);
        QVERIFY(scratch.takenByFullBackup);
        QVERIFY(!scratch.broughtBackByFullRestore);
        QVERIFY(!scratch.recoveryMayReplace);
        QCOMPARE(scratch.check, FileCheck::None);
        for (const FileKindRow& row : fileKinds()) {
            QCOMPARE(fileKindRow(row.kind).kind, row.kind);
            QVERIFY(QString::fromLatin1(row.dataName).endsWith(QLatin1String(".mdb")));
            QVERIFY(QString::fromLatin1(row.backupName).endsWith(QLatin1String(".bak")));
        }
    }

    // A set kept aside is the program's own when it holds only what its kind of set holds: a full
    // backup's the backup-set files (the scratch database's backup too), a full restore's the data
    // files a restore brings back or keeps, never the scratch database.
    void keptSetsHoldOnlyTheirKindsOfFile_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("ownStaging"); // the same files before the change names the set
        QTest::newRow("replaced set")
            << "Replaced 2001-01-01 00.00.00"
            << QStringList{"Brevik.Bak", "Acct1.Bak", "TempFile.Bak"} << true << true;
        QTest::newRow("replaced set with a user's file")
            << "Replaced 2001-01-01 00.00.00" << QStringList{"Acct1.Bak", "notes.txt"} << false
            << false;
        QTest::newRow("before restore")
            << "Before restore 2001-01-01 00.00.00"
            << QStringList{"Brevik.mdb", "Acct1.mdb", "Acct3.mdb"} << true << true;
        QTest::newRow("before restore with the scratch database")
            << "Before restore 2001-01-01 00.00.00" << QStringList{"Acct1.mdb", "TempFile.mdb"}
            << false << false;
        QTest::newRow("before restore with backup files")
            << "Before restore 2001-01-01 00.00.00" << QStringList{"Acct1.Bak"} << false
            << true; // a full backup's staging folder
    }
    void keptSetsHoldOnlyTheirKindsOfFile()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        QFETCH(bool, own);
        QFETCH(bool, ownStaging);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString path = root.filePath(folder);
        QVERIFY(QDir().mkpath(path));
        for (const QString& file : files) {
            QFile f(path + QLatin1Char('/') + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const KeptSet kind = folder.startsWith(QLatin1String("Replaced")) ? KeptSet::Replaced
                                                                          : KeptSet::BeforeRestore;
        QCOMPARE(isOwnKeptSet(path, kind), own);
        const QString staging = root.filePath(stagingFolderName());
        QVERIFY(QDir().rename(path, staging));
        QCOMPARE(isOwnStagingFolder(staging), ownStaging);
    }
};

QTEST_GUILESS_MAIN(TestSiteFiles)
#include "tst_sitefiles.moc"
