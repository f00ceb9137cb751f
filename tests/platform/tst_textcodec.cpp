/*
 * Checks how bytes become text and back: whether bytes are valid UTF-8, how a whole text file is
 * decoded, how the start of a file reveals its form, and how Windows-1252 is written and read. Qt
 * Test runs a slot once for each row that the slot of the same name ending in _data adds, and the
 * slot compares the codec's answer with the row's. The tests share no state, so their order does
 * not matter.
 */
#include "platform/TextCodec.h"
#include "support/Utf16Bytes.h"

#include <QTest>

using namespace platform;

// Makes the enum known to Qt's type system, so that it can be a column type in the textStart
// table.
Q_DECLARE_METATYPE(platform::TextForm)

using testsupport::utf16;

class TestTextCodec : public QObject {
    Q_OBJECT
private slots:
    void utf8Validity_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("abc") << true;
        QTest::newRow("two-byte") << QByteArray("\xC3\xA7") << true;
        // The literal is split because "a" is a hex digit and would otherwise be read as part of
        // the \xE7 escape.
        QTest::newRow("cp1252 c-cedilla") << QByteArray("Fran\xE7"
                                                        "ais")
                                          << false;
        // E2 opens a three-byte sequence, but only one continuation byte follows.
        QTest::newRow("truncated at end") << QByteArray("a\xE2\x82") << false;
        // C0 AF spells "/" (2F) in two bytes; UTF-8 allows only the shortest form.
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << false;
        QTest::newRow("euro") << QByteArray("\xE2\x82\xAC") << true;
        QTest::newRow("lone continuation") << QByteArray("\x80") << false;
    }
    void utf8Validity()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(isValidUtf8(bytes), valid);
    }
    void textFilesInEveryEncoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QString::fromUtf8("[Settings]\r\nLanguage=Fran\u00e7ais \u20ac\r\n");
        QTest::newRow("utf-8") << text.toUtf8();
        QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        // Here ç is the single byte E7 followed by "a", which is not valid UTF-8, so the decoder
        // has to settle on Windows-1252 without a mark to tell it.
        QTest::newRow("windows-1252") << encodeWindows1252(text);
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        for (QChar c : text) {
            const char16_t u = c.unicode();
            // Low byte first: € (20AC) becomes AC 20, and "[" becomes 5B 00.
            le.append(static_cast<char>(u & 0xFF)).append(static_cast<char>(u >> 8));
            be.append(static_cast<char>(u >> 8)).append(static_cast<char>(u & 0xFF));
        }
        QTest::newRow("utf-16 le with mark") << le;
        QTest::newRow("utf-16 be with mark") << be;
    }
    void textFilesInEveryEncoding()
    {
        QFETCH(QByteArray, bytes);
        // Every row must give the same text, so a mark at the start may not survive as a
        // character.
        QCOMPARE(decodeTextFile(bytes),
                 QString::fromUtf8("[Settings]\r\nLanguage=Fran\u00e7ais \u20ac\r\n"));
    }

    // A file read line by line is judged from its start: UTF-16 without a mark shows in its NULs
    // whatever the script of its text, and the start must then decode as UTF-16.
    void textStart_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // False means the file goes on after these bytes, so a character cut off at their end is
        // no fault.
        QTest::addColumn<bool>("wholeFile");
        QTest::addColumn<TextForm>("form");
        // Counts the bytes of the mark: 3 for UTF-8, 2 for UTF-16, 0 without one. It is reported
        // even when the form is NotText.
        QTest::addColumn<int>("markLength");
        const QString latin = QStringLiteral("Ann,1234\r\nBob,77\r\n");
        // Only the line ends hold NULs here: in little-endian order CR LF is 0D 00 0A 00, and no
        // other character has a zero byte.
        const QString cjk = QString::fromUtf8("\u738B\u82B3\r\n\u6B27\u9633\u5A1C\u5A1C\r\n");
        const QString cjkLf = QString::fromUtf8("\u6B27\u9633\u5A1C\u5A1C\n\u738B\u5C0F\u660E\n");
        const QString greek = QString::fromUtf8("\u0391\u03BD\u03BD\u03B1\r\n");
        QTest::newRow("8-bit") << QByteArray("Andr\xE9\r\n") << true << TextForm::EightBit << 0;
        QTest::newRow("UTF-8 mark")
            << QByteArray("\xEF\xBB\xBFx") << true << TextForm::EightBit << 3;
        QTest::newRow("UTF-16 LE mark")
            << QByteArray("\xFF\xFE") + utf16(cjk, false) << true << TextForm::Utf16LE << 2;
        QTest::newRow("UTF-16 BE mark")
            << QByteArray("\xFE\xFF") + utf16(cjk, true) << true << TextForm::Utf16BE << 2;
        QTest::newRow("UTF-16 LE, Latin") << utf16(latin, false) << true << TextForm::Utf16LE << 0;
        QTest::newRow("UTF-16 BE, Latin") << utf16(latin, true) << true << TextForm::Utf16BE << 0;
        QTest::newRow("UTF-16 LE, CJK") << utf16(cjk, false) << true << TextForm::Utf16LE << 0;
        QTest::newRow("UTF-16 BE, CJK") << utf16(cjk, true) << true << TextForm::Utf16BE << 0;
        QTest::newRow("UTF-16 LE, CJK, LF only")
            << utf16(cjkLf, false) << true << TextForm::Utf16LE << 0;
        QTest::newRow("UTF-16 BE, Greek") << utf16(greek, true) << true << TextForm::Utf16BE << 0;
        // U+1F600 is the pair D83D DE00; dropping two bytes leaves the high half alone at the end.
        QTest::newRow("UTF-16 LE, cut inside a surrogate pair")
            << utf16(cjk + QString::fromUtf8("\U0001F600"), false).chopped(2) << false
            << TextForm::Utf16LE << 0;
        // Dropping three bytes leaves 21, an odd count, with only the first byte of the high half.
        QTest::newRow("UTF-16 LE, cut inside a unit")
            << utf16(cjk + QString::fromUtf8("\U0001F600"), false).chopped(3) << false
            << TextForm::Utf16LE << 0;
        // A low half with no high half before it is invalid wherever the bytes end.
        QTest::newRow("UTF-16 LE, half a character")
            << utf16(cjk + QChar(char16_t(0xDC00)), false) << true << TextForm::NotText << 0;
        QTest::newRow("UTF-16 LE mark, odd length")
            << QByteArray("\xFF\xFE") + utf16(cjk, false) + "x" << true << TextForm::NotText << 2;
        // The length is given because the NUL at index 6 would otherwise end the array there.
        QTest::newRow("8-bit with a stray NUL")
            << QByteArray("Ann,1\r\0\nBob,2\r\n", 14) << true << TextForm::NotText << 0;
        QTest::newRow("NULs") << QByteArray(64, '\0') << true << TextForm::NotText << 0;
        QByteArray binary("SQLite format 3");
        binary.append(QByteArray(64, '\0')).append("\x10\x00\x01\x01");
        QTest::newRow("binary") << binary << true << TextForm::NotText << 0;
    }
    void textStart()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, wholeFile);
        QFETCH(TextForm, form);
        QFETCH(int, markLength);
        const TextStart start = textStartOf(bytes, wholeFile);
        QCOMPARE(start.form, form);
        QCOMPARE(start.markLength, markLength);
    }

    void windows1252RoundTrip()
    {
        const QString text = QString::fromUtf8("\u20AC \u2122 é ÿ");
        const QByteArray bytes = encodeWindows1252(text);
        QCOMPARE(bytes, QByteArray("\x80 \x99 \xE9 \xFF"));
        QCOMPARE(decodeWindows1252(bytes), text);
        // A character that Windows-1252 lacks becomes "?", so only text within that set survives
        // the round trip.
        QCOMPARE(encodeWindows1252(QString::fromUtf8("\u4E2D")), QByteArray("?"));
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
