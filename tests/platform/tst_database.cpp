/*
 * Runs the database layer against real files in a temporary folder: creating, opening, keying,
 * editing, locking and compacting them, and the error number each refusal carries. Most methods
 * create a file, often in an inner block so that its handle is closed, then open it again to see
 * what reached the disk. The methods share one folder, so each uses file names of its own, and
 * data-driven ones that reuse a name clear the old file first. Expected failures pass through one
 * helper that turns a thrown error into its number, or are caught in place where the text matters
 * too.
 */
#include "platform/Database.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlcipher/sqlite3.h>

using namespace platform;

namespace {

// The table most tests share, with limits they rely on: Description holds 30 characters, refuses
// an empty string and has a unique index, while File accepts an empty string and the Tz index
// allows repeats.
TableDef accountsLike()
{
    TableDef t;
    t.name = QStringLiteral("Lock Table");
    t.text("Description", 30, false)
        .text("File", 15)
        .add("Tz", FieldType::Integer)
        .add("Enabled", FieldType::Boolean);
    t.index("Descript", {"Description"}, true);
    t.index("TzIdx", {"Tz"});
    return t;
}

// Returns 0 when nothing was thrown, so comparing with an error number also proves that the call
// failed. Exceptions of other types pass through and fail the test. A Database opened as a
// temporary inside the callable is closed again before this returns.
int errorNumberOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DbError& e) {
        return e.number();
    }
    return 0;
}

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The folder lives as long as the test object, so files stay from one test method to the next
    // and a repeated name would meet the earlier file.
    QString file(const char* name) const { return dir.path() + "/" + name; }

private slots:
    void createOpenAndTables()
    {
        const QString path = file("a.mdb");
        {
            Database db = Database::create(path);
            db.createTable(accountsLike());
            // Names are matched without regard to case, here for the table and below, after
            // reopening, for the column tz.
            QVERIFY(db.tableExists("lock table"));
            QCOMPARE(db.columnNames("Lock Table"),
                     (QStringList{"Description", "File", "Tz", "Enabled"}));
            QCOMPARE(db.indexNames("Lock Table"), (QStringList{"Descript", "TzIdx"}));
            const auto fields = db.fields("Lock Table");
            QCOMPARE(fields[0].type, FieldType::Text);
            QCOMPARE(fields[0].size, 30);
            QVERIFY(!fields[0].allowZeroLength);
            QVERIFY(fields[1].allowZeroLength);
            QCOMPARE(fields[2].type, FieldType::Integer);
            QCOMPARE(fields[3].type, FieldType::Boolean);
        }
        // The first handle is closed by now, so the column is found in what was written to the
        // file. Creating over an existing file must be refused, not empty it.
        Database again = Database::open(path);
        QVERIFY(again.hasColumn("Lock Table", "tz"));
        QCOMPARE(errorNumberOf([&] { Database::create(path); }), DbErrorNo::DatabaseExists);
    }

    void openErrors()
    {
        QCOMPARE(errorNumberOf([&] { Database::open(file("missing.mdb")); }),
                 DbErrorNo::FileNotFound);
        // A missing folder has a number of its own, apart from that of a missing file in a folder
        // that exists.
        QCOMPARE(errorNumberOf([&] { Database::open(file("nofolder/x.mdb")); }), 3044);
        // SQLite can create a file on opening it, so a failed open must be seen to leave no empty
        // database behind.
        QVERIFY(!QFile::exists(file("missing.mdb")));
        QFile junk(file("junk.mdb"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("this is not a database at all");
        junk.close();
        QCOMPARE(errorNumberOf([&] { Database::open(file("junk.mdb")); }),
                 DbErrorNo::UnrecognizedFormat);
        QCOMPARE(junk.size(), qint64(29)); // left as it was
    }

    // A folder where a database file should be is said to be one, by its name, not taken for a
    // file held by another user.
    void folderIsNamedAsAFolder()
    {
        QVERIFY(QDir(dir.path()).mkpath("Acct3.mdb"));
        // The folder must be recognised with and without a password; otherwise the keyed case
        // could be reported as a wrong password.
        for (const QString& password : {QString(), QStringLiteral("pw")}) {
            try {
                Database::open(file("Acct3.mdb"), password);
                QFAIL("the folder opened");
            } catch (const DbError& e) {
                QCOMPARE(e.number(), int(DbErrorNo::UnrecognizedFormat));
                QCOMPARE(
                    e.description(),
                    QStringLiteral("Unrecognized database format '%1': it is a folder, not a file.")
                        .arg(QDir::toNativeSeparators(file("Acct3.mdb"))));
            }
        }
        QVERIFY(QFileInfo(file("Acct3.mdb")).isDir());
    }

    // What cannot be read says why: a file that is no database (or is empty) by name; a file that
    // may be keyed, opened with another key, as a wrong password.
    void unreadableFilesSayWhy_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("neverKeyed");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        // 4096 bytes are one page of a keyed file at the cipher's default size, so size alone
        // cannot rule out encryption. The formula gives the same bytes on each run, starting 13,
        // 151, which is not how a plain database begins.
        QByteArray noise(4096, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<char>((i * 7919 + 13) % 251);
        const int bad = DbErrorNo::UnrecognizedFormat;
        const int wrong = DbErrorNo::InvalidPassword;
        QTest::newRow("empty") << QByteArray() << "" << false << bad << "': the file is empty.";
        QTest::newRow("empty, with a key")
            << QByteArray() << "pw" << false << bad << "': the file is empty.";
        // An encrypted database is made of whole pages, so 1000 bytes cannot be one and the answer
        // is certain even without the neverKeyed option.
        QTest::newRow("odd-sized noise")
            << noise.left(1000) << "" << false << bad << "': the file is not a database.";
        QTest::newRow("page-sized noise, never keyed")
            << noise << "" << true << bad << "': the file is not a database.";
        // Without knowing the file is never keyed, page-sized noise and a keyed file look alike.
        QTest::newRow("page-sized noise, may be keyed")
            << noise << "" << false << wrong << "Not a valid password.";
        QTest::newRow("page-sized noise, a key offered")
            << noise << "pw" << false << wrong << "Not a valid password.";
    }
    void unreadableFilesSayWhy()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, password);
        QFETCH(bool, neverKeyed);
        QFETCH(int, error);
        QFETCH(QString, text);
        const QString path = file("unreadable.mdb");
        QFile f(path);
        // The rows share one path, so the content of the row before must be cut off or it would
        // remain behind a shorter one.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        OpenOptions options;
        options.neverKeyed = neverKeyed;
        try {
            Database::open(path, password, options);
            QFAIL("the file opened");
        } catch (const DbError& e) {
            QCOMPARE(e.number(), error);
            // Only the end is compared because the format errors put the file's path before it.
            // The password error names no path, so the path is looked for only in the other kind.
            QVERIFY2(e.description().endsWith(text), qPrintable(e.description()));
            if (error == DbErrorNo::UnrecognizedFormat)
                QVERIFY(e.description().contains(QDir::toNativeSeparators(path)));
        }
        QCOMPARE(QFileInfo(path).size(), qint64(content.size())); // left as it was
    }

    // A change of password that the disk cannot take is reported, and the file keeps its old key
    // and every row; no temporary file is left behind.
    void changePasswordThatCannotBeWrittenFails_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("keyed to keyed") << "old"
                                        << "new";
        QTest::newRow("keyed to plain") << "old"
                                        << "";
        QTest::newRow("plain to keyed") << ""
                                        << "new";
    }
    void changePasswordThatCannotBeWrittenFails()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        // A folder of its own lets the last check list every visible file and find a leftover,
        // without meeting files of other tests.
        QTemporaryDir folder;
        const QString path = folder.filePath("big.mdb");
        {
            Database db = Database::create(path, from);
            db.execute("CREATE TABLE f (d BLOB)");
            // The recursive part counts from 1 to 800, giving 800 rows of 1000 random bytes. That
            // is about 800,000 bytes, well over the limit of 262,144 set below, so a rewritten
            // copy cannot fit.
            db.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800) "
                "INSERT INTO f SELECT randomblob(1000) FROM n");
        }
        Database db = Database::open(path, from, {true, false});
        {
            // The limit covers the change of password alone; the checks after this block run
            // without it.
            const testsupport::FileSizeLimit limit(256 * 1024);
            QVERIFY(errorNumberOf([&] { db.changePassword(to); }) != 0);
        }
        db.close();
        QCOMPARE(Database::open(path, from).scalar("SELECT count(*) FROM f").toInt(), 800);
        // Opening and reading are both inside the callable, so the new password counts as refused
        // whichever of the two steps reports it.
        QVERIFY(errorNumberOf([&] { Database::open(path, to).scalar("SELECT count(*) FROM f"); }) !=
                0);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"big.mdb"});
    }

    void passwordIsTheKey()
    {
        const QString path = file("secret.mdb");
        {
            // The password holds both kinds of quote, which would end a quoted string early if it
            // were put into an SQL statement unescaped.
            Database db = Database::create(path, "pa'ss\"word");
            db.execute("CREATE TABLE t (x)");
            db.execute("INSERT INTO t VALUES (?)", {42});
        }
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        // A plain SQLite file starts with this text. In a keyed one the first 16 bytes are the
        // salt, so finding the text would mean the file was not encrypted.
        QVERIFY(!raw.read(16).startsWith("SQLite format 3"));
        raw.close();
        QCOMPARE(errorNumberOf([&] { Database::open(path); }), DbErrorNo::InvalidPassword);
        QCOMPARE(errorNumberOf([&] { Database::open(path, "wrong"); }), DbErrorNo::InvalidPassword);
        Database ok = Database::open(path, "pa'ss\"word");
        QCOMPARE(ok.scalar("SELECT x FROM t").toInt(), 42);
        // A plain file opened with a password is a wrong password too.
        {
            Database plain = Database::create(file("plain.mdb"));
        }
        QCOMPARE(errorNumberOf([&] { Database::open(file("plain.mdb"), "pw"); }),
                 DbErrorNo::InvalidPassword);
    }

    // A new keyed file is keyed as the cipher keys a passphrase: another program (or a later run,
    // with nothing cached) opens it with the password alone.
    void newKeyedFileOpensByItsPasswordAlone()
    {
        const QString path = file("fresh-keyed.mdb");
        {
            Database db = Database::create(path, QStringLiteral("Gr\u00fc\u00df 1"));
            db.execute("CREATE TABLE t (x)");
            db.execute("INSERT INTO t VALUES (?)", {7});
        }
        // Reads the row through the cipher library directly, passing by Database and the keys it
        // may have cached. The result stays -1 if opening, preparing or stepping fails, so a
        // refused key shows as -1 and not as an error.
        const auto readWith = [&](const QByteArray& key) {
            sqlite3* db = nullptr;
            int value = -1;
            if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY,
                                nullptr) == SQLITE_OK) {
                // Setting a key does not test it. A wrong one shows only when the first page is
                // read, which is why the statement below decides the outcome.
                sqlite3_key(db, key.constData(), static_cast<int>(key.size()));
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(db, "SELECT x FROM t", -1, &st, nullptr) == SQLITE_OK &&
                    sqlite3_step(st) == SQLITE_ROW)
                    value = sqlite3_column_int(st, 0);
                // Finalizing a null statement does nothing, so this also serves when preparing
                // failed. It must come before the close, which refuses while a statement is still
                // open.
                sqlite3_finalize(st);
            }
            sqlite3_close(db);
            return value;
        };
        // The key is the UTF-8 form of the password, so its two letters outside ASCII take two
        // bytes each; a file keyed from another encoding would not open here.
        QCOMPARE(readWith(QStringLiteral("Gr\u00fc\u00df 1").toUtf8()), 7);
        QCOMPARE(readWith("Gruss 1"), -1);
        // Two new files never share a salt.
        {
            Database other =
                Database::create(file("fresh-keyed-2.mdb"), QStringLiteral("Gr\u00fc\u00df 1"));
        }
        QFile a(path), b(file("fresh-keyed-2.mdb"));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The first 16 bytes of a keyed file are its salt, so they must differ even though both
        // files have the same password.
        QVERIFY(a.read(16) != b.read(16));
    }

    void changePasswordAllWays_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("plain to keyed") << ""
                                        << "new";
        QTest::newRow("keyed to keyed") << "old"
                                        << "new";
        QTest::newRow("keyed to plain") << "old"
                                        << "";
    }
    void changePasswordAllWays()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        const QString path = file("rekey.mdb");
        // The rows use one path, and create refuses a file that exists, so the file of the row
        // before has to go first.
        QFile::remove(path);
        {
            Database db = Database::create(path, from);
            db.createTable(accountsLike());
            db.execute("INSERT INTO [Lock Table] (Description, Tz) VALUES (?, ?)", {"Front", 3});
            db.changePassword(to);
            // The handle that changed the password must go on working under the new key without
            // being reopened.
            QCOMPARE(db.scalar("SELECT Tz FROM [Lock Table]").toInt(), 3); // still usable
        }
        Database db = Database::open(path, to);
        QCOMPARE(db.scalar("SELECT Description FROM [Lock Table]").toString(), QString("Front"));
        QCOMPARE(db.indexNames("Lock Table").size(), 2);
        // The old password must fail in each direction, and a plain file offered a password gives
        // the same error as a keyed file offered none. Were the two equal, opening would rightly
        // succeed, hence the condition.
        if (from != to)
            QCOMPARE(errorNumberOf([&] { Database::open(path, from); }),
                     DbErrorNo::InvalidPassword);
    }

    void recordsetNavigationAndEdits()
    {
        Database db = Database::create(file("rs.mdb"));
        db.createTable(accountsLike());
        // The index named here sets the order of the rows and is the one that seek searches.
        Recordset rs = db.table("Lock Table", "Descript");
        // An empty recordset is at both ends at once and has no current record, so reading a field
        // is an error and not an empty value.
        QVERIFY(rs.isEOF() && rs.isBOF());
        QCOMPARE(errorNumberOf([&] { rs.value("Tz"); }), DbErrorNo::NoCurrentRecord);
        for (const auto& [name, tz] : {std::pair{"Gate", 2}, {"back", 1}, {"Front", 3}}) {
            rs.addNew();
            rs.setValue("Description", QString(name));
            rs.setValue("Tz", tz);
            rs.setValue("Enabled", tz == 3);
            rs.update();
        }
        // True is stored as -1, not 1, so SQL that compares the column with 1 would find nothing.
        QCOMPARE(db.scalar("SELECT Enabled FROM [Lock Table] WHERE Tz = 3").toInt(), -1);
        rs = db.table("Lock Table", "Descript");
        QCOMPARE(rs.recordCount(), 3);
        QStringList order;
        for (rs.moveFirst(); !rs.isEOF(); rs.moveNext())
            order << rs.text("Description");
        QCOMPARE(order, (QStringList{"back", "Front", "Gate"})); // case-insensitive order
        QVERIFY(rs.seek("=", {"FRONT"}));
        QCOMPARE(rs.number("Tz"), qint64(3));
        QVERIFY(rs.flag("Enabled"));
        rs.edit();
        rs.setValue("File", "User Data 3");
        rs.update();
        QCOMPARE(db.scalar("SELECT File FROM [Lock Table] WHERE Tz = 3").toString(),
                 QString("User Data 3"));
        QVERIFY(!rs.seek("=", {"Nowhere"}));
        QVERIFY(rs.noMatch());
        // No row equals "c", so the search stops at the first one after it in index order: back
        // sorts before it, and Front is next.
        QVERIFY(rs.seek(">=", {"c"}));
        QCOMPARE(rs.text("Description"), QString("Front"));
        // Deleting, then moving on, visits the remaining rows.
        rs.moveFirst();
        // Deleting back leaves the position where that row was, so the next move reaches Front. If
        // the delete itself moved on, the loop step would skip Front and land on Gate.
        rs.deleteCurrent();
        rs.moveNext();
        QCOMPARE(rs.text("Description"), QString("Front"));
        QCOMPARE(db.scalar("SELECT count(*) FROM [Lock Table]").toInt(), 2);
    }

    void fieldRulesAreEnforced()
    {
        Database db = Database::create(file("rules.mdb"));
        db.createTable(accountsLike());
        Recordset rs = db.table("Lock Table");
        rs.addNew();
        // One character over the field's 30. Length, emptiness and field name are checked when the
        // value is set, and a refusal leaves the new record open, so a good value can still be set
        // and saved below.
        QCOMPARE(errorNumberOf([&] { rs.setValue("Description", QString(31, 'x')); }),
                 DbErrorNo::FieldTooSmall);
        QCOMPARE(errorNumberOf([&] { rs.setValue("Description", QString()); }),
                 DbErrorNo::ZeroLengthString);
        QCOMPARE(errorNumberOf([&] { rs.setValue("NoSuchField", 1); }), DbErrorNo::ItemNotFound);
        rs.setValue("Description", "Front");
        rs.update();
        rs.addNew();
        rs.setValue("Description", "FRONT");
        // FRONT collides with Front because the unique index ignores case. Unlike the checks on a
        // single field, this one comes only when the record is saved.
        QCOMPARE(errorNumberOf([&] { rs.update(); }), DbErrorNo::DuplicateKey);
        // Rows from a query are a snapshot that cannot be edited; changes go through a recordset
        // opened on the table.
        Recordset snapshot = db.query("SELECT * FROM [Lock Table]");
        QCOMPARE(errorNumberOf([&] { snapshot.edit(); }), DbErrorNo::NotUpdatable);
        QCOMPARE(errorNumberOf([&] { db.query("SELECT * FROM Nowhere"); }),
                 DbErrorNo::TableNotFound);
    }

    void boundValuesAreNeverSql()
    {
        Database db = Database::create(file("inject.mdb"));
        db.createTable(accountsLike());
        // Pasted into the statement's text, this value would close the string and the list, drop
        // the table and comment out the rest. Bound as a parameter it has to come back unchanged.
        const QString evil = "x'); DROP TABLE [Lock Table]; --";
        db.execute("INSERT INTO [Lock Table] (Description) VALUES (?)", {evil});
        QCOMPARE(db.scalar("SELECT Description FROM [Lock Table] WHERE Description = ?", {evil})
                     .toString(),
                 evil);
        QVERIFY(db.tableExists("Lock Table"));
    }

    void transactionRollsBackOnFailure()
    {
        Database db = Database::create(file("tx.mdb"));
        db.createTable(accountsLike());
        try {
            // The second insert throws before the commit, so tx is destroyed uncommitted on the
            // way to the handler and takes back the first insert too. The count of 0 below, not 1,
            // shows it.
            Transaction tx(db);
            db.execute("INSERT INTO [Lock Table] (Description) VALUES ('A')");
            db.execute("INSERT INTO [Lock Table] (Description) VALUES ('a')"); // duplicate key
            tx.commit();
            QFAIL("duplicate accepted");
        } catch (const DbError& e) {
            QCOMPARE(e.number(), DbErrorNo::DuplicateKey);
        }
        QCOMPARE(db.scalar("SELECT count(*) FROM [Lock Table]").toInt(), 0);
        QVERIFY(!db.inTransaction());
    }

    void exclusiveOpenLocksOthersOut()
    {
        const QString path = file("excl.mdb");
        {
            Database::create(path).execute("CREATE TABLE t (x)");
        }
        Database holder = Database::open(path, {}, {.exclusive = true});
        // Opening and writing are both inside the callable, so the test holds whether the lock is
        // met at the open or at the write.
        QCOMPARE(errorNumberOf([&] { Database::open(path).execute("INSERT INTO t VALUES (1)"); }),
                 DbErrorNo::FileInUse);
        holder.close();
        // Once the holder is closed the same write must go through; an error here would leave the
        // test by an exception.
        Database::open(path).execute("INSERT INTO t VALUES (1)");
    }

    void readOnlyOpenRefusesWrites()
    {
        const QString path = file("ro.mdb");
        {
            Database::create(path).execute("CREATE TABLE t (x)");
        }
        Database db = Database::open(path, {}, {.readOnly = true});
        QCOMPARE(errorNumberOf([&] { db.execute("INSERT INTO t VALUES (1)"); }),
                 DbErrorNo::ReadOnly);
    }

    void compactAndRepairKeepData()
    {
        const QString src = file("big.mdb");
        {
            Database db = Database::create(src, "k");
            db.createTable(accountsLike());
            Transaction tx(db);
            for (int i = 0; i < 500; ++i)
                db.execute("INSERT INTO [Lock Table] (Description, Tz) VALUES (?, ?)",
                           {QString("L%1").arg(i), i});
            tx.commit();
            // Tz runs from 0 to 499, so ten rows remain. The space of the other 490 stays in the
            // file as free pages, which is what makes the compacted copy smaller.
            db.execute("DELETE FROM [Lock Table] WHERE Tz >= 10");
        }
        Database::compact(src, file("small.mdb"), "k");
        QVERIFY(QFileInfo(file("small.mdb")).size() < QFileInfo(src).size());
        QCOMPARE(Database::open(file("small.mdb"), "k")
                     .scalar("SELECT count(*) FROM [Lock Table]")
                     .toInt(),
                 10);
        // Compacting wrote a second file, while repair works on the source under its own name, so
        // the source is opened again to see that its ten rows are still there.
        Database::repair(src, "k");
        QCOMPARE(Database::open(src, "k").scalar("SELECT count(*) FROM [Lock Table]").toInt(), 10);
    }

    void addColumnAndIgnoreNullIndex()
    {
        Database db = Database::create(file("alter.mdb"));
        db.createTable(accountsLike());
        db.addColumn("Lock Table", {"DoorNo", FieldType::Integer, 0, true, false});
        db.createIndex("Lock Table", {"DoorNo", {"DoorNo"}, false, false, true});
        QVERIFY(db.hasColumn("Lock Table", "DoorNo"));
        // The index is found by its name in another case, and the column comes back spelled as it
        // was defined.
        QCOMPARE(db.indexColumns("Lock Table", "doorno"), QStringList{"DoorNo"});
        QCOMPARE(errorNumberOf([&] {
                     // The name differs from the existing column only in case, so it counts as a
                     // duplicate and is refused.
                     db.addColumn("Lock Table", {"doorno", FieldType::Integer});
                 }),
                 3191);
    }
};

// Runs the tests under a core application, so no display is needed. The class is declared in a
// source file, which is why the generated moc code has to be included below.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
