// The reader's frame decoding and the control's conversion methods, as pure functions.
#include "common/HexConvert.h"
#include "reader/ReaderFrame.h"
#include "reader/Tagwell.h"

#include <QTest>

class TestReaderFrame : public QObject {
    Q_OBJECT
private slots:
    // A frame is ten bytes: A5, six data bytes, the card type, the battery byte and a check, which
    // is the low byte of the sum of the eight bytes between A5 and the check. "found" tells
    // whether a reading comes back at all, "valid" whether its frame passed.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("battery");

        // Takes the received bytes as hex text. When found is false the last four values are not
        // compared, as there is no reading to hold them.
        const auto row = [](const char* name, const char* hex, bool found, bool valid,
                            const char* raw, const char* type, int battery) {
            QTest::newRow(name) << QByteArray::fromHex(hex) << found << valid
                                << QString::fromLatin1(raw) << QString::fromLatin1(type) << battery;
        };
        // In hex, the data adds up to 15, type 22 and battery 13 bring the sum to 4A. Type 22 is
        // 34 in decimal and leaves the data whole.
        row("34 bits, battery good", "A501020304050622134A", true, true, "010203040506", "34", 1);
        // Data 025AAB55 loses its lowest bit, giving 012D55AA, and the low 24 bits of that stay:
        // 2D55AA. The two bits dropped are the parity bits around the card number.
        row("26 bits, battery low", "A50000025AAB551A55CB", true, true, "0000002D55AA", "26", 2);
        row("26 bits, other card", "A50000001802B21A13F9", true, true, "0000000C0159", "26", 1);
        row("check byte wrong", "A501020304050622134B", true, false, "", "", -1);
        row("nine bytes", "A50102030405062213", false, false, "", "", -1);
        row("nothing", "", false, false, "", "", -1);
        row("two frames: the first counts", "A501020304050622134AA50000025AAB551A55CB", true, true,
            "010203040506", "34", 1);
        row("battery byte 1A leaves the battery", "A5010203040506221A51", true, true,
            "010203040506", "34", -1);
        row("zero data, check 00", "A5000000000000000000", true, false, "", "", -1);
        // The sum is B in hex, a single digit, while the check field holds the two digits 0B. The
        // two are compared as texts, so they differ.
        row("sum under 16 never passes", "A5000000000000010A0B", true, false, "", "", -1);
        // The hex text 3A5F also holds A5, but across two bytes. A start byte counts only on a
        // byte boundary, or decoding would begin inside the noise.
        row("noise 3A 5F before a frame", "3A5FA501020304050622134A", true, true, "010203040506",
            "34", 1);
        row("A5 across two bytes only", "00000000000000000A5B", false, false, "", "", -1);
        // Ten bytes with a start byte among them are enough for a reading; without a full frame
        // from there on, it is an invalid one.
        row("start byte at the very end", "000000000000000000A5", true, false, "", "", -1);
        row("frame cut short by the batch", "0000000000A501020304", true, false, "", "", -1);
        row("bytes after the frame ignored", "A501020304050622134AFFFF", true, true, "010203040506",
            "34", 1);
        // Seven bytes FF and one 13 add up to 70C, so the check is 0C.
        row("sum above 255 uses its low byte", "A5FFFFFFFFFFFFFF130C", true, true, "FFFFFFFFFFFF",
            "255", 1);
        row("26-bit card of all ones", "A5FFFFFFFFFFFF1A1327", true, true, "000000FFFFFF", "26", 1);
    }
    void decode()
    {
        QFETCH(QByteArray, received);
        QFETCH(bool, found);
        QFETCH(bool, valid);
        QFETCH(QString, raw);
        QFETCH(QString, type);
        QFETCH(int, battery);
        const auto reading = reader::decodeReceived(received);
        QCOMPARE(reading.has_value(), found);
        // An empty result must not be dereferenced. The comparison above has already ended the
        // test if found was expected and nothing came back.
        if (!found)
            return;
        QCOMPARE(reading->valid, valid);
        QCOMPARE(reading->rawCardData, raw);
        QCOMPARE(reading->cardType, type);
        QCOMPARE(reading->batteryCell, battery);
    }

    // The check on the frame text itself, as it is also handed texts of other lengths.
    void frameOk_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("good") << QStringLiteral("A501020304050622134A") << true;
        QTest::newRow("sum 0x1CB, last two digits")
            << QStringLiteral("A50000025AAB551A55CB") << true;
        QTest::newRow("check one off") << QStringLiteral("A501020304050622134B") << false;
        QTest::newRow("18 digits") << QStringLiteral("A5010203040506221344") << false;
        // Digits 3 to 18 are the eight summed bytes, here adding up to A. The check field is what
        // follows from digit 19, also A, so the texts match.
        QTest::newRow("19 digits, one-digit field against a one-digit sum")
            << QStringLiteral("A5000000000000000AA") << true;
        QTest::newRow("19 digits against a two-digit sum")
            << QStringLiteral("A501020304050622134") << false;
        QTest::newRow("zero sum, check 00") << QStringLiteral("A5000000000000000000") << false;
        QTest::newRow("lower-case check field is no match")
            << QStringLiteral("A501020304050622134a") << false;
        QTest::newRow("not hex") << QStringLiteral("A50102030405062G134A") << false;
    }
    void frameOk()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QCOMPARE(reader::FrameOk(text), ok);
    }

    void binToHex_data()
    {
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("result");
        QTest::newRow("1") << QStringLiteral("1") << QStringLiteral("1");
        // Short texts are filled up with zeros on the left to four digits, so no bits at all read
        // as 0000, which gives 0.
        QTest::newRow("empty") << QString() << QStringLiteral("0");
        QTest::newRow("1010") << QStringLiteral("1010") << QStringLiteral("A");
        QTest::newRow("1111") << QStringLiteral("1111") << QStringLiteral("F");
        QTest::newRow("10100 too long") << QStringLiteral("10100") << QStringLiteral("10100");
        QTest::newRow("2 no bit") << QStringLiteral("2") << QStringLiteral("0002");
    }
    void binToHex()
    {
        QFETCH(QString, bits);
        QFETCH(QString, result);
        Tagwell control;
        // BinToHex changes its argument as well as returning the result, so it gets a copy and
        // both are compared.
        QString argument = bits;
        QCOMPARE(control.BinToHex(argument), result);
        QCOMPARE(argument, result);
    }

    void hexToBin_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("bits");
        QTest::newRow("1f") << QStringLiteral("1f") << QStringLiteral("00011111");
        QTest::newRow("G stays") << QStringLiteral("G") << QStringLiteral("G");
        // Each hex digit becomes four bits and other characters keep their place: A gives 1010, 5
        // gives 0101, G stays.
        QTest::newRow("g stays, upper-cased")
            << QStringLiteral("a5g") << QStringLiteral("10100101G");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("0000");
    }
    void hexToBin()
    {
        QFETCH(QString, hex);
        QFETCH(QString, bits);
        Tagwell control;
        QString argument = hex;
        QCOMPARE(control.HexToBin(argument), bits);
        QCOMPARE(argument, bits);
        QCOMPARE(hexconvert::hexToBits(hex), bits);
    }

    void h2a_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("argumentAfter");
        QTest::addColumn<bool>("throws");
        // The start counts bytes from 1, and a length of -1 runs to the end. An odd number of
        // digits gets a leading 0, which also stays in the caller's argument.
        QTest::newRow("odd length")
            << QStringLiteral("abc") << 1 << -1 << QByteArray::fromHex("0ABC")
            << QStringLiteral("0ABC") << false;
        QTest::newRow("from byte 2")
            << QStringLiteral("A5011A") << 2 << -1 << QByteArray::fromHex("011A")
            << QStringLiteral("A5011A") << false;
        QTest::newRow("one byte") << QStringLiteral("A5011A") << 3 << 1 << QByteArray("\x1A")
                                  << QStringLiteral("A5011A") << false;
        QTest::newRow("start 0") << QStringLiteral("A5") << 0 << -1 << QByteArray()
                                 << QStringLiteral("A5") << false;
        QTest::newRow("length 0") << QStringLiteral("A5") << 1 << 0 << QByteArray()
                                  << QStringLiteral("A5") << false;
        QTest::newRow("past the end")
            << QStringLiteral("A5") << 4 << 2 << QByteArray() << QStringLiteral("A5") << false;
        // Upper-casing and the leading 0 come before the digits are checked, so the argument is
        // changed even when the call throws.
        QTest::newRow("not hex") << QStringLiteral("0g") << 1 << -1 << QByteArray()
                                 << QStringLiteral("0G") << true;
        QTest::newRow("blank") << QStringLiteral("A 5") << 1 << -1 << QByteArray()
                               << QStringLiteral("0A 5") << true;
    }
    void h2a()
    {
        QFETCH(QString, hex);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QByteArray, result);
        QFETCH(QString, argumentAfter);
        QFETCH(bool, throws);
        Tagwell control;
        QString argument = hex;
        try {
            QCOMPARE(control.H2A(argument, start, length), result);
            // Reached only when H2A returned, so a row that should throw cannot pass on a matching
            // empty result.
            QVERIFY(!throws);
        } catch (const hexconvert::HexFormatError& e) {
            QVERIFY(throws);
            QCOMPARE(e.number(), -1);
            QCOMPARE(e.source(), QStringLiteral("H2A"));
            QCOMPARE(e.description(), QStringLiteral("Not Hex Format"));
        }
        QCOMPARE(argument, argumentAfter);
    }

    void ascToHexAndA2N_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("padded");
        QTest::addColumn<double>("number");
        QTest::newRow("empty") << QByteArray() << QString() << QString() << 0.0;
        QTest::newRow("one byte") << QByteArray("\x0A") << QStringLiteral("0A")
                                  << QStringLiteral("0A") << 10.0;
        QTest::newRow("two bytes")
            << QByteArray("\x01\x02") << QStringLiteral("0102") << QStringLiteral("01 02") << 258.0;
        // The first byte is the highest: 01 02 above is 1 * 256 + 2 = 258. Six bytes FF make 2^48
        // - 1, which a double still holds exactly.
        QTest::newRow("six bytes FF") << QByteArray(6, '\xFF') << QStringLiteral("FFFFFFFFFFFF")
                                      << QStringLiteral("FF FF FF FF FF FF") << 281474976710655.0;
    }
    void ascToHexAndA2N()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, plain);
        QFETCH(QString, padded);
        QFETCH(double, number);
        Tagwell control;
        QCOMPARE(control.AscToHex(bytes), plain);
        QCOMPARE(control.AscToHex(bytes, true), padded);
        QCOMPARE(control.A2N(bytes), number);
    }

    // B2H, which the card layouts share with the reader's bit-group conversion.
    void bitsToHex_data()
    {
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("hex");
        QTest::newRow("11111") << QStringLiteral("11111") << QStringLiteral("1F");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("2 stays padded") << QStringLiteral("2") << QStringLiteral("0002");
        // The twelve characters split into "1 01", "1010" and "0111". The group with the blank is
        // kept as it is, the others become A and 7.
        QTest::newRow("blank group kept")
            << QStringLiteral("1 0110100111") << QStringLiteral("1 01A7");
    }
    void bitsToHex()
    {
        QFETCH(QString, bits);
        QFETCH(QString, hex);
        QCOMPARE(hexconvert::bitsToHex(bits), hex);
    }
};

// Tagwell is a widget, and widgets need the QApplication that this macro sets up; the guiless
// variant would not do.
QTEST_MAIN(TestReaderFrame)
#include "tst_readerframe.moc"
