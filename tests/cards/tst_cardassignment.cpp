/*
 * Checks the card rules for global users: how the stored ProxType changes when a card is given or
 * taken, how a batch of cards goes to consecutive users, how a card is removed and how its holder
 * is found. The two kind tests compare return values with tables. The others start from a fresh
 * GlobalUsersFixture, put locks, slots and users in place, make the call and read the records
 * back. Card data is kept both with the user and in the lock slots held, so the batch, refusal and
 * removal tests read both sides.
 */
#include "GlobalUsersFixture.h"
#include "users/CardAssignment.h"

#include <QTest>

using namespace cards;
using namespace users;

namespace {

// Fills every field a normal card needs, with facility fixed at 12. Cards built without a number
// all get 1, so such tests tell them apart by raw data alone.
EnrolledCard card(const QString& type, const QString& raw, const QString& number = "1",
                  const QString& bits = "26")
{
    EnrolledCard c;
    c.typeName = type;
    c.facility = QStringLiteral("12");
    c.cardNumber = number;
    c.rawCardData = raw;
    c.bitLength = bits;
    return c;
}

// Gives 12 characters with facility 12 as hex 0C and n as four hex digits: 100 is 0x64, so
// raw(100) is 0000000C0064. The width of 4 is a minimum, so n must not exceed 65535 if the length
// is to stay 12.
QString raw(int n)
{
    return QStringLiteral("0000000C%1").arg(n, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TestCardAssignment : public QObject {
    Q_OBJECT
private slots:
    // A stored value from 0 to 5 sets the outcome. Even ones have no PIN and become 2 or 4, odd
    // ones have one and become 3 or 5; the lower of each pair is for HID26bit, the higher for
    // another type.
    void kindAfterCard_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("after"); // -1: unchanged
        const QString hid = QStringLiteral("HID26bit");
        const QString zrw = QStringLiteral("ZRW36bit");
        QTest::newRow("0 hid") << QVariant("0") << "" << hid << 2;
        QTest::newRow("0 other") << QVariant("0") << "" << zrw << 4;
        QTest::newRow("1 hid") << QVariant("1") << "123" << hid << 3;
        QTest::newRow("1 other") << QVariant("1") << "123" << zrw << 5;
        QTest::newRow("2 other becomes 4") << QVariant("2") << "" << zrw << 4;
        QTest::newRow("3 other becomes 5") << QVariant("3") << "1" << zrw << 5;
        QTest::newRow("4 hid becomes 2") << QVariant("4") << "" << hid << 2;
        // The code is empty and the result is still 3, so a stored 5 outweighs the code.
        QTest::newRow("5 hid becomes 3") << QVariant("5") << "" << hid << 3;
        // Type names are compared with case, so this counts as another type and gives 4 instead of
        // 2.
        QTest::newRow("case differs") << QVariant("0") << ""
                                      << "hid26bit" << 4;
        // With an empty or null stored value the code decides: 4321 leads to 3, and no code, in
        // the next row, to 4.
        QTest::newRow("empty with code") << QVariant("") << "4321" << hid << 3;
        QTest::newRow("null without code") << QVariant() << "" << zrw << 4;
        QTest::newRow("other value kept") << QVariant("7") << "" << hid << -1;
    }
    void kindAfterCard()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, code);
        QFETCH(QString, type);
        QFETCH(int, after);
        // An empty optional becomes -1, which is no kind in the tables, so one int column covers
        // both results.
        QCOMPARE(proxTypeAfterCard(stored, code, type).value_or(-1), after);
    }
    // Taking the card away leaves the PIN part: 1, 3 and 5 end at 1, while 0, 2 and 4 end at 0.
    // Empty and null go by the code, and an unknown value such as x yields no new kind.
    void kindAfterRemoval_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("after");
        QTest::newRow("0") << QVariant("0") << "" << 0;
        QTest::newRow("1") << QVariant("1") << "1" << 1;
        QTest::newRow("2") << QVariant("2") << "" << 0;
        QTest::newRow("3") << QVariant("3") << "1" << 1;
        QTest::newRow("4") << QVariant("4") << "" << 0;
        QTest::newRow("5") << QVariant("5") << "1" << 1;
        QTest::newRow("empty with code") << QVariant("") << "12" << 1;
        QTest::newRow("empty") << QVariant() << "" << 0;
        QTest::newRow("x kept") << QVariant("x") << "" << -1;
    }
    void kindAfterRemoval()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, code);
        QFETCH(int, after);
        QCOMPARE(proxTypeAfterRemoval(stored, code).value_or(-1), after);
    }

    // User 10 holds one slot, user 11 one in each of two locks, and user 12 none, which must not
    // stop the third card from being assigned.
    void threeCardsGoToConsecutiveUsersAndTheirSlots()
    {
        GlobalUsersFixture f;
        f.addLock(1, 3);
        f.addLock(2, 4);
        // The arguments are user, lock, door, slot, ProxType and code.
        f.hold(10, 1, 3, 5, QStringLiteral("1"), QStringLiteral("1234"));
        f.hold(11, 1, 3, 6, QStringLiteral("2"));
        f.hold(11, 2, 4, 9, QStringLiteral("0"));
        QVector<EnrolledCard> cards = {card("ZRW36bit", raw(100), "100", "36"),
                                       card("ZRW36bit", raw(101), "101", "36"),
                                       card("ZRW36bit", raw(102), "102", "36")};
        const AssignOutcome out = assignCards(f.db(), 10, cards, false);
        QCOMPARE(out.kind, AssignOutcome::Assigned);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(f.user(10 + k, "RawCardData").toString(), raw(100 + k));
            QCOMPARE(f.user(10 + k, "CardCode").toString(), QString::number(100 + k));
            QCOMPARE(f.user(10 + k, "ProxLength").toString(), QStringLiteral("36"));
            // The caller's list is changed too: success fills in the user number and empties the
            // raw data. That is why the records are compared with raw(100 + k) and not with the
            // list.
            QCOMPARE(cards[k].userNumber, QString::number(10 + k));
            QCOMPARE(cards[k].bitLength, QStringLiteral("36"));
            QVERIFY(cards[k].rawCardData.isEmpty());
        }
        // Each slot's kind follows from its own earlier value: 1 in slot 5 becomes 5, while user
        // 11's 2 in lock 1 and 0 in lock 2 both become 4.
        QCOMPARE(f.slot(1, 5, "RawCardData").toString(), raw(100));
        QCOMPARE(f.slot(1, 5, "ProxType").toString(), QStringLiteral("5"));
        QCOMPARE(f.slot(1, 6, "RawCardData").toString(), raw(101));
        QCOMPARE(f.slot(1, 6, "ProxType").toString(), QStringLiteral("4"));
        QCOMPARE(f.slot(2, 9, "ProxType").toString(), QStringLiteral("4"));
        QCOMPARE(f.slot(2, 9, "CardCode").toString(), QStringLiteral("101"));
        QCOMPARE(f.slot(2, 9, "Facility").toString(), QStringLiteral("12"));
    }

    void refusalsWriteNothing_data()
    {
        QTest::addColumn<int>("case_");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("holder");
        QTest::newRow("cancelled") << 0 << int(AssignOutcome::Cancelled) << 0;
        QTest::newRow("no card") << 1 << int(AssignOutcome::NoCard) << 0;
        QTest::newRow("11 characters") << 2 << int(AssignOutcome::NoCard) << 0;
        QTest::newRow("no facility") << 3 << int(AssignOutcome::Incomplete) << 0;
        QTest::newRow("card 1 held by 17") << 4 << int(AssignOutcome::HeldByOther) << 17;
        // Cards 1 and 2 are free here, yet nothing may be written for them either, so the whole
        // batch has to be checked before the first write.
        QTest::newRow("card 3 held by 17") << 5 << int(AssignOutcome::HeldByOther) << 17;
        QTest::newRow("second user in master slot") << 6 << int(AssignOutcome::MasterSlot) << 0;
        QTest::newRow("past the last user") << 7 << int(AssignOutcome::PastLastUser) << 0;
    }
    void refusalsWriteNothing()
    {
        QFETCH(int, case_);
        QFETCH(int, kind);
        QFETCH(int, holder);
        GlobalUsersFixture f;
        f.addLock(1, 3);
        f.hold(10, 1, 3, 5, QStringLiteral("1"), QStringLiteral("1234"));
        f.hold(11, 1, 3, 1, QStringLiteral("1"), QStringLiteral("123456"));
        f.setUser(17, "RawCardData", raw(102));
        // From 9 on, the cards are meant for users 9, 10 and 11. User 11 sits in slot 1, the
        // master slot, yet the rows for held and incomplete cards expect their own kind, so those
        // refusals must be reported ahead of MasterSlot.
        int first = 9;
        // raw(102) is left out because user 17 holds it; cases 4 and 5 put it in.
        QVector<EnrolledCard> cards = {card("HID26bit", raw(100)), card("HID26bit", raw(101)),
                                       card("HID26bit", raw(103))};
        switch (case_) {
        case 1:
            cards.clear();
            break;
        case 2:
            cards[0].rawCardData.chop(1);
            break;
        case 3:
            cards[0].facility.clear();
            break;
        case 4:
            cards[0].rawCardData = raw(102);
            break;
        case 5:
            cards[2].rawCardData = raw(102);
            break;
        case 6:
            // The cards now go to 10, 11 and 12, so the second one meets user 11 in slot 1.
            first = 10;
            break;
        case 7:
            // Only 1999 and 2000 are in range for three cards, so available is 2, and 1999 must
            // still end up without a card.
            first = 1999;
            break;
        default:
            break;
        }
        // Success empties the raw data in the list, so a copy is needed to show that a refusal
        // left it alone.
        const QVector<EnrolledCard> before = cards;
        const AssignOutcome out = assignCards(f.db(), first, cards, case_ == 0);
        QCOMPARE(int(out.kind), kind);
        QCOMPARE(out.holder, holder);
        if (case_ == 7)
            QCOMPARE(out.available, 2);
        for (int u = 9; u <= 12; ++u)
            QVERIFY(f.user(u, "RawCardData").toString().isEmpty());
        QVERIFY(f.user(1999, "RawCardData").toString().isEmpty());
        QVERIFY(f.slot(1, 5, "RawCardData").toString().isEmpty());
        QCOMPARE(f.slot(1, 5, "ProxType").toString(), QStringLiteral("1"));
        QCOMPARE(cards.size(), before.size());
        if (!cards.isEmpty())
            QCOMPARE(cards[0].rawCardData, before[0].rawCardData);
    }

    // A card that already belongs to the very user it is given to is no conflict, unlike one held
    // by somebody else.
    void ownCardAndUnknownCardsAreAssigned()
    {
        GlobalUsersFixture f;
        f.setUser(5, "RawCardData", raw(7));
        QVector<EnrolledCard> cards = {card("HID26bit", raw(7))};
        QCOMPARE(assignCards(f.db(), 5, cards, false).kind, AssignOutcome::Assigned);
        // Facility and number stay unset. The type Unknown is accepted without them, whereas a
        // HID26bit card with no facility is refused as Incomplete.
        EnrolledCard unknown;
        unknown.typeName = QStringLiteral("Unknown");
        unknown.rawCardData = QStringLiteral("0000000000AB");
        unknown.bitLength = QStringLiteral("26");
        cards = {unknown};
        QCOMPARE(assignCards(f.db(), 6, cards, false).kind, AssignOutcome::Assigned);
        QCOMPARE(f.user(6, "CardType").toString(), QStringLiteral("Unknown"));
        QCOMPARE(f.user(6, "RawCardData").toString(), QStringLiteral("0000000000AB"));
    }

    // A PIN that remains after removal keeps the user in the lock, so kinds 3 and 5 keep the slot
    // with kind 1. Kinds 2 and 0 leave nothing to open with, and the slot is freed.
    void removal_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("keepsSlot");
        QTest::newRow("card and PIN") << "3"
                                      << "1234"
                                      << "1" << true;
        QTest::newRow("card only") << "2"
                                   << ""
                                   << "0" << false;
        QTest::newRow("nothing") << "0"
                                 << ""
                                 << "0" << false;
        QTest::newRow("other card and PIN") << "5"
                                            << "1234"
                                            << "1" << true;
    }
    void removal()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, after);
        QFETCH(bool, keepsSlot);
        GlobalUsersFixture f;
        f.addLock(1, 3);
        f.hold(8, 1, 3, 7, kind, code);
        f.setSlot(1, 7, "RawCardData", raw(1));
        f.setSlot(1, 7, "CardType", "HID26bit");
        f.setSlot(1, 7, "ProxLength", "26");
        f.setUser(8, "RawCardData", raw(1));
        f.setUser(8, "CardID", "77");
        f.setUser(8, "ProxLength", "26");
        removeCard(f.db(), 8, true);
        QVERIFY(f.user(8, "RawCardData").toString().isEmpty());
        QVERIFY(f.user(8, "CardID").toString().isEmpty());
        // The user's ProxLength stays at 26 while the slot's goes to 0, so the two sides are not
        // reset alike.
        QCOMPARE(f.user(8, "ProxLength").toString(), QStringLiteral("26"));
        QVERIFY(f.slot(1, 7, "RawCardData").toString().isEmpty());
        QCOMPARE(f.slot(1, 7, "ProxLength").toString(), QStringLiteral("0"));
        QCOMPARE(f.slot(1, 7, "ProxType").toString(), after);
        // A freed slot gets user number 0 and loses its code, and both of the user's bits for door
        // 3 go with it.
        QCOMPARE(f.slot(1, 7, "GblUsNo").toInt(), keepsSlot ? 8 : 0);
        QCOMPARE(f.slot(1, 7, "Code").toString(), keepsSlot ? code : QString());
        QCOMPARE(f.doorBit(8, 3, "UserInLock"), keepsSlot);
        QCOMPARE(f.doorBit(8, 3, "UserEnabled"), keepsSlot);
    }
    // With false as the last argument the slot keeps card and user, although kind 2 without a code
    // would be freed with true.
    void removalWithoutSlotsTouchesOnlyTheUser()
    {
        GlobalUsersFixture f;
        f.addLock(1, 3);
        f.hold(8, 1, 3, 7, "2");
        f.setSlot(1, 7, "RawCardData", raw(1));
        f.setUser(8, "RawCardData", raw(1));
        removeCard(f.db(), 8, false);
        QVERIFY(f.user(8, "RawCardData").toString().isEmpty());
        QCOMPARE(f.slot(1, 7, "RawCardData").toString(), raw(1));
        QCOMPARE(f.slot(1, 7, "GblUsNo").toInt(), 8);
    }

    void findByCard()
    {
        GlobalUsersFixture f;
        f.setUser(17, "RawCardData", raw(5));
        f.setUser(17, "User", "Ann");
        f.setUser(17, "Code", "4711");
        // Two users now have the same card; the lookup must settle on 17, the lower number.
        f.setUser(30, "RawCardData", raw(5));
        const auto hit = findUserByCard(f.db(), raw(5));
        QVERIFY(hit);
        QCOMPARE(hit->userId, 17);
        QCOMPARE(hit->name, QStringLiteral("Ann"));
        QCOMPARE(hit->code, QStringLiteral("4711"));
        QVERIFY(!findUserByCard(f.db(), raw(6)));
        // The quotes must be matched as plain text. As part of the query they would make its
        // condition true for every user, and someone would be found.
        QVERIFY(!findUserByCard(f.db(), QStringLiteral("' OR '1'='1")));
    }
};

QTEST_GUILESS_MAIN(TestCardAssignment)
#include "tst_cardassignment.moc"
