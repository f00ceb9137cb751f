/*
 * Checks the conversion of old proximity card records to raw card numbers, along with the text
 * helpers for bits, hex and names. A record such as "HID26bit|10|1234|" goes through the converter
 * of the layout its format number selects and comes out as hex digits. The parity and digit
 * helpers are also tested on their own, so a wrong raw value can be traced to its step. The tests
 * share no state and can run in any order.
 */
#include "platform/DbError.h"
#include "support/HostileNames.h"
#include "upgrade/CardConvert.h"
#include "upgrade/UserImport.h"

#include <QtTest>

using namespace upgrade;

// Qt Test pairs a slot with its table by name: converters runs once for each row of
// converters_data, so the two must be renamed together.
class TestCardConvert : public QObject {
    Q_OBJECT
private slots:
    void converters_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("raw");
        // No parity is added in this layout: facility 10 is 0A, card 1234 is 04D2, and zeros fill
        // the front.
        QTest::newRow("26-bit 10/1234") << 1 << "HID26bit|10|1234|"
                                        << "0000000A04D2";
        // The card number takes 24 bits and a parity bit follows it, so the value is 10 << 25 plus
        // 1234 << 1, which is 14000000 + 9A4 in hex.
        QTest::newRow("33-bit 10/1234") << 2 << "DSX33bit|10|1234|"
                                        << "0000140009A4";
        // Here the card number has 19 bits before the closing parity bit: 10 << 20 is A00000 and
        // 1234 << 1 is 9A4.
        QTest::newRow("37-bit 10/1234") << 3 << "HID37bit|10|1234|"
                                        << "000000A009A4";
        QTest::newRow("26-bit zeros") << 1 << "HID26bit|0|0|"
                                      << "000000000000";
        // With no ones to count, the leading even parity bit stays 0 and the closing odd one
        // becomes 1.
        QTest::newRow("33-bit zeros: odd parity 1") << 2 << "DSX33bit|0|0|"
                                                    << "000000000001";
        QTest::newRow("37-bit zeros: odd parity 1") << 3 << "HID37bit|0|0|"
                                                    << "000000000001";
        // The facility keeps 8 bits and the card number 16, so 257 and 65537 both become 1 instead
        // of being refused.
        QTest::newRow("26-bit too wide keeps low bits") << 1 << "HID26bit|257|65537|"
                                                        << "000000010001";
        QTest::newRow("type name and last field ignored") << 1 << "anything|10|1234|tail"
                                                          << "0000000A04D2";
    }
    void converters()
    {
        QFETCH(int, layout);
        QFETCH(QString, record);
        QFETCH(QString, raw);
        const CardLayout* l = layoutOfProxFormat(layout);
        QVERIFY(l);
        QCOMPARE(l->convert(record), raw);
        QCOMPARE(l->convert(record).size(), 12);
    }

    void layouts()
    {
        QCOMPARE(layoutOfProxFormat(1)->typeName, QStringLiteral("HID26bit"));
        QCOMPARE(layoutOfProxFormat(2)->typeName, QStringLiteral("DSX33bit"));
        QCOMPARE(layoutOfProxFormat(3)->typeName, QStringLiteral("HID37bit"));
        QCOMPARE(layoutOfProxFormat(3)->bitLength, 37);
        // A format number without a layout gives a null pointer, so callers must test it before
        // use.
        QVERIFY(!layoutOfProxFormat(0));
        QVERIFY(!layoutOfProxFormat(7));
    }

    void parityBits()
    {
        // The worked 37-bit example: two ones in the first part, five in the last.
        QCOMPARE(AddParity37(QStringLiteral("00000000000010100000000010011010010")),
                 QStringLiteral("0000000000000101000000000100110100100"));
        QCOMPARE(AddParity33(QStringLiteral("0001010000000000000010011010010")),
                 QStringLiteral("000010100000000000000100110100100"));
    }

    void badRecords_data()
    {
        QTest::addColumn<QString>("record");
        // The bar after the card number is required, even with nothing behind it.
        QTest::newRow("too few bars") << "HID26bit|10|1234";
        QTest::newRow("empty facility") << "HID26bit||1234|";
        QTest::newRow("letters") << "HID26bit|ab|1234|";
        // 99999999999 exceeds 4294967295 and throws, whereas 65537, merely too wide for its field,
        // is cut.
        QTest::newRow("beyond 32 bits") << "HID26bit|10|99999999999|";
    }
    void badRecords()
    {
        QFETCH(QString, record);
        QVERIFY_THROWS_EXCEPTION(platform::DbError, MakeRawHID26(record));
    }

    void bitText_data()
    {
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("hex");
        // A group shorter than four bits counts as if zeros stood before it: 101 is 0101, hence 5
        // and not A.
        QTest::newRow("101") << "101"
                             << "5";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("two nibbles") << "10100101"
                                     << "A5";
        // Only the group holding the x stays as text; the next one, 1111, still becomes F.
        QTest::newRow("group with other character kept") << "1x011111"
                                                         << "1x01F";
    }
    void bitText()
    {
        QFETCH(QString, bits);
        QFETCH(QString, hex);
        QCOMPARE(BinStrToHex(bits), hex);
    }

    void hexText_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("bits");
        QTest::newRow("a5") << "a5"
                            << "10100101";
        QTest::newRow("G1") << "G1"
                            << "G0001";
        QTest::newRow("empty") << ""
                               << "";
    }
    void hexText()
    {
        QFETCH(QString, hex);
        QFETCH(QString, bits);
        QCOMPARE(HexStrToBin(hex), bits);
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QVariant>("last");
        // The split is at the first blank, so later blanks stay in the last name.
        QTest::newRow("three words") << "Anna Maria Smith"
                                     << "Anna" << QVariant(QStringLiteral("Maria Smith"));
        // The first name holds 14 characters and the last 15; without a blank the remainder is
        // dropped, not moved to the last name.
        QTest::newRow("no blank, 20 characters") << "Abcdefghijklmnopqrst"
                                                 << "Abcdefghijklmn" << QVariant();
        QTest::newRow("No Name") << "No Name"
                                 << "No" << QVariant(QStringLiteral("Name"));
        QTest::newRow("long parts cut")
            << "Bartholomew-Alexander Montgomery-Smithson"
            << "Bartholomew-Al" << QVariant(QStringLiteral("Montgomery-Smit"));
        // Each part is cut at the end of a whole character: an emoji across the cut goes whole.
        const QString key = testsupport::codePoint(0x1F511);
        // The emoji takes two UTF-16 units, so 13 + 2 passes 14 and 14 + 2 passes 15; cutting by
        // units alone would leave half a pair.
        QTest::newRow("emoji across both cuts")
            << QString(13, 'A') + key + " " + QString(14, 'B') + key << QString(13, 'A')
            << QVariant(QString(14, 'B'));
        // The e is the 14th unit and would fit, but it goes too, since its combining accent would
        // be lost.
        QTest::newRow("accent across the cut, no blank")
            << QString(13, 'A') + "e" + testsupport::codePoint(0x0301) << QString(13, 'A')
            << QVariant();
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QFETCH(QVariant, last);
        const NameParts parts = splitName(name);
        QCOMPARE(parts.first, first);
        // An invalid QVariant in the table stands for no last name at all, which is distinct from
        // an empty one.
        QCOMPARE(parts.last.has_value(), last.isValid());
        if (parts.last)
            QCOMPARE(*parts.last, last.toString());
    }
};

QTEST_GUILESS_MAIN(TestCardConvert)
#include "tst_cardconvert.moc"
