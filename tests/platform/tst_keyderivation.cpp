#include "platform/Database.h"
#include "platform/KeyDerivation.h"
#include "platform/Workers.h"
#include "support/CopyFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace platform;

namespace {

// The salt of the known answers below: 16 bytes, as a database file's header holds.
QByteArray fileSalt()
{
    QByteArray salt;
    for (int i = 0; i < 16; ++i)
        salt.append(static_cast<char>(i * 17 + 3));
    return salt;
}

// The threads on which the key cache's derivations began (its watch). The first derivation is
// held until a derivation has begun on another thread: so the count tells whether the keys were
// derived side by side, whatever the machine's speed (a pool one thread wide can never start a
// second one while the first is held, and a wide pool always does, however late its threads come).
struct DerivingThreads {
    static inline std::mutex mutex;
    static inline std::condition_variable seen;
    static inline std::set<std::thread::id> threads;
    static inline bool held = false;
    static inline bool gaveUp = false;

    static void reset()
    {
        const std::lock_guard lock(mutex);
        threads.clear();
        held = false;
        gaveUp = false;
    }
    static void onDerivation()
    {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        seen.notify_all();
        if (held)
            return;
        held = true;
        // Only a pool of one thread keeps the wait going this long.
        gaveUp =
            !seen.wait_for(lock, std::chrono::seconds(120), [] { return threads.size() >= 2; });
    }
    static int count()
    {
        const std::lock_guard lock(mutex);
        return static_cast<int>(threads.size());
    }
};

} // namespace

class TestKeyDerivation : public QObject {
    Q_OBJECT

private slots:
    // Published vectors (RFC 6070 for SHA-1; the SHA-256 ones widely used with RFC 7914) and the
    // outputs of the derivation that earlier builds computed themselves, so that every database
    // file and stored hash made by them still opens and verifies.
    void knownAnswers_data()
    {
        QTest::addColumn<bool>("sha256");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("sha1 rfc, 1") << false << QByteArray("password") << QByteArray("salt") << 1
                                     << QByteArray("0c60c80f961f0e71f3a9b524af6012062fe037a6");
        QTest::newRow("sha1 rfc, 4096")
            << false << QByteArray("password") << QByteArray("salt") << 4096
            << QByteArray("4b007901b765489abead49d926f721d065a429c1");
        QTest::newRow("sha1 rfc, long password and salt, 25 bytes")
            << false << QByteArray("passwordPASSWORDpassword")
            << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096
            << QByteArray("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
        QTest::newRow("sha1 rfc, embedded NUL")
            << false << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096
            << QByteArray("56fa6aa75548099dcc37d7f03425e0c3");
        QTest::newRow("sha256, 1")
            << true << QByteArray("passwd") << QByteArray("salt") << 1
            << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                          "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("sha256, 80000")
            << true << QByteArray("Password") << QByteArray("NaCl") << 80000
            << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                          "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
        // Database keys as earlier builds derived them: 64000 iterations, 32 bytes.
        QTest::newRow("file key, ascii")
            << false << QByteArray("Secret 1") << fileSalt() << 64000
            << QByteArray("bc08c9a7950490fde9aa037b91cb3d795dfebd3cf3ce013d8a97be4c4509c033");
        QTest::newRow("file key, utf-8")
            << false << QStringLiteral("Gr\u00fc\u00dfe \u20ac\u00e9").toUtf8() << fileSalt()
            << 64000
            << QByteArray("ea554893cf73b45c409c69d8113b4748f908dc136c9a52563aa7aff13e60ab01");
        QTest::newRow("file key, one character")
            << false << QByteArray("x") << fileSalt() << 64000
            << QByteArray("61ce31a30544ce40d41bcbe836e1872dfb7849da897bddec1a8e269681a9a7e2");
        QTest::newRow("file key, longer than a hash block")
            << false << QByteArray(100, 'p') << fileSalt() << 64000
            << QByteArray("a97203645d2730bf725adc06f757ab6603bde1b6d52e4f9406a5426f5e27b06d");
        // Stored password hashes as earlier builds derived them: 150000 iterations, 32 bytes.
        QTest::newRow("password hash, ascii")
            << true << QByteArray("Secret 1") << fileSalt() << 150000
            << QByteArray("6bde8b49e8935c5617cfc87147bccf837c2ec1c275344d623f6d7e6afda7c55f");
        QTest::newRow("password hash, longer than a hash block")
            << true << QByteArray(100, 'p') << fileSalt() << 150000
            << QByteArray("351f725166f7188aa60890073936cacf423162191699f1ede4a84e0f32989651");
    }
    void knownAnswers()
    {
        QFETCH(bool, sha256);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, expected);
        const int length = static_cast<int>(expected.size() / 2);
        const QByteArray derived = sha256 ? pbkdf2Sha256(password, salt, iterations, length)
                                          : pbkdf2Sha1(password, salt, iterations, length);
        QCOMPARE(derived.toHex(), expected);
        // The blocks of a key derived side by side each land in their own place.
        if (!sha256)
            QCOMPARE(pbkdf2Sha1(password, salt, iterations, length, KeyBlocks::SideBySide).toHex(),
                     expected);
    }

    // A file keyed by the cipher's own derivation (at creation) opens through the derived raw key,
    // again and again in one run, and refuses a wrong password.
    void keyedFileOpensThroughDerivedKey()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Acct1.mdb"));
        const QString password = QStringLiteral("Gr\u00fc\u00dfe \u20ac\u00e9");
        {
            Database db = Database::create(path, password);
            db.execute(QStringLiteral("CREATE TABLE t (v TEXT)"));
            db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {QStringLiteral("kept")});
        }
        for (int round = 0; round < 2; ++round)
            QCOMPARE(
                Database::open(path, password).scalar(QStringLiteral("SELECT v FROM t")).toString(),
                QStringLiteral("kept"));
        try {
            Database::open(path, QStringLiteral("Gr\u00fc\u00dfe"));
            QFAIL("a wrong password opened the file");
        } catch (const DbError& e) {
            QCOMPARE(e.number(), DbErrorNo::InvalidPassword);
        }
    }

    // Every keyed copy gets its key from the key cache: the program derives the copy's key once
    // (with the fresh salt the copy is written with) and opening the copy derives nothing more.
    // Handing the cipher the password instead makes it derive the key itself, unseen by the cache,
    // and the first open of the copy then derives it again.
    void keyedCopiesDeriveEachKeyOnce_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("copyPassword");
        QTest::newRow("compact") << "compact"
                                 << "Secret 1";
        QTest::newRow("keyed copy") << "copy"
                                    << "Secret 2";
        QTest::newRow("password change") << "rekey"
                                         << "Secret 2";
    }
    void keyedCopiesDeriveEachKeyOnce()
    {
        QFETCH(QString, how);
        QFETCH(QString, copyPassword);
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("Acct1.mdb"));
        const QString copy = dir.filePath(QStringLiteral("Acct2.mdb"));
        {
            Database db = Database::create(source, QStringLiteral("Secret 1"));
            db.execute(QStringLiteral("CREATE TABLE t (v TEXT)"));
            db.execute(QStringLiteral("INSERT INTO t VALUES ('kept')"));
        }
        Database::forgetKeys();
        const int derived = Database::keyDerivations();
        const int atOpen = Database::keyDerivationsAtOpen();
        QString opened = copy;
        if (how == QLatin1String("compact")) {
            Database::compact(source, copy, copyPassword);
        } else {
            Database db = Database::open(source, QStringLiteral("Secret 1"));
            if (how == QLatin1String("copy"))
                db.writeKeyedCopy(copy, copyPassword);
            else
                db.changePassword(copyPassword);
            opened = how == QLatin1String("copy") ? copy : source;
        }
        for (int round = 0; round < 2; ++round)
            QCOMPARE(Database::open(opened, copyPassword)
                         .scalar(QStringLiteral("SELECT v FROM t"))
                         .toString(),
                     QStringLiteral("kept"));
        // The source's key, read from its file, and the copy's, made with it.
        QCOMPARE(Database::keyDerivations() - derived, 2);
        QCOMPARE(Database::keyDerivationsAtOpen() - atOpen, 1);
    }

    // A plain file never fits a password: it is refused as such without a key derived from its
    // first bytes.
    void plainFileRefusesAPasswordWithoutDeriving()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Brevik.mdb"));
        Database::create(path).execute(QStringLiteral("CREATE TABLE t (v TEXT)"));
        const int derived = Database::keyDerivations();
        try {
            Database::open(path, QStringLiteral("Secret 1"));
            QFAIL("a password opened a plain file");
        } catch (const DbError& e) {
            QCOMPARE(e.number(), DbErrorNo::InvalidPassword);
        }
        QCOMPARE(Database::keyDerivations(), derived);
    }

    // Keys derived ahead, several at a time, are the ones each open needs: opening then derives
    // nothing. Files without a salt of their own (plain, missing) are passed over.
    void keysDerivedAheadServeEveryOpen()
    {
        QTemporaryDir dir;
        QStringList paths;
        for (int n = 1; n <= 5; ++n) {
            paths.append(dir.filePath(QStringLiteral("Acct%1.mdb").arg(n)));
            Database::create(paths.last(), QStringLiteral("Secret 1"))
                .execute(QStringLiteral("CREATE TABLE t (v INTEGER)"));
        }
        const QString plain = dir.filePath(QStringLiteral("Brevik.mdb"));
        Database::create(plain).execute(QStringLiteral("CREATE TABLE t (v INTEGER)"));
        Database::forgetKeys();
        const int derived = Database::keyDerivations();
        const int atOpen = Database::keyDerivationsAtOpen();
        Database::deriveKeys(paths + QStringList{plain, dir.filePath(QStringLiteral("none.mdb"))},
                             QStringLiteral("Secret 1"));
        QCOMPARE(Database::keyDerivations() - derived, 5);
        for (const QString& path : paths)
            QCOMPARE(Database::open(path, QStringLiteral("Secret 1"))
                         .scalar(QStringLiteral("SELECT count(*) FROM t"))
                         .toInt(),
                     0);
        QCOMPARE(Database::keyDerivations() - derived, 5);
        QCOMPARE(Database::keyDerivationsAtOpen(), atOpen);
        // Known keys are not derived again.
        Database::deriveKeys(paths, QStringLiteral("Secret 1"));
        QCOMPARE(Database::keyDerivations() - derived, 5);
    }

    // Keys for new files derived ahead are taken by the files made next with that password, which
    // then derive nothing; a file made with another password, or after the spares are dropped,
    // derives its own.
    void newFileKeysDerivedAheadServeTheNextFiles()
    {
        QTemporaryDir dir;
        Database::forgetKeys();
        const int derived = Database::keyDerivations();
        Database::deriveNewFileKeys(2, QStringLiteral("Secret 1"));
        QCOMPARE(Database::keyDerivations() - derived, 2);
        const auto make = [&](const QString& name, const QString& password) {
            Database::create(dir.filePath(name), password)
                .execute(QStringLiteral("CREATE TABLE t (v INTEGER)"));
            QCOMPARE(Database::open(dir.filePath(name), password)
                         .scalar(QStringLiteral("SELECT count(*) FROM t"))
                         .toInt(),
                     0);
        };
        make(QStringLiteral("other.mdb"), QStringLiteral("Secret 2"));
        QCOMPARE(Database::keyDerivations() - derived, 3);
        make(QStringLiteral("a.mdb"), QStringLiteral("Secret 1"));
        make(QStringLiteral("b.mdb"), QStringLiteral("Secret 1"));
        QCOMPARE(Database::keyDerivations() - derived, 3);
        // Each took a salt of its own.
        QFile a(dir.filePath(QStringLiteral("a.mdb"))), b(dir.filePath(QStringLiteral("b.mdb")));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY(a.read(16) != b.read(16));
        make(QStringLiteral("c.mdb"), QStringLiteral("Secret 1"));
        QCOMPARE(Database::keyDerivations() - derived, 4);
        Database::deriveNewFileKeys(1, QStringLiteral("Secret 1"));
        Database::forgetNewFileKeys(QStringLiteral("Secret 1"));
        make(QStringLiteral("d.mdb"), QStringLiteral("Secret 1"));
        QCOMPARE(Database::keyDerivations() - derived, 6);
    }

    // The keys of many files are derived side by side, on more than one thread (the command that
    // opens them all then waits for about one n-th of them).
    void keysOfManyFilesDeriveOnSeveralThreads()
    {
        if (QThread::idealThreadCount() < 2)
            QSKIP("One processor: the keys are derived one after another.");
        QTemporaryDir dir;
        QStringList paths;
        for (int n = 1; n <= 8; ++n) {
            paths.append(dir.filePath(QStringLiteral("Acct%1.mdb").arg(n)));
            Database::create(paths.last(), QStringLiteral("Secret 1"))
                .execute(QStringLiteral("CREATE TABLE t (v INTEGER)"));
        }
        Database::forgetKeys();
        const int derived = Database::keyDerivations();
        DerivingThreads::reset();
        setKeyDerivationWatch(&DerivingThreads::onDerivation);
        Database::deriveKeys(paths, QStringLiteral("Secret 1"));
        setKeyDerivationWatch(nullptr);
        QCOMPARE(Database::keyDerivations() - derived, 8);
        QVERIFY2(!DerivingThreads::gaveUp, "no derivation began on a second thread");
        QVERIFY(DerivingThreads::count() >= 2);
    }

    // Threads that need one key at once (a file and its backup share their salt, and a whole-site
    // command opens both side by side) derive it once: the others wait for it. At the shipped
    // strength, so that the derivation lasts while the others come.
    void oneKeyNeededOnManyThreadsIsDerivedOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Acct1.mdb"));
        const QString copy = dir.filePath(QStringLiteral("Acct1.Bak"));
        const int rounds = keyRounds();
        setKeyRounds(ShippedKeyRounds);
        Database::create(path, QStringLiteral("Secret 1"))
            .execute(QStringLiteral("CREATE TABLE t (v INTEGER)"));
        QVERIFY(testsupport::copyFile(path, copy));
        Database::forgetKeys();
        const int derived = Database::keyDerivations();
        std::atomic<int> opened{0};
        runOnWorkers(8, 8, [&](qsizetype i) {
            try {
                Database::open(i % 2 ? path : copy, QStringLiteral("Secret 1"), {false, true});
                ++opened;
            } catch (const DbError&) {
            }
        });
        setKeyRounds(rounds);
        QCOMPARE(opened.load(), 8);
        QCOMPARE(Database::keyDerivations() - derived, 1);
    }
};

QTEST_GUILESS_MAIN(TestKeyDerivation)
#include "tst_keyderivation.moc"
