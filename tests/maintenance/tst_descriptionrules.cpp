// Account, lock and user names keep to one rule whichever way they come in: no control or
// invisible format character, no separator, no direction mark, no half of a character, no joiner,
// tag, selector or number sign where no writing needs it, something visible, and a cut (where a
// name is cut) at the end of a whole character that leaves something. The writing of scripts and
// emoji that needs those characters where they stand comes through as it was. Each way refuses
// with a message that names the way and, for a name from a file, the file and its line or row; the
// user names inside an imported account are left out one by one. (The upgrade program's way in is
// tested with its own steps.)

#include "MaintenanceFixture.h"

#include "accounts/LockCommands.h"
#include "datastore/CurrentLock.h"
#include "datastore/Descriptions.h"
#include "maintenance/AccountEdit.h"
#include "maintenance/AccountExport.h"
#include "maintenance/AccountImport.h"
#include "maintenance/BackupRestore.h"
#include "maintenance/UserListImport.h"
#include "support/CopyFiles.h"
#include "support/HostileNames.h"

using namespace maintenance;
using datastore::DescriptionFault;
using datastore::NameWay;
using platform::MsgAnswer;
using testsupport::codePoint;
using testsupport::codePoints;

namespace {

enum class Way {
    NewAccount,
    NewLockDialog, // the New Lock dialog's check
    NewLock,       // CreateNewLock, whoever calls it
    Rename,
    ImportFile,     // the description typed for an account file
    ImportFileLock, // a lock's description inside that file
    ImportIndex,
    ImportIndexLock,
    Restore,
    Csv,
    LockFile,
};

// What a way in does with a name.
enum class Outcome { Stored, Refused, NotText };

constexpr const char* kUserList = "users.csv";

// The one account "Shop" exported and put in the Import folder, as another site's would be.
void exportShopToImportFolder(MaintenanceFixture& f)
{
    const QString out = f.folders->root() + "/out/";
    QDir().mkpath(out);
    f.prompt->expectInput("", out).expectMessage(texts::LangText(1267));
    ExportAccounts({{"Shop", "Acct1.mdb"}}, f.host);
    QVERIFY(testsupport::copyFolderFiles(out, importFolder()));
}

QStringList lockDescriptions(const QString& path)
{
    QStringList names;
    platform::Database db = platform::Database::open(path, datastore::current().CurPassword);
    for (platform::Recordset rs = db.query("SELECT Description FROM Accounts ORDER BY rowid");
         !rs.isEOF(); rs.moveNext())
        names << rs.text("Description");
    return names;
}

QString slotName(MaintenanceFixture& f, int number)
{
    return f.account("Acct1.mdb")
        .scalar("SELECT Name FROM [User Data 1] WHERE [User Number] = ?", {number})
        .toString();
}

// A user list whose one line holds the name: UTF-8, or UTF-16 with a byte-order mark for a name
// that UTF-8 cannot hold (half of a character).
QString writeUserList(const QString& folder, Way way, const QString& name)
{
    const QString line = way == Way::Csv
                             ? name + QStringLiteral(",5\r\n")
                             : QStringLiteral("\"%1\",\"5\",\"\",0,#TRUE#,#FALSE#,#FALSE#,"
                                              "#FALSE#,#FALSE#\r\n")
                                   .arg(name);
    bool wholeCharacters = true;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            ++i;
        else if (name[i].isSurrogate())
            wholeCharacters = false;
    }
    QByteArray bytes = line.toUtf8();
    if (!wholeCharacters)
        bytes = QByteArray("\xFF\xFE", 2) +
                QByteArray(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
    const QString path = folder + QLatin1String(kUserList);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// The account and lock dialogs of a user list import, answered with the lock "Door" of the
// account "Shop".
struct UserListHost final : Host {
    void status(const QString&) override {}
    std::optional<QString> askPassword(const QString&) override { return std::nullopt; }
    bool askImportPassword() override { return false; }
    bool chooseExportLock() override { return false; }
    bool chooseImportLock(bool) override
    {
        datastore::current().LastAcctFile = QStringLiteral("Acct1.mdb");
        datastore::current().LastLockDesc = QStringLiteral("Door");
        return true;
    }
};

NameWay nameWay(Way way)
{
    switch (way) {
    case Way::NewAccount:
        return NameWay::NewAccount;
    case Way::NewLockDialog:
    case Way::NewLock:
        return NameWay::NewLock;
    case Way::Rename:
        return NameWay::Rename;
    case Way::ImportFile:
    case Way::ImportFileLock:
        return NameWay::ImportAccountFile;
    case Way::ImportIndex:
    case Way::ImportIndexLock:
        return NameWay::ImportFromIndex;
    case Way::Restore:
        return NameWay::Restore;
    case Way::Csv:
        return NameWay::ImportCsv;
    case Way::LockFile:
        return NameWay::ImportLockFile;
    }
    return NameWay::NewAccount;
}

// The name as the way checks and stores it, for names that no cut touches.
QString asTaken(Way way, const QString& name)
{
    switch (way) {
    case Way::ImportIndex:
        return name + QStringLiteral(" Imported");
    case Way::Restore:
        return name + QStringLiteral(" Restored");
    case Way::ImportFileLock:
    case Way::ImportIndexLock:
    case Way::Csv:
    case Way::LockFile:
        return name;
    default:
        return name.trimmed();
    }
}

// The message a refusal shows (all of it, or for a user list the closing message's part about
// the line).
QString refusalMessage(Way way, const QString& name, DescriptionFault fault)
{
    const QString taken = asTaken(way, name);
    const int most = way == Way::ImportIndex ? datastore::IndexDescriptionMaxLength
                                             : datastore::DescriptionMaxLength;
    const NameWay nw = nameWay(way);
    switch (way) {
    case Way::ImportFileLock:
    case Way::ImportIndexLock:
        return datastore::nameRefusal(nw, fault, taken, most, {"Acct1.mdb", 1, true});
    case Way::ImportIndex:
        return datastore::nameRefusal(nw, fault, taken, most, {"Brevik.mdb", 1, true});
    case Way::Restore:
        return datastore::nameRefusal(nw, fault, taken, most,
                                      {backupNameOf("Brevik.mdb"), 1, true});
    case Way::Csv:
    case Way::LockFile:
        return texts::LangText(3173).arg(datastore::nameWayText(nw), "1", kUserList) +
               "\r\nline 1: \"" + datastore::withHiddenCharactersShown(taken) +
               "\": " + datastore::descriptionFaultText(fault, most);
    default:
        return datastore::nameRefusal(nw, fault, taken, most);
    }
}

// The name comes from a database file.
bool databaseFile(Way way)
{
    return way == Way::ImportFileLock || way == Way::ImportIndex || way == Way::ImportIndexLock ||
           way == Way::Restore;
}

const std::pair<const char*, Way> kWays[] = {
    {"new account", Way::NewAccount},   {"new lock dialog", Way::NewLockDialog},
    {"new lock", Way::NewLock},         {"rename", Way::Rename},
    {"import file", Way::ImportFile},   {"lock in import file", Way::ImportFileLock},
    {"import index", Way::ImportIndex}, {"lock in import index", Way::ImportIndexLock},
    {"restore", Way::Restore},          {"CSV", Way::Csv},
    {"lock file", Way::LockFile},
};

// The first row of a query, its first columns values.
QVariantList firstRow(platform::Database& db, const QString& sql, const QVariantList& params,
                      int columns)
{
    QVariantList values;
    platform::Recordset rs = db.query(sql, params);
    for (int c = 0; !rs.isEOF() && c < columns; ++c)
        values.append(rs.value(c));
    return values;
}

// Every name of the tables that a database can hold (not half a character), with a name one
// character too long.
QVector<testsupport::TestName> namesADatabaseHolds()
{
    QVector<testsupport::TestName> names;
    for (const testsupport::TestName& n :
         testsupport::hostileNames() + testsupport::ordinaryNames() + testsupport::scriptNames() +
             testsupport::misplacedNames()) {
        if (!QByteArray(n.tag).startsWith("lone"))
            names.append(n);
    }
    names.append({"one letter with 40 marks", testsupport::letterWithFortyMarks(),
                  DescriptionFault::CutToNothing});
    names.append({"31 letters", QString(31, 'x'), DescriptionFault::TooLong});
    return names;
}

// Replaces the files of folder with those of pristine.
void refreshFolder(const QString& pristine, const QString& folder)
{
    for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        QVERIFY(QFile::remove(folder + file));
    QVERIFY(testsupport::copyFolderFiles(pristine, folder));
}

// One way a name comes in, tried on one site, one name after another: the account "Shop"
// (Acct1.mdb) with the lock "Door" of two slots, the second free, and for the ways that take a
// name from a file, a pristine copy of that file that each try starts from.
class WayIn {
public:
    WayIn(MaintenanceFixture& fixture, Way way) : f(fixture), m_way(way) {}

    // The site is the same for every name tried on one way: it is made by the first case of the
    // way and copied for the others.
    void prepare()
    {
        const QString file = f.steps->take(QStringLiteral("way in %1").arg(int(m_way)), [&] {
            const QString made = f.makeAccount("Shop", 2);
            f.account(made).execute(
                "UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] = 2");
            switch (m_way) {
            case Way::ImportFile:
            case Way::ImportFileLock:
            case Way::ImportIndex:
            case Way::ImportIndexLock:
                exportShopToImportFolder(f);
                break;
            case Way::Restore:
                f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
                if (!FullBackup(f.host))
                    return QString();
                break;
            default:
                break;
            }
            return QTest::currentTestFailed() ? QString() : made;
        });
        QCOMPARE(file, QString("Acct1.mdb"));
        if (f.steps->copied()) {
            // As the program's New Account and Export leave them.
            datastore::current().CurAcctFile = file;
            datastore::current().CurAcctDesc = QStringLiteral("Shop");
        }
        m_pristine = f.folders->root() + "/pristine/";
        QVERIFY(QDir().mkpath(m_pristine));
        switch (m_way) {
        case Way::ImportFile:
        case Way::ImportFileLock:
        case Way::ImportIndex:
        case Way::ImportIndexLock:
            QVERIFY(testsupport::copyFolderFiles(importFolder(), m_pristine));
            break;
        case Way::Restore:
            QVERIFY(testsupport::copyFolderFiles(backupFolder(), m_pristine));
            break;
        default:
            break;
        }
        QVERIFY(f.prompt->allAnswered());
    }

    // Gives the name to the way; checks that it was stored as stored, or refused with fault's
    // message (or that a user list was no text), and that nothing else changed.
    void tryName(const QString& name, Outcome outcome, DescriptionFault fault,
                 const QString& stored)
    {
        importState() = {};
        ++m_tries;
        const bool store = outcome == Outcome::Stored;
        const QString refusal =
            outcome == Outcome::NotText
                ? texts::LangText(3172).arg(datastore::nameWayText(nameWay(m_way)), kUserList)
                : refusalMessage(m_way, name, fault);
        auto expectRefusal = [&] {
            if (!store)
                f.prompt->expectMessage(refusal);
        };
        const Rows rowsBefore = f.liveRows();
        const QStringList locksBefore = lockDescriptions(f.dataDir() + "Acct1.mdb");
        Rows rowsAfter = rowsBefore;
        QStringList locksAfter = locksBefore;
        QString slotAfter;
        // An account that comes in: its description and, when the name went into the file, the
        // one lock's description in it.
        std::optional<std::pair<QString, QString>> newAccount;

        switch (m_way) {
        case Way::NewAccount: {
            accounts::resetState();
            QString typed = name;
            expectRefusal();
            QCOMPARE(accounts::NewAcct(typed), store);
            if (store)
                newAccount = {{stored, QString()}};
            break;
        }
        case Way::NewLockDialog: {
            QString typed = name;
            expectRefusal();
            QCOMPARE(accounts::CheckNewLockDescription(typed), store);
            if (store)
                QCOMPARE(typed, stored);
            break;
        }
        case Way::NewLock: {
            accounts::resetState();
            accounts::NewLockRequest request;
            request.description = name;
            request.model = QStringLiteral("VR2");
            expectRefusal();
            QCOMPARE(accounts::CreateNewLock(request),
                     store ? accounts::NewLockOutcome::Created : accounts::NewLockOutcome::Refused);
            if (store)
                locksAfter.append(stored);
            break;
        }
        case Way::Rename: {
            const QString current = rowsBefore.value(0).description;
            f.prompt->expectInput(texts::LangText(1391), name);
            expectRefusal();
            QCOMPARE(RenameSelected(AccountsTab, {{current, "Acct1.mdb"}}), store);
            if (store)
                rowsAfter = {{stored, "Acct1.mdb"}};
            break;
        }
        case Way::ImportFile:
        case Way::ImportFileLock: {
            refreshFolder(m_pristine, importFolder());
            const bool inFile = m_way == Way::ImportFileLock;
            const QString typed = inFile ? QStringLiteral("Other %1").arg(m_tries) : name;
            if (inFile)
                platform::Database::open(importFolder() + "Acct1.mdb", "pw1")
                    .execute("UPDATE Accounts SET Description = ?", {name});
            f.prompt->expectMessage(texts::LangText(1625), MsgAnswer::Yes)
                .expectOpenFile(importFolder() + "Acct1.mdb")
                .expectInput(texts::LangText(1314), typed);
            expectRefusal();
            QCOMPARE(ImportAccountFile(f.host), store);
            if (store)
                newAccount = {{inFile ? typed : stored, inFile ? stored : QString()}};
            break;
        }
        case Way::ImportIndex:
        case Way::ImportIndexLock: {
            refreshFolder(m_pristine, importFolder());
            const bool inFile = m_way == Way::ImportIndexLock;
            const QString description = inFile ? QStringLiteral("Shop %1").arg(m_tries) : name;
            platform::Database::open(importIndexPath())
                .execute("UPDATE [Index] SET Description = ?", {description});
            if (inFile)
                platform::Database::open(importFolder() + "Acct1.mdb", "pw1")
                    .execute("UPDATE Accounts SET Description = ?", {name});
            expectRefusal();
            QCOMPARE(ImportFromIndex({{description, "Acct1.mdb"}}, f.host), store ? 1 : 0);
            if (store)
                newAccount = {
                    {inFile ? description + " Imported" : stored, inFile ? stored : QString()}};
            else
                QCOMPARE(f.filesIn(importFolder()), (QStringList{"Acct1.mdb", "Brevik.mdb"}));
            break;
        }
        case Way::Restore: {
            refreshFolder(m_pristine, backupFolder());
            platform::Database::open(backupIndexPath())
                .execute("UPDATE [Index] SET Description = ?", {name});
            if (store)
                f.prompt->expectMessage(texts::LangText(1640));
            expectRefusal();
            QCOMPARE(RestoreSelected({{name, "Acct1.mdb"}}, f.host).restored, store ? 1 : 0);
            if (store)
                newAccount = {{stored, QString()}};
            break;
        }
        case Way::Csv:
        case Way::LockFile: {
            const QString path = writeUserList(f.folders->root() + "/", m_way, name);
            QVERIFY(!path.isEmpty());
            f.prompt->expectMessage(texts::LangText(1636), MsgAnswer::Yes).expectOpenFile(path);
            if (outcome != Outcome::NotText)
                f.prompt->expectMessage(texts::LangText(1637), MsgAnswer::No);
            expectRefusal();
            UserListHost host;
            const bool imported = m_way == Way::Csv ? ImportCsv(host) : ImportLockFile(host);
            QCOMPARE(imported, store);
            if (store)
                slotAfter = stored;
            break;
        }
        }
        QVERIFY(f.prompt->allAnswered());
        const Rows rows = f.liveRows();
        if (newAccount) {
            QCOMPARE(rows.size(), rowsBefore.size() + 1);
            QCOMPARE(rows.mid(0, rowsBefore.size()), rowsBefore);
            QCOMPARE(rows.last().description, newAccount->first);
            QVERIFY(QFileInfo::exists(f.dataDir() + rows.last().file));
            if (!newAccount->second.isNull())
                QCOMPARE(lockDescriptions(f.dataDir() + rows.last().file),
                         QStringList{newAccount->second});
        } else {
            QCOMPARE(rows, rowsAfter);
        }
        QCOMPARE(lockDescriptions(f.dataDir() + "Acct1.mdb"), locksAfter);
        QCOMPARE(slotName(f, 2), slotAfter);
        // The slot is free again for the next name.
        if (!slotAfter.isEmpty())
            f.account("Acct1.mdb")
                .execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL "
                         "WHERE [User Number] = 2");
    }

private:
    MaintenanceFixture& f;
    Way m_way;
    QString m_pristine;
    int m_tries = 0;
};

// What a way does with a name the rule says fault of: an empty verdict stores it as the way
// takes it, any other refuses it, except that a way that adds a word to the name (" Imported",
// " Restored") makes a name that showed nothing visible.
struct Verdict {
    Outcome outcome;
    DescriptionFault fault;
    QString stored;
};
Verdict verdictOf(Way way, const testsupport::TestName& n)
{
    const bool addsWord = way == Way::ImportIndex || way == Way::Restore;
    if (n.fault == DescriptionFault::None ||
        (n.fault == DescriptionFault::NothingVisible && addsWord))
        return {Outcome::Stored, DescriptionFault::None, asTaken(way, n.name)};
    return {Outcome::Refused, n.fault, asTaken(way, n.name)};
}

} // namespace

class TestDescriptionRules : public QObject {
    Q_OBJECT

private slots:
    void init() { importState() = {}; }

    void ruleOfOneName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("fault");
        QTest::newRow("plain") << "Front Door" << int(DescriptionFault::None);
        QTest::newRow("accents and other scripts")
            << QString::fromUtf8("Tür 3 \u05D3\u05DC\u05EA \u0628\u0627\u0628")
            << int(DescriptionFault::None);
        QTest::newRow("thirty") << QString(30, 'x') << int(DescriptionFault::None);
        QTest::newRow("thirty-one") << QString(31, 'x') << int(DescriptionFault::TooLong);
        QTest::newRow("empty") << "" << int(DescriptionFault::Empty);
        QTest::newRow("emoji with variation selector")
            << QStringLiteral("Love ") + codePoint(0x2764) + codePoint(0xFE0F)
            << int(DescriptionFault::None);
        for (const testsupport::TestName& n :
             testsupport::ordinaryNames() + testsupport::scriptNames() +
                 testsupport::hostileNames() + testsupport::misplacedNames())
            QTest::newRow(n.tag) << n.name << int(n.fault);
        // The joiners' places, one at a time.
        const QString ka = codePoints({0x0915, 0x094D}); // KA and its virama
        QTest::newRow("joiner after a virama, before a letter of another script")
            << ka + codePoint(0x200D) + QStringLiteral("A")
            << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("joiner after a virama, before a vowel sign")
            << codePoint(0x0930) + ka + codePoints({0x200D, 0x093E}) << int(DescriptionFault::None);
        QTest::newRow("joiner after a letter without a virama")
            << codePoints({0x0915, 0x200D, 0x0937}) << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("non-joiner between letters of two joining scripts")
            << codePoints({0x0628, 0x200C, 0x0712}) << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("non-joiner with a mark on either side")
            << codePoints({0x0628, 0x064E, 0x200C, 0x0651, 0x0641}) << int(DescriptionFault::None);
        QTest::newRow("non-joiner in Syriac")
            << codePoints({0x0712, 0x200C, 0x0712}) << int(DescriptionFault::None);
        QTest::newRow("joiner between an emoji and a letter")
            << codePoint(0x1F468) + codePoint(0x200D) + QStringLiteral("A")
            << int(DescriptionFault::MisplacedCharacter);
        // Tags only in a subdivision flag: the black flag, two letters (or three digits) of a
        // region, one to four letters or digits, the cancel tag.
        QTest::newRow("tags after a black flag with a skin tone")
            << codePoints({0x1F3F4, 0x1F3FB}) + testsupport::inTags("gbeng")
            << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("flag of Scotland")
            << codePoint(0x1F3F4) + testsupport::inTags("gbsct") << int(DescriptionFault::None);
        QTest::newRow("flag of a region in digits")
            << codePoint(0x1F3F4) + testsupport::inTags("001a") << int(DescriptionFault::None);
        QTest::newRow("subdivision tags after another emoji")
            << codePoint(0x1F600) + testsupport::inTags("gbeng")
            << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("flag tags in capitals") << codePoint(0x1F3F4) + testsupport::inTags("GBENG")
                                               << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("flag tags with a sign") << codePoint(0x1F3F4) + testsupport::inTags("gb-en")
                                               << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("flag of a region alone") << codePoint(0x1F3F4) + testsupport::inTags("gb")
                                                << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("flag tags too long for a subdivision")
            << codePoint(0x1F3F4) + testsupport::inTags("gbengla")
            << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("flag tags without the black flag")
            << QStringLiteral("Pub ") + testsupport::inTags("gbeng")
            << int(DescriptionFault::MisplacedCharacter);
        // The joiner before a virama and after a Malayalam virama, where no writing needs it.
        QTest::newRow("Bengali joiner before a virama, not ra and ya")
            << codePoints({0x0995, 0x200D, 0x09CD, 0x09AF})
            << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("Bengali joiner before a virama at the end")
            << codePoints({0x0995, 0x09B0, 0x200D, 0x09CD})
            << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("Devanagari joiner before a virama")
            << codePoints({0x0930, 0x200D, 0x094D, 0x092F})
            << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("Sinhala joiner before a virama at the end")
            << codePoints({0x0D9A, 0x200D, 0x0DCA}) << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("Sinhala joiner before a virama and a Latin letter")
            << codePoints({0x0D9A, 0x200D, 0x0DCA}) + QStringLiteral("a")
            << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("Malayalam chillu and another word")
            << codePoints({0x0D1C, 0x0D2F, 0x0D28, 0x0D4D, 0x200D, 0x0020, 0x0D28, 0x0D3E})
            << int(DescriptionFault::None);
        QTest::newRow("Malayalam joiner after a consonant with no chillu")
            << codePoints({0x0D1C, 0x0D2F, 0x0D1C, 0x0D4D, 0x200D})
            << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("Malayalam joiner at the end without a virama")
            << codePoints({0x0D1C, 0x0D2F, 0x0D28, 0x200D})
            << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("Malayalam joiner doubled after a virama")
            << codePoints({0x0D1C, 0x0D2F, 0x0D28, 0x0D4D, 0x200D, 0x200D})
            << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("two flags of tags")
            << testsupport::englandFlag() + testsupport::englandFlag()
            << int(DescriptionFault::None);
        QTest::newRow("joiner only")
            << codePoints({0x200D, 0x200C}) << int(DescriptionFault::MisplacedCharacter);
        QTest::newRow("soft hyphen only")
            << codePoint(0x00AD) << int(DescriptionFault::NothingVisible);
        QTest::newRow("Syriac abbreviation mark before letters")
            << codePoints({0x070F, 0x0712, 0x0712}) << int(DescriptionFault::None);
        QTest::newRow("keycap") << codePoints({0x0031, 0xFE0F, 0x20E3})
                                << int(DescriptionFault::None);
        // The cut that would leave nothing.
        QTest::newRow("one letter with 40 marks")
            << testsupport::letterWithFortyMarks() << int(DescriptionFault::CutToNothing);
        QTest::newRow("two letters and one with 40 marks")
            << QStringLiteral("ab") + testsupport::letterWithFortyMarks()
            << int(DescriptionFault::TooLong);
        QTest::newRow("10000 letters") << QString(10000, 'x') << int(DescriptionFault::TooLong);
        QTest::newRow("four marks on one letter")
            << QStringLiteral("Cafe") + codePoints({0x0301, 0x0300, 0x0302, 0x0303})
            << int(DescriptionFault::None);
        QTest::newRow("four marks on each of two letters")
            << QStringLiteral("a") + codePoints({0x0301, 0x0300, 0x0302, 0x0303}) + "b" +
                   codePoints({0x0301, 0x0300, 0x0302, 0x0303})
            << int(DescriptionFault::None);
        QTest::newRow("one letter with 25 marks")
            << QStringLiteral("e") + QString(25, QChar(0x0301))
            << int(DescriptionFault::StackedMarks);
    }
    void ruleOfOneName()
    {
        QFETCH(QString, name);
        QFETCH(int, fault);
        QCOMPARE(int(datastore::descriptionFault(name)), fault);
    }

    void cutAtCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        const QString l28(28, 'L');
        const QString l29(29, 'L');
        QTest::newRow("short") << "Shop"
                               << "Shop";
        QTest::newRow("thirty-one letters") << QString(31, 'L') << QString(30, 'L');
        QTest::newRow("emoji across the cut") << testsupport::twentyNineAndEmoji() << l29;
        QTest::newRow("emoji just fits") << l28 + codePoint(0x1F511) << l28 + codePoint(0x1F511);
        QTest::newRow("combining accent across the cut")
            << l29 + QStringLiteral("e") + codePoint(0x0301) << l29;
        QTest::newRow("flag across the cut")
            << l28 + codePoint(0x1F1E9) + codePoint(0x1F1EA) << l28;
        QTest::newRow("family emoji across the cut") << l28 + testsupport::familyEmoji() << l28;
        QTest::newRow("flag of tags across the cut")
            << QString(20, 'L') + testsupport::englandFlag() << QString(20, 'L');
        // A joiner stays with the character before it: at the end of a cut it joins nothing.
        const QString beh(29, QChar(0x0628));
        QTest::newRow("non-joiner left at the cut") << beh + codePoints({0x200C, 0x0641}) << beh;
        QTest::newRow("conjunct with a joiner across the cut")
            << QString(27, 'L') + codePoints({0x0915, 0x094D, 0x200D, 0x0937}) << QString(27, 'L');
        QTest::newRow("one letter with 40 marks")
            << testsupport::letterWithFortyMarks() << QString();
    }
    void cutAtCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QCOMPARE(datastore::cutAtCharacter(text, 30), kept);
    }

    // A way in cuts as cutAtCharacter does, but never to nothing: a name of which no whole
    // character fits is kept as it is, for the rule to refuse it with its reason.
    void cutName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("fault");
        const QString forty = testsupport::letterWithFortyMarks();
        QTest::newRow("short") << "Shop"
                               << "Shop" << int(DescriptionFault::None);
        QTest::newRow("empty") << ""
                               << "" << int(DescriptionFault::Empty);
        QTest::newRow("thirty-one letters")
            << QString(31, 'L') << QString(30, 'L') << int(DescriptionFault::None);
        QTest::newRow("one letter with 40 marks")
            << forty << forty << int(DescriptionFault::CutToNothing);
        QTest::newRow("a word and a letter with 40 marks")
            << "ab" + forty << "ab" << int(DescriptionFault::None);
    }
    void cutName()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        QFETCH(int, fault);
        const QString cut = datastore::cutName(text, 30);
        QCOMPARE(cut, kept);
        QCOMPARE(int(datastore::descriptionFault(cut)), fault);
    }

    void hiddenCharactersShownInMessages()
    {
        const QString text = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b") +
                             QChar(0x202E) + QStringLiteral("c") + QChar(0x7F) +
                             codePoint(0xE0041) + QChar(char16_t(0xD83D)) + codePoint(0x1F511) +
                             codePoint(0x2800) + QStringLiteral(" e") + codePoint(0x0301);
        QCOMPARE(datastore::withHiddenCharactersShown(text),
                 QString::fromUtf8("a\u2400b<U+202E>c\u2421<U+E0041><U+D83D>") +
                     codePoint(0x1F511) + QStringLiteral("<U+2800> e") + codePoint(0x0301));
        // What the rule keeps shows as it is; a joiner or tag where no writing needs it, as its
        // code point.
        for (const testsupport::TestName& n :
             testsupport::scriptNames() + testsupport::ordinaryNames())
            QCOMPARE(datastore::withHiddenCharactersShown(n.name), n.name);
        QCOMPARE(datastore::withHiddenCharactersShown(testsupport::around(codePoint(0x200D)) +
                                                      testsupport::persianBookshop()),
                 "Sh<U+200D>op" + testsupport::persianBookshop());
        QCOMPARE(datastore::withHiddenCharactersShown(QStringLiteral("Pub") +
                                                      codePoints({0xE0067, 0xE007F})),
                 "Pub<U+E0067><U+E007F>");
        // Marks past the fourth, or a mark doubled, as their code points: they would pile up
        // over the message's other lines, or show as one.
        QCOMPARE(datastore::withHiddenCharactersShown(
                     QStringLiteral("Cafe") +
                     codePoints({0x0301, 0x0300, 0x0302, 0x0303, 0x0308, 0x0308, 0x0308, 0x0301})),
                 QStringLiteral("Cafe") + codePoints({0x0301, 0x0300, 0x0302, 0x0303}) +
                     "<U+0308 x3><U+0301>");
        QCOMPARE(datastore::withHiddenCharactersShown(QStringLiteral("Cafe") +
                                                      codePoints({0x0301, 0x0301}) + "s"),
                 QStringLiteral("Cafe") + codePoint(0x0301) + "<U+0301>s");
    }

    void refusalNamesTheWayTheFileAndTheLine()
    {
        loadEnglishTexts();
        const QString name = QStringLiteral("Si") + QChar(0x200B) + QStringLiteral("te");
        QCOMPARE(
            datastore::nameRefusal(NameWay::NewAccount, DescriptionFault::HiddenCharacter, name),
            "New Account: the name \"Si<U+200B>te\" cannot be used. " + texts::LangText(2992));
        QCOMPARE(datastore::nameRefusal(NameWay::ImportCsv, DescriptionFault::NothingVisible,
                                        codePoint(0x3164), 30, {"users.csv", 7}),
                 "Import CSV, users.csv, line 7: the name \"<U+3164>\" cannot be used. " +
                     texts::LangText(3163));
        QCOMPARE(datastore::nameRefusal(NameWay::ImportAccountFile, DescriptionFault::TooLong,
                                        QString(31, 'x'), 30, {"Acct1.mdb", 2, true}),
                 "Import Account File, Acct1.mdb, row 2: the name \"" + QString(31, 'x') +
                     "\" cannot be used. A description can be at most 30 characters long.");
        QCOMPARE(datastore::nameRefusal(NameWay::Rename, DescriptionFault::CutToNothing,
                                        testsupport::letterWithFortyMarks()),
                 "Rename: the name \"e" + codePoint(0x0301) +
                     "<U+0301 x39>\" cannot be used. Its first character alone (a letter with many "
                     "combining "
                     "marks, for instance) is longer than 30 characters, so a cut to 30 would "
                     "leave nothing of it.");
        QVERIFY(datastore::nameRefusal(NameWay::NewLock, DescriptionFault::MisplacedCharacter,
                                       codePoint(0x200D))
                    .startsWith("New Lock: the name \"<U+200D>\" cannot be used. A zero-width "
                                "joiner or non-joiner"));
    }

    // A non-joiner that changes nothing shown makes a twin of the name without it: the message
    // shows where it stands and says that the name reads the same without it.
    void twinNameRefusalSaysItReadsTheSame()
    {
        loadEnglishTexts();
        const QString twin = codePoints({0x0622, 0x0647, 0x0648, 0x200C, 0x0647, 0x0627});
        const DescriptionFault fault = datastore::descriptionFault(twin);
        QCOMPARE(int(fault), int(DescriptionFault::NeedlessNonJoiner));
        const QString message = datastore::nameRefusal(NameWay::Rename, fault, twin);
        QCOMPARE(message, "Rename: the name \"" + codePoints({0x0622, 0x0647, 0x0648}) +
                              "<U+200C>" + codePoints({0x0647, 0x0627}) + "\" cannot be used. " +
                              texts::LangText(3580));
        QVERIFY(message.contains("the name reads the same without it"));
    }

    // Every way a name comes in, with names it must refuse, names it must take as they are, and
    // a name that only fits when cut.
    void everyWayIn_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("stored");
        loadEnglishTexts();
        for (const auto& [wayName, way] : kWays) {
            const bool userList = way == Way::Csv || way == Way::LockFile;
            for (const testsupport::TestName& n : testsupport::hostileNames()) {
                // A line end ends a user list's line; a NUL or half a character makes it no
                // text at all. A database file cannot hold half a character.
                if (userList && (n.name.contains('\r') || n.name.contains('\n')))
                    continue;
                const bool halfCharacter = QByteArray(n.tag).startsWith("lone");
                if (halfCharacter && databaseFile(way))
                    continue;
                Verdict v = verdictOf(way, n);
                if (v.outcome == Outcome::Refused && userList &&
                    (n.name.contains(QChar(u'\0')) || halfCharacter))
                    v.outcome = Outcome::NotText;
                QTest::addRow("%s, %s", wayName, n.tag)
                    << int(way) << n.name << int(v.outcome) << int(v.fault) << v.stored;
            }
            for (const testsupport::TestName& n : testsupport::ordinaryNames())
                QTest::addRow("%s, %s", wayName, n.tag)
                    << int(way) << n.name << int(Outcome::Stored) << 0 << asTaken(way, n.name);
            // 29 letters and an emoji: cut where the way cuts (the emoji going whole), refused
            // where it does not; the index import's 40 characters hold it with " Imported".
            const QString longer = testsupport::twentyNineAndEmoji();
            const bool refused = way == Way::ImportFileLock || way == Way::ImportIndexLock;
            const QString stored = refused                   ? longer
                                   : way == Way::ImportIndex ? asTaken(way, longer)
                                                             : QString(29, QLatin1Char('L'));
            QTest::addRow("%s, 29 letters and an emoji", wayName)
                << int(way) << longer << int(refused ? Outcome::Refused : Outcome::Stored)
                << int(DescriptionFault::TooLong) << stored;
        }
    }
    void everyWayIn()
    {
        QFETCH(int, way);
        QFETCH(QString, name);
        QFETCH(int, outcome);
        QFETCH(int, fault);
        QFETCH(QString, stored);
        MaintenanceFixture f;
        WayIn w(f, Way(way));
        w.prepare();
        if (QTest::currentTestFailed())
            return;
        w.tryName(name, Outcome(outcome), DescriptionFault(fault), stored);
    }

    // The writing that needs a joiner, a tag, a selector or a sign where it stands is taken on
    // every way in; the same characters where no writing needs them, the other invisible
    // characters, and a letter whose marks make it longer than any cut, are refused, each with
    // its reason. One site per way, the names tried one after another.
    void scriptsAndStrayCharactersOnEveryWayIn_data()
    {
        QTest::addColumn<int>("way");
        for (const auto& [wayName, way] : kWays)
            QTest::newRow(wayName) << int(way);
    }
    void scriptsAndStrayCharactersOnEveryWayIn()
    {
        QFETCH(int, way);
        MaintenanceFixture f;
        WayIn w(f, Way(way));
        w.prepare();
        if (QTest::currentTestFailed())
            return;
        QVector<testsupport::TestName> names =
            testsupport::scriptNames() + testsupport::misplacedNames();
        names.append({"one letter with 40 marks", testsupport::letterWithFortyMarks(),
                      DescriptionFault::CutToNothing});
        for (const testsupport::TestName& n : names) {
            const Verdict v = verdictOf(Way(way), n);
            w.tryName(n.name, v.outcome, v.fault, v.stored);
            if (QTest::currentTestFailed()) {
                qWarning("with the name \"%s\"", n.tag);
                return;
            }
        }
    }

    // A user name inside an imported account that the rule refuses leaves only that user without
    // a name: the slot keeps its code, the global user everything but its name, the account comes
    // in, and the closing message names the file, the lock and slot (or the global user) and why.
    void userNamesInsideAnImportedAccount_data()
    {
        QTest::addColumn<bool>("fromIndex");
        QTest::newRow("import account file") << false;
        QTest::newRow("import from index") << true;
    }
    void userNamesInsideAnImportedAccount()
    {
        QFETCH(bool, fromIndex);
        MaintenanceFixture f;
        const QVector<testsupport::TestName> names = namesADatabaseHolds();
        const int slotCount = static_cast<int>(names.size()) + 1;
        QCOMPARE(f.addAccount("Shop", slotCount), QString("Acct1.mdb"));
        {
            platform::Database db = f.account("Acct1.mdb");
            platform::Transaction tx(db);
            for (int k = 0; k < names.size(); ++k) {
                db.execute("UPDATE [User Data 1] SET Name = ? WHERE [User Number] = ?",
                           {names[k].name, k + 2});
                db.execute("UPDATE Users SET User = ?, FirstName = 'First', LastName = 'Last', "
                           "Code = ? WHERE UserID = ?",
                           {names[k].name, QString::number(5000 + k), k + 2});
            }
            // A refused first name takes the user's whole name with it.
            db.execute("UPDATE Users SET User = 'Plain Name', FirstName = ?, LastName = 'Last' "
                       "WHERE UserID = ?",
                       {testsupport::around(codePoint(0x202E)), slotCount + 1});
            tx.commit();
        }
        exportShopToImportFolder(f);

        const NameWay way = fromIndex ? NameWay::ImportFromIndex : NameWay::ImportAccountFile;
        QStringList lines;
        for (int k = 0; k < names.size(); ++k) {
            if (names[k].fault != DescriptionFault::None)
                lines << texts::LangText(3422).arg(
                    datastore::nameWayText(way), "Acct1.mdb", "Door", QString::number(k + 2),
                    datastore::withHiddenCharactersShown(names[k].name),
                    datastore::descriptionFaultText(names[k].fault, 30));
        }
        for (int k = 0; k < names.size(); ++k) {
            if (names[k].fault != DescriptionFault::None)
                lines << texts::LangText(3423).arg(
                    datastore::nameWayText(way), "Acct1.mdb", QString::number(k + 2),
                    datastore::withHiddenCharactersShown(names[k].name),
                    datastore::descriptionFaultText(names[k].fault, 30));
        }
        lines << texts::LangText(3423).arg(datastore::nameWayText(way), "Acct1.mdb",
                                           QString::number(slotCount + 1), "Sh<U+202E>op",
                                           texts::LangText(2992));
        const QString closing = texts::LangText(fromIndex ? 1630 : 1318) + QLatin1Char(' ') +
                                texts::LangText(3424) + "\r\n" + lines.join("\r\n");
        if (fromIndex) {
            f.prompt->expectMessage(closing);
            QCOMPARE(ImportFromIndex({{"Shop", "Acct1.mdb"}}, f.host), 1);
        } else {
            f.prompt->expectMessage(texts::LangText(1625), MsgAnswer::Yes)
                .expectOpenFile(importFolder() + "Acct1.mdb")
                .expectInput(texts::LangText(1314), QStringLiteral("Copy"))
                .expectMessage(closing);
            QVERIFY(ImportAccountFile(f.host));
        }
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(f.prompt->shown().last().endsWith(closing));

        const Rows rows = f.liveRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.last().description, fromIndex ? QString("Shop Imported") : QString("Copy"));
        platform::Database db = f.account(rows.last().file);
        for (int k = 0; k < names.size(); ++k) {
            const bool kept = names[k].fault == DescriptionFault::None;
            const QVariantList slot = firstRow(
                db, "SELECT Name, Code FROM [User Data 1] WHERE [User Number] = ?", {k + 2}, 2);
            QVERIFY2(kept ? slot.value(0).toString() == names[k].name : slot.value(0).isNull(),
                     names[k].tag);
            QCOMPARE(slot.value(1).toString(), QString::number(1000 + k + 2));
            const QVariantList user =
                firstRow(db, "SELECT User, FirstName, LastName, Code FROM Users WHERE UserID = ?",
                         {k + 2}, 4);
            QVERIFY2(kept ? user.value(0).toString() == names[k].name : user.value(0).isNull(),
                     names[k].tag);
            QCOMPARE(user.value(1).toString(), kept ? QString("First") : QString());
            QCOMPARE(user.value(2).toString(), kept ? QString("Last") : QString());
            QCOMPARE(user.value(3).toString(), QString::number(5000 + k));
        }
        QCOMPARE(db.scalar("SELECT count(*) FROM Users WHERE UserID = ? AND User IS NULL AND "
                           "FirstName IS NULL AND LastName IS NULL",
                           {slotCount + 1})
                     .toInt(),
                 1);
        QCOMPARE(slotName(f, 1), QString("User 1"));
    }

    // The locks of a backed-up account come back under their own descriptions, which obey the
    // rule: a backup whose lock the rule refuses is not restored (it stays a backup, and the
    // closing message says which lock and why); the others are. All in one Restore Selected.
    void lockNamesInsideRestoredBackups()
    {
        MaintenanceFixture f;
        QCOMPARE(f.addAccount("Shop", 2), QString("Acct1.mdb"));
        f.prompt->expectMessage("", MsgAnswer::Yes).expectMessage("Backup completed");
        QVERIFY(FullBackup(f.host));
        const QVector<testsupport::TestName> names = namesADatabaseHolds();
        Rows ticked;
        QStringList failed;
        {
            platform::Database backups = platform::Database::open(backupIndexPath());
            for (int k = 0; k < names.size(); ++k) {
                const QString file = QStringLiteral("Acct%1.mdb").arg(k + 2);
                const QString backup = backupFolder() + backupNameOf(file);
                QVERIFY(testsupport::copyFile(backupFolder() + "Acct1.Bak", backup));
                platform::Database::open(backup, "pw1")
                    .execute("UPDATE Accounts SET Description = ?", {names[k].name});
                const QString description = QStringLiteral("Shop %1").arg(k + 2);
                backups.execute("INSERT INTO [Index] (Description, File) VALUES (?, ?)",
                                {description, file});
                ticked.append({description, file});
                if (names[k].fault != DescriptionFault::None)
                    failed << description + ": " +
                                  datastore::nameRefusal(NameWay::Restore, names[k].fault,
                                                         names[k].name, 30,
                                                         {backupNameOf(file), 1, true});
            }
        }
        f.prompt->expectMessage(withList(texts::LangText(1110), texts::LangText(2943), failed));
        const int refused = static_cast<int>(failed.size());
        QCOMPARE(RestoreSelected(ticked, f.host).restored,
                 static_cast<int>(names.size()) - refused);
        QVERIFY(f.prompt->allAnswered());

        const Rows live = f.liveRows();
        const Rows left = indexRows(backupIndexPath());
        for (int k = 0; k < names.size(); ++k) {
            const QString description = QStringLiteral("Shop %1").arg(k + 2);
            const auto restored = std::find_if(live.begin(), live.end(), [&](const ListRow& row) {
                return row.description == description + " Restored";
            });
            const bool stays = std::find_if(left.begin(), left.end(), [&](const ListRow& row) {
                                   return row.description == description;
                               }) != left.end();
            if (names[k].fault == DescriptionFault::None) {
                QVERIFY2(restored != live.end() && !stays, names[k].tag);
                QCOMPARE(lockDescriptions(f.dataDir() + restored->file),
                         QStringList{names[k].name});
            } else {
                QVERIFY2(restored == live.end() && stays, names[k].tag);
            }
        }
    }

    // Names stored before the rule (in a database of an earlier release) still show and open.
    void storedNamesStillShow()
    {
        MaintenanceFixture f;
        const QString old = QStringLiteral("Si") + QChar(0x200B) + QStringLiteral("te");
        QCOMPARE(f.addAccount("Shop", 2), QString("Acct1.mdb"));
        accounts::resetState();
        accounts::NewLockRequest request;
        request.description = QStringLiteral("Front");
        request.model = QStringLiteral("VR2");
        QCOMPARE(accounts::CreateNewLock(request), accounts::NewLockOutcome::Created);
        platform::Database::open(datastore::indexDbPath())
            .execute("UPDATE [Index] SET Description = ?", {old});
        f.account("Acct1.mdb")
            .execute("UPDATE Accounts SET Description = ? WHERE Description = 'Front'", {old});
        QCOMPARE(f.liveRows(), (Rows{{old, "Acct1.mdb"}}));
        platform::Database db = f.account("Acct1.mdb");
        QCOMPARE(datastore::SetCurrentLock(db, old), datastore::LockOpenOutcome::Opened);
        QCOMPARE(datastore::current().CurLockDesc, old);
    }
};

QTEST_GUILESS_MAIN(TestDescriptionRules)
#include "tst_descriptionrules.moc"
