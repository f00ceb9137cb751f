// The strength of the keyed files' cipher keys as the program ships it. This test program alone is
// built without the low strength of the other test programs (SHIPPED_KEY_STRENGTH): the files it
// makes are keyed as the program keys a site's files, and files keyed so by the cipher itself (as
// every earlier release made them) open.

#include "platform/Database.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlcipher/sqlite3.h>

using namespace platform;

namespace {

// The value of "SELECT x FROM t" in the file, read by the cipher alone from the password with the
// given PBKDF2 rounds; -1 when the file does not open so.
int readAt(const QString& path, const QByteArray& password, int rounds)
{
    sqlite3* db = nullptr;
    int value = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_key(db, password.constData(), static_cast<int>(password.size()));
        const QByteArray pragma = "PRAGMA kdf_iter = " + QByteArray::number(rounds);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT x FROM t", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

} // namespace

class TestKeyStrength : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file(const char* name) const { return dir.path() + "/" + name; }

private slots:
    // Written out: the cipher's own default, which the keyed files of every release hold.
    void shippedStrengthWhereNoTestLowersIt()
    {
        QCOMPARE(ShippedKeyRounds, 64000);
        QCOMPARE(keyRounds(), 64000);
    }

    // A new keyed file, and a keyed copy of one, hold the shipped strength: the cipher opens them
    // from the password with 64000 rounds, and with no fewer.
    void newKeyedFilesHoldTheShippedStrength()
    {
        const QString made = file("made.mdb");
        {
            Database db = Database::create(made, QStringLiteral("pw 1"));
            db.execute("CREATE TABLE t (x)");
            db.execute("INSERT INTO t VALUES (?)", {5});
            db.writeKeyedCopy(file("copy.mdb"), QStringLiteral("pw 2"));
        }
        QCOMPARE(readAt(made, "pw 1", 64000), 5);
        QCOMPARE(readAt(made, "pw 1", 16), -1);
        QCOMPARE(readAt(file("copy.mdb"), "pw 2", 64000), 5);
        QCOMPARE(readAt(file("copy.mdb"), "pw 2", 16), -1);
    }

    // A file the cipher keyed from its password at the shipped strength opens with that password.
    void filesKeyedByTheCipherOpen()
    {
        const QString path = file("cipher.mdb");
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        sqlite3_key(db, "pw 3", 4);
        QCOMPARE(sqlite3_exec(db,
                              "PRAGMA kdf_iter = 64000; CREATE TABLE t (x); "
                              "INSERT INTO t VALUES (9)",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        QCOMPARE(Database::open(path, QStringLiteral("pw 3")).scalar("SELECT x FROM t").toInt(), 9);
    }

    // What the other test programs do: a lowered strength keys the files made from then on, also
    // those the cipher keys from the password (a keyed copy), and they open at it alone.
    void aLoweredStrengthKeysEveryNewFile()
    {
        setKeyRounds(16);
        const QString made = file("low.mdb");
        {
            Database db = Database::create(made, QStringLiteral("pw 4"));
            db.execute("CREATE TABLE t (x)");
            db.execute("INSERT INTO t VALUES (?)", {3});
            db.writeKeyedCopy(file("low-copy.mdb"), QStringLiteral("pw 5"));
        }
        QCOMPARE(Database::open(file("low-copy.mdb"), QStringLiteral("pw 5"))
                     .scalar("SELECT x FROM t")
                     .toInt(),
                 3);
        setKeyRounds(ShippedKeyRounds);
        QCOMPARE(readAt(made, "pw 4", 16), 3);
        QCOMPARE(readAt(made, "pw 4", 64000), -1);
        QCOMPARE(readAt(file("low-copy.mdb"), "pw 5", 16), 3);
        QCOMPARE(readAt(file("low-copy.mdb"), "pw 5", 64000), -1);
    }
};

QTEST_GUILESS_MAIN(TestKeyStrength)
#include "tst_keystrength.moc"
