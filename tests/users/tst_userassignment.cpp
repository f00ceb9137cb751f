/*
 * Tests how global users get into and out of lock slots: through the door grid, bulk add, import
 * from a lock, removal and deletion. The database tests set up locks, slots and users through the
 * fixture fx, run one of these paths, and read back two records that have to agree: the holder in
 * the slot row, and the door's bits in the user's UserInLock and UserEnabled sets. Questions to
 * the operator go to two scripts, fx->prompt for messages and ScriptedChooser for lists, whose
 * answers must be queued in the order the code asks. Failing triggers check that a broken run
 * leaves nothing behind.
 */
#include "GlobalUsersFixture.h"

#include "users/CardAssignment.h"
#include "users/DoorGrid.h"
#include "users/GlobalUserWrites.h"
#include "users/UserAssignment.h"

#include <QTest>
#include <utility>

using namespace users;
using platform::MsgAnswer;

namespace {

// Answers the chooser in order and records what each call offered.
struct ScriptedChooser {
    // An answer is an index into the entries offered, not a slot or user number; std::nullopt
    // stands for Cancel.
    QVector<std::optional<int>> answers;
    QVector<QStringList> offered;
    QStringList captions;
    QStringList prompts;
    // The returned function points back to this object, so the object must outlive every call.
    // ScriptedChooser().fn() written as an argument is fine, because the temporary lives until the
    // end of the full expression.
    Chooser fn()
    {
        return [this](const QString& caption, const QString& prompt, const QStringList& entries) {
            captions << caption;
            prompts << prompt;
            offered << entries;
            if (answers.isEmpty()) {
                // qFail only records the failure and does not leave the code under test, so a
                // cancel is returned to let that code come to an end.
                QTest::qFail("unexpected chooser", __FILE__, __LINE__);
                return std::optional<int>();
            }
            return answers.takeFirst();
        };
    }
};

// Takes the number before the first colon of an entry. Without a leading number the result is 0,
// which is no valid slot.
int entryNumber(const QString& entry)
{
    return entry.section(QLatin1Char(':'), 0, 0).trimmed().toInt();
}

} // namespace

class TestUserAssignment : public QObject {
    Q_OBJECT
    std::unique_ptr<GlobalUsersFixture> fx;

    // The door sets are hex text with door 1 as the lowest bit: door 1 gives "01", door 9 gives
    // "0100". A set that was never written is NULL and reads as an empty string here.
    QString bits(int userId, const char* column) { return fx->user(userId, column).toString(); }

private slots:
    void init()
    {
        // A new fixture for each test keeps slots, door sets and queued prompts apart. The texts
        // are set after it, and the expected messages are pieced together from them: "The last 4
        // users" is entry 2474, a count and the start of entry 2475.
        fx = std::make_unique<GlobalUsersFixture>();
        for (const auto& [n, t] :
             QVector<QPair<int, QString>>{{1151, "Door Number"},
                                          {2254, "Master"},
                                          {2256, "Supervisor L2-"},
                                          {2343, "Supervisor L3-"},
                                          {2501, "Supervisor L1-"},
                                          {2502, "Supervisor L4-"},
                                          {2383, "Unused"},
                                          {2384, "Cannot remove from door"},
                                          {2392, "Already in slot"},
                                          {2409, "Slot"},
                                          {2422, "Slot"},
                                          {2410, "is held by user "},
                                          {2415, "This code belongs to user"},
                                          {2419, "A master code must have 6 digits."},
                                          {2425, "Master slot of door"},
                                          {2428, "Held by another. "},
                                          {2429, "Replace? "},
                                          {2457, "Neither code nor card:"},
                                          {2458, "Too few slots."},
                                          {2473, "has no free slot."},
                                          {2474, "The last"},
                                          {2475, "users were left out."}})
            texts::setLangText(n, t);
    }
    void cleanup()
    {
        // A prompt that was expected but never came fails here, so the tests queue their messages
        // and need no check of their own.
        QVERIFY(fx->prompt->allAnswered());
        fx.reset();
    }

    // ---- tables ----

    void proxTypes_data()
    {
        // Without card data the kind is 1 whatever the card type says. With a card it is 2 or 3
        // for 26 bits and 4 or 5 for other types, the odd number meaning that there is a PIN too.
        // Blanks do not count: " HID26bit " is still the 26-bit type and a PIN of two blanks is
        // none.
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("cardType");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("kind");
        QTest::newRow("no card") << ""
                                 << "HID26bit"
                                 << "1234"
                                 << "1";
        QTest::newRow("26-bit card only") << "0123456789AB"
                                          << " HID26bit "
                                          << ""
                                          << "2";
        QTest::newRow("26-bit card and PIN") << "0123456789AB"
                                             << "HID26bit"
                                             << "1234"
                                             << "3";
        QTest::newRow("other card only") << "0123456789AB"
                                         << "Corp37"
                                         << "  "
                                         << "4";
        QTest::newRow("other card and PIN") << "0123456789AB"
                                            << "Corp37"
                                            << "1234"
                                            << "5";
    }
    void proxTypes()
    {
        QFETCH(QString, raw);
        QFETCH(QString, cardType);
        QFETCH(QString, pin);
        QFETCH(QString, kind);
        QCOMPARE(addedProxType(raw, cardType, pin), kind);
    }

    // Here the card is known by its length alone, where null and 0 both mean no card. Unlike
    // addedProxType(), no card and no code gives 0 rather than 1. The lengths are strings, so the
    // function has to convert them.
    void proxTypeFromLength_data()
    {
        QTest::addColumn<QVariant>("length");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("kind");
        QTest::newRow("null, no code") << QVariant() << ""
                                       << "0";
        QTest::newRow("0, code") << QVariant("0") << "123"
                                 << "1";
        QTest::newRow("26, no code") << QVariant("26") << ""
                                     << "2";
        QTest::newRow("26, code") << QVariant("26") << "123456"
                                  << "3";
        QTest::newRow("37, no code") << QVariant("37") << ""
                                     << "4";
        QTest::newRow("37, code") << QVariant("37") << "1234"
                                  << "5";
    }
    void proxTypeFromLength()
    {
        QFETCH(QVariant, length);
        QFETCH(QString, code);
        QFETCH(QString, kind);
        QCOMPARE(proxTypeOf(length, code), kind);
    }

    // The number after the level is the slot less one, as in slot 4 giving "L3-3" and slot 11
    // giving "L1-10", except for level 2, which starts again at 1: slot 7 is "L2-1". Labels stop
    // at slot 11. A name, trimmed, wins over the label, and with vs2 set there is no label at all.
    void slotLabels_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("vs2");
        QTest::addColumn<QString>("label");
        QTest::newRow("1") << 1 << "" << false << "Master";
        QTest::newRow("2") << 2 << "" << false << "Supervisor L4-1";
        QTest::newRow("3") << 3 << "" << false << "Supervisor L4-2";
        QTest::newRow("4") << 4 << "" << false << "Supervisor L3-3";
        QTest::newRow("6") << 6 << "" << false << "Supervisor L3-5";
        QTest::newRow("7") << 7 << "" << false << "Supervisor L2-1";
        QTest::newRow("9") << 9 << "" << false << "Supervisor L2-3";
        QTest::newRow("10") << 10 << "" << false << "Supervisor L1-9";
        QTest::newRow("11") << 11 << "" << false << "Supervisor L1-10";
        QTest::newRow("12") << 12 << "" << false << "";
        QTest::newRow("named") << 2 << "  Ann " << false << "Ann";
        QTest::newRow("vs2") << 2 << "" << true << "";
    }
    void slotLabels()
    {
        QFETCH(int, slot);
        QFETCH(QString, name);
        QFETCH(bool, vs2);
        QFETCH(QString, label);
        QCOMPARE(slotLabel(slot, name, vs2), label);
    }

    // The counts follow from the ranges: VR1 has 12 to 200 plus 299 and 300, 189 + 2 = 191; VR2
    // has 12 to 300, 289; VK2 has 12 to 2000, 1989. VS2 starts at slot 2, hence 1999, unless the
    // masters are hidden. The supervisor list is slots 1 to 11 and becomes empty when they are
    // hidden.
    void candidateSlots_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("supervisor");
        QTest::addColumn<bool>("firstEmpty");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QList<int>>("head"); // the first three
        QTest::addColumn<int>("count");
        QTest::newRow("VR1") << "VR1" << false << false << false << QList<int>{12, 13, 14} << 191;
        QTest::newRow("VR1 first empty")
            << "VR1" << false << true << false << QList<int>{12, 13, 14} << 190;
        QTest::newRow("VS2") << "VS2" << false << false << false << QList<int>{2, 3, 4} << 1999;
        QTest::newRow("VS2 hidden")
            << "VS2" << false << false << true << QList<int>{12, 13, 14} << 1989;
        QTest::newRow("VK2") << "VK2" << false << false << false << QList<int>{12, 13, 14} << 1989;
        QTest::newRow("VR2") << "VR2" << false << false << false << QList<int>{12, 13, 14} << 289;
        QTest::newRow("supervisor") << "VR2" << true << false << false << QList<int>{1, 2, 3} << 11;
        QTest::newRow("supervisor hidden") << "VR2" << true << false << true << QList<int>{} << 0;
    }
    void candidateSlots()
    {
        QFETCH(QString, model);
        QFETCH(bool, supervisor);
        QFETCH(bool, firstEmpty);
        QFETCH(bool, hidden);
        QFETCH(QList<int>, head);
        QFETCH(int, count);
        fx->addLock(1, 4, {}, model);
        // Slot 299 and 300 hold their default codes: a first-empty list leaves them out.
        const AssignLock lock = doorLockSet(fx->db(), 4, false).value(0);
        DoorGridOptions o;
        o.supervisor = supervisor;
        o.firstEmptySlot = firstEmpty;
        o.mastersHidden = hidden;
        const QVector<int> got = doorCandidateSlots(fx->db(), lock, o);
        QCOMPARE(got.size(), count);
        // The head is cut to the size of the list, since the hidden supervisor case offers nothing
        // and reading three entries would run past the end.
        QCOMPARE(QList<int>(got.begin(), got.begin() + qMin(3, int(got.size()))), head);
        if (model == "VR1")
            for (const int s : got)
                QVERIFY(s <= 200 || s >= 299);
    }

    // ---- door grid ----

    void doorGridCycleOneDoorAndAllLocks()
    {
        // One user goes through the whole cycle: added to door 3, disabled, removed, then added to
        // all locks, disabled there and removed again. Each stage builds on the slots and door
        // bits the one before left, so the order of the blocks matters.
        fx->addLock(1, 3, {}, "VK2");
        fx->addLock(2, 12, {}, "VR2");
        // The card length is not part of DoorGridUser as filled below; the value found in the slot
        // afterwards is this one from the Users row.
        fx->setUser(4, "ProxLength", "26");
        DoorGridUser u;
        u.userId = 4;
        u.name = "Ann Lee";
        u.pin = "4321";
        u.rawCardData = "00112233AABB";
        u.cardType = "HID26bit";
        u.groups = {true, false, false, true};
        ScriptedChooser chooser;
        chooser.answers = {1}; // the second slot offered: 13
        DoorGridOptions o;
        o.mastersHidden = true;
        DoorGridOutcome r = addToDoors(fx->db(), u, 3, o, chooser.fn());
        QCOMPARE(chooser.captions, QStringList{"Add User"});
        QCOMPARE(chooser.prompts, QStringList{"Select the user number in\nLock: Lock 1\n"
                                              "Door Number: 3\nthat this user will be added to."});
        // With the masters hidden the list begins at slot 12, so index 1 is slot 13.
        QCOMPARE(entryNumber(chooser.offered[0].first()), 12);
        QCOMPARE(r.lastAddedDoor, 3);
        QCOMPARE(fx->slot(1, 13, "GblUsNo").toInt(), 4);
        QCOMPARE(fx->slot(1, 13, "Name").toString(), QString("Ann Lee"));
        // Kind 3 is a 26-bit card with a PIN, worked out from the card data, type and PIN given in
        // u.
        QCOMPARE(fx->slot(1, 13, "ProxType").toString(), QString("3"));
        QCOMPARE(fx->slot(1, 13, "ProxLength").toString(), QString("26"));
        QVERIFY(fx->slot(1, 13, "Group4").toBool());
        QVERIFY(fx->doorBit(4, 3, "UserInLock") && fx->doorBit(4, 3, "UserEnabled"));
        // The last argument of the calls below chooses all locks; without it, as with allLocks
        // unset here, the other door stays untouched.
        QVERIFY(!fx->doorBit(4, 12, "UserInLock"));

        // A second slot of the user in the same lock: disable and remove reach both.
        fx->setSlot(1, 40, "GblUsNo", 4);
        fx->setSlot(1, 40, "Status1", true);
        QVERIFY(!disableInDoors(fx->db(), 4, 3, false).refused);
        QVERIFY(!fx->slot(1, 13, "Status1").toBool());
        QVERIFY(!fx->slot(1, 40, "Status1").toBool());
        // Disabling takes away only the enabled bit; the user keeps the slots and still counts as
        // being in the lock.
        QVERIFY(fx->doorBit(4, 3, "UserInLock") && !fx->doorBit(4, 3, "UserEnabled"));
        r = removeFromDoors(fx->db(), 4, 3, false);
        // Two slots were emptied, 13 and 40, and the outcome names the first. The caller hands
        // this slot and lock back in the options of the next add.
        QCOMPARE(r.lastRemovedSlot, 13);
        QCOMPARE(r.lastRemovedLockNo, 1);
        // An emptied slot has holder 0, no card data and kind "0", not kind "1", which would mean
        // a code.
        for (const int s : {13, 40}) {
            QCOMPARE(fx->slot(1, s, "GblUsNo").toInt(), 0);
            QCOMPARE(fx->slot(1, s, "RawCardData").toString(), QString());
            QCOMPARE(fx->slot(1, s, "ProxType").toString(), QString("0"));
        }
        QVERIFY(!fx->doorBit(4, 3, "UserInLock") && !fx->doorBit(4, 3, "UserEnabled"));

        // All locks with the first empty slot; the last removed slot is reused only in its lock.
        fx->setSlot(1, 12, "Code", "999");
        o.allLocks = true;
        o.firstEmptySlot = true;
        o.lastRemovedSlot = 13;
        o.lastRemovedLockNo = 1;
        // The chooser has no answers, so a single question about a slot would fail the test: with
        // firstEmptySlot set the code has to find the slots by itself.
        r = addToDoors(fx->db(), u, 3, o, ScriptedChooser().fn());
        // The outcome keeps only the last door written, here that of the second lock, although
        // both got the user.
        QCOMPARE(r.lastAddedDoor, 12);
        QCOMPARE(fx->slot(1, 13, "GblUsNo").toInt(), 4);
        QCOMPARE(fx->slot(2, 12, "GblUsNo").toInt(), 4);
        QCOMPARE(fx->slot(2, 13, "GblUsNo").toInt(), 0);
        QVERIFY(fx->doorBit(4, 12, "UserEnabled"));
        // With all locks chosen, door 3 no longer limits the call: the slot in lock 2, at door 12,
        // is disabled as well.
        QVERIFY(!disableInDoors(fx->db(), 4, 3, true).refused);
        QVERIFY(!fx->slot(2, 12, "Status1").toBool());
        QVERIFY(!fx->doorBit(4, 12, "UserEnabled") && fx->doorBit(4, 12, "UserInLock"));
        removeFromDoors(fx->db(), 4, 3, true);
        QCOMPARE(fx->slot(2, 12, "GblUsNo").toInt(), 0);
        QVERIFY(!fx->doorBit(4, 12, "UserInLock") && !fx->doorBit(4, 3, "UserInLock"));
    }

    void doorGridRefusesMasterSlotBeforeAnyChange()
    {
        fx->addLock(1, 1);
        fx->addLock(2, 2);
        // hold() takes user, lock, door, slot, card kind and code. It also switches on the slot's
        // Status1 and both door bits, which the checks below rely on.
        fx->hold(6, 1, 1, 20, "1", "123456");
        fx->hold(6, 2, 2, 1, "1", "123456");
        fx->prompt->expectMessage("Master slot of door 2");
        QVERIFY(disableInDoors(fx->db(), 6, 1, true).refused);
        // The master slot is in the second lock, yet slot 20 of the first is still enabled. All
        // locks must therefore be looked at before the first write.
        QVERIFY(fx->slot(1, 20, "Status1").toBool());
        fx->prompt->expectMessage("Master slot of door 2");
        // The same refusal holds for a single door, and for removing as well as disabling.
        QVERIFY(removeFromDoors(fx->db(), 6, 2, false).refused);
        QCOMPARE(fx->slot(2, 1, "GblUsNo").toInt(), 6);
        QVERIFY(fx->doorBit(6, 2, "UserInLock") && fx->doorBit(6, 2, "UserEnabled"));
    }

    void doorGridAddQuestionsAndStops()
    {
        fx->addLock(1, 5, {}, "VR2");
        fx->hold(8, 1, 5, 30, "1", "5555");
        // Slot 15 has the same code as the PIN to be added but no holder, so it raises the
        // duplicate question without being anyone's slot.
        fx->setSlot(1, 15, "Code", "4321");
        DoorGridUser u;
        u.userId = 2;
        u.name = "Bo";
        u.pin = "4321";
        DoorGridOptions o;
        o.mastersHidden = false;
        // Slot 1 with a PIN under 6 digits ends the step.
        ScriptedChooser chooser;
        // The supervisor list begins at slot 1, so index 0 picks the master slot.
        chooser.answers = {0};
        o.supervisor = true;
        fx->prompt->expectMessage("A master code must have 6 digits.");
        addToDoors(fx->db(), u, 5, o, chooser.fn());
        QCOMPARE(fx->slot(1, 1, "GblUsNo").toInt(), 0);
        // Duplicate code in slot 15, then the holder of slot 30 displaced.
        o.supervisor = false;
        chooser.answers = {int(30 - 12)};
        // The prompts are matched in this order: the duplicate code is raised before the holder of
        // the chosen slot. Both need a Yes for the write to go ahead.
        fx->prompt->expectMessage("Slot 15", MsgAnswer::Yes);
        fx->prompt->expectMessage("Held by another. Replace? Someone, 8", MsgAnswer::Yes);
        addToDoors(fx->db(), u, 5, o, chooser.fn());
        QCOMPARE(fx->slot(1, 30, "GblUsNo").toInt(), 2);
        // A PIN without a card gives kind 1.
        QCOMPARE(fx->slot(1, 30, "ProxType").toString(), QString("1"));
        // Slot 30 was the only one user 8 had at door 5, so displacing them also clears their door
        // bit.
        QVERIFY(!fx->doorBit(8, 5, "UserInLock"));
        // Cancel in the chooser writes nothing.
        chooser.answers = {std::nullopt};
        // A new user and PIN keep the earlier entry from raising a duplicate question, so the
        // cancel is all that is tested.
        u.userId = 3;
        u.pin = "777";
        addToDoors(fx->db(), u, 5, o, chooser.fn());
        QVERIFY(!fx->doorBit(3, 5, "UserInLock"));
    }

    void doorGridFailureWritesNothing()
    {
        fx->addLock(1, 1);
        fx->addLock(2, 2);
        // The trigger breaks the write to the second lock's table only. The first lock can be
        // written by then, which makes this a test of the rollback and not just of an early stop.
        fx->db().execute(QStringLiteral("CREATE TRIGGER failing BEFORE UPDATE ON [User Data 2] "
                                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        DoorGridUser u;
        u.userId = 7;
        u.name = "Cy";
        u.pin = "2468";
        DoorGridOptions o;
        o.allLocks = true;
        o.firstEmptySlot = true;
        QVERIFY_THROWS_EXCEPTION(platform::DbError,
                                 addToDoors(fx->db(), u, 1, o, ScriptedChooser().fn()));
        // The exception must not leave the transaction open, or later writes on this connection
        // would fall into it.
        QVERIFY(!fx->db().inTransaction());
        QCOMPARE(fx->slot(1, 12, "GblUsNo").toInt(), 0);
        // NULL shows that the door set was never stored; a set that was written and then cleared
        // would hold zeros.
        QVERIFY(fx->user(7, "UserInLock").isNull());
    }

    void vs2LocksWantACardEach()
    {
        fx->addLock(1, 1, {}, "VR2");
        fx->addLock(2, 2, {}, "VS2");
        DoorGridUser u;
        u.userId = 7;
        u.name = "Cy";
        u.pin = "2468";
        DoorGridOptions o;
        o.allLocks = true;
        o.firstEmptySlot = true;
        // The VS2 lock turns down a user without card data, while the VR2 lock takes the PIN
        // alone. The refusal skips one lock only: what was added at door 1 stays.
        fx->prompt->expectMessage("must have a PROX Card");
        const DoorGridOutcome r = addToDoors(fx->db(), u, 1, o, ScriptedChooser().fn());
        QCOMPARE(r.lastAddedDoor, 1);
        QVERIFY(fx->doorBit(7, 1, "UserInLock"));
        QVERIFY(!fx->doorBit(7, 2, "UserInLock"));
    }

    void doorPopup()
    {
        fx->addLock(1, 3, {}, "VK5");
        fx->hold(4, 1, 3, 57, "1", "1234");
        // The text is the model followed by the user's slot at that door. The last argument drops
        // the slot part, and a user who is not in the lock leaves the place after the comma empty.
        QCOMPARE(doorPopupText(fx->db(), 4, 3, "VK5", false), QString("VK5 , 57"));
        QCOMPARE(doorPopupText(fx->db(), 4, 3, "VK5", true), QString("VK5"));
        QCOMPARE(doorPopupText(fx->db(), 5, 3, "VK5", false), QString("VK5 , "));
    }

    // ---- removal from all locks ----

    void removalWithMasterSlotInSecondLockWritesNothing()
    {
        fx->addLock(1, 1);
        fx->addLock(2, 12);
        // The first lock could be emptied without trouble; it stays as it was because the master
        // slot in the second stops the whole removal.
        fx->hold(5, 1, 1, 40, "1", "123456");
        fx->hold(5, 2, 12, 1, "1", "123456");
        fx->prompt->expectMessage("Cannot remove from door 12");
        QVERIFY(!removeFromAllLocks(fx->db(), 5));
        QCOMPARE(fx->slot(1, 40, "GblUsNo").toInt(), 5);
        QVERIFY(fx->doorBit(5, 1, "UserInLock"));
    }

    void removalEmptiesEverySlotAndClearsTheDoors()
    {
        fx->addLock(1, 1);
        fx->addLock(2, 12);
        fx->hold(5, 1, 1, 60, "3", "1234");
        // Two slots in one lock, so a removal that stops at the first match would leave slot 61
        // behind.
        fx->hold(5, 1, 1, 61, "3", "1234");
        fx->setSlot(1, 60, "RawCardData", "00112233AABB");
        fx->setSlot(1, 60, "Group1", true);
        // Held in lock 2 only through UserEnabled; door 40 has no lock and keeps its bit.
        fx->setSlot(2, 5, "GblUsNo", 5);
        // Only the enabled bit is set here, so looking for the user's locks by UserInLock alone
        // would miss lock 2.
        fx->setDoorBit(5, 12, "UserEnabled", true);
        fx->setDoorBit(5, 40, "UserInLock", true);
        QVERIFY(removeFromAllLocks(fx->db(), 5));
        for (const auto& [lock, s] : {std::pair{1, 60}, std::pair{1, 61}, std::pair{2, 5}}) {
            QCOMPARE(fx->slot(lock, s, "GblUsNo").toInt(), 0);
            QCOMPARE(fx->slot(lock, s, "Name").toString(), QString());
            QCOMPARE(fx->slot(lock, s, "RawCardData").toString(), QString());
            QVERIFY(!fx->slot(lock, s, "Group1").toBool());
        }
        // Door 1 loses its UserInLock bit and door 12 its UserEnabled bit, the one through which
        // lock 2 was found.
        QVERIFY(!fx->doorBit(5, 1, "UserInLock") && !fx->doorBit(5, 12, "UserEnabled"));
        QVERIFY(fx->doorBit(5, 40, "UserInLock"));
        // A user in no lock with no sets gets both written, as long as the doors need.
        QVERIFY(removeFromAllLocks(fx->db(), 9));
        // The highest door with a lock is 12, so the set takes two bytes, written as four hex
        // digits.
        QCOMPARE(bits(9, "UserInLock"), QString("0000"));
    }

    // ---- a user in two slots of one door ----

    // User 8 holds slot 7 (card only) and slot 8 (card and PIN 1234) of door 3, both in one lock
    // or each in its own lock with that door number. Every path that takes the user out of a slot
    // keeps the door while a slot there still holds the user, and clears it once none does.
    void twoSlotsOfOneDoor_data()
    {
        // holder7 and holder8 are the users expected in the two slots after the last step, 0
        // meaning empty. doorKept is about user 8 only: over slot 7, user 9 comes in while user 8
        // keeps the door through slot 8.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("twoLocks");
        QTest::addColumn<int>("holder7");
        QTest::addColumn<int>("holder8");
        QTest::addColumn<bool>("doorKept");
        for (const bool twoLocks : {false, true}) {
            const char* where = twoLocks ? "two locks" : "one lock";
            // Slot 7 has nothing but the card and is emptied with it. Slot 8 still opens by PIN,
            // so user 8 stays there and keeps the door.
            QTest::addRow("remove card, %s", where) << "remove card" << twoLocks << 0 << 8 << true;
            QTest::addRow("remove card then delete user, %s", where)
                << "remove card, delete user" << twoLocks << 0 << 0 << false;
            // Once the card is gone, taking the PIN away leaves slot 8 with nothing either, and
            // the door goes with it.
            QTest::addRow("remove card then remove pin, %s", where)
                << "remove card, remove pin" << twoLocks << 0 << 0 << false;
            // A changed PIN takes nobody out of a slot, so both holders and the door remain.
            QTest::addRow("new pin, %s", where) << "new pin" << twoLocks << 8 << 8 << true;
            QTest::addRow("bulk add over slot 7, %s", where)
                << "bulk add" << twoLocks << 9 << 8 << true;
            QTest::addRow("door grid over slot 7, %s", where)
                << "door grid" << twoLocks << 9 << 8 << true;
            QTest::addRow("delete user, %s", where) << "delete user" << twoLocks << 0 << 0 << false;
            QTest::addRow("remove from all locks, %s", where)
                << "remove from all locks" << twoLocks << 0 << 0 << false;
        }
    }
    void twoSlotsOfOneDoor()
    {
        QFETCH(QString, path);
        QFETCH(bool, twoLocks);
        QFETCH(int, holder7);
        QFETCH(int, holder8);
        QFETCH(bool, doorKept);
        fx->addLock(1, 3, {}, "VK2");
        if (twoLocks)
            fx->addLock(2, 3, {}, "VK2");
        // Slot 8 lies in lock 1 or in a second lock with the same door number 3. In the second
        // case it is not enough to look in the lock being written to see whether the door is still
        // in use.
        const int lock8 = twoLocks ? 2 : 1;
        fx->hold(8, 1, 3, 7, "2");
        fx->hold(8, lock8, 3, 8, "3", "1234");
        for (const auto& [lock, slot] : {std::pair{1, 7}, std::pair{lock8, 8}}) {
            fx->setSlot(lock, slot, "RawCardData", "0000000C0001");
            fx->setSlot(lock, slot, "CardType", "HID26bit");
            fx->setSlot(lock, slot, "ProxLength", "26");
        }
        // The Users rows repeat what the slots hold, since the steps below work from the user's
        // own code and card. User 9 is the one who takes over slot 7 and has a code of their own,
        // so no duplicate question comes up.
        fx->setUser(8, "User", "Eve");
        fx->setUser(8, "Code", "1234");
        fx->setUser(8, "RawCardData", "0000000C0001");
        fx->setUser(9, "User", "Gus");
        fx->setUser(9, "Code", "5555");

        // A path can be several steps joined by a comma; they run one after another on the same
        // data.
        const QStringList steps = path.split(QStringLiteral(", "));
        for (const QString& step : steps) {
            if (step == "remove card") {
                users::removeCard(fx->db(), 8, true);
            } else if (step == "remove pin" || step == "new pin") {
                // An empty PIN stands for removal, so both steps go through writePin.
                const QString pin = step == "new pin" ? QStringLiteral("5678") : QString();
                writePin(fx->db(), 8, GlobalUserRecord{}, pin, true);
            } else if (step == "delete user") {
                QVERIFY(deleteGlobalUser(fx->db(), 8));
            } else if (step == "remove from all locks") {
                // This step goes through the door grid's removal with all locks chosen, not
                // through removeFromAllLocks(), which has tests of its own above.
                QVERIFY(!removeFromDoors(fx->db(), 8, 3, true).refused);
            } else if (step == "bulk add") {
                ScriptedChooser chooser;
                chooser.answers = {0, 6}; // lock 1, then slot 7 of the slots 1 to 11
                fx->prompt->expectMessage("Slot 7 is held by user 8", MsgAnswer::Yes);
                BulkAddOptions o;
                o.supervisor = true;
                o.mastersHidden = false;
                bulkAddUsers(fx->db(), {9}, o, chooser.fn());
            } else if (step == "door grid") {
                DoorGridUser u;
                u.userId = 9;
                u.name = "Gus";
                u.pin = "5555";
                DoorGridOptions o;
                // The slot remembered from a removal is taken in lock 1 without asking the
                // chooser, even though it is held; the holder is still asked about through the
                // prompt. Hence an answer is queued only when there is a second lock.
                o.lastRemovedSlot = 7;
                o.lastRemovedLockNo = 1;
                ScriptedChooser chooser;
                if (twoLocks)
                    chooser.answers = {std::nullopt}; // nothing more in the second lock
                fx->prompt->expectMessage("Held by another. Replace? ", MsgAnswer::Yes);
                addToDoors(fx->db(), u, 3, o, chooser.fn());
            } else {
                // An unknown step name must fail, or a typing mistake in the table would pass as a
                // path that does nothing.
                QFAIL(qPrintable(step));
            }
        }
        QCOMPARE(fx->slot(1, 7, "GblUsNo").toInt(), holder7);
        QCOMPARE(fx->slot(lock8, 8, "GblUsNo").toInt(), holder8);
        if (holder8 == 0) {
            // No PIN of the user is left in the lock.
            QCOMPARE(fx->slot(lock8, 8, "Code").toString(), QString());
            QCOMPARE(fx->slot(lock8, 8, "Name").toString(), QString());
        }
        // Both sets have to agree with the slots: a bit left behind would show user 8 at a door
        // where no slot holds them.
        QCOMPARE(fx->doorBit(8, 3, "UserInLock"), doorKept);
        QCOMPARE(fx->doorBit(8, 3, "UserEnabled"), doorKept);
    }

    // Delete User is one transaction: a write failing after the removal from the locks leaves the
    // user in their slots, with their door sets, name, PIN and card.
    void deleteUserFailureWritesNothing()
    {
        fx->addLock(1, 3, {}, "VK2");
        // User 8 gets one slot with a card and one with a PIN, so the rollback has to restore both
        // kinds of slot.
        fx->hold(8, 1, 3, 7, "2");
        fx->hold(8, 1, 3, 8, "3", "1234");
        fx->setUser(8, "FirstName", "Eve");
        fx->setUser(8, "Code", "1234");
        fx->setUser(8, "RawCardData", "0000000C0001");
        // The emptying of the Users row writes FirstName; the removal from the locks does not.
        fx->db().execute(QStringLiteral("CREATE TRIGGER failing BEFORE UPDATE OF FirstName ON "
                                        "Users BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        QVERIFY_THROWS_EXCEPTION(platform::DbError, deleteGlobalUser(fx->db(), 8));
        // These checks cover each part the deletion touches: the two holders, the PIN in the slot,
        // both door bits and the Users row.
        QCOMPARE(fx->slot(1, 7, "GblUsNo").toInt(), 8);
        QCOMPARE(fx->slot(1, 8, "GblUsNo").toInt(), 8);
        QCOMPARE(fx->slot(1, 8, "Code").toString(), QString("1234"));
        QVERIFY(fx->doorBit(8, 3, "UserInLock") && fx->doorBit(8, 3, "UserEnabled"));
        QCOMPARE(fx->user(8, "FirstName").toString(), QString("Eve"));
        QCOMPARE(fx->user(8, "Code").toString(), QString("1234"));
        QCOMPARE(fx->user(8, "RawCardData").toString(), QString("0000000C0001"));

        fx->db().execute(QStringLiteral("DROP TRIGGER failing"));
        // The same call now succeeds, so the trigger was the sole cause of the failure and the
        // rolled back data can still be deleted.
        QVERIFY(deleteGlobalUser(fx->db(), 8));
        QCOMPARE(fx->slot(1, 8, "GblUsNo").toInt(), 0);
        QVERIFY(!fx->doorBit(8, 3, "UserInLock"));
        QCOMPARE(fx->user(8, "FirstName").toString(), QString());
        QCOMPARE(fx->user(8, "Code").toString(), QString());
    }

    // ---- bulk add ----

    void bulkAddVr1Limit_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("users");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("placed");
        // Started at 195, a VR1 run has room for 195 to 200: six users are placed and the last
        // four are left out.
        QTest::newRow("VR1 195, ten") << "VR1" << 195 << 10 << "The last 4 users" << 6;
        QTest::newRow("VR1 199, two") << "VR1" << 199 << 2 << "The last 0 users" << 2;
        QTest::newRow("VR1 299, three") << "VR1" << 299 << 3 << "The last 2 users" << 1;
        // VR2 ends at slot 300. Five users from 298 would need slot 302, and then none is placed;
        // from 296 they fit exactly, 296 to 300, and no message comes.
        QTest::newRow("VR2 298, five") << "VR2" << 298 << 5 << "Too few slots." << 0;
        QTest::newRow("VR2 296, five") << "VR2" << 296 << 5 << "" << 5;
    }
    void bulkAddVr1Limit()
    {
        QFETCH(QString, model);
        QFETCH(int, start);
        QFETCH(int, users);
        QFETCH(QString, message);
        QFETCH(int, placed);
        fx->addLock(1, 7, {}, model);
        QVector<int> ids;
        // Users are numbered from 100, so the user in slot start + i must be 100 + i if the order
        // was kept.
        for (int i = 0; i < users; ++i)
            ids << 100 + i;
        ScriptedChooser chooser;
        // Bulk add asks twice, first for the lock and then for the first slot. The -1 only holds
        // the place until the second index is known.
        chooser.answers = {0, -1};
        // The chooser answer is an index: find the start slot's.
        BulkAddOptions o;
        o.mastersHidden = true;
        const AssignLock lock = doorLockSet(fx->db(), 7, false).value(0);
        // The index depends on the model: VR1 has a gap between 200 and 299, so a sum such as
        // start - 12 would be wrong above it. An absent slot gives -1, which the next check
        // catches.
        chooser.answers[1] = int(bulkCandidateSlots(fx->db(), lock, o).indexOf(start));
        QVERIFY(chooser.answers[1].value() >= 0);
        if (!message.isEmpty())
            fx->prompt->expectMessage(message);
        bulkAddUsers(fx->db(), ids, o, chooser.fn());
        QCOMPARE(chooser.offered[0], QStringList{"7 : Lock 1"});
        int count = 0;
        for (int i = 0; i < users; ++i)
            if (fx->slot(1, start + i, "GblUsNo").toInt() == 100 + i) {
                ++count;
                QVERIFY(fx->doorBit(100 + i, 7, "UserInLock"));
            }
        QCOMPARE(count, placed);
        // The loop looks only at the expected slots; this count over the whole table shows that
        // nobody landed anywhere else.
        QCOMPARE(fx->db()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM [User Data 1] WHERE GblUsNo "
                                            "<> 0"))
                     .toInt(),
                 placed);
    }

    void bulkAddDisplacesSkipsAndKeepsHolders()
    {
        fx->addLock(1, 2, {}, "VK2");
        // The holders are set up so that each user added meets a different case: slot 21 is given
        // up, slot 22 is kept, and user 3 is already in the lock at slot 90.
        fx->hold(50, 1, 2, 21, "1", "111");
        fx->hold(50, 1, 2, 22, "1", "222");
        fx->hold(51, 1, 2, 23, "1", "333");
        fx->hold(3, 1, 2, 90, "1", "444");
        fx->setUser(1, "Code", "5678");
        fx->setUser(1, "ProxLength", "37");
        fx->setUser(1, "User", "Di");
        fx->setUser(1, "RawCardData", "00112233AABBCC");
        ScriptedChooser chooser;
        // The list begins at slot 12, so slot 21 has index 9.
        chooser.answers = {0, 21 - 12};
        // User 1 displaces user 50 from slot 21. The No for slot 22 skips user 2. User 3 is turned
        // down because of slot 90, so slot 23 is never asked about and user 51 stays.
        fx->prompt->expectMessage("Slot 21 is held by user 50", MsgAnswer::Yes)
            .expectMessage("Slot 22 is held by user 50", MsgAnswer::No)
            .expectMessage("Already in slot 90");
        BulkAddOptions o;
        bulkAddUsers(fx->db(), {1, 2, 3}, o, chooser.fn());
        QCOMPARE(fx->slot(1, 21, "GblUsNo").toInt(), 1);
        QCOMPARE(fx->slot(1, 21, "Name").toString(), QString("Di"));
        // A length of 37 with a code gives kind 5.
        QCOMPARE(fx->slot(1, 21, "ProxType").toString(), QString("5"));
        // User 50 still holds slot 22 there: the door stays theirs.
        QVERIFY(fx->doorBit(50, 2, "UserInLock"));
        QCOMPARE(fx->slot(1, 22, "GblUsNo").toInt(), 50);
        QCOMPARE(fx->slot(1, 23, "GblUsNo").toInt(), 51);
        // The skipped user must not get a door bit, since no slot holds them.
        QVERIFY(!fx->doorBit(2, 2, "UserInLock"));
    }

    // An account without locks: the bulk add says so in the words of the text table.
    void bulkAddWithoutLocks()
    {
        // The wording is unlike the default language, so the test passes only if the message is
        // read from the text table and not fixed in the code. No chooser answer is queued: the
        // message has to come before a lock is asked for.
        texts::setLangText(3002, QStringLiteral("Das Konto hat kein Schloss."));
        fx->prompt->expectMessage("Das Konto hat kein Schloss.");
        bulkAddUsers(fx->db(), {1}, BulkAddOptions{}, ScriptedChooser().fn());
        QCOMPARE(bits(1, "UserInLock"), QString());
    }

    void bulkAddIntoMasterSlotNeedsSixDigits()
    {
        fx->addLock(1, 2, {}, "VR2");
        fx->setUser(1, "Code", "1234");
        fx->setUser(2, "Code", "654321");
        ScriptedChooser chooser;
        // Lock 1, then index 0 of the supervisor list, which is slot 1.
        chooser.answers = {0, 0};
        fx->prompt->expectMessage("A master code must have 6 digits.");
        BulkAddOptions o;
        o.supervisor = true;
        o.mastersHidden = false;
        bulkAddUsers(fx->db(), {1, 2}, o, chooser.fn());
        // Slot 1 keeps its code, as user 1 has only four digits. That slot is used up all the
        // same: user 2 goes into slot 2, although their six digits would have done for slot 1.
        QCOMPARE(fx->slot(1, 1, "Code").toString(), QString("407182"));
        QCOMPARE(fx->slot(1, 1, "GblUsNo").toInt(), 0);
        QCOMPARE(fx->slot(1, 2, "Code").toString(), QString("654321"));
    }

    void bulkAddFailureWritesNothing()
    {
        fx->addLock(1, 2, {}, "VR2");
        // The trigger fires for the last of the three users, so the slots and door sets of the
        // first two are already at stake when the run breaks.
        fx->db().execute(
            QStringLiteral("CREATE TRIGGER failing BEFORE UPDATE ON Users WHEN NEW.UserID = 3 "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        ScriptedChooser chooser;
        chooser.answers = {0, 0};
        QVERIFY_THROWS_EXCEPTION(platform::DbError,
                                 bulkAddUsers(fx->db(), {1, 2, 3}, BulkAddOptions{}, chooser.fn()));
        // As with the door grid, the whole run is one transaction: user 1 loses slot 12 again and
        // the door set stays NULL.
        QVERIFY(!fx->db().inTransaction());
        QCOMPARE(fx->slot(1, 12, "GblUsNo").toInt(), 0);
        QVERIFY(fx->user(1, "UserInLock").isNull());
    }

    // ---- import ----

    void importNames_data()
    {
        // user, first and last are the Users columns expected after the import, slotName the name
        // left in the slot. "Old" is the last name the row had before.
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("user");
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("last");
        QTest::addColumn<QVariant>("slotName");
        QTest::newRow("three words")
            << QVariant("Ann Marie Smith") << QVariant("Ann Marie Smith") << QVariant("Ann")
            << QVariant("Marie Smith") << QVariant("Ann Marie Smith");
        // The user's name is trimmed but the slot keeps " Cher " as it was. With no second word
        // the old last name is left alone; a null name behaves the same way there.
        QTest::newRow("one word") << QVariant(" Cher ") << QVariant("Cher") << QVariant("Cher")
                                  << QVariant("Old") << QVariant(" Cher ");
        QTest::newRow("null") << QVariant() << QVariant() << QVariant() << QVariant("Old")
                              << QVariant();
        // A slot named with the text for unused gets a name made from its number. This is split
        // like any other at the first blank, so the last name starts with that blank: " - Slot
        // 14".
        QTest::newRow("unnamed") << QVariant(" Unused ") << QVariant("Unused - Slot 14")
                                 << QVariant("Unused") << QVariant(" - Slot 14")
                                 << QVariant("Unused - Slot 14");
    }
    void importNames()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, user);
        QFETCH(QVariant, first);
        QFETCH(QVariant, last);
        QFETCH(QVariant, slotName);
        fx->addLock(1, 9);
        fx->setSlot(1, 14, "Name", name);
        fx->setSlot(1, 14, "Code", "8642");
        fx->setSlot(1, 14, "Status1", false);
        fx->setUser(1, "LastName", "Old");
        ScriptedChooser chooser;
        chooser.answers = {0};
        QVERIFY(importSlots(fx->db(), 1, {14}, chooser.fn()));
        // The chooser offers user numbers, and index 0 is the first row still empty. User 1 counts
        // as empty although a last name is set.
        QCOMPARE(chooser.offered[0].first(), QString("1"));
        QCOMPARE(fx->user(1, "User"), user);
        QCOMPARE(fx->user(1, "FirstName"), first);
        QCOMPARE(fx->user(1, "LastName"), last);
        QCOMPARE(fx->slot(1, 14, "Name"), slotName);
        QCOMPARE(fx->user(1, "Code").toString(), QString("8642"));
        QCOMPARE(fx->slot(1, 14, "GblUsNo").toInt(), 1);
        // Door 9, slot disabled: in the lock, not enabled.
        QCOMPARE(bits(1, "UserInLock"), QString("0100"));
        // Status1 was off in the slot, so the enabled set is written with zeros in the same length
        // as the other.
        QCOMPARE(bits(1, "UserEnabled"), QString("0000"));
    }

    void importTakesSelectedSlotsButTheMaster()
    {
        fx->addLock(1, 1);
        fx->setSlot(1, 20, "Code", "1357");
        fx->setSlot(1, 20, "Status1", true);
        fx->setSlot(1, 21, "Code", "2468");
        fx->setSlot(1, 22, "Code", "3579");
        ScriptedChooser chooser;
        // Two answers for three selected slots: slot 1 must not ask for a user. Index 0 means user
        // 1 the first time and user 2 the second, as user 1 is taken by then.
        chooser.answers = {0, 0};
        // Slot 21 lies between the selected ones but was not selected; slot 1 is never taken.
        QVERIFY(importSlots(fx->db(), 1, {22, 1, 20}, chooser.fn()));
        // The selection was given as 22, 1, 20, but the slots are worked through in ascending
        // order: 20 goes to user 1 and 22 to user 2.
        QCOMPARE(fx->slot(1, 20, "GblUsNo").toInt(), 1);
        QCOMPARE(fx->slot(1, 22, "GblUsNo").toInt(), 2);
        QCOMPARE(fx->slot(1, 21, "GblUsNo").toInt(), 0);
        QCOMPARE(fx->slot(1, 1, "GblUsNo").toInt(), 0);
        QCOMPARE(bits(1, "UserInLock"), QString("01"));
        // Slot 20 had Status1 on, so door 1 is set in both sets.
        QCOMPARE(bits(1, "UserEnabled"), QString("01"));
    }

    void importMatchAndEmptySlot()
    {
        fx->addLock(1, 1);
        // User 6 has the code found in slot 30, which makes the import offer this user instead of
        // asking for an empty row; no chooser answer is queued.
        fx->setUser(6, "Code", "1111");
        fx->setUser(6, "User", "Eve");
        fx->setUser(6, "RawCardData", "AABBCCDDEEFF");
        fx->setUser(6, "ProxLength", "26");
        fx->setSlot(1, 30, "Code", "1111");
        fx->setSlot(1, 30, "ProxType", "1");
        fx->setSlot(1, 30, "Status1", true);
        // Slot 29 is refused because it has neither code nor card, and the import goes on to slot
        // 30. Yes accepts the match.
        fx->prompt->expectMessage("Neither code nor card: 29")
            .expectMessage("This code belongs to user 6", MsgAnswer::Yes);
        // Only matches and refusals: the Lock Data window opens again.
        QVERIFY(!importSlots(fx->db(), 1, {29, 30}, ScriptedChooser().fn()));
        QCOMPARE(fx->slot(1, 30, "GblUsNo").toInt(), 6);
        // On a match the data flows the other way: the slot takes the name and card of the user.
        QCOMPARE(fx->slot(1, 30, "Name").toString(), QString("Eve"));
        QCOMPARE(fx->slot(1, 30, "RawCardData").toString(), QString("AABBCCDDEEFF"));
        // The kind follows the card the slot now has.
        QCOMPARE(fx->slot(1, 30, "ProxType").toString(), QString("3"));
        QVERIFY(fx->doorBit(6, 1, "UserEnabled"));
    }

    void importAppendsRowsWhenNoneIsEmpty()
    {
        fx->addLock(1, 1);
        // Every row gets a code, so no user is free. The codes begin with 9 and cannot equal 540
        // to 542, which would count as a match.
        fx->db().execute(QStringLiteral("UPDATE Users SET Code = '9' || UserID"));
        for (const int s : {40, 41, 42})
            fx->setSlot(1, s, "Code", QString::number(500 + s));
        ScriptedChooser chooser;
        // Cancel at the second slot ends the import. A third question would find no answer and
        // fail the test.
        chooser.answers = {0, std::nullopt};
        QVERIFY(!importSlots(fx->db(), 1, {40, 41, 42}, chooser.fn()));
        // One new row is offered for each of the three slots, numbered on from the 2000 that
        // exist.
        QCOMPARE(chooser.offered[0], (QStringList{"2001", "2002", "2003"}));
        // The slot imported before the cancel is kept, though the call returns false.
        QCOMPARE(fx->slot(1, 40, "GblUsNo").toInt(), 2001);
        QCOMPARE(fx->slot(1, 41, "GblUsNo").toInt(), 0);
    }
};

// No widget is made here, as prompts and choosers are scripted, so the tests run without a GUI
// application.
QTEST_GUILESS_MAIN(TestUserAssignment)
#include "tst_userassignment.moc"
