#include "MaintenanceFixture.h"
#include "support/Utf16Bytes.h"

#include "accounts/LockCommands.h"
#include "maintenance/UserListExport.h"
#include "maintenance/UserListImport.h"

#include <QRandomGenerator>

using namespace maintenance;
using platform::MsgAnswer;

// Lets a UserSlot travel in a QVariant, which QTest::addColumn and QFETCH need for the "slot"
// column of lines(). The macro specialises a template of Qt's, so it has to stand at global scope
// with the full type name, before the first use.
Q_DECLARE_METATYPE(maintenance::UserSlot)

using testsupport::utf16;

namespace {

// Builds a UserSlot in one expression for the data tables. name, code, card and kind are QVariant
// so that a row can pass an invalid one for a database NULL. The groups list may be shorter than
// s.groups: an empty list leaves every group at its default, which the expected lines show as
// #FALSE#. It must not be longer, as the index is not checked.
UserSlot slot(int number, const QVariant& name, const QVariant& code, const QVariant& card,
              const QVariant& kind, bool status, std::initializer_list<bool> groups)
{
    UserSlot s;
    s.userNumber = number;
    s.name = name;
    s.code = code;
    s.cardData = card;
    s.proxType = kind;
    s.status = status;
    int i = 0;
    for (bool g : groups)
        s.groups[i++] = g;
    return s;
}

// One row of the user table as the tests compare it. The flags are int and not bool, since the
// table stores true as -1 and the tests check that very value.
struct SlotValues {
    QString name;
    QString code;
    QString card;
    QString proxType;
    int status;
    int group1;
    int group4;
};

// Reads one slot back from the first user table. The row must exist, because the recordset is read
// without a test for its end. Text fields are compared with QString(), and a null QString equals
// an empty one, so such a comparison does not tell a NULL column from an empty text.
SlotValues slotValues(platform::Database& db, int number)
{
    platform::Recordset rs =
        db.query("SELECT * FROM [User Data 1] WHERE [User Number] = ?", {number});
    return {rs.text("Name"),
            rs.text("Code"),
            rs.text("RawCardData"),
            rs.text("ProxType"),
            static_cast<int>(rs.number("Status1")),
            static_cast<int>(rs.number("Group1")),
            static_cast<int>(rs.number("Group4"))};
}

// The account and lock dialogs of a user list import, answered with the lock "Door" of the
// account "Shop". Its progress window notes what it was shown, and its Cancel is pressed at step
// cancelAtStep (counted from 1; 0: never).
struct ChosenLockHost final : Host {
    QStringList statuses;
    QStringList progressTexts;
    // The (done, total) pair of each step call, in order. A test reads the last pair to see how
    // far the import got, and the number of pairs to see when it stopped.
    QList<QPair<qint64, qint64>> steps;
    int cancelAtStep = 0;

    void status(const QString& text) override { statuses.append(text); }
    std::optional<QString> askPassword(const QString&) override { return std::nullopt; }
    bool askImportPassword() override { return false; }
    bool chooseExportLock() override { return false; }
    bool chooseImportLock(bool) override
    {
        // The dialog's choice goes back through the shared datastore state; the return value only
        // says that the dialog was not cancelled. Both names must exist in the test's account, so
        // the fixtures call their account "Shop".
        datastore::current().LastAcctFile = QStringLiteral("Acct1.mdb");
        datastore::current().LastLockDesc = QStringLiteral("Door");
        return true;
    }
    std::unique_ptr<Progress> startProgress(const QString& text) override
    {
        // Keeps a reference to the host, as the import owns the progress object while the notes
        // have to outlive it. The host must therefore live until the import has returned.
        struct NotedProgress final : Progress {
            ChosenLockHost& host;
            explicit NotedProgress(ChosenLockHost& h) : host(h) {}
            bool step(qint64 done, qint64 total) override
            {
                // The step is noted before it is compared, so the first call sees a size of 1.
                // That makes cancelAtStep count from 1, and 0 can never match.
                host.steps.append({done, total});
                // True stands for a pressed Cancel. With cancelAtStep 5 the first four calls
                // return false and the fifth returns true.
                return host.steps.size() == host.cancelAtStep;
            }
        };
        progressTexts.append(text);
        return std::make_unique<NotedProgress>(*this);
    }
};

// Passes every prompt on to the scripted one, noting the messages that come as a summary with
// details (a scrollable box on the screen).
class DetailsPrompt final : public platform::ForwardingPrompt {
public:
    // Puts itself in front of the scripted prompt for as long as it lives. It must be created
    // after the fixture that owns the scripted prompt, so that it is destroyed first and its
    // destructor can put a prompt back that still exists.
    explicit DetailsPrompt(testsupport::ScriptedPrompt& inner)
        : ForwardingPrompt(inner), m_inner(inner)
    {
        platform::setPrompt(this);
    }
    ~DetailsPrompt() override { platform::setPrompt(&m_inner); }
    QList<QPair<QString, QString>> withDetails;

    MsgAnswer messageWithDetails(const QString& summary, const QString& details,
                                 platform::MsgButtons buttons, platform::MsgIcon icon,
                                 const QString& title) override
    {
        // Noted here and then passed on, so the scripted prompt still ticks off its expected
        // message and allAnswered() keeps its meaning.
        withDetails.append({summary, details});
        return m_inner.messageWithDetails(summary, details, buttons, icon, title);
    }

private:
    testsupport::ScriptedPrompt& m_inner;
};

// Writes the bytes exactly as given: the file is opened without the Text flag, so CR, LF, NUL and
// byte order marks reach the import unchanged. The name list.txt matters, because the expected
// messages quote it.
QString writeList(const MaintenanceFixture& f, const QByteArray& bytes)
{
    const QString path = f.folders->root() + "/list.txt";
    QFile file(path);
    // The function returns a path and so cannot use QVERIFY, which returns without a value. qFatal
    // ends the program instead, so no test runs on a file that is missing or cut short.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The names an import has added, sorted, so callers compare with a sorted list and learn nothing
// about the slots used. Slot 1 is left out because the tests empty only the slots above it and it
// keeps the fixture's own name.
QStringList namesIn(const MaintenanceFixture& f)
{
    QStringList names;
    platform::Database db = f.account("Acct1.mdb");
    for (platform::Recordset rs = db.query(
             "SELECT Name FROM [User Data 1] WHERE [User Number] > 1 AND Name IS NOT NULL");
         !rs.isEOF(); rs.moveNext())
        names << rs.text("Name");
    names.sort();
    return names;
}

// The user list lines of the given names (code 5), as a CSV or as a lock file.
QString userListText(bool csv, const QStringList& names)
{
    QString text;
    // Every line ends in CR LF, the last one too, so further lines can be appended. The lock file
    // form has nine fields: name, code and card in quotes, then the bare kind, the status and four
    // groups. Here the card is empty, the kind 0, the status true and the groups false.
    for (const QString& name : names)
        text +=
            csv ? name + QStringLiteral(",5\r\n")
                : QStringLiteral("\"%1\",\"5\",\"\",0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#\r\n")
                      .arg(name);
    return text;
}

} // namespace

// Qt Test runs each private slot as a test. Where a slot with the same name and the ending _data
// exists, it runs first and the test is repeated for each row it adds. Tests that need an account
// build their own fixture, so no row sees the users another row has written.
class TestUserLists : public QObject {
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<UserSlot>("slot");
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("kindValid");
        QTest::newRow("plain")
            << slot(5, "Ann", "1234", "00AB12", "2", true, {true, false, false, true}) << 3
            << "\"Ann\",\"1234\",\"00AB12\",2,#TRUE#,#TRUE#,#FALSE#,#FALSE#,#TRUE#" << true;
        // A NULL code or card is written as an empty quoted text and a NULL kind as 0, and the
        // kind still counts as valid.
        QTest::newRow("nulls") << slot(6, "Bob", QVariant(), QVariant(), QVariant(), false, {}) << 3
                               << "\"Bob\",\"\",\"\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#"
                               << true;
        // A special slot is written with its number in place of its name, so an import can put the
        // record back into that slot and not into the first free one.
        QTest::newRow("special slot")
            << slot(298, "Master", "99", QVariant(), "1", false, {}) << 3
            << "\"298\",\"99\",\"\",1,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#" << true;
        // Which slots are special depends on the lock family: 298 is special in family 3 but an
        // ordinary user in family 1, where its name has to be written.
        for (const int n : {297, 298, 300})
            QTest::addRow("family 1 slot %d is ordinary", n)
                << slot(n, "Eve", "42", QVariant(), "1", false, {}) << 1
                << "\"Eve\",\"42\",\"\",1,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#" << true;
        QTest::newRow("family 1 slot 299")
            << slot(299, "Master", "", QVariant(), "0", false, {}) << 1
            << "\"299\",\"\",\"\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#" << true;
        QTest::newRow("family 2 slot 300")
            << slot(300, "Master", "", QVariant(), "0", false, {}) << 2
            << "\"300\",\"\",\"\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#" << true;
        // Nothing inside a name is escaped or doubled. A comma in a name therefore adds a field to
        // the line, and the importer counts fields by commas (see the row "comma in name" further
        // down).
        QTest::newRow("comma and quote kept")
            << slot(7, "O\"Neil, J", "1", "", "0", false, {}) << 3
            << "\"O\"Neil, J\",\"1\",\"\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#" << true;
        // A kind that is no number is written as 0, and the valid flag turns false to tell the
        // caller that the value was replaced.
        QTest::newRow("bad kind written as 0")
            << slot(8, "Cy", "", "", "x", false, {}) << 3
            << "\"Cy\",\"\",\"\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#" << false;
        // A negative kind is a number like any other: it is written unchanged and counts as valid.
        QTest::newRow("negative kind")
            << slot(9, "Di", "", "", "-3", false, {}) << 3
            << "\"Di\",\"\",\"\",-3,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#" << true;
    }
    void lines()
    {
        QFETCH(UserSlot, slot);
        QFETCH(int, family);
        QFETCH(QString, line);
        QFETCH(bool, kindValid);
        // Starts as the opposite of what is expected, so the test fails if userListLine leaves the
        // flag untouched.
        bool valid = !kindValid;
        QCOMPARE(userListLine(slot, datastore::familyOfNumber(family), &valid), line);
        QCOMPARE(valid, kindValid);
    }

    void fileNames_data()
    {
        // Each character that cannot stand in a file name becomes one underscore, with no merging
        // of neighbours: the six characters between x and y in the third row give six underscores.
        // Control characters such as a tab are replaced as well.
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "Front Door"
                               << "Front Door.TXT";
        QTest::newRow("path characters") << "A\\B/C:D"
                                         << "A_B_C_D.TXT";
        QTest::newRow("wildcards and quotes") << "x*?\"<>|y"
                                              << "x______y.TXT";
        QTest::newRow("control") << QString("a\tb") << "a_b.TXT";
    }
    void fileNames()
    {
        QFETCH(QString, description);
        QFETCH(QString, file);
        QCOMPARE(exportFileNameFor(description), file);
    }

    void exportWritesNamedSlots_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("expected");
        // The fixture numbers its users' codes from 1000, so slot 12 has the code 1012 and slot 2
        // the code 1002.
        const QString slot12 =
            "\"User 12\",\"1012\",\"\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#\r\n";
        const QString slot299 = "\"299\",\"\",\"\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#\r\n";
        // At level 0 slot 2 is written; at level 1 it is left out, while slots 12 and 299 appear
        // at both. Slot 1 keeps its name in this test, yet it is in neither expected text.
        QTest::newRow("master codes shown")
            << 0
            << "\"User 2\",\"1002\",\"ABC\",3,#TRUE#,#FALSE#,#TRUE#,#FALSE#,#FALSE#\r\n" + slot12 +
                   slot299;
        QTest::newRow("master codes hidden") << 1 << slot12 + slot299;
    }
    void exportWritesNamedSlots()
    {
        QFETCH(int, level);
        QFETCH(QString, expected);
        MaintenanceFixture f;
        f.addAccount("Shop", 300);
        {
            // The inner block closes this connection before the export reads the same account.
            platform::Database db = f.account("Acct1.mdb");
            db.execute("UPDATE [User Data 1] SET Name = NULL WHERE [User Number] > 2");
            db.execute("UPDATE [User Data 1] SET Name = 'User 12' WHERE [User Number] = 12");
            db.execute(
                "UPDATE [User Data 1] SET Name = 'Master', Code = NULL WHERE [User Number] = 299");
            // Flags are stored as -1 for true. Status1 and Group2 are set here, so the expected
            // line for slot 2 reads #TRUE#,#FALSE#,#TRUE#,#FALSE#,#FALSE#: the status first, then
            // the groups 1 to 4.
            db.execute("UPDATE [User Data 1] SET RawCardData = 'ABC', ProxType = '3', Status1 = "
                       "-1, Group2 = -1 "
                       "WHERE [User Number] = 2");
        }
        auto& s = datastore::current();
        s.MasterSecurityLevel = level;
        // A different account is named as the open one, so that the check further down can tell
        // that the export puts the earlier value back after working on Acct1.mdb.
        s.CurAcctFile = "Acct9.mdb";
        // Given in lower case on purpose. The file name and LastLockDesc must come out as "Door",
        // the spelling stored in the account and not the one from the dialog.
        f.host.exportLocks = {"door"};
        QVERIFY(ExportUserList({{"Shop", "Acct1.mdb"}}, f.host));
        QVERIFY(f.prompt->allAnswered());
        QFile file(exportFolder() + "Door.TXT");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), expected);
        // The file holds door codes in plain text, so neither the group nor other users of the
        // computer may read it.
        QCOMPARE(file.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
        QCOMPARE(s.CurAcctFile, QString("Acct9.mdb"));
        QCOMPARE(s.LastLockDesc, QString("Door"));
        QVERIFY(!s.TextExportMode);
        QCOMPARE(f.host.statuses.last(), QString("Completed Export of ") +
                                             QDir::toNativeSeparators(exportFolder() + "Door.TXT"));
    }

    // A family-1 lock keeps the names of its slots 297, 298 and 300 through an export and a
    // re-import; only slot 299 travels as its marker.
    void exportAndReimportFamily1()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 300);
        {
            platform::Database db = f.account("Acct1.mdb");
            db.execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] > 1");
            // Each code is the slot's own number, so after the import the code still tells which
            // slot a record came from, wherever it has landed.
            for (const auto& [n, name] :
                 {QPair<int, QString>{297, "Ann"}, {298, "Bob"}, {299, "Master"}, {300, "Cy"}})
                db.execute("UPDATE [User Data 1] SET Name = ?, Code = ? WHERE [User Number] = ?",
                           {name, QString::number(n), n});
        }
        datastore::current().MasterSecurityLevel = 0;
        f.host.exportLocks = {"door"};
        QVERIFY(ExportUserList({{"Shop", "Acct1.mdb"}}, f.host));
        QVERIFY(f.prompt->allAnswered());
        QFile file(exportFolder() + "Door.TXT");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // Three lines carry names. Slot 299 carries its number instead, and its name "Master" is
        // not in the file at all.
        QCOMPARE(lines,
                 QStringList({"\"Ann\",\"297\",\"\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#",
                              "\"Bob\",\"298\",\"\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#",
                              "\"299\",\"299\",\"\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#",
                              "\"Cy\",\"300\",\"\",0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#"}));

        platform::Database db = f.account("Acct1.mdb");
        // Empties the slots again, the special one included, so that everything found afterwards
        // must have come from the lines.
        db.execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] > 1");
        const UserListImportResult r =
            importLockFileLines(db, "User Data 1", datastore::LockFamily::One, lines);
        // The marker record counts as imported too: three ordinary users and slot 299 make 4.
        QCOMPARE(r.imported, 4);
        QVERIFY(r.skipped.isEmpty());
        // The ordinary records fill the first free slots; the marker rewrites slot 299.
        QCOMPARE(slotValues(db, 2).name, QString("Ann"));
        QCOMPARE(slotValues(db, 2).code, QString("297"));
        QCOMPARE(slotValues(db, 3).name, QString("Bob"));
        QCOMPARE(slotValues(db, 4).name, QString("Cy"));
        QCOMPARE(slotValues(db, 4).code, QString("300"));
        // The name of a special slot is the program's own text, as the file has only the number to
        // offer.
        QCOMPARE(slotValues(db, 299).name, texts::LangText(2257));
        QCOMPARE(slotValues(db, 299).code, QString("299"));
    }

    void exportEdges()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 3);
        auto& s = datastore::current();
        // Names an account other than the exported one. It has to be unchanged after each failure
        // below, not only after a successful export.
        s.CurAcctFile = "Acct9.mdb";
        // With no account selected there is one message and a false result, and the lock dialog is
        // not needed.
        f.prompt->expectMessage(texts::LangText(1622));
        QVERIFY(!ExportUserList({}, f.host));
        // The lock dialog cancelled: no file, the open account as it was.
        accounts::state().DlgCancelled = true;
        // The cancel is reported through the global DlgCancelled flag, set just above. The export
        // has to clear it again, which is checked below, so that it does not linger for whatever
        // looks at the flag next.
        f.host.exportLocks = {""};
        QVERIFY(!ExportUserList({{"Shop", "Acct1.mdb"}}, f.host));
        QCOMPARE(s.CurAcctFile, QString("Acct9.mdb"));
        QVERIFY(!accounts::state().DlgCancelled);
        QVERIFY(f.filesIn(exportFolder()).isEmpty());
        // An Export folder that went away: one message, no file.
        QDir(exportFolder()).removeRecursively();
        f.host.exportLocks = {"Door"};
        f.prompt->expectMessage(texts::LangText(2945));
        QVERIFY(!ExportUserList({{"Shop", "Acct1.mdb"}}, f.host));
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(s.CurAcctFile, QString("Acct9.mdb"));
        // A lock named only in the dialog.
        QDir().mkpath(exportFolder());
        // The dialog returns a lock that the account does not have. That is a message and a false
        // result, not an empty file.
        f.host.exportLocks = {"Gate"};
        f.prompt->expectMessage(texts::LangText(1623));
        QVERIFY(!ExportUserList({{"Shop", "Acct1.mdb"}}, f.host));
        QVERIFY(f.prompt->allAnswered());
    }

    void substring_data()
    {
        QTest::addColumn<QString>("buff");
        QTest::addColumn<int>("arg");
        QTest::addColumn<QString>("delim");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<bool>("strip");
        // An invalid QVariant stands for "no such field", which differs from a field that is there
        // but empty.
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("delimAfter");
        // An argument of -1 asks for the number of fields. That is one more than the number of
        // delimiters, so ",a" and "a," both give 2, but an empty text gives 0 and not 1.
        QTest::newRow("count three")
            << "a,b,c" << -1 << "," << false << true << QVariant(qint16(3)) << ",";
        QTest::newRow("count empty")
            << "" << -1 << "," << false << true << QVariant(qint16(0)) << ",";
        QTest::newRow("count leading comma")
            << ",a" << -1 << "," << false << true << QVariant(qint16(2)) << ",";
        QTest::newRow("count trailing comma")
            << "a," << -1 << "," << false << true << QVariant(qint16(2)) << ",";
        QTest::newRow("field 1") << "a,b,c" << 1 << "," << false << true << QVariant("a") << ",";
        QTest::newRow("field 3") << "a,b,c" << 3 << "," << false << true << QVariant("c") << ",";
        // Fields count from 1. Past the last one the result is invalid, while field 0 gives a
        // valid empty text.
        QTest::newRow("beyond last") << "a,b,c" << 4 << "," << false << true << QVariant() << ",";
        QTest::newRow("field 0") << "a,b" << 0 << "," << false << true << QVariant("") << ",";
        // A text that is a single quote is not stripped, while a pair of quotes with nothing
        // between them becomes an empty text.
        QTest::newRow("single quote kept")
            << "\"" << 1 << "," << false << true << QVariant("\"") << ",";
        QTest::newRow("two quotes empty")
            << "\"\"" << 1 << "," << false << true << QVariant("") << ",";
        QTest::newRow("quotes stripped, trimmed")
            << "\" x \",y" << 1 << "," << true << true << QVariant("x") << ",";
        QTest::newRow("not trimmed")
            << "\" x \",y" << 1 << "," << false << true << QVariant(" x ") << ",";
        // Quotes do not protect a comma. The text is cut into "a and b" and c, and then the stray
        // quote at the end of the second piece is stripped, which leaves b.
        QTest::newRow("comma inside quotes cuts")
            << "\"a,b\",c" << 2 << "," << false << true << QVariant("b") << ",";
        // An empty delimiter is replaced by a vertical bar, and the caller's variable is changed
        // along with it.
        QTest::newRow("empty delimiter")
            << "a|b" << 2 << "" << false << true << QVariant("b") << "|";
        // With stripping off and quote-comma-quote present in the text, that sequence becomes the
        // delimiter. It occurs once here, so the second piece is everything behind it: b",1 with
        // its quote still inside.
        QTest::newRow("quote-comma-quote")
            << "\"a\",\"b\",1" << 2 << "," << false << false << QVariant("b\",1") << "\",\"";
        QTest::newRow("empty middle") << "a,,c" << 2 << "," << false << true << QVariant("") << ",";
    }
    void substring()
    {
        QFETCH(QString, buff);
        QFETCH(int, arg);
        QFETCH(QString, delim);
        QFETCH(bool, trim);
        QFETCH(bool, strip);
        QFETCH(QVariant, result);
        QFETCH(QString, delimAfter);
        const QVariant got = Substring(buff, arg, delim, trim, strip);
        // Compared on its own first, since an invalid QVariant also turns into an empty text and
        // would pass the next check as an empty field.
        QCOMPARE(got.isValid(), result.isValid());
        // Compared as text, so the check covers the value of a count but not its numeric type.
        QCOMPARE(got.toString(), result.toString());
        // The delimiter is passed by reference, and the change made to it is part of what callers
        // get back.
        QCOMPARE(delim, delimAfter);
    }

    // A lock's exported list read back into another lock: same names, codes, cards, kinds, status
    // and groups.
    void lockFileRoundTrip()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 300);
        platform::Database db = f.account("Acct1.mdb");
        // Clears slot 1 as well, so it has to be given a name again before the import to count as
        // taken.
        db.execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL");
        db.execute("UPDATE [User Data 1] SET Name = 'Ann', Code = '1234', RawCardData = '00FF', "
                   "ProxType = '2', "
                   "Status1 = -1, Group1 = 0, Group2 = -1, Group3 = 0, Group4 = -1 WHERE [User "
                   "Number] = 2");
        db.execute("UPDATE [User Data 1] SET Name = 'Bob', Code = '77', ProxType = '0', Status1 = "
                   "-1, Group1 = -1 WHERE [User Number] = 3");
        QStringList lines;
        for (int n : {2, 3}) {
            platform::Recordset rs =
                db.query("SELECT * FROM [User Data 1] WHERE [User Number] = ?", {n});
            // Takes the same way as an export does, from row to UserSlot to line, but without
            // dialogs or a file, so a failure here points at the line format or its reader.
            UserSlot s =
                slot(n, rs.value("Name"), rs.value("Code"), rs.value("RawCardData"),
                     rs.value("ProxType"), rs.flag("Status1"),
                     {rs.flag("Group1"), rs.flag("Group2"), rs.flag("Group3"), rs.flag("Group4")});
            lines.append(userListLine(s, datastore::LockFamily::Three));
        }
        // A marker record that no row of the table produced. It has to reach slot 299 although
        // slots below it are free.
        lines.append("\"299\",\"55\",\"\",0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#");
        // Into the same table after emptying it: slot 1 is taken, so the records go to 2 and 3
        // again.
        db.execute(
            "UPDATE [User Data 1] SET Name = NULL, Code = NULL, RawCardData = NULL, ProxType = "
            "NULL, "
            "Status1 = 0, Group1 = 0, Group2 = 0, Group3 = 0, Group4 = 0 WHERE [User Number] > 1");
        db.execute("UPDATE [User Data 1] SET Name = 'Kept' WHERE [User Number] = 1");
        const UserListImportResult r =
            importLockFileLines(db, "User Data 1", datastore::LockFamily::Three, lines);
        QCOMPARE(r.imported, 3);
        QVERIFY(r.skipped.isEmpty());
        const SlotValues ann = slotValues(db, 2);
        QCOMPARE(ann.name, QString("Ann"));
        QCOMPARE(ann.code, QString("1234"));
        QCOMPARE(ann.card, QString("00FF"));
        QCOMPARE(ann.proxType, QString("2"));
        // True has to be written back as -1, not as 1.
        QCOMPARE(ann.status, -1);
        QCOMPARE(ann.group1, 0);
        QCOMPARE(ann.group4, -1);
        const SlotValues bob = slotValues(db, 3);
        QCOMPARE(bob.name, QString("Bob"));
        QCOMPARE(bob.proxType, QString("1")); // kind 0 with a status and a code
        QCOMPARE(bob.group1, -1);
        const SlotValues master = slotValues(db, 299);
        QCOMPARE(master.name, texts::LangText(2257));
        QCOMPARE(master.code, QString("55"));
        // Slot 4 is still free: the marker record went to 299 and used up no ordinary slot.
        QCOMPARE(slotValues(db, 4).name, QString());
    }

    // A line that is no record is skipped and listed with its number and why; the next line goes
    // into the slot it would have taken. Quotes that do not pair up at a field's ends (a lone
    // quote, a name cut by a comma inside its quotes) and lines of nothing but quotes are no
    // record: no user is made of them.
    void badLinesAreSkipped_data()
    {
        // The expected messages are built in this function, which runs before the test body has
        // created its fixture, so the texts must be loaded here first.
        loadEnglishTexts();
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("why");
        // The last six fields of a good lock file line. With name, code and card in front that
        // makes nine, so each row below is wrong in just the part it spells out.
        const QString flags = ",0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#";
        const QString fields = texts::LangText(3453);
        const QString code = texts::LangText(3454);
        const QString card = texts::LangText(3455);
        const QString unpaired = texts::LangText(3457);
        const QString quotes = texts::LangText(3458);
        QTest::newRow("eight fields")
            << false << "\"A\",\"1\",\"\",0,#TRUE#,#FALSE#,#FALSE#,#FALSE#" << fields.arg(8);
        // The comma splits the name in two: two pieces, code, card and the six fields of flags
        // make ten.
        QTest::newRow("comma in name") << false << "\"A,B\",\"1\",\"\"" + flags << fields.arg(10);
        QTest::newRow("code letters") << false << "\"A\",\"12a\",\"\"" + flags << code.arg("12a");
        QTest::newRow("code too long")
            << false << "\"A\",\"1234567\",\"\"" + flags << code.arg("1234567");
        QTest::newRow("card not hex") << false << "\"A\",\"1\",\"XYZ\"" + flags << card.arg("XYZ");
        // A is a hexadecimal digit, so only the length of 15 is at fault here.
        QTest::newRow("card too long")
            << false << "\"A\",\"1\",\"" + QString(15, 'A') + "\"" + flags
            << card.arg(QString(15, 'A'));
        // A special slot number that the lock's family does not use is refused with its own
        // reason. It is not taken for a user whose name is 297.
        QTest::newRow("family 1 has no slot 297")
            << false << "\"297\",\"1\",\"\"" + flags << texts::LangText(3456).arg(297);
        QTest::newRow("lock file, a lone quote") << false << "\"" << quotes;
        // Blanks around the quotes make no difference: there is still nothing on the line but
        // quotes.
        QTest::newRow("lock file, two quotes") << false << " \"\" " << quotes;
        QTest::newRow("lock file, quote not closed")
            << false << "\"A,\"1\",\"\"" + flags << unpaired;
        QTest::newRow("lock file, quote never opened")
            << false << "A\",\"1\",\"\"" + flags << unpaired;
        QTest::newRow("lock file, card quote not closed")
            << false << "\"A\",\"1\",\"FF" + flags << unpaired;
        QTest::newRow("CSV, a lone quote") << true << "\"" << quotes;
        QTest::newRow("CSV, three quotes") << true << "\"\"\"" << quotes;
        QTest::newRow("CSV, quote not closed") << true << "\"Ann,5" << unpaired;
        // The comma cuts the quoted name, so the first field opens a quote that it does not close.
        // The line is refused for that before a piece of the name could become a user.
        QTest::newRow("CSV, a comma inside the quotes") << true << "\"O'Neil, J\",5" << unpaired;
        QTest::newRow("CSV, quote never opened") << true << "Ann\",5" << unpaired;
        QTest::newRow("CSV, code quote not closed") << true << "Ann,\"5" << unpaired;
        QTest::newRow("CSV, code letters") << true << "Ann,12x" << code.arg("12x");
    }
    void badLinesAreSkipped()
    {
        QFETCH(bool, csv);
        QFETCH(QString, line);
        QFETCH(QString, why);
        MaintenanceFixture f;
        f.addAccount("Shop", 300);
        platform::Database db = f.account("Acct1.mdb");
        db.execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] > 1");
        // Follows the bad line in every row, to show that the import goes on and that the skipped
        // line has used up no slot.
        const QString good =
            csv ? "Z,9" : "\"Z\",\"9\",\"\",0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,#FALSE#";
        // Family One is needed for the row with slot 297. The other rows do not depend on the
        // family.
        const UserListImportResult r =
            csv ? importCsvLines(db, "User Data 1", {line, good})
                : importLockFileLines(db, "User Data 1", datastore::LockFamily::One, {line, good});
        QCOMPARE(r.imported, 1);
        QCOMPARE(r.skipped, QStringList{"line 1: " + why});
        QCOMPARE(r.skippedCount, qint64(1));
        QCOMPARE(slotValues(db, 2).name, QString("Z"));
        // Two names in the whole table: slot 1, which was not cleared, and Z. This also catches a
        // user made from the bad line in some far slot.
        QCOMPARE(db.scalar("SELECT count(*) FROM [User Data 1] WHERE Name IS NOT NULL").toInt(), 2);
    }

    // Quotes that do pair up are read as before: stripped at the ends, kept inside.
    void pairedQuotesAreRead_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::newRow("quoted") << "\"Ann\",\"5\""
                                << "Ann";
        QTest::newRow("a quote inside") << "O\"Neil,5"
                                        << "O\"Neil";
        // Only the outer pair is removed. Two quotes next to each other inside the name stay two
        // and are not read as one escaped quote.
        QTest::newRow("quotes inside quotes") << "\"A\"\"B\",5"
                                              << "A\"\"B";
    }
    void pairedQuotesAreRead()
    {
        QFETCH(QString, line);
        QFETCH(QString, name);
        MaintenanceFixture f;
        f.addAccount("Shop", 3);
        platform::Database db = f.account("Acct1.mdb");
        // The code is cleared along with the name, because a free slot that still has a code keeps
        // it through a CSV import (csvFillsFreeSlots shows this), and the check for code 5 would
        // then see the old one.
        db.execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] = 2");
        const UserListImportResult r = importCsvLines(db, "User Data 1", {line});
        QCOMPARE(r.imported, 1);
        QCOMPARE(slotValues(db, 2).name, name);
        QCOMPARE(slotValues(db, 2).code, QString("5"));
    }

    void proxTypeRule_data()
    {
        // Kinds 3 and 5 are stored as they come. Kind 0 becomes 1 when the status is true and a
        // code is given, and stays 0 when the code is missing. Kind 7 without a status becomes 0,
        // and so does a kind that is no digit.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("proxType");
        QTest::newRow("kind 3") << "3"
                                << "#FALSE#"
                                << ""
                                << "3";
        QTest::newRow("kind 5") << "5"
                                << "#TRUE#"
                                << "1"
                                << "5";
        QTest::newRow("kind 0, status and code") << "0"
                                                 << "#TRUE#"
                                                 << "12"
                                                 << "1";
        QTest::newRow("kind 0, no code") << "0"
                                         << "#TRUE#"
                                         << ""
                                         << "0";
        QTest::newRow("kind 7, no status") << "7"
                                           << "#FALSE#"
                                           << "12"
                                           << "0";
        QTest::newRow("no digit keeps the earlier kind (0)") << "x"
                                                             << "#FALSE#"
                                                             << "12"
                                                             << "0";
    }
    void proxTypeRule()
    {
        QFETCH(QString, kind);
        QFETCH(QString, status);
        QFETCH(QString, code);
        QFETCH(QString, proxType);
        MaintenanceFixture f;
        f.addAccount("Shop", 3);
        platform::Database db = f.account("Acct1.mdb");
        db.execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] = 2");
        // The arguments are in the order code, kind, status, to match the places of %1, %2 and %3
        // in the line, which is not the column order of the table above.
        const QString line = QString("\"N\",\"%1\",\"\",%2,%3,#FALSE#,#FALSE#,#FALSE#,#FALSE#")
                                 .arg(code, kind, status);
        QCOMPARE(
            importLockFileLines(db, "User Data 1", datastore::LockFamily::Three, {line}).imported,
            1);
        QCOMPARE(slotValues(db, 2).proxType, proxType);
    }

    // A user list import first makes sure the file is text: a file that is not says so and adds
    // nobody. A line whose name the name rule refuses is skipped and named in the closing
    // message with its line number.
    void importFiles_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("imported"); // empty: not text, nothing imported
        QTest::addColumn<QString>("skipped");      // part of the closing message
        // Needed before the first LangText below, as the fixture does not exist yet while the rows
        // are made.
        loadEnglishTexts();
        // One name in plain ASCII, one with a Latin letter beyond it and one in Chinese, so a
        // wrong guess of the encoding damages at least one of them.
        const QStringList good{"Ann", QString::fromUtf8("Bj\u00F6rn"),
                               QString::fromUtf8("\u738B\u82B3")};
        QByteArray random(4096, '\0');
        // The fixed seed gives the same bytes in every run, so the outcome of this row cannot
        // change from one run to the next.
        QRandomGenerator generator(42);
        for (char& b : random)
            b = static_cast<char>(generator.bounded(256));
        for (const bool csv : {true, false}) {
            const char* kind = csv ? "CSV" : "lock file";
            const QString text = userListText(csv, good);
            QTest::addRow("%s, random bytes", kind) << csv << random << QStringList() << "";
            QTest::addRow("%s, NULs", kind) << csv << QByteArray(4096, '\0') << QStringList() << "";
            QTest::addRow("%s, UTF-8", kind) << csv << text.toUtf8() << good << "";
            QTest::addRow("%s, UTF-8 with its mark", kind)
                << csv << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << good << "";
            // The byte E9 followed by a comma or a quote is not valid UTF-8, where it would have
            // to start a three-byte sequence. The file can then only be read in the older one-byte
            // encoding.
            QTest::addRow("%s, Windows-1252", kind)
                << csv
                << QByteArray(csv ? "Andr\xE9,5\r\n"
                                  : "\"Andr\xE9\",\"5\",\"\",0,#TRUE#,"
                                    "#FALSE#,#FALSE#,#FALSE#,#FALSE#\r\n")
                << QStringList{QString::fromUtf8("Andr\u00E9")} << "";
            QTest::addRow("%s, UTF-16 LE with its mark", kind)
                << csv << QByteArray("\xFF\xFE") + utf16(text, false) << good << "";
            QTest::addRow("%s, UTF-16 BE with its mark", kind)
                << csv << QByteArray("\xFE\xFF") + utf16(text, true) << good << "";
            QTest::addRow("%s, UTF-16 LE without a mark", kind)
                << csv << utf16(text, false) << good << "";
            QTest::addRow("%s, UTF-16 BE without a mark", kind)
                << csv << utf16(text, true) << good << "";
            // Ends in a high surrogate without its partner. The whole file is refused as not being
            // text, although the lines before it are good.
            QTest::addRow("%s, UTF-16 with half a character", kind)
                << csv << QByteArray("\xFF\xFE") + utf16(text + QChar(char16_t(0xD83D)), false)
                << QStringList() << "";
            // The extra byte leaves half a code unit at the end, and that too makes the whole file
            // no text.
            QTest::addRow("%s, UTF-16 of an odd length", kind)
                << csv << QByteArray("\xFF\xFE") + utf16(text, false) + QByteArray("A")
                << QStringList() << "";
            // Names of a script without NULs in its UTF-16: only the line ends show it.
            const QStringList cjk{QString::fromUtf8("\u6B27\u9633\u5A1C\u5A1C"),
                                  QString::fromUtf8("\u53F8\u9A6C\u76F8\u5982"),
                                  QString::fromUtf8("\u738B\u5C0F\u660E")};
            // The CSV form has the names alone, since a comma and a code would bring zero bytes
            // into every line. It also shows that a CSV line with one field is a user without a
            // code.
            const QString cjkText = csv ? cjk.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")
                                        : userListText(false, cjk);
            QTest::addRow("%s, UTF-16 LE CJK names without a mark", kind)
                << csv << utf16(cjkText, false) << cjk << "";
            QTest::addRow("%s, UTF-16 BE CJK names without a mark", kind)
                << csv << utf16(cjkText, true) << cjk << "";
            // Blank lines do not count as lines that are no record, so even 5000 of them ahead of
            // the names leave the file a list.
            QTest::addRow("%s, blank lines before the names", kind)
                << csv << QByteArray(5000, '\n') + text.toUtf8() << good << "";
            const QString mixed = userListText(
                csv, {"Ann", QString::fromUtf8("B\u200Bob"), "Cy", QString::fromUtf8("\u3164")});
            QTest::addRow("%s, lines with refused names", kind)
                << csv << mixed.toUtf8() << QStringList{"Ann", "Cy"}
                << QString::fromUtf8(": 2 line(s) of list.txt were skipped:\r\nline 2: "
                                     "\"B<U+200B>ob\": ") +
                       texts::LangText(2992) + QString::fromUtf8("\r\nline 4: \"<U+3164>\": ") +
                       texts::LangText(3163);
        }
        // A heading line is no record, but the names under it are: the file is a list.
        QTest::newRow("CSV, a heading line")
            << true << "Name,Code\r\n" + userListText(true, good).toUtf8() << good
            << ": 1 line(s) of list.txt were skipped:\r\nline 1: " +
                   texts::LangText(3454).arg("Code");
    }
    void importFiles()
    {
        QFETCH(bool, csv);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, imported);
        QFETCH(QString, skipped);
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        // The connection is a temporary and is gone at the end of the statement, before the import
        // opens the same account.
        f.account("Acct1.mdb")
            .execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] > 1");
        const QString path = writeList(f, bytes);
        const QString way = texts::LangText(csv ? 3170 : 3171);
        f.prompt->expectMessage(texts::LangText(1636), MsgAnswer::Yes).expectOpenFile(path);
        // A file that is no text ends after one message. Otherwise the import goes on to its next
        // question, which is answered with No so that the run finishes with this file.
        if (imported.isEmpty())
            f.prompt->expectMessage(texts::LangText(3172).arg(way, "list.txt"));
        else
            f.prompt->expectMessage(texts::LangText(1637), MsgAnswer::No);
        // Queued last, as the skipped lines are reported after that question. The column holds
        // only the part behind the name of the import, which is put in front here.
        if (!skipped.isEmpty())
            f.prompt->expectMessage(way + skipped);
        ChosenLockHost host;
        // The import returns true only when it has added somebody, so the expected result follows
        // from the list of names.
        QCOMPARE(csv ? ImportCsv(host) : ImportLockFile(host), !imported.isEmpty());
        QVERIFY(f.prompt->allAnswered());
        QStringList sorted = imported;
        sorted.sort();
        QCOMPARE(namesIn(f), sorted);
        QVERIFY(host.progressTexts.isEmpty()); // a small file needs no progress window
    }

    // A file whose first lines are no user list is refused with the line and why, before the
    // rest is read and before an account or lock is asked for; nothing is written.
    void wrongFileIsRefusedByItsFirstLines_data()
    {
        loadEnglishTexts();
        QTest::addColumn<bool>("csv");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The refusal names the kind of import, the file, and the first line that is no record
        // together with the reason.
        auto notAList = [](bool csv, const QString& why) {
            return texts::LangText(3451).arg(texts::LangText(csv ? 3170 : 3171), "list.txt", why);
        };
        // A hundred thousand good CSV lines. As a lock file the first line already fails, having
        // two fields instead of nine, so the size of the file must not matter.
        QByteArray csvList;
        for (int i = 0; i < 100000; ++i)
            csvList +=
                "User " + QByteArray::number(i) + "," + QByteArray::number(i % 999999) + "\r\n";
        QTest::newRow("a CSV list as a lock file")
            << false << csvList << notAList(false, "line 1: " + texts::LangText(3453).arg(2));
        QByteArray fiveBad = QByteArray("Ann,5\r\n").repeated(5);
        fiveBad += userListText(false, {"Bob"}).toUtf8();
        QTest::newRow("a record after five lines that are none")
            << false << fiveBad << notAList(false, "line 1: " + texts::LangText(3453).arg(2));
        for (const bool csv : {true, false}) {
            const char* kind = csv ? "CSV" : "lock file";
            // Line ends and nothing else. No line turns up that could be judged, so the search
            // stops after 65536 bytes and a message of its own quotes that limit.
            QTest::addRow("%s, CR bytes", kind)
                << csv << QByteArray(200000, '\r')
                << texts::LangText(3452).arg(texts::LangText(csv ? 3170 : 3171), "list.txt",
                                             "65536");
            QTest::addRow("%s, lines of quotes", kind)
                << csv << QByteArray("\"\r\n\"\"\r\n").repeated(10)
                << notAList(csv, "line 1: " + texts::LangText(3458));
            // Each line has 5000 characters, more than the limit of 4096 that the message quotes,
            // and six of them are enough to fill the five lines that are checked.
            QTest::addRow("%s, lines too long", kind)
                << csv << (QByteArray(5000, 'x') + "\r\n").repeated(6)
                << notAList(csv, "line 1: " + texts::LangText(3459).arg(4096));
            // Without any line end the whole file is one line, and it is refused for its length
            // with no need to find its end.
            QTest::addRow("%s, no line end in the first bytes", kind)
                << csv << QByteArray(200000, 'x')
                << notAList(csv, "line 1: " + texts::LangText(3459).arg(4096));
        }
        QTest::newRow("CSV, prose")
            << true << QByteArray("\r\nHello, world\r\nThis is, a letter\r\n")
            << notAList(true, "line 2: " + texts::LangText(3454).arg("world"));
    }
    void wrongFileIsRefusedByItsFirstLines()
    {
        QFETCH(bool, csv);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        MaintenanceFixture f;
        f.addAccount("Shop", 300);
        f.account("Acct1.mdb")
            .execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] > 1");
        const QString path = writeList(f, bytes);
        // The message comes straight after the file is chosen. The question that other imports ask
        // at the end is not expected, so a run that went on would fail here.
        f.prompt->expectMessage(texts::LangText(1636), MsgAnswer::Yes)
            .expectOpenFile(path)
            .expectMessage(message);
        ChosenLockHost host;
        QVERIFY(!(csv ? ImportCsv(host) : ImportLockFile(host)));
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(f.prompt->shown().last(), "|" + message);
        QVERIFY(namesIn(f).isEmpty());
        QVERIFY(host.progressTexts.isEmpty());
    }

    // A name the name rule refuses says who is in a list, not that the file is no list: a list
    // of nothing but such names is read, and its lines are skipped one by one.
    void refusedNamesLeaveTheFileAList()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        f.account("Acct1.mdb")
            .execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] > 1");
        // One line more than the number checked at the start, so all the checked lines have
        // refused names. The closing message counts 6 lines, one for each.
        const QString path = writeList(
            f, QString::fromUtf8("B\u200Bob,5\r\n").repeated(CheckedFirstLines + 1).toUtf8());
        f.prompt->expectMessage(texts::LangText(1636), MsgAnswer::Yes)
            .expectOpenFile(path)
            .expectMessage(texts::LangText(1637), MsgAnswer::No)
            .expectMessage(texts::LangText(3173).arg(texts::LangText(3170), "6", "list.txt"));
        ChosenLockHost host;
        // False although the file was accepted as a list: nobody was added.
        QVERIFY(!ImportCsv(host));
        QVERIFY(f.prompt->allAnswered());
        QVERIFY(namesIn(f).isEmpty());
    }

    // Lines that are skipped are counted whatever their number, but the closing message lists
    // only the first of them, in a box whose details scroll, and says how many more there are.
    void skippedLinesMessageIsCapped()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 300);
        f.account("Acct1.mdb")
            .execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] > 1");
        // 5002 lines with a good one at each end. Cy on the last line shows that reading goes on
        // after the list of skipped lines is full.
        const QString path =
            writeList(f, "Ann,5\r\n" + QByteArray("Bob,12x\r\n").repeated(5000) + "Cy,6\r\n");
        const QString way = texts::LangText(3170);
        QStringList listed;
        for (int line = 2; line < 2 + ListedSkippedLines; ++line)
            listed << QString("line %1: ").arg(line) + texts::LangText(3454).arg("12x");
        // The last entry gives the number of skipped lines not listed, so the listed and unlisted
        // ones together make 5000.
        listed << texts::LangText(3463).arg(5000 - ListedSkippedLines);
        // The summary starts with the 2 users added, then a blank line, then the full count of
        // skipped lines, which is not capped.
        const QString summary = "2" + texts::LangText(1253) + "\r\n\r\n" +
                                texts::LangText(3173).arg(way, "5000", "list.txt");
        f.prompt->expectMessage(texts::LangText(1636), MsgAnswer::Yes)
            .expectOpenFile(path)
            .expectMessage(texts::LangText(1637), MsgAnswer::No)
            .expectMessage(summary);
        // Created after the fixture and before the import, so every message of the run passes
        // through it.
        DetailsPrompt prompt(*f.prompt);
        ChosenLockHost host;
        QVERIFY(ImportCsv(host));
        QVERIFY(f.prompt->allAnswered());
        QCOMPARE(prompt.withDetails.size(), 1);
        QCOMPARE(prompt.withDetails.first().first, summary);
        QCOMPARE(prompt.withDetails.first().second, listed.join("\r\n"));
        QCOMPARE(namesIn(f), (QStringList{"Ann", "Cy"}));
    }

    // A large list is read under the progress window. Its steps follow the file to its end; a
    // Cancel there adds nobody, also not the users of the lines read before it. A large list whose
    // import ends within the first block read (the lock's free slots are taken by its first lines)
    // is over before any progress window is shown.
    void largeListUnderProgress_data()
    {
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<int>("cancelAtStep");
        // With five slots, 2 to 5 are free, just enough for the four names in the file.
        QTest::newRow("read to the end") << 5 << 0;
        QTest::newRow("cancelled at once") << 5 << 1;
        QTest::newRow("cancelled later") << 5 << 5;
        // With three slots only 2 and 3 are free. Ann and Bob take them, and Cy on the third line
        // finds none left, so the import ends long before the end of the file.
        QTest::newRow("slots taken in the first block") << 3 << 0;
    }
    void largeListUnderProgress()
    {
        QFETCH(int, slotCount);
        QFETCH(int, cancelAtStep);
        const bool endsInFirstBlock = slotCount == 3;
        MaintenanceFixture f;
        f.addAccount("Shop", slotCount);
        f.account("Acct1.mdb")
            .execute("UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] > 1");
        // Three names at the very start, then enough line ends to pass the size from which a
        // progress window is used, then Dee. Dee can only arrive if the file is read to its end,
        // and the first three show whether a cancelled import leaves anybody behind.
        const QByteArray bytes = "Ann,5\r\nBob,6\r\nCy,7\r\n" +
                                 QByteArray(ProgressFromBytes + 100000, '\n') + "Dee,8\r\n";
        const QString path = writeList(f, bytes);
        f.prompt->expectMessage(texts::LangText(1636), MsgAnswer::Yes)
            .expectOpenFile(path)
            .expectMessage(texts::LangText(1637), MsgAnswer::No);
        if (endsInFirstBlock)
            f.prompt->expectMessage(texts::LangText(1638));
        ChosenLockHost host;
        host.cancelAtStep = cancelAtStep;
        // Running out of slots is not a failure: the users that did fit are kept and the result is
        // true. Only a Cancel gives false.
        QCOMPARE(ImportCsv(host), cancelAtStep == 0);
        QVERIFY(f.prompt->allAnswered());
        if (endsInFirstBlock) {
            QVERIFY(host.progressTexts.isEmpty());
            QVERIFY(host.steps.isEmpty());
            QCOMPARE(namesIn(f), (QStringList{"Ann", "Bob"}));
            return;
        }
        QCOMPARE(host.progressTexts, QStringList{texts::LangText(3461).arg("list.txt")});
        QVERIFY(!host.steps.isEmpty());
        // The total is the size of the file in bytes at every step, not a number of lines or
        // users.
        for (const auto& [done, total] : host.steps)
            QCOMPARE(total, qint64(bytes.size()));
        if (cancelAtStep == 0) {
            QCOMPARE(host.steps.last().first, qint64(bytes.size()));
            QCOMPARE(namesIn(f), (QStringList{"Ann", "Bob", "Cy", "Dee"}));
            QCOMPARE(host.statuses.last(), "4 " + texts::LangText(1253).trimmed());
        } else {
            // No further step is reported once Cancel has been pressed.
            QCOMPARE(host.steps.size(), cancelAtStep);
            // Ann, Bob and Cy were read ahead of the padding, yet none of them is in the table: a
            // cancelled import is undone as a whole.
            QVERIFY(namesIn(f).isEmpty());
            QCOMPARE(host.statuses.last(), texts::LangText(3462));
        }
    }

    void csvFillsFreeSlots()
    {
        MaintenanceFixture f;
        f.addAccount("Shop", 5);
        platform::Database db = f.account("Acct1.mdb");
        db.execute(
            "UPDATE [User Data 1] SET Name = NULL, Code = NULL WHERE [User Number] IN (2, 4)");
        // An empty name makes a slot free just as NULL does. The code is left in place to show
        // what happens to it.
        db.execute("UPDATE [User Data 1] SET Name = '', Code = '999' WHERE [User Number] = 5");
        const UserListImportResult r =
            importCsvLines(db, "User Data 1",
                           {"\"" + QString(35, 'n') + "\", 42 ", "", "Bad,12x",
                            "\"Ann\",\"1234\",\"FF\",3", "Cy,5", "Extra,6"});
        QCOMPARE(r.imported, 3);
        QVERIFY(r.ranOut);
        QCOMPARE(r.skipped, QStringList{"line 3: " + texts::LangText(3454).arg("12x")});
        // A name of 35 characters is cut to 30 and not refused.
        QCOMPARE(slotValues(db, 2).name, QString(30, 'n'));
        QCOMPARE(slotValues(db, 2).code, QString("42"));
        QCOMPARE(slotValues(db, 4).name, QString("Ann"));
        // A CSV gives only a name and a code. The FF and the 3 behind them on Ann's line are
        // ignored, so her kind is 0.
        QCOMPARE(slotValues(db, 4).proxType, QString("0"));
        QCOMPARE(slotValues(db, 5).name, QString("Cy"));
        QCOMPARE(slotValues(db, 5).code, QString("999")); // a free slot keeps its code
        // A taken slot between two free ones is stepped over and left as it was.
        QCOMPARE(slotValues(db, 3).name, QString("User 3"));
    }
};

// Provides main() with a QCoreApplication, so the tests run without a display. The .moc file has
// to be included below because the class with Q_OBJECT is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestUserLists)
#include "tst_userlists.moc"
