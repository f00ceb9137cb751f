/*
 * Exercises the code that turns a facility, card and issue number into raw hex card data, mostly
 * through data-driven slots whose rows come from the matching _data slot. Three sample layouts
 * feed the builder and the layout check, and the refusal rows other than the all-zero one spoil a
 * good layout. Other slots take layouts through an ini file in a temporary folder and back, and
 * check the texts sent to and received from card drivers. The last slot uses the record behind
 * enrolment(), which is shared state and keeps its contents until reset().
 */
#include "cards/CardLayout.h"
#include "cards/DriverAnswer.h"
#include "cards/Enrolment.h"
#include "platform/Paths.h"
#include "support/TempFolders.h"

#include <QFile>
#include <QTest>

using namespace cards;

namespace {

// Offsets count from 1 and include the leading parity bit, so the body starts at 2: facility in 2
// to 9, card number in 10 to 25. No parity kind is set, which checkLayout() accepts at 26 bits but
// refuses for the 10-bit layout.
CardLayout layout26()
{
    CardLayout l;
    l.BitLength = 26;
    l.CFacOf = 2;
    l.CFacLn = 8;
    l.CNoOf = 10;
    l.CNoLn = 16;
    return l;
}

// 10 bits: facility at 2 (4 bits), card number at 6 (4 bits), Even over 2-5, Odd over 6-9.
CardLayout layout10()
{
    // The lengths must add up to BitLength with one parity bit at each end: 4 + 4 + 2 = 10.
    CardLayout l;
    l.BitLength = 10;
    l.CFacOf = 2;
    l.CFacLn = 4;
    l.CNoOf = 6;
    l.CNoLn = 4;
    l.LPar = QStringLiteral("Even");
    l.LParOf = 2;
    l.LParLn = 4;
    l.RPar = QStringLiteral("Odd");
    l.RParOf = 6;
    l.RParLn = 4;
    return l;
}

// 50 bits: facility 16 at 2, card 32 at 18, parity over each half.
CardLayout layout50()
{
    // Fifty bits do not fit in 12 hex digits, so the raw data grows to 13. The blanks and odd case
    // in the two kinds must not matter to the build.
    CardLayout l;
    l.BitLength = 50;
    l.CFacOf = 2;
    l.CFacLn = 16;
    l.CNoOf = 18;
    l.CNoLn = 32;
    l.LPar = QStringLiteral("even ");
    l.LParOf = 2;
    l.LParLn = 24;
    l.RPar = QStringLiteral(" ODD");
    l.RParOf = 26;
    l.RParLn = 24;
    return l;
}

} // namespace

// Makes CardLayout known to Qt's meta-type system, so that refusedLayouts_data() can have a column
// of that type.
Q_DECLARE_METATYPE(CardLayout)

class TestCardLayout : public QObject {
    Q_OBJECT
private slots:
    void hexAndBits_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("bits");
        // False marks a row that cannot make the trip back: H2B() reads lower-case digits but
        // B2H() writes upper-case ones, so 1f would return as 1F.
        QTest::addColumn<bool>("bothWays");
        QTest::newRow("empty") << ""
                               << "" << true;
        QTest::newRow("1f") << "1f"
                            << "00011111" << false;
        QTest::newRow("A7") << "A7"
                            << "10100111" << true;
        QTest::newRow("G kept") << "G"
                                << "G" << false;
    }
    void hexAndBits()
    {
        QFETCH(QString, hex);
        QFETCH(QString, bits);
        QFETCH(bool, bothWays);
        QCOMPARE(H2B(hex), bits);
        if (bothWays)
            QCOMPARE(B2H(bits), hex);
    }
    void bitsToHexPadsAndKeepsOddGroups()
    {
        // Five bits are filled up on the left to 00011111, giving 1F. A group with anything but 0
        // and 1 in it stays as padded text, so 2 becomes 0002.
        QCOMPARE(B2H(QStringLiteral("11111")), QStringLiteral("1F"));
        QCOMPARE(B2H(QStringLiteral("2")), QStringLiteral("0002"));
    }

    void build_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<qint64>("facility");
        QTest::addColumn<qint64>("card");
        QTest::addColumn<QString>("raw");
        // At 26 bits the raw data is the body without parity, padded to 12 digits: 12 is 0C and
        // 345 is 0159, giving 0C0159 behind six zeros.
        QTest::newRow("26-bit 1/1") << 26 << qint64(1) << qint64(1) << "000000010001";
        QTest::newRow("26-bit 12/345") << 26 << qint64(12) << qint64(345) << "0000000C0159";
        // 70000 is 0x11170; its rightmost 16 bits are 0x1170, 4464.
        QTest::newRow("26-bit keeps 16 card bits")
            << 26 << qint64(0) << qint64(70000) << "000000001170";
        // Facility 5 is 0101 and card 3 is 0011. Even over 0101 puts 0 in front and Odd over 0011
        // puts 1 behind, so the bits are 0 0101 0011 1, or 0A7. Here the parity bits are part of
        // the raw data.
        QTest::newRow("10-bit example") << 10 << qint64(5) << qint64(3) << "0000000000A7";
        // body 0000000000000001 00000000000000000000000000000010; left covers 24 bits holding
        // one 1 (even: 1), right covers 24 holding one 1 (odd: 0).
        QTest::newRow("50 bits, 13 digits") << 50 << qint64(1) << qint64(2) << "2000200000004";
    }
    void build()
    {
        QFETCH(int, which);
        QFETCH(qint64, facility);
        QFETCH(qint64, card);
        QFETCH(QString, raw);
        const CardLayout l = which == 26 ? layout26() : which == 10 ? layout10() : layout50();
        // The call takes the card number before the facility, the reverse of the order in the
        // rows.
        const BuildResult r = buildGenCard(l, card, facility, 0);
        QCOMPARE(r.problem, LayoutProblem::None);
        QVERIFY(r.rawCardData);
        QCOMPARE(*r.rawCardData, raw);
    }
    void issueKeepsRightmostBits()
    {
        CardLayout l;
        l.BitLength = 8;
        l.CFacOf = 2;
        l.CFacLn = 2;
        l.CNoOf = 4;
        l.CNoLn = 2;
        l.CIsOf = 6;
        l.CIsLn = 2;
        l.LPar = l.RPar = QStringLiteral("Even");
        // issue 7 = 111 keeps 11; body 01 10 11, parity bits over nothing are 0
        const BuildResult r = buildGenCard(l, 2, 1, 7);
        QVERIFY(r.rawCardData);
        QCOMPARE(H2B(*r.rawCardData).right(8), QStringLiteral("00110110"));
    }
    // Without a kind, cParity() puts the covered bits themselves where the parity bit would go:
    // 0101, then the body 01010011, then 1 for Odd over 0011. buildGenCard() never delivers such a
    // 10-bit card, because checkLayout() refuses the layout first.
    void parityCopiesCoveredBitsWithoutKind()
    {
        CardLayout l = layout10();
        l.LPar.clear();
        QCOMPARE(cParity(QStringLiteral("01010011"), l), QStringLiteral("0101010100111"));
    }

    void refusedLayouts_data()
    {
        QTest::addColumn<CardLayout>("layout");
        QTest::addColumn<int>("problem");
        CardLayout zero;
        QTest::newRow("all zero") << zero << int(LayoutProblem::LengthsDiffer);
        CardLayout l = layout10();
        l.BitLength = 11;
        QTest::newRow("lengths differ") << l << int(LayoutProblem::LengthsDiffer);
        l = layout10();
        l.LPar.clear();
        QTest::newRow("no left parity") << l << int(LayoutProblem::ParityNotChosen);
        l = layout10();
        l.RPar = QStringLiteral("0");
        QTest::newRow("stored 0 parity") << l << int(LayoutProblem::ParityNotChosen);
        l = layout10();
        l.CFacOf = 1;
        QTest::newRow("field on parity bit") << l << int(LayoutProblem::OutsideBody);
        l = layout10();
        // Four bits from 7 reach position 10, the trailing parity bit.
        l.CNoOf = 7;
        QTest::newRow("field past body") << l << int(LayoutProblem::OutsideBody);
        l = layout10();
        l.RParLn = 5;
        QTest::newRow("parity past body") << l << int(LayoutProblem::OutsideBody);
        l = layout10();
        // Card number 5 to 8 meets facility 2 to 5 at position 5.
        l.CNoOf = 5;
        l.CFacOf = 2;
        l.CFacLn = 4;
        l.CNoLn = 4;
        l.CIsOf = 0;
        QTest::newRow("overlap") << l << int(LayoutProblem::FieldsOverlap);
        l = layout10();
        // The shortened card number, 4 to 5, lies inside the facility. Its two lost bits go to the
        // issue code, so the lengths still add up to 10 and only the overlap is wrong.
        l.CNoOf = 4;
        l.CNoLn = 2;
        l.CIsOf = 8;
        l.CIsLn = 2;
        QTest::newRow("overlap in body") << l << int(LayoutProblem::FieldsOverlap);
        l = layout26();
        l.LPar.clear();
        QTest::newRow("26 bits need no parity") << l << int(LayoutProblem::None);
    }
    void refusedLayouts()
    {
        QFETCH(CardLayout, layout);
        QFETCH(int, problem);
        QCOMPARE(int(checkLayout(layout)), problem);
        const BuildResult r = buildGenCard(layout, 1, 1, 0);
        // Raw data must be there exactly when the check finds no problem.
        QCOMPARE(r.rawCardData.has_value(), problem == int(LayoutProblem::None));
    }
    void valuesAboveTheLimitAreRefused()
    {
        // The limit is on the value and not on the field: MaxCardValue is accepted even though the
        // layout keeps just 16 of its bits.
        QVERIFY(buildGenCard(layout26(), MaxCardValue, 1, 0).rawCardData);
        QVERIFY(buildGenCard(layout26(), MaxCardValue + 1, 1, 0).valueTooLarge);
        QVERIFY(buildGenCard(layout26(), 1, MaxCardValue + 1, 0).valueTooLarge);
        QCOMPARE(leadingNumber(QStringLiteral(" 0042x7")), qint64(42));
        QCOMPARE(leadingNumber(QStringLiteral("")), qint64(0));
        // The text has more digits than a qint64 can hold. The result must stay above the limit
        // and not wrap round to a small number that would be accepted.
        QVERIFY(leadingNumber(QStringLiteral("99999999999999999999999")) > MaxCardValue);
    }

    void genericIniRoundTrip()
    {
        testsupport::TempFolders folders;
        const QString ini = folders.programDir() + QStringLiteral("Generic.ini");
        LayoutTexts t;
        // The order is fixed: bit length, then offset and length of card number, facility and
        // issue code, then kind, offset and length of left and right parity. Saving tidies the
        // numbers, so 06 is stored as 6 and the empty issue offset as 0.
        t.values = {QStringLiteral(" 10 "), QStringLiteral("06"),   QStringLiteral("4"),
                    QStringLiteral("2"),    QStringLiteral("4"),    QStringLiteral(""),
                    QStringLiteral("0"),    QStringLiteral("Even"), QStringLiteral("2"),
                    QStringLiteral("4"),    QStringLiteral("Odd"),  QStringLiteral("6"),
                    QStringLiteral("4")};
        QVERIFY(saveLayout(ini, QStringLiteral("Ten"), t));
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // The parity kinds are stored four characters wide, "Odd" with its blank; a read drops
        // the blanks at a value's ends and the kind compares trimmed.
        QVERIFY(text.contains("LPar=Even\r\n"));
        QVERIFY(text.contains("RPar=Odd \r\n"));
        QVERIFY(text.contains("CNoOf=6\r\n"));
        QVERIFY(text.contains("CIsOf=0\r\n"));
        const LayoutTexts back = loadLayout(ini, QStringLiteral("Ten"));
        QCOMPARE(back.values[0], QStringLiteral("10"));
        QCOMPARE(back.values[7], QStringLiteral("Even"));
        QCOMPARE(back.values[10], QStringLiteral("Odd"));
        const CardLayout l = layoutFromTexts(back);
        QCOMPARE(*buildGenCard(l, 3, 5, 0).rawCardData, QStringLiteral("0000000000A7"));

        // A layout without parity keeps four blanks for each kind.
        QVERIFY(saveLayout(ini, QStringLiteral("Bare"), LayoutTexts()));
        // An open QFile cannot be opened again, and the file has grown since it was read.
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bare = f.readAll().split('[').last();
        QVERIFY(bare.startsWith("Bare]\r\n"));
        QVERIFY(bare.contains("LPar=    \r\n"));
        QVERIFY(bare.contains("RPar=    \r\n"));
        QCOMPARE(loadLayout(ini, QStringLiteral("Bare")).values[10], QString());
    }
    void genericIniOddValues()
    {
        testsupport::TempFolders folders;
        const QString ini = folders.programDir() + QStringLiteral("Generic.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Wide]\r\nBitLength=100\r\nLPar=Evenish\r\n");
        f.close();
        const LayoutTexts t = loadLayout(ini, QStringLiteral("Wide"));
        // Values are cut to a width on reading: two characters for the bit length, so 100 becomes
        // 10, and four for a parity kind.
        QCOMPARE(t.values[0], QStringLiteral("10"));
        QCOMPARE(t.values[7], QStringLiteral("Even"));
        QCOMPARE(t.values[1], QStringLiteral("0")); // missing key
        QCOMPARE(layoutFromTexts(loadLayout(ini, QStringLiteral("None"))).BitLength, 0);
    }
    void layoutNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "My 34 bit" << true;
        QTest::newRow("empty") << "  " << false;
        QTest::newRow("bracket") << "a]b" << false;
        QTest::newRow("open bracket") << "[a" << false;
        QTest::newRow("control") << QStringLiteral("a\nb") << false;
    }
    void layoutNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(validLayoutName(name), valid);
        testsupport::TempFolders folders;
        // saveLayout() must refuse the same names as validLayoutName(), since the name becomes an
        // ini section header that a bracket or line break would spoil.
        QCOMPARE(saveLayout(folders.programDir() + QStringLiteral("G.ini"), name, LayoutTexts()),
                 valid);
    }

    void requests()
    {
        // The first word gives the direction: False asks the driver to encode the fields, True to
        // decode raw data. Only the encode request ends with a bar.
        QCOMPARE(encodeRequest(QStringLiteral("HID26bit"), QStringLiteral("12"),
                               QStringLiteral("345"), QStringLiteral("0")),
                 QStringLiteral("False|HID26bit|12|345|0|"));
        QCOMPARE(decodeRequest(QStringLiteral("0000000C0159")),
                 QStringLiteral("True|0000000C0159"));
    }
    // The bar after the raw data is required, but the issue code behind it may be missing and is
    // then empty. Raw data must be upper-case hex of an accepted length, and the numbers plain
    // digits without a sign.
    void decodeAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("issue");
        QTest::newRow("closing bar") << "HID26bit|12|345|0000000C0159|3|" << true << "3";
        QTest::newRow("no closing bar") << "HID26bit|12|345|0000000C0159|" << true << "";
        QTest::newRow("three bars") << "HID26bit|12|345|0000000C0159" << false << "";
        QTest::newRow("lower-case raw") << "HID26bit|12|345|0000000c0159|0|" << false << "";
        QTest::newRow("short raw") << "HID26bit|12|345|C0159|0|" << false << "";
        QTest::newRow("long raw") << QStringLiteral("T|1|2|%1|0|").arg(QString(49, 'A')) << false
                                  << "";
        QTest::newRow("signed facility") << "HID26bit|-1|345|0000000C0159|0|" << false << "";
        QTest::newRow("empty type") << "|12|345|0000000C0159|0|" << false << "";
        QTest::newRow("control in type") << "HID\t26|12|345|0000000C0159|0|" << false << "";
        QTest::newRow("letters in issue") << "HID26bit|12|345|0000000C0159|x|" << false << "";
    }
    void decodeAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, valid);
        QFETCH(QString, issue);
        const auto card = parseDecodeAnswer(answer);
        QCOMPARE(card.has_value(), valid);
        if (card)
            QCOMPARE(card->issueCode, issue);
    }
    void enrolCounts()
    {
        QCOMPARE(enrolCountNumber(QStringLiteral("")), 1);
        QCOMPARE(enrolCountNumber(QStringLiteral("0")), 1);
        QCOMPARE(enrolCountNumber(QStringLiteral(" 7 ")), 7);
        enrolment().EnrolCount = QStringLiteral("5");
        enrolment().EnrolledCards.resize(3);
        enrolment().reset();
        QCOMPARE(enrolment().EnrolCount, QStringLiteral("1"));
        QVERIFY(enrolment().EnrolledCards.isEmpty());
    }
};

// Runs on a QCoreApplication, so no test here may create a widget. The moc output is included
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCardLayout)
#include "tst_cardlayout.moc"
