#include "platform/TextCodec.h"

#include <QTest>

using namespace platform;

class TestTextCodec : public QObject {
    Q_OBJECT
private slots:
    void utf8Validity_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("abc") << true;
        QTest::newRow("two-byte") << QByteArray("\xC3\xA7") << true;
        QTest::newRow("cp1252 c-cedilla") << QByteArray("Fran\xE7"
                                                        "ais")
                                          << false;
        QTest::newRow("truncated at end") << QByteArray("a\xE2\x82") << false;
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
        QTest::newRow("windows-1252") << encodeWindows1252(text);
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        for (QChar c : text) {
            const char16_t u = c.unicode();
            le.append(static_cast<char>(u & 0xFF)).append(static_cast<char>(u >> 8));
            be.append(static_cast<char>(u >> 8)).append(static_cast<char>(u & 0xFF));
        }
        QTest::newRow("utf-16 le with mark") << le;
        QTest::newRow("utf-16 be with mark") << be;
    }
    void textFilesInEveryEncoding()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(decodeTextFile(bytes),
                 QString::fromUtf8("[Settings]\r\nLanguage=Fran\u00e7ais \u20ac\r\n"));
    }

    void windows1252RoundTrip()
    {
        const QString text = QString::fromUtf8("\u20AC \u2122 é ÿ");
        const QByteArray bytes = encodeWindows1252(text);
        QCOMPARE(bytes, QByteArray("\x80 \x99 \xE9 \xFF"));
        QCOMPARE(decodeWindows1252(bytes), text);
        QCOMPARE(encodeWindows1252(QString::fromUtf8("\u4E2D")), QByteArray("?"));
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
