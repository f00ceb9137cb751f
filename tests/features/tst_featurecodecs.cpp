/*
 * Runs the database-backed feature writers and readers against a real password-protected account
 * database in a temporary folder, and compares them with the pure codecs that work on bytes and
 * rows alone. Most tests follow one path: create a lock's table, store a prepared row, let a
 * writer patch bytes from it, feed bytes to a reader, then load the row again. The writers and
 * readers find their database, password, lock number and family in the shared datastore state, so
 * a test sets that state before it calls them. Error messages go to a scripted prompt that must
 * have been told to expect them.
 */
#include "FeatureTestRows.h"

#include "accounts/LockTables.h"
#include "datastore/State.h"
#include "device/gen2/Carrel2RegisterPack.h"
#include "features/FeatureCodecs.h"
#include "features/FeaturePage.h"
#include "features/RegisterBlock.h"
#include "features/RegisterWriters.h"
#include "link/Framing.h"
#include "link/LinkState.h"
#include "link/PcClock.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "support/KeyedCopies.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QTest>

#include <memory>

using namespace features;
using namespace featuretest;

namespace {

// carried's columns from carried, every other column from rest.
FeatureRow withColumnsFrom(const FeatureRow& carried, const FeatureRow& rest,
                           const QStringList& columns)
{
    // Starting from rest means a column missing from the list keeps rest's value. The round-trip
    // tests use this to build the row expected after a receive: row for the columns the bytes
    // carry, other for those they don't.
    FeatureRow out = rest;
    for (const QString& c : columns)
        setField(out, c, fieldValue(carried, c));
    return out;
}

// The account database is created with this password. Failure tests change only CurPassword in the
// state, so the database itself still opens with this one.
const QString kPassword = QStringLiteral("acct-pw");
constexpr int kLock = 3;

} // namespace

// The database wrappers of the feature codecs, against an account database whose lock tables come
// from the lock provisioning code.
class TestFeatureCodecs : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> m_folders;
    // The platform is given the raw pointer to this object, so it has to be unregistered before it
    // is destroyed.
    std::unique_ptr<testsupport::ScriptedPrompt> m_prompt;

    // Uses kPassword rather than CurPassword from the state, so the fixture does not depend on a
    // wrong password that a test has put there for the code under test.
    platform::Database openDb()
    {
        return platform::Database::open(datastore::accountDbPath(), kPassword);
    }

    // Creates only the feature table of the lock, then makes that lock current. Both parts are
    // needed: the codecs take no lock number or family as arguments and look them up in the state.
    void makeLock(int family, int lockNo = kLock)
    {
        platform::Database db = openDb();
        accounts::LockTablesOptions options;
        options.tableMask = accounts::FeatureTableBit;
        accounts::CreateLockTables(db, lockNo, datastore::familyOfNumber(family), options);
        datastore::State& st = datastore::current();
        st.CurLockNo = lockNo;
        st.ModelFamily = datastore::familyOfNumber(family);
    }

    // Reads through a fresh connection, so a test compares what really reached the database and
    // not a row still held in memory.
    FeatureRow storedRow(int lockNo = kLock)
    {
        platform::Database db = openDb();
        return loadFeatureRow(db, lockNo).row;
    }

    // Names every feature column, so the stored row matches the argument completely, Nulls
    // included. The code under test stores just some columns, which is why tests can fill the rest
    // with marker values here first.
    void storeRow(const FeatureRow& row, int lockNo = kLock)
    {
        platform::Database db = openDb();
        QStringList all;
        for (const FeatureColumn& c : featureColumns())
            all << QString::fromLatin1(c.name);
        storeFeatureColumns(db, lockNo, row, all);
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so no row inherits
    // state or tables from another. The folder, account file and password must be in the state
    // before the last line, because accountDbPath() is asked for the path there.
    void init()
    {
        datastore::reset();
        texts::resetTextTable();
        // The failure tests look for this text followed by a bar to recognise a database error, as
        // opposed to a message that carries the name of the failing routine.
        texts::setLangText(1303, QStringLiteral("Quillon Error"));
        texts::setLangText(1403, QStringLiteral("No Ambush Field"));
        texts::setLangText(1488, QStringLiteral("Error "));
        texts::setLangText(1489, QStringLiteral(" in "));
        m_folders = std::make_unique<testsupport::TempFolders>();
        m_prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(m_prompt.get());
        datastore::State& st = datastore::current();
        st.DataDir = m_folders->dataDir();
        st.CurAcctFile = QStringLiteral("Acct1.mdb");
        st.CurPassword = kPassword;
        testsupport::createKeyedDatabase(datastore::accountDbPath(), kPassword);
    }
    void cleanup()
    {
        // Checked first, while the prompt still exists: a message that no test announced, or an
        // announced one that did not appear, fails the test here.
        QVERIFY2(m_prompt->allAnswered(),
                 qPrintable(m_prompt->unexpected().join(QLatin1Char('\n'))));
        // Unregister before the reset below, otherwise the platform would hold a pointer to a
        // destroyed prompt.
        platform::setPrompt(nullptr);
        m_prompt.reset();
        m_folders.reset();
        datastore::reset();
    }

    // The writer sends what the pure codec makes of the stored row.
    void pageWriterUsesTheStoredRow_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<bool>("groupStatus");
        QTest::newRow("family 2") << 2 << false;
        QTest::newRow("family 3, group status") << 3 << true;
    }
    void pageWriterUsesTheStoredRow()
    {
        QFETCH(int, family);
        QFETCH(bool, groupStatus);
        makeLock(family);
        FeatureRow row = storedRow();
        row.Feature16 = 15;
        row.Ambush = QStringLiteral("40");
        row.GroupMaster2 = false;
        row.Doorbell = true;
        storeRow(row);

        // The pattern is kept in reply because UpdateRegPack4 changes its argument in place, and
        // the pure codec must start from the same untouched bytes for the comparison to mean
        // anything.
        const QByteArray reply = patternBytes(265, family);
        QByteArray page = reply;
        const std::optional<QByteArray> sent = UpdateRegPack4(page, groupStatus);
        QVERIFY(sent);
        FeaturePageWriteOptions options;
        options.ModelFamily = datastore::familyOfNumber(family);
        options.UpdateGroupStatus = groupStatus;
        // The two results are compared separately: toSend is what goes to the lock, page is what
        // the caller's buffer must hold afterwards.
        const FeaturePageWrite expected = *writeFeaturePage(reply, row, options);
        QCOMPARE(*sent, expected.toSend);
        QCOMPARE(page, expected.page);
        // Positions in these remarks count from 1 and byteAt counts from 0, so position 10 is
        // index 9. The pass time travels as a code and not as seconds: 15 becomes 6.
        QCOMPARE(int(byteAt(*sent, 9)), 6); // pass time 15 (position 10)
        QCOMPARE(int(byteAt(*sent, 5)), 0x4B);
        QCOMPARE(storedRow(), row); // the writer leaves the row alone
    }

    // The exception to the rule that the writer leaves the row alone. On a VRX model a row with
    // Feature1 True is sent with bit 0 of byte 16 clear, although the page came in as all ones,
    // and the row itself is changed to False.
    void vrxWriterStoresFeature1False()
    {
        makeLock(3);
        FeatureRow row = storedRow();
        row.Feature1 = true;
        storeRow(row);
        datastore::current().ModelIsVRX = true;
        QByteArray page(265, '\xFF');
        const std::optional<QByteArray> sent = UpdateRegPack4(page, false);
        QVERIFY(sent);
        QCOMPARE(byteAt(*sent, 16) & 0x01, 0);
        QCOMPARE(storedRow().Feature1, std::optional<bool>(false));
    }

    // Family 2 with Carrel2Mode set selects a different page form. The page starts as all 0xFF,
    // yet bytes 16 and 10 end as 0x08 and 0x01, which shows that these bytes are built up from
    // zero and that the old bits are not merged in.
    void carrel2ModeComesFromTheState()
    {
        makeLock(2);
        datastore::current().Carrel2Mode = true;
        QByteArray page(263, '\xFF');
        const std::optional<QByteArray> sent = UpdateRegPack4(page, true);
        QVERIFY(sent);
        QCOMPARE(sent->size(), 263);
        QCOMPARE(int(byteAt(*sent, 16)), 0x08); // position 17 from 0: only the daylight bit
        QCOMPARE(int(byteAt(*sent, 10)), 0x01); // blank group passage byte: exactly code 1
    }

    // A writer that cannot read the row returns nothing to send and leaves the page alone.
    void pageWriterFailures_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("lockNo");
        QTest::addColumn<int>("pageLength");
        QTest::addColumn<QString>("message");
        // Two kinds of failure are told apart by their message: a database that does not open
        // gives the general error title, the other three name the routine.
        QTest::newRow("wrong password") << "other" << kLock << 265 << "Quillon Error|";
        QTest::newRow("no feature table") << kPassword << 4 << 265 << "UpdateRegPack4 Module";
        QTest::newRow("no current lock") << kPassword << 0 << 265 << "UpdateRegPack4 Module";
        QTest::newRow("page too short") << kPassword << kLock << 19 << "UpdateRegPack4 Module";
    }
    void pageWriterFailures()
    {
        QFETCH(QString, password);
        QFETCH(int, lockNo);
        QFETCH(int, pageLength);
        QFETCH(QString, message);
        // Creates the table for lock 3 only, so the rows that use lock 4 or lock 0 find no feature
        // table although the database opens.
        makeLock(2);
        datastore::current().CurPassword = password;
        datastore::current().CurLockNo = lockNo;
        // The empty text announces one message without fixing its wording. The wording is checked
        // at the end against the data row.
        m_prompt->expectMessage(QString());
        const QByteArray before = patternBytes(pageLength);
        QByteArray page = before;
        QVERIFY(!UpdateRegPack4(page, true));
        // The page is compared as well as the empty result, since it is patched in place and a
        // failure halfway could leave it partly changed.
        QCOMPARE(page, before);
        QCOMPARE(m_prompt->shown().size(), 1);
        QVERIFY2(m_prompt->shown().first().contains(message),
                 qPrintable(m_prompt->shown().first()));
    }

    // A row written to a page and read back from it comes back unchanged.
    void pageRoundTripThroughTheDatabase_data()
    {
        QTest::addColumn<int>("family");
        QTest::newRow("family 2") << 2;
        QTest::newRow("family 3") << 3;
    }
    void pageRoundTripThroughTheDatabase()
    {
        QFETCH(int, family);
        makeLock(family);
        FeatureRow row = storedRow();
        // These flags are set so that they differ from the page that is patched or from the row
        // stored in between, which makes a field that is lost on the way visible.
        row.Feature7 = row.Feature14 = row.ForceUnlock = row.EntPass = row.Grp3Once = true;
        row.AjarSound = true;
        row.G23Pass = true;
        row.EntryDelay = 45;
        row.Feature16 = 10;
        row.DayLight = 5;
        row.Ambush = QStringLiteral("0");
        row.PRVDur = QStringLiteral("30");
        row.DoorNo = 17;
        storeRow(row);

        // Starting from all ones, a False field comes back as False only if the writer really
        // clears its bit.
        QByteArray page(263, '\xFF');
        page[16] = '\0'; // PassOn (the lock's own bit) clear
        const std::optional<QByteArray> sent = UpdateRegPack4(page, true);
        QVERIFY(sent);

        // Something else in the row meanwhile; the receive puts the lock's values back.
        FeatureRow other = newLockRow(family, kLock);
        // These two fields get values of their own so that the comparison can tell a column
        // restored from the page from one left as it was in the table.
        other.GroupMaster3 = false;
        other.LockBit = false;
        storeRow(other);
        // A page received from a lock begins with a lead byte that the sent form does not have, so
        // one byte is put in front before it is read back.
        QCOMPARE(GetFeaturesToDb4(QByteArray(1, '\x06') + *sent, true, false),
                 FeatureReadResult::Stored);
        FeaturePageReadOptions carried;
        carried.ModelFamily = datastore::familyOfNumber(family);
        // Has to agree with the second argument of the read above. Without group status the reader
        // leaves the group columns alone, and the list of expected columns would be too long.
        carried.UpdateGroupStatus = true;
        // Fields the page does not carry keep what the row held before the receive.
        const FeatureRow expected = withColumnsFrom(row, other, featurePageReadColumns(carried));
        // Comparing the joined names of the differing columns with an empty string makes a failure
        // print which columns are wrong.
        QCOMPARE(changedColumns(expected, storedRow()).join(QLatin1Char(',')), QString());
    }

    // A row sent to a lock and received back from it is the row that was sent, whatever its
    // daylight choice and its Feature2: families 2 and 3 through the feature page, family 1
    // through the register block. Only a Null the lock cannot hold comes back as the value sent
    // for it (DayLight 12 on the page, Feature2 False in the register block).
    void sentRowComesBackUnchanged_data()
    {
        // The first two QVariant columns are stored before the send, the two Back columns are
        // expected after the receive. They differ only where a Null cannot survive the trip.
        QTest::addColumn<int>("family");
        QTest::addColumn<QVariant>("dayLight");
        QTest::addColumn<QVariant>("feature2");
        QTest::addColumn<QVariant>("dayLightBack");
        QTest::addColumn<QVariant>("feature2Back");
        // A default-constructed QVariant is invalid and stands for a database Null here, distinct
        // from 0 and from False.
        const QVariant null;
        const QVariant on(true), off(false);
        for (int family : {2, 3}) {
            // On the feature page Feature2 is expected back exactly as stored, Null included, so
            // f2 is passed for both columns. Only the daylight value needs its own expected
            // result: Null is sent as 12 and returns as 12.
            const auto row = [family](const char* name, const QVariant& day, const QVariant& f2,
                                      const QVariant& dayBack) {
                QTest::newRow(qPrintable(QStringLiteral("family %1, %2").arg(family).arg(name)))
                    << family << day << f2 << dayBack << f2;
            };
            row("daylight 12, Feature2 off", 12, off, 12);
            row("daylight 12, Feature2 on", 12, on, 12);
            row("daylight 1, Feature2 null", 1, null, 1);
            row("daylight 24, Feature2 off", 24, off, 24);
            row("daylight 0, Feature2 off", 0, off, 0);
            row("daylight 0, Feature2 on", 0, on, 0);
            row("daylight null, Feature2 off", null, off, 12);
            row("daylight null, Feature2 on", null, on, 12);
        }
        // Family 1 behaves the other way round. The register block does not carry DayLight, so 12,
        // 0 and Null all stay as stored, while Feature2 has a single on or off state there and a
        // Null comes back as False.
        QTest::newRow("family 1, Feature2 on") << 1 << QVariant(12) << on << QVariant(12) << on;
        QTest::newRow("family 1, Feature2 off") << 1 << QVariant(12) << off << QVariant(12) << off;
        QTest::newRow("family 1, Feature2 null")
            << 1 << QVariant(12) << null << QVariant(12) << off;
        QTest::newRow("family 1, daylight 0") << 1 << QVariant(0) << on << QVariant(0) << on;
        QTest::newRow("family 1, daylight null") << 1 << null << off << null << off;
    }
    void sentRowComesBackUnchanged()
    {
        QFETCH(int, family);
        QFETCH(QVariant, dayLight);
        QFETCH(QVariant, feature2);
        QFETCH(QVariant, dayLightBack);
        QFETCH(QVariant, feature2Back);
        makeLock(family);
        FeatureRow row = storedRow();
        row.Feature6 = row.Feature15 = row.Feature3 = true;
        // The flags a new lock leaves unwritten: the lock holds them as off.
        row.G23Pass = row.EntPass = row.ExtPass = row.PrvEnbl = row.RelayOnAjar = false;
        // Set by name through a QVariant, so that the same line can store a number, a flag or a
        // Null.
        setField(row, QStringLiteral("DayLight"), dayLight);
        setField(row, QStringLiteral("Feature2"), feature2);
        storeRow(row);

        // Family 1 locks exchange a 128-byte register block, the other two a feature page, so each
        // branch uses its own writer and reader. From the expected row on, the check is shared.
        if (family == 1) {
            const PatchedBlock patched = patchRegisterBlockFromDb(
                patternBytes(128, 5), false, [](const QString&) {},
                QStringLiteral("UpdateRegPackCarrel"));
            QVERIFY(patched.result.ok());
            QCOMPARE(GetFeaturesToDb(patched.block), FeatureReadResult::Stored);
        } else {
            // A page as a lock reports it: lead byte first, daylight saving on, passage off.
            QByteArray page = patternBytes(265, 5);
            // Bit 0x08 is daylight saving and bit 0x02 is the passage state, which the lock owns.
            // With 0x02 clear the receive leaves PassOn off, as it is in the row that was sent.
            page[16] = '\x08';
            const std::optional<QByteArray> sent = UpdateRegPack4(page, true);
            QVERIFY(sent);
            QCOMPARE(GetFeaturesToDb4(QByteArray(1, '\x06') + *sent, true, false),
                     FeatureReadResult::Stored);
        }

        // Start from what was stored and replace only the two fields under test. Any other column
        // that changed on the way is reported below.
        FeatureRow expected = row;
        setField(expected, QStringLiteral("DayLight"), dayLightBack);
        setField(expected, QStringLiteral("Feature2"), feature2Back);
        QCOMPARE(changedColumns(expected, storedRow()).join(QLatin1Char(',')), QString());
        // And a second send and receive changes nothing more.
        if (family > 1) {
            // A different pattern from the first round, so agreement cannot come from leftover
            // bytes. Byte 16 is not forced this time.
            QByteArray page = patternBytes(265, 9);
            const std::optional<QByteArray> again = UpdateRegPack4(page, true);
            QVERIFY(again);
            QCOMPARE(GetFeaturesToDb4(QByteArray(1, '\x06') + *again, true, false),
                     FeatureReadResult::Stored);
            // The passage bit comes from the page and not from the row, so the expected PassOn is
            // taken from bit 0x02 of the new pattern's byte 16.
            expected.PassOn = (static_cast<uint8_t>(patternBytes(265, 9)[16]) & 0x02) != 0;
            QCOMPARE(changedColumns(expected, storedRow()).join(QLatin1Char(',')), QString());
        }
    }

    void pageReaderStoresOnlyItsFields()
    {
        makeLock(2);
        FeatureRow row = storedRow();
        // These columns get unusual values because the reply below is nearly all zero. If the
        // reader stored a column the page does not carry, its marker would be replaced.
        row.LockBit = false;
        row.MaxLogLength = QStringLiteral("99");
        row.LogMaxSize = QStringLiteral("12");
        row.SendDoor = true;
        row.DoorAjar = true;
        row.Doorbell = true;
        storeRow(row);
        QByteArray reply(265, '\0');
        reply[4] = 42;                      // door 42
        reply[13] = static_cast<char>(200); // daylight out of range
        reply[16] = 0x08;                   // daylight saving in use
        reply[8] = '\x00';                  // group bits (not asked for)
        // With group status not requested, the zero in byte 8 must not reach the GroupMaster
        // columns, which are among the kept ones below.
        QCOMPARE(GetFeaturesToDb4(reply, false, false), FeatureReadResult::Stored);
        const FeatureRow after = storedRow();
        QCOMPARE(after.DoorNo, std::optional<int>(42));
        // The byte held 200, which is no usable daylight value. The reader stores 9 instead of the
        // raw number or a Null.
        QCOMPARE(after.DayLight, std::optional<int>(9));
        // Zero bytes give an empty duress prefix, which is a stored string of length zero and not
        // a Null.
        QCOMPARE(after.Ambush, std::optional<QString>(QString()));
        for (const char* kept :
             {"LockID", "LockBit", "MaxLogLength", "LogMaxSize", "SendDoor", "DoorAjar", "Doorbell",
              "EntrySound", "GroupMaster1", "GroupMaster4", "Feature2"})
            QCOMPARE(fieldValue(after, QString::fromLatin1(kept)),
                     fieldValue(row, QString::fromLatin1(kept)));
    }

    // The third argument says that the data is being saved as a new lock. Then the door number
    // comes from DoorNoText in the state, here 33, and the 7 in the reply is ignored. The second
    // read, without that flag, stores the 7.
    void saveAsNewLockKeepsTheNewDoor()
    {
        makeLock(3);
        datastore::current().DoorNoText = QStringLiteral("33");
        QByteArray reply(265, '\0');
        reply[4] = 7;
        QCOMPARE(GetFeaturesToDb4(reply, false, true), FeatureReadResult::Stored);
        QCOMPARE(storedRow().DoorNo, std::optional<int>(33));
        QCOMPARE(GetFeaturesToDb4(reply, false, false), FeatureReadResult::Stored);
        QCOMPARE(storedRow().DoorNo, std::optional<int>(7));
    }

    // The account file named here does not exist, so an attempt to open it would end in a message.
    // The empty page has to be recognised before the database is touched.
    void emptyPageOpensNothing()
    {
        datastore::current().CurAcctFile = QStringLiteral("Missing.mdb");
        datastore::current().CurLockNo = kLock;
        QCOMPARE(GetFeaturesToDb4(QByteArray(), true, false), FeatureReadResult::NothingToRead);
        QVERIFY(m_prompt->shown().isEmpty());
    }

    // Readers that cannot store show why and store nothing.
    void readerFailures_data()
    {
        QTest::addColumn<bool>("registerBlock");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        const int dbFail = int(FeatureReadResult::DatabaseFailure);
        const int bad = int(FeatureReadResult::BadInput);
        QTest::newRow("page, wrong password") << false << "x" << 265 << dbFail << "Quillon Error|";
        QTest::newRow("page too short")
            << false << kPassword << 19 << bad << "GetFeaturesToDb4 Module";
        QTest::newRow("block, wrong password") << true << "x" << 128 << dbFail << "Quillon Error|";
        // 122 bytes end at index 121, before byte 123, which holds Feature5. The block is
        // therefore refused as a whole instead of being read in part.
        QTest::newRow("block too short")
            << true << kPassword << 122 << bad << "GetFeaturesToDb Module";
    }
    void readerFailures()
    {
        QFETCH(bool, registerBlock);
        QFETCH(QString, password);
        QFETCH(int, length);
        QFETCH(int, result);
        QFETCH(QString, message);
        // The register block belongs to family 1 and the feature page to family 2 here, so the
        // lock is created to suit the reader that will be called.
        makeLock(registerBlock ? 1 : 2);
        const FeatureRow before = storedRow();
        datastore::current().CurPassword = password;
        m_prompt->expectMessage(QString());
        const QByteArray bytes(length, '\x11');
        const FeatureReadResult r =
            registerBlock ? GetFeaturesToDb(bytes) : GetFeaturesToDb4(bytes, true, false);
        QCOMPARE(int(r), result);
        QVERIFY2(m_prompt->shown().value(0).contains(message),
                 qPrintable(m_prompt->shown().value(0)));
        datastore::current().CurPassword = kPassword;
        // The whole row is compared, so a reader that stored a few columns before it failed would
        // be noticed.
        QCOMPARE(storedRow(), before);
    }

    void registerReaderStoresOnlyItsFields()
    {
        makeLock(1);
        FeatureRow row = storedRow();
        row.DayLight = 4;
        row.DoorNo = 50;
        storeRow(row);
        QByteArray block = patternBytes(128, 5);
        block[108] = 9; // the lock's door number: not the codec's
        // With 0xB7 here the test expects the prefix 07: the low half gives the 7, and the high
        // half B, which is no decimal digit, ends up as 0.
        block[119] = '\xB7';
        QCOMPARE(GetFeaturesToDb(block), FeatureReadResult::Stored);
        const FeatureRow after = storedRow();
        // The row passed to the pure codec supplies the fields that the block lacks. DoorNo and
        // DayLight therefore keep 50 and 4, whatever byte 108 says.
        QCOMPARE(after, *readRegisterBlock(block, row));
        QCOMPARE(after.Ambush, std::optional<QString>(QStringLiteral("07")));
        QCOMPARE(after.DoorNo, std::optional<int>(50));
        QCOMPARE(after.DayLight, std::optional<int>(4));
    }

    // Family 1: the row patched into a block and read back from it comes back unchanged.
    void registerRoundTripThroughTheDatabase()
    {
        makeLock(1);
        FeatureRow row = storedRow();
        row.Feature1 = row.Feature8 = row.Feature13 = row.Feature17 = true;
        // Set to False explicitly, because a Null would come back as False and count as a
        // difference.
        row.Feature2 = false;
        row.Feature4 = 9;
        row.Feature5 = 1;
        row.Feature16 = 15;
        row.Ambush = QStringLiteral("5");
        storeRow(row);
        std::vector<QString> statuses;
        const PatchedBlock patched = patchRegisterBlockFromDb(
            patternBytes(128, 1), true, [&](const QString& s) { statuses.push_back(s); },
            QStringLiteral("UpdateRegPackCarrel"));
        QVERIFY(patched.result.ok());
        // The status callback reports a missing Ambush column. This table has one, so nothing may
        // be reported.
        QVERIFY(statuses.empty());
        QCOMPARE(patched.block, *patchRegisterBlock(patternBytes(128, 1), row, true));

        // Overwrites the row with new-lock values first. Otherwise a reader that stored nothing
        // would pass, since the old values would still be there.
        const FeatureRow other = newLockRow(1, kLock);
        storeRow(other);
        QCOMPARE(GetFeaturesToDb(patched.block), FeatureReadResult::Stored);
        const FeatureRow expected = withColumnsFrom(row, other, registerBlockColumns());
        QCOMPARE(changedColumns(expected, storedRow()).join(QLatin1Char(',')), QString());
    }

    // Both device paths (first and second generation) rebuild packet 12 from the block a device
    // send framed there, and leave the packet alone when the row cannot be read.
    void deviceWriterReframesPacket12_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::addColumn<int>("family");
        QTest::newRow("first generation") << false << 1;
        // The second generation frames 132-byte blocks whatever family the current lock has.
        QTest::newRow("second generation") << true << 1;
        QTest::newRow("second generation, family-3 lock current") << true << 3;
    }
    void deviceWriterReframesPacket12()
    {
        QFETCH(bool, secondGeneration);
        QFETCH(int, family);
        // Both generations have the same call form and result type, so the checks below run
        // unchanged for either. It is called three times: for success, for a wrong password and
        // for a short packet.
        const auto write = [&] {
            return secondGeneration ? device::carrel2::UpdateRegPackCarrel2({})
                                    : UpdateRegPackCarrel({});
        };
        makeLock(1);
        FeatureRow row = storedRow();
        row.Feature3 = true;
        row.Feature16 = 10;
        storeRow(row);
        // A summer afternoon: daylight saving is in force whenever the test runs.
        struct SummerClock : platform::Clock {
            qint64 nowMs() const override { return 0; }
            QDateTime currentDateTime() const override
            {
                return QDateTime(QDate(2026, 7, 1), QTime(15, 0));
            }
            void sleepMs(int) override {}
        } summer;
        // The device writers take no daylight argument. The fixed summer time makes their result
        // comparable with the pure codec called with true below.
        platform::setClock(&summer);
        locklink::reset();
        // Changes the family in the state only, while the table stays the one made for family 1.
        // The second-generation writer must still produce the register block.
        if (secondGeneration)
            datastore::current().ModelFamily = datastore::familyOfNumber(family);
        const QByteArray framed = locklink::XmodemBlock(12, patternBytes(128, 1));
        const QByteArray packet11 = locklink::XmodemBlock(11, patternBytes(128, 2));
        locklink::current().PacketTable[12] = framed;
        // A neighbour with different content, to show that only packet 12 is rewritten.
        locklink::current().PacketTable[11] = packet11;
        QVERIFY(write().ok());
        const QByteArray packet = locklink::current().PacketTable[12];
        const QByteArray expectedBlock = *patchRegisterBlock(patternBytes(128, 1), row, true);
        QCOMPARE(packet, locklink::XmodemBlock(12, expectedBlock));
        // 128 data bytes plus 3 bytes in front and 1 check byte behind make 132.
        QCOMPARE(packet.size(), 132);
        QCOMPARE(locklink::current().PacketTable[11], packet11);

        // The successful write replaced packet 12, so the original is put back before the failure
        // is tried. The comparison after it relies on this.
        locklink::current().PacketTable[12] = framed;
        datastore::current().CurPassword = QStringLiteral("wrong");
        m_prompt->expectMessage(QStringLiteral("Not a valid password."));
        const RegisterWriteResult failed = write();
        QCOMPARE(failed.status(), RegisterWriteResult::Status::DatabaseFailure);
        QCOMPARE(locklink::current().PacketTable[12], framed);

        // A packet too short to hold a register block is refused under the writer's own name.
        const QByteArray cut = framed.left(100);
        locklink::current().PacketTable[12] = cut;
        // The right password has to be back, otherwise the writer would stop at the database and
        // the short packet would not be what it complains about.
        datastore::current().CurPassword = kPassword;
        m_prompt->expectMessage(QString());
        QCOMPARE(write().status(), RegisterWriteResult::Status::BadBlock);
        QCOMPARE(locklink::current().PacketTable[12], cut);
        const QString name = secondGeneration ? QStringLiteral("UpdateRegPackCarrel2 Module")
                                              : QStringLiteral("UpdateRegPackCarrel Module");
        QVERIFY2(m_prompt->shown().last().contains(name), qPrintable(m_prompt->shown().last()));
        platform::setClock(nullptr);
    }

    // A table from before the duress prefix: the block goes with byte 120 = 0 after text 1403.
    void registerWriterWithoutAmbushColumn()
    {
        // A minimal older Feature table: the columns the register block uses, Ambush missing.
        {
            // The inner block closes this connection before the writer opens its own.
            platform::Database db = openDb();
            platform::TableDef def;
            // The table name ends in the lock number, so CurLockNo = 5 below is what leads the
            // writer to this table.
            def.name = QStringLiteral("Feature5");
            for (int n = 1; n <= 17; ++n) {
                // Features 4, 5 and 16 hold numbers, the remaining ones are flags. The types must
                // fit, because the row is read with the same codec as a regular table.
                const bool number = n == 4 || n == 5 || n == 16;
                def.add(QStringLiteral("Feature%1").arg(n),
                        number ? platform::FieldType::Byte : platform::FieldType::Boolean);
            }
            db.createTable(def);
            db.execute(
                QStringLiteral("INSERT INTO Feature5 (Feature3, Feature4, Feature5, Feature16) "
                               "VALUES (?, ?, ?, ?)"),
                {true, 7, 30, 10});
        }
        datastore::current().CurLockNo = 5;
        QStringList statuses;
        // 0x5A is neither 0 nor any value inserted above, and its bit 0 is clear. The zero at byte
        // 120 and the set bit at byte 107 must therefore come from the writer.
        QByteArray block(128, '\x5A');
        const PatchedBlock patched = patchRegisterBlockFromDb(
            block, false, [&](const QString& s) { statuses << s; },
            QStringLiteral("UpdateRegPackCarrel"));
        QVERIFY(patched.result.ok());
        // The missing column is reported through the status callback and not through the prompt.
        // The write goes on, which is why the result above is ok.
        QCOMPARE(statuses, QStringList{QStringLiteral("No Ambush Field")});
        QCOMPARE(int(byteAt(patched.block, 120)), 0);
        QCOMPARE(int(byteAt(patched.block, 121)), 7);
        QCOMPARE(int(byteAt(patched.block, 123)), 30);
        QCOMPARE(int(byteAt(patched.block, 100)), 5);
        QCOMPARE(byteAt(patched.block, 107) & 0x01, 1);
    }

    // The second-generation device writer on a table without Ambush: text 1403, byte 120 = 0,
    // packet 12 framed again and the write counted as done.
    void deviceWriter2WithoutAmbushColumn()
    {
        {
            platform::Database db = openDb();
            platform::TableDef def;
            def.name = QStringLiteral("Feature6");
            for (int n = 1; n <= 17; ++n) {
                const bool number = n == 4 || n == 5 || n == 16;
                def.add(QStringLiteral("Feature%1").arg(n),
                        number ? platform::FieldType::Byte : platform::FieldType::Boolean);
            }
            db.createTable(def);
            db.execute(QStringLiteral("INSERT INTO Feature6 (Feature4, Feature5, Feature16) "
                                      "VALUES (?, ?, ?)"),
                       {3, 40, 15});
        }
        // Selects the hand-made table Feature6. makeLock is not used, as it would create a current
        // table that has the Ambush column.
        datastore::current().CurLockNo = 6;
        locklink::reset();
        QByteArray block(128, '\x5A');
        locklink::current().PacketTable[12] = locklink::XmodemBlock(12, block);
        QStringList statuses;
        QVERIFY(
            device::carrel2::UpdateRegPackCarrel2([&](const QString& s) { statuses << s; }).ok());
        QCOMPARE(statuses, QStringList{QStringLiteral("No Ambush Field")});
        const QByteArray packet = locklink::current().PacketTable[12];
        QCOMPARE(packet.size(), 132);
        const QByteArray data = packet.mid(3, 128);
        // Framing the extracted data again must give the same packet, which proves that the check
        // byte was renewed for the changed data and not kept from the old frame.
        QCOMPARE(packet, locklink::XmodemBlock(12, data));
        // Was 0x5A in the framed block, so the writer cleared it and did not just leave it alone.
        QCOMPARE(int(byteAt(data, 120)), 0);
        QCOMPARE(int(byteAt(data, 121)), 3);
        QCOMPARE(int(byteAt(data, 123)), 40);
        QCOMPARE(int(byteAt(data, 100)), 6);
    }

    void registerWriterFailures_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password")
            << "x" << 128 << int(RegisterWriteResult::Status::DatabaseFailure) << "Quillon Error|";
        // 100 bytes end before the prefix and Feature bytes around 120, so the block cannot be
        // patched.
        QTest::newRow("short block")
            << kPassword << 100 << int(RegisterWriteResult::Status::BadBlock)
            << "UpdateRegPackCarrel Module";
    }
    void registerWriterFailures()
    {
        QFETCH(QString, password);
        QFETCH(int, length);
        QFETCH(int, status);
        QFETCH(QString, message);
        makeLock(1);
        datastore::current().CurPassword = password;
        m_prompt->expectMessage(QString());
        const QByteArray block = patternBytes(length);
        const PatchedBlock patched =
            patchRegisterBlockFromDb(block, false, {}, QStringLiteral("UpdateRegPackCarrel"));
        QVERIFY(!patched.result.ok());
        QCOMPARE(int(patched.result.status()), status);
        // On failure the caller gets its own bytes back unchanged, next to the failed result.
        QCOMPARE(patched.block, block);
        QVERIFY2(m_prompt->shown().value(0).contains(message),
                 qPrintable(m_prompt->shown().value(0)));
    }
};

// Runs with a core application only, so no display is needed. The include below brings in the
// meta-object code, which is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFeatureCodecs)
#include "tst_featurecodecs.moc"
