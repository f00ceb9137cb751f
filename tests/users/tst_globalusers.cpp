/*
 * Exercises the rules for global user codes and the writes that carry a user's record from the
 * Users table into the lock slots that user holds. A test builds an account through the fixture,
 * calls one rule or write, then reads back the user row, the slots and the door bits, since these
 * three places have to agree. Several tests make a write fail or run out of codes midway and check
 * that nothing of it stays. The pure text rules for typing, number formats and name search come
 * last and need no account data.
 */
#include "GlobalUsersFixture.h"

#include "users/FormRules.h"
#include "users/GlobalUserWrites.h"
#include "users/GlobalUsers.h"
#include "users/HeldSlots.h"
#include "users/PinRules.h"

#include <QTest>

using namespace users;

// Qt Test runs init before and cleanup after a test method, and again around each of its data
// rows, so a row starts on a fresh account and can't lean on what an earlier row wrote.
class TestGlobalUsers : public QObject {
    Q_OBJECT
    std::unique_ptr<GlobalUsersFixture> fx;

    // Users 5 "123", 9 "123456", 17 "4567"; lock 1 in door 3 with ambush "73".
    void codeRulesAccount()
    {
        // User 5's code is the beginning of user 9's, so one typed code can conflict with both
        // users and the rows can show which of them is named.
        fx->setUser(5, "Code", "123");
        fx->setUser(9, "Code", "123456");
        fx->setUser(17, "Code", "4567");
        fx->addLock(1, 3, "73");
    }

private slots:
    void init() { fx = std::make_unique<GlobalUsersFixture>(); }
    void cleanup()
    {
        // The check for unanswered prompts has to come before the reset, because the prompt is
        // reached through the fixture and is gone with it.
        QVERIFY(fx->prompt->allAnswered());
        fx.reset();
    }

    void checkcode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("skip"); // 0: nobody
        QTest::addColumn<QString>("answer");
        QTest::newRow("empty") << "" << 0 << "Good";
        // A single digit is refused as such: no stored code is equal to it or a prefix of it, yet
        // the answer is not Good.
        QTest::newRow("one digit") << "7" << 0 << "Bad";
        QTest::newRow("the ambush code") << "73" << 0 << "match for the Ambush code in door: 3";
        // 123456 equals user 9's code and also begins with user 5's 123. User 5 is the one
        // reported, as a Subset and not as a Duplicate.
        QTest::newRow("shortest prefix wins") << "123456" << 0 << "Subset of Global User : 5";
        QTest::newRow("skipping 5 finds 9")
            << "123456" << 5 << "Duplicate of existing code for Global User : 9";
        // Without the skipped user, 4567 would be a duplicate of user 17's own code, and saving a
        // record with its PIN unchanged would be refused.
        QTest::newRow("own code skipped") << "4567" << 17 << "Good";
        QTest::newRow("begins with 17's code") << "456789" << 0 << "Subset of Global User : 17";
        // The prefix rule works in one direction: a stored code that begins the new one is a
        // conflict, but 456, which only begins the stored 4567, passes.
        QTest::newRow("a longer code is no conflict") << "456" << 0 << "Good";
        // The ambush code follows the same prefix rule as user codes: 731000 begins with 73 and is
        // refused although the two are not equal.
        QTest::newRow("begins with the ambush")
            << "731000" << 0 << "match for the Ambush code in door: 3";
        QTest::newRow("conflict before ambush") << "1237" << 0 << "Subset of Global User : 5";
        QTest::newRow("clean") << "888888" << 0 << "Good";
    }
    void checkcode()
    {
        QFETCH(QString, code);
        QFETCH(int, skip);
        QFETCH(QString, answer);
        codeRulesAccount();
        // User numbers start at 1, so 0 can stand for nobody in the data column and becomes an
        // empty optional here.
        QCOMPARE(Checkcode(code, skip ? std::optional<int>(skip) : std::nullopt), answer);
    }

    void checkcodeNamesFirstLockOfTwoAndLowestUser()
    {
        // Lock 4 in door 12 is added before lock 2 in door 8, and the answer names door 12, so
        // neither the lower lock number nor the lower door decides. For users it is the lower
        // number that counts: 20 is named although 30 was given the code first.
        fx->addLock(4, 12, "55");
        fx->addLock(2, 8, "55");
        fx->setUser(30, "Code", "999");
        fx->setUser(20, "Code", "999");
        QCOMPARE(Checkcode("551234"), QString("match for the Ambush code in door: 12"));
        QCOMPARE(Checkcode("999"), QString("Duplicate of existing code for Global User : 20"));
        // Skipping user 20 takes only that user out of the comparison; user 30 with the same code
        // is still found.
        QCOMPARE(Checkcode("999", 20), QString("Duplicate of existing code for Global User : 30"));
    }

    void checkcodeWithoutDatabaseAnswersBad()
    {
        // Checkcode takes no database argument and opens the account with the password of the
        // current state. When that fails it shows the message and answers Bad, so a code that
        // could not be checked is not taken as good.
        datastore::current().CurPassword = "wrong";
        fx->prompt->expectMessage("Not a valid password");
        QCOMPARE(Checkcode("123456"), QString("Bad"));
    }

    void proxTypes_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("withPin"); // -1: unchanged
        QTest::addColumn<int>("withoutPin");
        // The types come in pairs: the odd number is the even one below it plus a PIN. Type 2
        // becomes 3 when a PIN is added, 3 goes back to 2 when it is removed, and a type already
        // on the wanted side stays.
        QTest::newRow("0") << QVariant("0") << 1 << 0;
        QTest::newRow("1") << QVariant("1") << 1 << 0;
        QTest::newRow("2") << QVariant("2") << 3 << 2;
        QTest::newRow("3") << QVariant("3") << 3 << 2;
        QTest::newRow("4") << QVariant("4") << 5 << 4;
        QTest::newRow("5") << QVariant("5") << 5 << 4;
        // A stored value other than 0 to 5 gives no answer, which the test reads as -1. Callers
        // then leave the column as it is.
        QTest::newRow("empty") << QVariant("") << -1 << -1;
        QTest::newRow("null") << QVariant() << -1 << -1;
        QTest::newRow("6") << QVariant("6") << -1 << -1;
        QTest::newRow("letter") << QVariant("x") << -1 << -1;
    }
    void proxTypes()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, withPin);
        QFETCH(int, withoutPin);
        QCOMPARE(proxTypeWithPin(stored).value_or(-1), withPin);
        QCOMPARE(proxTypeWithoutPin(stored).value_or(-1), withoutPin);
    }

    // Two locks in door 2 (both hold user 7), door 5's bit set without a lock, the master slot
    // of door 7 and two slots of user 7 in lock 1.
    void walkVisitsEveryHeldSlot()
    {
        // The arguments are lock number, then door. Locks 1 and 2 share door 2, so the walk has to
        // look at more than the first lock of a door.
        fx->addLock(1, 2);
        fx->addLock(2, 2);
        fx->addLock(3, 7);
        fx->addLock(4, 9); // the user's bit for door 9 is not set: never visited
        fx->hold(7, 1, 2, 40, "1");
        fx->hold(7, 1, 2, 41, "3");
        fx->hold(7, 2, 2, 60, "1");
        fx->hold(7, 3, 7, 1, "1");
        // Only the slot is marked with user 7, not the user's bit for door 9. The walk goes by the
        // door bits, so this slot is neither listed nor written below.
        fx->setSlot(4, 80, "GblUsNo", 7);
        // A door bit with no lock behind it must be passed over without an error, and the write
        // must leave the bit set.
        fx->setDoorBit(7, 5, "UserInLock", true);

        const QVector<HeldSlot> held = heldSlots(fx->db(), 7);
        QStringList seen;
        for (const HeldSlot& s : held)
            seen << QStringLiteral("%1/%2/%3").arg(s.door).arg(s.lockNo).arg(s.userNumber);
        // The order is by door, then lock, then slot, and a user with two slots in one lock
        // appears once for each of them.
        QCOMPARE(seen, QStringList({"2/1/40", "2/1/41", "2/2/60", "7/3/1"}));

        GlobalUserRecord r;
        r.firstName = " Ann ";
        r.lastName = "Lee";
        // The trailing blank shows a difference between the two targets: the slots take the card
        // number as it stands, the Users row takes it trimmed.
        r.cardId = "12345 ";
        r.groups = {true, false, true, false};
        r.levels = {false, true, false, false};
        writeThroughFields(fx->db(), 7, r, true, true, AllSlotFields);
        for (const auto& [lock, slotNo] : {std::pair{1, 40}, {1, 41}, {2, 60}, {3, 1}}) {
            QCOMPARE(fx->slot(lock, slotNo, "Name").toString(), QString("Ann Lee"));
            QCOMPARE(fx->slot(lock, slotNo, "CardID").toString(), QString("12345 "));
            // A true Boolean column reads back as -1 and a false one as 0, so comparing with 1
            // would fail.
            QCOMPARE(fx->slot(lock, slotNo, "Group1").toInt(), -1);
            QCOMPARE(fx->slot(lock, slotNo, "Group2").toInt(), 0);
            QCOMPARE(fx->slot(lock, slotNo, "Level1").toInt(), 0);
            QCOMPARE(fx->slot(lock, slotNo, "Level2").toInt(), -1);
        }
        // Slot 80 of lock 4 carries the user's number but was outside the walk, so its name is
        // still empty.
        QCOMPARE(fx->slot(4, 80, "Name").toString(), QString());
        QCOMPARE(fx->user(7, "User").toString(), QString("Ann Lee"));
        QCOMPARE(fx->user(7, "CardID").toString(), QString("12345"));
        QVERIFY(fx->doorBit(7, 5, "UserInLock"));
    }

    void walkWritesOnlyTheFieldsAsked()
    {
        fx->addLock(1, 2);
        fx->hold(7, 1, 2, 40, "1");
        fx->setSlot(1, 40, "Level3", true);
        GlobalUserRecord r;
        r.firstName = "Bo";
        r.groups = {false, true, false, false};
        // The group flags are consecutive bits, so shifting the first by one selects Group2 alone.
        // The record also differs from the slot in name and Level3, and neither may be written.
        writeThroughFields(fx->db(), 7, r, true, true, SlotGroup1 << 1);
        QCOMPARE(fx->slot(1, 40, "Group2").toInt(), -1);
        QCOMPARE(fx->slot(1, 40, "Name").toString(), QString("Someone"));
        QCOMPARE(fx->slot(1, 40, "Level3").toInt(), -1);
    }

    void walkOverAMissingLockTableWritesNothing()
    {
        fx->addLock(1, 2);
        fx->addLock(2, 3);
        fx->hold(7, 1, 2, 40, "1");
        fx->hold(7, 2, 3, 40, "1");
        // Door 2 comes before door 3 in the walk, so lock 1 could be written before the missing
        // table of lock 2 is met. Neither its slot nor the user row may keep a change after the
        // error.
        fx->db().execute("DROP TABLE [User Data 2]");
        GlobalUserRecord r;
        r.firstName = "Changed";
        QVERIFY_THROWS_EXCEPTION(platform::DbError,
                                 writeThroughFields(fx->db(), 7, r, true, true, SlotName));
        QCOMPARE(fx->slot(1, 40, "Name").toString(), QString("Someone"));
        QCOMPARE(fx->user(7, "FirstName"), QVariant());
    }

    void doorSetThatIsNotHexHoldsNoDoor()
    {
        fx->addLock(1, 2);
        fx->hold(7, 1, 2, 40, "1");
        // G is no hex digit, so the door set can't be read and counts as empty. The save still
        // updates the user row, leaves the slot alone and does not overwrite the unreadable text.
        fx->setUser(7, "UserInLock", "0G");
        QVERIFY(heldSlots(fx->db(), 7).isEmpty());
        GlobalUserRecord r;
        r.firstName = "Changed";
        writeThroughFields(fx->db(), 7, r, true, true, SlotName);
        QCOMPARE(fx->user(7, "FirstName").toString(), QString("Changed"));
        QCOMPARE(fx->slot(1, 40, "Name").toString(), QString("Someone"));
        QCOMPARE(fx->user(7, "UserInLock").toString(), QString("0G"));
    }

    void saveKeepsColumnsWithinWidthsAndReadsWhole()
    {
        // Reading trims the blanks on both sides, and the Null columns arrive in the record as
        // empty strings.
        fx->setUser(3, "FirstName", "  Bartholomew-Maximus  ");
        fx->setUser(3, "Code", QVariant());
        const GlobalUserRecord loaded = *readGlobalUser(fx->db(), 3);
        QCOMPARE(loaded.firstName, QString("Bartholomew-Maximus"));
        QCOMPARE(loaded.comments, QString());
        GlobalUserRecord r = loaded;
        // The values are longer than their columns so that the cut shows: 25 letters become 20 in
        // FirstName, and 300 characters become 255 in Comments.
        r.firstName = QString(25, 'F');
        r.lastName = QString(25, 'L');
        r.comments = QString(300, 'c');
        r.code = "  4242 ";
        saveGlobalUser(fx->db(), 3, r, true);
        QCOMPARE(fx->user(3, "FirstName").toString(), QString(20, 'F'));
        // The display name is built from the first name already cut to 20, a blank and the last
        // name, then cut to 30 in total, which leaves room for 9 of the letters L.
        QCOMPARE(fx->user(3, "User").toString(), QString(20, 'F') + ' ' + QString(9, 'L'));
        QCOMPARE(fx->user(3, "Comments").toString().size(), 255);
        QCOMPARE(fx->user(3, "Code").toString(), QString("4242"));
        // A field left empty in the record is stored as an empty string, not as Null.
        QCOMPARE(fx->user(3, "Address"), QVariant(QString("")));
        r.code = "999999";
        // With the last argument false the code column is left out of the write, so 999999 in the
        // record is ignored and 4242 stays.
        saveGlobalUser(fx->db(), 3, r, false);
        QCOMPARE(fx->user(3, "Code").toString(), QString("4242"));
        // There is no row for user 5000. Saving to it throws, so a write that reaches no user is
        // not passed over silently.
        QVERIFY_THROWS_EXCEPTION(platform::DbError, saveGlobalUser(fx->db(), 5000, r, true));
    }

    void namesListAndDoors()
    {
        fx->setUser(2, "User", "Ann Lee");
        // Card data tints the name when it has twelve characters after trimming; the eleven
        // characters of user 3 do not.
        fx->setUser(2, "RawCardData", " 0123456789AB ");
        fx->setUser(3, "RawCardData", "0123456789A");
        fx->addLock(1, 1, {}, "VR2");
        fx->addLock(2, 2, {}, "VR6");
        fx->addLock(3, 3, {}, "VK2");
        fx->addLock(4, 3, {}, "VR5"); // the second lock of door 3: the first gives the model
        // The door sets have 24 hex digits, which is 96 doors, so a lock in door 97 has no bit of
        // its own and must not upset the reading.
        fx->addLock(5, 97, {}, "VR5");
        const QVector<NameRow> rows = readNamesList(fx->db());
        QCOMPARE(rows.size(), 2000);
        // The list counts from 0 and the users from 1, so rows[1] is user 2.
        QCOMPARE(rows[1].name, QString("Ann Lee"));
        QVERIFY(rows[1].cardTint);
        QVERIFY(!rows[2].cardTint);
        QVERIFY(rows[0].nameIsNull);
        const DoorLocks locks = readDoorLocks(fx->db());
        QCOMPARE(locks.model[3], QString("VK2"));
        QVERIFY(!locks.hasLock[4]);

        // The lowest bit of the last hex digit is door 1. 05 is binary 0101, so the user is in
        // doors 1 and 3; the enabled set has only door 1, which leaves door 3 disabled.
        fx->setUser(2, "UserInLock", "05");
        fx->setUser(2, "UserEnabled", "000000000000000000000001");
        auto colours = doorColours(locks, readUserDoors(fx->db(), 2));
        QCOMPARE(colours[1], DoorColour::Enabled);
        QCOMPARE(colours[2], DoorColour::NotIn);
        QCOMPARE(colours[3], DoorColour::Disabled);
        QCOMPARE(colours[4], DoorColour::NoLock);
        colours = doorColours(locks, readUserDoors(fx->db(), 1));
        QCOMPARE(colours[1], DoorColour::NotIn);
        // Here a set that is not hex throws, whereas the slot walk takes the same kind of text as
        // no doors. Code that colours the doors has to expect the exception.
        fx->setUser(2, "UserInLock", "XY");
        QVERIFY_THROWS_EXCEPTION(datastore::HexFormatError,
                                 doorColours(locks, readUserDoors(fx->db(), 2)));
    }

    void appendUserRowStopsAtTheLastUserId()
    {
        QCOMPARE(appendUserRow(fx->db()), 2001);
        QCOMPARE(fx->user(2001, "User"), QVariant());
        // Moving the last row to 32767 uses up the user numbers. The next call answers 0 and adds
        // no row, so the count stays at 2001.
        fx->db().execute("UPDATE Users SET UserID = 32767 WHERE UserID = 2001");
        QCOMPARE(appendUserRow(fx->db()), 0);
        QCOMPARE(fx->db().scalar("SELECT count(*) FROM Users").toInt(), 2001);
    }

    void pinWrite_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("0 given a PIN") << "0"
                                       << "4321"
                                       << "1" << false;
        QTest::newRow("1 keeps its PIN") << "1"
                                         << "4321"
                                         << "1" << false;
        QTest::newRow("2 given a PIN") << "2"
                                       << "4321"
                                       << "3" << false;
        QTest::newRow("4 given a PIN") << "4"
                                       << "4321"
                                       << "5" << false;
        // An unknown type is not turned into a valid one: the slot takes the new code but keeps
        // its empty type, and the user stays in it.
        QTest::newRow("empty stays") << ""
                                     << "4321"
                                     << "" << false;
        // Type 1 without its PIN becomes 0, which leaves the slot no credential, so the slot is
        // emptied and the user leaves the door.
        QTest::newRow("1 loses its PIN") << "1"
                                         << ""
                                         << "0" << true;
        // Types 3 and 5 still have a card after the PIN is gone, so they drop to 2 and 4 and the
        // user keeps the slot.
        QTest::newRow("3 keeps the card") << "3"
                                          << ""
                                          << "2" << false;
        QTest::newRow("5 keeps the card") << "5"
                                          << ""
                                          << "4" << false;
        QTest::newRow("0 without PIN leaves") << "0"
                                              << ""
                                              << "0" << true;
    }
    void pinWrite()
    {
        QFETCH(QString, before);
        QFETCH(QString, pin);
        QFETCH(QString, after);
        QFETCH(bool, leaves);
        fx->addLock(1, 4);
        fx->addLock(2, 6);
        fx->hold(7, 1, 4, 40, before, "1111");
        // The second lock holds a card type in every row, so the user must stay in door 6 even
        // when door 4 is left.
        fx->hold(7, 2, 6, 50, "3", "1111");
        GlobalUserRecord r;
        r.firstName = "Ann";
        // The result lists the doors the user has left, not the doors written.
        const QVector<int> left = writePin(fx->db(), 7, r, pin, true);
        QCOMPARE(fx->slot(1, 40, "ProxType").toString(), after);
        QCOMPARE(fx->slot(1, 40, "Code").toString(), pin);
        QCOMPARE(fx->user(7, "Code").toString(), pin);
        QCOMPARE(fx->user(7, "FirstName").toString(), QString("Ann"));
        QCOMPARE(left, leaves ? QVector<int>{4} : QVector<int>{});
        // Leaving clears the slot's user number, name and status together with both door bits. If
        // only some of them went, the slot and the user row would contradict each other.
        QCOMPARE(fx->slot(1, 40, "GblUsNo").toInt(), leaves ? 0 : 7);
        QCOMPARE(fx->slot(1, 40, "Name").toString(), leaves ? QString() : QString("Someone"));
        QCOMPARE(fx->slot(1, 40, "Status1").toInt(), leaves ? 0 : -1);
        QCOMPARE(fx->doorBit(7, 4, "UserInLock"), !leaves);
        QCOMPARE(fx->doorBit(7, 4, "UserEnabled"), !leaves);
        QVERIFY(fx->doorBit(7, 6, "UserInLock"));
    }

    void pinRemovalKeepsDoorWhileAnotherSlotHoldsIt()
    {
        // Slot 40 is type 1 and is emptied, while slot 41 is type 3 and keeps the user as type 2.
        // The door bit covers the whole door, so it may be cleared only when no slot there holds
        // the user any more.
        fx->addLock(1, 4);
        fx->hold(7, 1, 4, 40, "1", "1111");
        fx->hold(7, 1, 4, 41, "3", "1111");
        writePin(fx->db(), 7, GlobalUserRecord{}, "", true);
        QCOMPARE(fx->slot(1, 40, "GblUsNo").toInt(), 0);
        QCOMPARE(fx->slot(1, 41, "ProxType").toString(), QString("2"));
        QCOMPARE(fx->slot(1, 41, "Code").toString(), QString());
        QVERIFY(fx->doorBit(7, 4, "UserInLock"));
    }

    void unchangedPinWritesNoSlot()
    {
        fx->addLock(1, 4);
        fx->hold(7, 1, 4, 40, "0", "1111");
        // With the last argument false the slots are not visited: type 0 would otherwise have
        // become 1. The code still goes into the user row.
        writePin(fx->db(), 7, GlobalUserRecord{}, "1111", false);
        QCOMPARE(fx->slot(1, 40, "ProxType").toString(), QString("0"));
        QCOMPARE(fx->user(7, "Code").toString(), QString("1111"));
    }

    void checkPin_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("master"); // user 7 holds the master slot of door 9
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail");
        // Two digits are refused for their length before the code rule is asked; three digits are
        // enough to reach it.
        QTest::newRow("two digits") << "12" << false << int(PinVerdict::TooShort) << "";
        QTest::newRow("taken") << "123" << false << int(PinVerdict::CodeRule)
                               << "Duplicate of existing code for Global User : 5";
        // User 8 already has 407182, which would make it a duplicate, but the code passed to the
        // check as the factory code is exempt and may be shared.
        QTest::newRow("factory code passes")
            << "407182" << false << int(PinVerdict::Accepted) << "";
        QTest::newRow("empty") << "" << false << int(PinVerdict::Accepted) << "";
        // A user in a master slot, slot 1 of a lock, needs a code of six digits there. Neither an
        // empty PIN nor 2468 will do, and the verdict carries the door so that the message can
        // name it.
        QTest::newRow("empty on a master") << "" << true << int(PinVerdict::MasterSlot) << "9";
        QTest::newRow("four on a master") << "2468" << true << int(PinVerdict::MasterSlot) << "9";
        QTest::newRow("six on a master") << "246802" << true << int(PinVerdict::Accepted) << "";
    }
    void checkPin()
    {
        QFETCH(QString, pin);
        QFETCH(bool, master);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        fx->setUser(5, "Code", "123");
        fx->setUser(8, "Code", "407182");
        fx->addLock(1, 9);
        if (master)
            fx->hold(7, 1, 9, 1, "1", "407182");
        // The namespace is needed because this test method has the same name and would hide the
        // function.
        const PinVerdict v = users::checkPin(fx->db(), 7, pin, "407182");
        QCOMPARE(int(v.kind), kind);
        // The detail column has two meanings: the text of the code rule, or the number of the door
        // for a master slot.
        if (kind == PinVerdict::CodeRule)
            QCOMPARE(v.verdict, detail);
        if (kind == PinVerdict::MasterSlot)
            QCOMPARE(QString::number(v.door), detail);
    }

    // Users 1 to 3 of the run; the source first offers codes the rules refuse.
    void generateCodesRedrawsRefusedCodes()
    {
        fx->setUser(9, "Code", "123456");
        fx->setUser(5, "Code", "555");
        fx->setUser(2, "Code", "777777"); // user 2's own code counts too
        fx->addLock(1, 7, "73");
        fx->addLock(2, 8);
        fx->hold(2, 1, 7, 1, "1", "777777");
        fx->hold(2, 2, 8, 30, "2");
        fx->hold(3, 2, 8, 31, "4");
        // User 1 is refused 123456 (user 9's code), 555123 (begins with user 5's), 731234 (begins
        // with the ambush code) and 777777 (user 2's present code), then gets 100001. User 2 is
        // refused 100001, now taken by user 1, and gets 5. User 3 gets 250000. That uses the eight
        // draws exactly.
        const QList<int> draws = {123456, 555123, 731234, 777777, 100001, 100001, 5, 250000};
        int next = 0;
        CodeRunResult result =
            generateCodes(fx->db(), std::pair{1, 3}, [&] { return draws.at(next++); }, {});
        QCOMPARE(next, 8);
        QCOMPARE(fx->user(1, "Code").toString(), QString("100001"));
        // The drawn number is padded with zeros to six digits, so 5 is stored as 000005 in the
        // user row and in the slots.
        QCOMPARE(fx->user(2, "Code").toString(), QString("000005"));
        QCOMPARE(fx->user(3, "Code").toString(), QString("250000"));
        QCOMPARE(fx->slot(1, 1, "Code").toString(), QString("000005"));
        QCOMPARE(fx->slot(1, 1, "ProxType").toString(), QString("1"));
        QCOMPARE(fx->slot(2, 30, "ProxType").toString(), QString("3"));
        QCOMPARE(fx->slot(2, 31, "ProxType").toString(), QString("5"));
        QCOMPARE(fx->slot(2, 31, "Code").toString(), QString("250000"));
        // Only the master slot is reported, with its old and new code; the change in slot 30 of
        // lock 2 is not in the text.
        QCOMPARE(result.report,
                 QString("Master code of user 2 in door 7 changed from 777777 to 000005\r\n"));
        QCOMPARE(result.codes.size(), 3);
        // User 4 lies outside the range 1 to 3 and is given no code.
        QCOMPARE(fx->user(4, "Code"), QVariant());
    }

    void generateCodesGivesUpAndWritesNothing()
    {
        fx->setUser(4, "Code", "123");
        fx->addLock(1, 7);
        fx->hold(1, 1, 7, 40, "1", "999999");
        int draws = 0;
        QVERIFY_THROWS_EXCEPTION(CodeRunStopped, generateCodes(
                                                     fx->db(), std::pair{1, 2},
                                                     [&] {
                                                         ++draws;
                                                         // The first draw serves user 1. After that 123000 is
                                                         // refused each time because it begins with user 4's
                                                         // 123, and the limit of 50 tries ends the run, which
                                                         // makes 51 draws.
                                                         return draws == 1 ? 424242 : 123000;
                                                     },
                                                     {}, 50));
        QCOMPARE(draws, 51);
        // User 1 had already been given 424242 when the run stopped, yet neither the user row nor
        // the slot keeps it.
        QCOMPARE(fx->user(1, "Code"), QVariant());
        QCOMPARE(fx->slot(1, 40, "Code").toString(), QString("999999"));
    }

    // A new code must reach every slot the user holds: a slot left with the old code keeps a
    // revoked PIN working at that door. User 7 holds the slots given ("lock/slot", credential
    // kinds 0, 2 and 4 in turn), all with the old code 111111; user 8 holds slot 90 of lock 1
    // with its own code. Lock 1 is in door 4, lock 2 in door 6.
    void generateCodesReachesEverySlotHeld_data()
    {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<bool>("everyone");
        const QList<QPair<const char*, QStringList>> layouts = {
            {"two slots of one lock", {"1/40", "1/41"}},
            {"three slots of one lock", {"1/40", "1/41", "1/42"}},
            {"a slot in each of two locks", {"1/40", "2/50"}},
            {"two and three slots in two locks", {"1/40", "1/41", "2/50", "2/51", "2/52"}},
        };
        for (const auto& [name, held] : layouts) {
            // Each layout runs for user 7 alone and for everyone, as the two kinds of range must
            // reach the same slots.
            QTest::addRow("%s, one user", name) << held << false;
            QTest::addRow("%s, every user", name) << held << true;
        }
    }
    void generateCodesReachesEverySlotHeld()
    {
        QFETCH(QStringList, held);
        QFETCH(bool, everyone);
        const QString oldCode = QStringLiteral("111111");
        fx->addLock(1, 4);
        fx->addLock(2, 6);
        const QStringList kinds = {"0", "2", "4"};
        for (qsizetype i = 0; i < held.size(); ++i) {
            const QStringList ls = held[i].split('/');
            const int lock = ls[0].toInt();
            // The kinds repeat after three slots: in the layout of five the fourth slot, 2/51, is
            // type 0 again and must end as 1.
            fx->hold(7, lock, lock == 1 ? 4 : 6, ls[1].toInt(), kinds[i % 3], oldCode);
        }
        fx->setUser(7, "Code", oldCode);
        fx->hold(8, 1, 4, 90, "0", "888888");
        fx->setUser(8, "Code", "888888");

        // The source counts up from 300000, so its codes have six digits and no two are equal;
        // none can be refused for another one's sake.
        int next = 300000;
        // A default range means every user, and the pair 7, 7 means user 7 alone.
        const UserRange range = everyone ? UserRange() : UserRange(std::pair{7, 7});
        generateCodes(fx->db(), range, [&] { return next++; }, {});

        // The new code is read from the user row and not assumed, because other users may draw
        // first in a run over everyone.
        const QString newCode = fx->user(7, "Code").toString();
        QCOMPARE(newCode.size(), 6);
        QVERIFY(newCode != oldCode);
        const QStringList withPin = {"1", "3", "5"};
        for (qsizetype i = 0; i < held.size(); ++i) {
            const QStringList ls = held[i].split('/');
            const int lock = ls[0].toInt();
            const int slotNo = ls[1].toInt();
            QCOMPARE(fx->slot(lock, slotNo, "Code").toString(), newCode);
            QCOMPARE(fx->slot(lock, slotNo, "ProxType").toString(), withPin[i % 3]);
            QCOMPARE(fx->slot(lock, slotNo, "GblUsNo").toInt(), 7);
        }
        // Searching the tables for the old code also catches a slot that the list of held slots
        // would not show.
        for (const char* table : {"User Data 1", "User Data 2", "Users"})
            QCOMPARE(fx->db()
                         .scalar(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE Code = ?")
                                     .arg(QLatin1String(table)),
                                 {oldCode})
                         .toInt(),
                     0);
        // User 8 takes part only in a run over everyone.
        const QString code8 = fx->user(8, "Code").toString();
        // User 8 must keep 888888 in the run for user 7 and must lose it in the run over everyone,
        // so both directions are checked at once.
        QCOMPARE(code8 == QStringLiteral("888888"), !everyone);
        QCOMPARE(fx->slot(1, 90, "Code").toString(), code8);
    }

    void systemSourceCoversTheRange()
    {
        const CodeSource source = systemCodeSource();
        // The draws are random, so this shows that the bounds hold over 2000 of them: no more than
        // six digits and no negative number.
        for (int i = 0; i < 2000; ++i) {
            const int n = source();
            QVERIFY(n >= 0 && n <= 999999);
        }
    }

    void deleteCodes()
    {
        fx->addLock(1, 7);
        fx->addLock(2, 9);
        fx->addLock(3, 10);
        // User 4 has a master slot and an ordinary type 1 slot, user 5 a card slot and user 6 a
        // slot with an empty type, so one run meets four different outcomes.
        fx->hold(4, 1, 7, 1, "1", "222222");
        fx->hold(4, 2, 9, 40, "1", "222222");
        fx->hold(5, 3, 10, 41, "3", "333333");
        fx->hold(6, 3, 10, 42, "", "444444");
        for (int u : {4, 5, 6, 8})
            fx->setUser(u, "Code", QString::number(u).repeated(6));
        // The range is given backwards and still covers users 4 to 6; user 8 is outside it and
        // keeps the code.
        const CodeRunResult result = users::deleteCodes(fx->db(), std::pair{6, 4}, "407182", {});
        QCOMPARE(result.report, QString("Master slot reset in door 7\r\n"));
        // The holder of a master slot is not left without a code: both the user row and slot 1
        // take the code passed in, and the user stays in door 7.
        QCOMPARE(fx->user(4, "Code").toString(), QString("407182"));
        QCOMPARE(fx->slot(1, 1, "Code").toString(), QString("407182"));
        QCOMPARE(fx->slot(1, 1, "ProxType").toString(), QString("1"));
        QVERIFY(fx->doorBit(4, 7, "UserInLock"));
        // The ordinary slot of the same user has no card to fall back on, so it is emptied and
        // both bits of door 9 are cleared.
        QCOMPARE(fx->slot(2, 40, "GblUsNo").toInt(), 0);
        QVERIFY(!fx->doorBit(4, 9, "UserInLock"));
        QVERIFY(!fx->doorBit(4, 9, "UserEnabled"));
        QCOMPARE(fx->user(5, "Code").toString(), QString());
        QCOMPARE(fx->slot(3, 41, "ProxType").toString(), QString("2"));
        QCOMPARE(fx->slot(3, 41, "GblUsNo").toInt(), 5);
        // The empty type stays empty and the user stays in the slot; only the code is removed.
        QCOMPARE(fx->slot(3, 42, "ProxType").toString(), QString());
        QCOMPARE(fx->slot(3, 42, "Code").toString(), QString());
        QCOMPARE(fx->slot(3, 42, "GblUsNo").toInt(), 6);
        QCOMPARE(fx->user(8, "Code").toString(), QString("888888"));
    }

    void keyRules_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("key"); // "\b" for backspace
        QTest::addColumn<bool>("accepted");
        // The rules are passed through the data table as int and cast back to TypingRule in the
        // test.
        const int first = int(TypingRule::FirstName);
        const int state = int(TypingRule::State);
        const int zip = int(TypingRule::Zip);
        const int social = int(TypingRule::Social);
        const int pin = int(TypingRule::Pin);
        const int search = int(TypingRule::Search);
        const int free = int(TypingRule::Free);
        QTest::newRow("first name below 14") << first << 14 << QString(13, 'a') << 0 << "b" << true;
        QTest::newRow("first name full") << first << 14 << QString(14, 'a') << 0 << "b" << false;
        // For the first name a partial selection makes no room: the key is refused at 14
        // characters although 3 are selected.
        QTest::newRow("full, over a selection")
            << first << 14 << QString(14, 'a') << 3 << "b" << false;
        QTest::newRow("full, backspace") << first << 14 << QString(14, 'a') << 0 << "\b" << true;
        // A stored text may be longer than the typing limit. Backspace must still work there, or
        // the user could not shorten it.
        QTest::newRow("stored longer: backspace")
            << first << 14 << QString(17, 'a') << 0 << "\b" << true;
        QTest::newRow("state letter") << state << 2 << "n" << 0 << "y" << true;
        QTest::newRow("state digit") << state << 2 << "" << 0 << "1" << false;
        QTest::newRow("state full") << state << 2 << "NY" << 1 << "x" << false;
        QTest::newRow("state full, all selected") << state << 2 << "NY" << 2 << "x" << true;
        QTest::newRow("zip digit") << zip << 10 << "1234" << 0 << "5" << true;
        QTest::newRow("zip letter") << zip << 10 << "" << 0 << "a" << false;
        // Typing stops at five digits although the limit is 10, and four selected digits are not
        // enough to go on. Only with the whole text selected is the key taken.
        QTest::newRow("zip at 5") << zip << 10 << "12345" << 4 << "6" << false;
        QTest::newRow("zip at 5, 5 selected") << zip << 10 << "12345" << 5 << "6" << true;
        QTest::newRow("formatted social") << social << 11 << "123-45-6789" << 0 << "1" << false;
        QTest::newRow("formatted social, all selected")
            << social << 11 << "123-45-6789" << 11 << "1" << true;
        QTest::newRow("pin digit") << pin << 6 << "12345" << 0 << "6" << true;
        QTest::newRow("pin letter") << pin << 6 << "" << 0 << "a" << false;
        QTest::newRow("pin full") << pin << 6 << "123456" << 5 << "7" << false;
        QTest::newRow("pin full, six selected") << pin << 6 << "123456" << 6 << "7" << true;
        QTest::newRow("pin full, backspace") << pin << 6 << "123456" << 0 << "\b" << true;
        // The apostrophe, bracket and bar are kept out of the search box, while the star is let
        // through because it is a wildcard of the search.
        QTest::newRow("search apostrophe") << search << 0 << "o" << 0 << "'" << false;
        QTest::newRow("search bracket") << search << 0 << "" << 0 << "[" << false;
        QTest::newRow("search bar") << search << 0 << "" << 0 << "|" << false;
        QTest::newRow("search star") << search << 0 << "" << 0 << "*" << true;
        QTest::newRow("free at limit") << free << 9 << QString(9, '1') << 0 << "1" << false;
        // Here one selected character is enough to make room, unlike the rules above that want the
        // whole text selected.
        QTest::newRow("free at limit over one") << free << 9 << QString(9, '1') << 1 << "1" << true;
    }
    void keyRules()
    {
        QFETCH(int, rule);
        QFETCH(int, limit);
        QFETCH(QString, text);
        QFETCH(int, selected);
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        const QChar k = key == "\b" ? kBackspace : key.at(0);
        QCOMPARE(keyAccepted(TypingRule(rule), limit, text, selected, k), accepted);
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("ten phone digits") << "5551234567" << true << "(555) 123-4567";
        // The places are filled from the right: 2345 goes behind the dash, 1 in front of it, and
        // nothing is left for the brackets.
        QTest::newRow("five phone digits") << "12345" << true << "() 1-2345";
        QTest::newRow("leading zero phone") << "0123456789" << true << "(012) 345-6789";
        QTest::newRow("nine social digits") << "123456789" << false << "123-45-6789";
        QTest::newRow("leading zero social") << "012345678" << false << "012-34-5678";
        // Text that already has its dashes is returned as it is, so formatting a field a second
        // time does no harm.
        QTest::newRow("formatted stays") << "123-45-6789" << false << "123-45-6789";
        QTest::newRow("empty stays") << "" << false << "";
        // Digits beyond the nine places are not dropped but gather in the first group: the last
        // four are 8901, the two before them 67, and 12345 remains.
        QTest::newRow("more digits than places") << "12345678901" << false << "12345-67-8901";
    }
    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(bool, phone);
        QFETCH(QString, formatted);
        QCOMPARE(phone ? formatPhone(text) : formatSocial(text), formatted);
    }

    void nameSearch_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::newRow("anywhere, any case") << "smi"
                                            << "John SMITHERS" << true;
        QTest::newRow("not there") << "smx"
                                   << "John Smith" << false;
        // An empty box matches an empty name, so a search without text can stop at an unused row.
        QTest::newRow("empty finds empty") << ""
                                           << "" << true;
        QTest::newRow("question mark") << "J?hn"
                                       << "John Lee" << true;
        QTest::newRow("star inside") << "J*Lee"
                                     << "John Lee" << true;
        // The hash stands for one digit, the question mark for one character and the star for a
        // run of characters; the dot and the underscore mean only themselves.
        QTest::newRow("hash is a digit") << "Unit #"
                                         << "Unit 4" << true;
        QTest::newRow("hash is not a letter") << "Unit #"
                                              << "Unit A" << false;
        QTest::newRow("dot is literal") << "a.b"
                                        << "axb" << false;
        QTest::newRow("percent is literal") << "50%"
                                            << "50% off" << true;
        QTest::newRow("underscore is literal") << "a_b"
                                               << "axb" << false;
    }
    void nameSearch()
    {
        QFETCH(QString, box);
        QFETCH(QString, name);
        QFETCH(bool, found);
        QCOMPARE(likeMatch(nameSearchPattern(box), name), found);
    }
};

// This main creates a core application without a GUI, so no test in this class may create a
// widget.
QTEST_GUILESS_MAIN(TestGlobalUsers)
#include "tst_globalusers.moc"
