/*
 * Pins down how keypad codes turn into three packed bytes, one nibble per character, and back into
 * text. Qt Test runs pack and unpack once per row of the _data slot with the matching name, and
 * QFETCH finds columns by their string names, so those must agree. Unpacking is checked in both
 * NibbleF modes, and the last test joins the two directions.
 */
#include "users/KeypadCode.h"
#include "users/UserRow.h"

#include <QTest>

using namespace users;

class TestKeypadCode : public QObject {
    Q_OBJECT
private slots:
    void pack_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("six digits") << "123456" << QByteArray::fromHex("123456");
        // Digit 0 is stored as nibble B because a 0 nibble marks the end of a code, so 407182
        // becomes 4B 71 82.
        QTest::newRow("factory master") << "407182" << QByteArray::fromHex("4B7182");
        QTest::newRow("short code ends in 0 nibbles") << "1234" << QByteArray::fromHex("123400");
        QTest::newRow("every 0 is B") << "0100" << QByteArray::fromHex("B1BB00");
        // The bad character keeps its position, giving 12 04 00; unpacking that would stop at the
        // 0 and yield only 12.
        QTest::newRow("a letter packs as 0 in its place")
            << "12a4" << QByteArray::fromHex("120400");
        QTest::newRow("a blank packs as 0 in its place") << "1 3" << QByteArray::fromHex("103000");
        QTest::newRow("empty") << "" << QByteArray::fromHex("000000");
    }
    void pack()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, bytes);
        QCOMPARE(PackCode(code).toHex().toUpper(), bytes.toHex().toUpper());
    }

    void packRefusesLongCodes()
    {
        QVERIFY_THROWS_EXCEPTION(ImageError, PackCode(QStringLiteral("1234567")));
    }

    void unpack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("family1");
        QTest::addColumn<QString>("family23");
        QTest::newRow("plain") << QByteArray::fromHex("123456") << "123456"
                               << "123456";
        QTest::newRow("B reads as 0") << QByteArray::fromHex("B1BB00") << "0100"
                                      << "0100";
        // Nibbles 1, 2, F, 3, 0, 4: F contributes 15 or nothing, and the 4 after the 0 is dropped.
        QTest::newRow("0 ends the code") << QByteArray::fromHex("12F304") << "12153"
                                         << "123";
        QTest::newRow("leading 0 is empty") << QByteArray::fromHex("051234") << ""
                                            << "";
        // 1, 10, 10, 10 already makes 1101010, so the cut to six characters falls inside the last
        // 10.
        QTest::newRow("A adds 10, cut to six") << QByteArray::fromHex("1AAA23") << "110101"
                                               << "110101";
        QTest::newRow("C D E add two digits") << QByteArray::fromHex("CDE000") << "121314"
                                              << "121314";
        QTest::newRow("all F") << QByteArray::fromHex("FFFFFF") << "151515"
                               << "";
        QTest::newRow("F between digits") << QByteArray::fromHex("1F2000") << "1152"
                                          << "12";
        QTest::newRow("all zero") << QByteArray::fromHex("000000") << ""
                                  << "";
        // Absent bytes count as 0 nibbles, which end the code after 12.
        QTest::newRow("short input reads 0") << QByteArray::fromHex("12") << "12"
                                             << "12";
    }
    void unpack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, family1);
        QFETCH(QString, family23);
        QCOMPARE(UnpackCode(bytes, NibbleF::AddsFifteen), family1);
        QCOMPARE(UnpackCode(bytes, NibbleF::Skipped), family23);
    }

    void roundTripOfEveryDigit()
    {
        // These codes hold digits only and at most six of them, so packing loses nothing and no F
        // nibble arises; both modes must agree.
        for (const QString& code : {QStringLiteral("0"), QStringLiteral("999999"),
                                    QStringLiteral("102030"), QStringLiteral("5")}) {
            QCOMPARE(UnpackCode(PackCode(code), NibbleF::AddsFifteen), code);
            QCOMPARE(UnpackCode(PackCode(code), NibbleF::Skipped), code);
        }
    }
};

QTEST_GUILESS_MAIN(TestKeypadCode)
#include "tst_keypadcode.moc"
