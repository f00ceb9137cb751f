/*
 * Pins down how door sets, single bits, hex text and numbers are converted into each other. A door
 * set is hex text with the highest byte first: door 1 is the lowest bit of the last byte, and door
 * 9 sits one byte further left. withDoor builds such text and doorInSet reads it, while GetBit
 * numbers the bits of raw bytes in the same order, counting from 0.
 */
#include "datastore/Binary.h"

#include <QTest>

using namespace datastore;

class TestBinary : public QObject {
    Q_OBJECT
private slots:
    void doorBitSets_data()
    {
        QTest::addColumn<QList<int>>("doors");
        QTest::addColumn<QString>("stored");
        QTest::newRow("door 1") << QList<int>{1} << "01";
        QTest::newRow("door 8") << QList<int>{8} << "80";
        QTest::newRow("door 9") << QList<int>{9} << "0100";
        QTest::newRow("doors 1 and 9") << QList<int>{1, 9} << "0101";
        // 96 doors need 12 bytes, so door 96 is the top bit of the first byte: 80 and then 11 zero
        // bytes.
        QTest::newRow("door 96") << QList<int>{96} << "80" + QString(22, '0');
    }
    void doorBitSets()
    {
        QFETCH(QList<int>, doors);
        QFETCH(QString, stored);
        QVariant field; // Null
        for (int d : doors)
            field = withDoor(field, d, true);
        QCOMPARE(field.toString(), stored);
        // Reading goes past the end of short texts too: for 01, doors 9 to 96 must count as
        // absent.
        for (int d = 1; d <= 96; ++d)
            QCOMPARE(doorInSet(field, d), doors.contains(d));
    }

    void clearingNeverShrinks()
    {
        QCOMPARE(withDoor(QString("0101"), 9, false), QString("0001"));
        QString s = withDoor(QString("0100"), 9, false);
        QCOMPARE(s, QString("0000"));
        QVERIFY(!doorInSet(s, 9));
        QByteArray b("\x01", 1);
        SetBit(true, b, -1);
        QCOMPARE(b, QByteArray("\x01", 1));
    }

    void getBit()
    {
        // The explicit length keeps the zero byte, which would otherwise end the string.
        const QByteArray b("\x01\x00", 2);
        QVERIFY(GetBit(b, 8));
        QVERIFY(!GetBit(b, 0));
        QVERIFY(!GetBit(b, 16));
        QVERIFY(!GetBit(b, -3));
    }

    void hexConversions()
    {
        QCOMPARE(H2A("1"), QByteArray("\x01"));
        QCOMPARE(H2A("a0"), QByteArray("\xA0"));
        QCOMPARE(H2A(""), QByteArray());
        QCOMPARE(H2A("A0B1C2", 2, 1), QByteArray("\xB1"));
        QVERIFY_THROWS_EXCEPTION(HexFormatError, H2A("0G"));
        const QByteArray b("\x12\x34");
        QCOMPARE(BytesToHex(b), QString("1234"));
        QCOMPARE(BytesToHex(b, 1, -1, 1), QString("12 34 "));
        QCOMPARE(BytesToHex(b, 1, -1, QString(":")), QString("12:34:"));
        QCOMPARE(BytesToHex(b, 0), QString());
        QCOMPARE(BytesToHex(b, 2, 5), QString("34"));
        QCOMPARE(StrToHex(b, true), QString("12 34"));
        QCOMPARE(StrToHex(b, false), QString("1234"));
        QCOMPARE(StrToHex(QByteArray(), true), QString());
    }

    void numbers()
    {
        QCOMPARE(BitsToText(QByteArray("\x12"), 4, QString()), QString("0001:0010"));
        QCOMPARE(BitsToText(QByteArray("\x12"), 0, QString()), QString("00010010"));
        QCOMPARE(BytesToNum(QByteArray("\x01\x02")), 258.0);
        QCOMPARE(NumToBytes(258), QByteArray("\x01\x02"));
        QCOMPARE(NumToBytes(256), QByteArray("\x01\x00", 2));
        QCOMPARE(NumToBytes(255), QByteArray("\xFF"));
        QCOMPARE(NumToBytes(0), QByteArray());
        // 7.5 is rounded to 8 before the division, leaving 0, and a negative dividend keeps its
        // sign.
        QCOMPARE(RoundMod(7.5, 2), 0.0);
        QCOMPARE(RoundMod(-7, 3), -1.0);
    }
};

QTEST_GUILESS_MAIN(TestBinary)
#include "tst_binary.moc"
