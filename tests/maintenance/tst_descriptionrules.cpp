// Account and lock descriptions keep to the New Account and New Lock dialogs' rule whichever way
// they come in: at most the dialogs' length, and no control character or direction mark, with the
// dialogs' message. (The upgrade program's way in is tested with its own steps.)

#include "MaintenanceFixture.h"

#include "accounts/LockCommands.h"
#include "datastore/Descriptions.h"
#include "maintenance/AccountEdit.h"
#include "maintenance/AccountExport.h"
#include "maintenance/AccountImport.h"

using namespace maintenance;
using platform::MsgAnswer;

namespace {

enum class Way { NewAccount, NewLock, Rename, ImportFile, ImportIndex };

// Characters that show nothing of themselves or turn the text around them.
const std::pair<const char*, char16_t> kHidden[] = {
    {"NUL", 0x0000},          {"CR", 0x000D},           {"LF", 0x000A},
    {"tab", 0x0009},          {"escape", 0x001B},       {"delete", 0x007F},
    {"next line", 0x0085},    {"line separator", 0x2028}, {"paragraph separator", 0x2029},
    {"LRM", 0x200E},          {"RLM", 0x200F},          {"ALM", 0x061C},
    {"LRE", 0x202A},          {"RLE", 0x202B},          {"PDF", 0x202C},
    {"LRO", 0x202D},          {"RLO", 0x202E},          {"LRI", 0x2066},
    {"RLI", 0x2067},          {"FSI", 0x2068},          {"PDI", 0x2069},
};

void copyFolder(const QString& from, const QString& to)
{
    for (const QString& f : QDir(from).entryList(QDir::Files))
        QVERIFY(QFile::copy(from + f, to + f));
}

// The one account "Shop" exported and put in the Import folder, as another site's would be.
void exportShopToImportFolder(MaintenanceFixture& f)
{
    const QString out = f.folders->root() + "/out/";
    QDir().mkpath(out);
    f.prompt->expectInput("", out).expectMessage(texts::LangText(1267));
    ExportAccounts({{"Shop", "Acct1.mdb"}}, f.host);
    copyFolder(out, importFolder());
}

QStringList lockDescriptions(MaintenanceFixture& f, const QString& file)
{
    QStringList names;
    platform::Database db = f.account(file);
    for (platform::Recordset rs = db.query("SELECT Description FROM Accounts ORDER BY rowid");
         !rs.isEOF(); rs.moveNext())
        names << rs.text("Description");
    return names;
}

} // namespace

class TestDescriptionRules : public QObject {
    Q_OBJECT

private slots:
    void init() { importState() = {}; }

    void ruleOfOneDescription_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("fault");
        QTest::newRow("plain") << "Front Door" << int(datastore::DescriptionFault::None);
        QTest::newRow("accents and other scripts")
            << QString::fromUtf8("Tür 3 \u05D3\u05DC\u05EA \u0628\u0627\u0628")
            << int(datastore::DescriptionFault::None);
        QTest::newRow("thirty") << QString(30, 'x') << int(datastore::DescriptionFault::None);
        QTest::newRow("thirty-one") << QString(31, 'x') << int(datastore::DescriptionFault::TooLong);
        QTest::newRow("empty") << "" << int(datastore::DescriptionFault::Empty);
        for (const auto& [name, c] : kHidden)
            QTest::newRow(name) << QStringLiteral("Fr") + QChar(c) + QStringLiteral("ont")
                                << int(datastore::DescriptionFault::HiddenCharacter);
    }
    void ruleOfOneDescription()
    {
        QFETCH(QString, description);
        QFETCH(int, fault);
        QCOMPARE(int(datastore::descriptionFault(description)), fault);
    }

    void hiddenCharactersShownInMessages()
    {
        const QString text = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b") +
                             QChar(0x202E) + QStringLiteral("c") + QChar(0x7F);
        QCOMPARE(datastore::withHiddenCharactersShown(text),
                 QString::fromUtf8("a\u2400b<U+202E>c\u2421"));
    }

    // Every way a description comes in refuses a bad one with the dialogs' message and stores
    // nothing.
    void everyWayInRefuses_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        const std::pair<const char*, Way> ways[] = {{"new account", Way::NewAccount},
                                                    {"new lock", Way::NewLock},
                                                    {"rename", Way::Rename},
                                                    {"import file", Way::ImportFile},
                                                    {"import index", Way::ImportIndex}};
        loadEnglishTexts();
        const QString hidden = texts::LangText(2992);
        for (const auto& [wayName, way] : ways) {
            for (const auto& [name, c] : kHidden)
                QTest::addRow("%s, %s", wayName, name)
                    << int(way) << QStringLiteral("Sh") + QChar(c) + QStringLiteral("op") << hidden;
            // The prompts of Rename and Import cut what is typed to the dialogs' length, as the
            // dialogs do; the other ways get a long description whole.
            if (way == Way::Rename || way == Way::ImportFile)
                continue;
            const int most = way == Way::ImportIndex ? datastore::IndexDescriptionMaxLength
                                                     : datastore::DescriptionMaxLength;
            const QString tooLong = texts::LangText(2991).arg(most);
            QTest::addRow("%s, one too long", wayName)
                << int(way) << QString(way == Way::ImportIndex ? 32 : 31, 'S') << tooLong;
            QTest::addRow("%s, 100000 characters", wayName)
                << int(way) << QString(100000, 'S') << tooLong;
        }
    }
    void everyWayInRefuses()
    {
        QFETCH(int, way);
        QFETCH(QString, description);
        QFETCH(QString, message);
        MaintenanceFixture f;
        QCOMPARE(f.addAccount("Shop", 2), QString("Acct1.mdb"));
        const Rows rowsBefore = f.liveRows();
        const QStringList locksBefore = lockDescriptions(f, "Acct1.mdb");
        switch (static_cast<Way>(way)) {
        case Way::NewAccount:
            f.prompt->expectMessage(message);
            QVERIFY(datastore::NewAccountFile(description).isEmpty());
            QCOMPARE(f.filesIn(f.dataDir()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
            break;
        case Way::NewLock: {
            accounts::resetState();
            accounts::NewLockRequest request;
            request.description = description;
            request.model = QStringLiteral("VR2");
            f.prompt->expectMessage(message);
            QCOMPARE(accounts::CreateNewLock(request), accounts::NewLockOutcome::Refused);
            break;
        }
        case Way::Rename:
            f.prompt->expectInput(texts::LangText(1391), description).expectMessage(message);
            QVERIFY(!RenameSelected(AccountsTab, {{"Shop", "Acct1.mdb"}}));
            break;
        case Way::ImportFile:
            exportShopToImportFolder(f);
            f.prompt->expectMessage(texts::LangText(1625), MsgAnswer::Yes)
                .expectOpenFile(importFolder() + "Acct1.mdb")
                .expectInput(texts::LangText(1314), description)
                .expectMessage(message);
            QVERIFY(!ImportAccountFile(f.host));
            break;
        case Way::ImportIndex: {
            exportShopToImportFolder(f);
            {
                platform::Database index = platform::Database::open(importIndexPath());
                index.execute("UPDATE [Index] SET Description = ?", {description});
            }
            f.prompt->expectMessage(message);
            QCOMPARE(ImportFromIndex({{description, "Acct1.mdb"}}, f.host), 0);
            QCOMPARE(f.filesIn(importFolder()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
            break;
        }
        }
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.liveRows(), rowsBefore);
        QCOMPARE(lockDescriptions(f, "Acct1.mdb"), locksBefore);
    }

    // What the dialogs take, the core takes too.
    void goodDescriptionsPass()
    {
        MaintenanceFixture f;
        const QString thirty = QString::fromUtf8("Tür \u05D3\u05DC\u05EA ") + QString(22, 'x');
        QCOMPARE(thirty.size(), 30);
        QCOMPARE(f.addAccount(thirty, 1), QString("Acct1.mdb"));
        f.prompt->expectInput(texts::LangText(1391), QStringLiteral("Shop 2"));
        QVERIFY(RenameSelected(AccountsTab, {{thirty, "Acct1.mdb"}}));
        QCOMPARE(f.liveRows(), (Rows{{"Shop 2", "Acct1.mdb"}}));
        QVERIFY(f.prompt->allAnswered());
    }
};

QTEST_GUILESS_MAIN(TestDescriptionRules)
#include "tst_descriptionrules.moc"
