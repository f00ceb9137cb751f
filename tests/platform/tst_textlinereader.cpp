#include "platform/TextLineReader.h"
#include "support/Utf16Bytes.h"

#include <QBuffer>
#include <QTest>

using namespace platform;
using Fault = TextLineReader::LineFault;

using testsupport::utf16;

namespace {

// Every line the reader gives, as "number:text", "number:too long" or "number:not text".
QStringList readAll(QByteArray bytes, qsizetype maxLineBytes = 4096)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TextLineReader reader(buffer, maxLineBytes);
    QStringList out;
    TextLineReader::Line line;
    while (reader.next(line)) {
        const QString what = line.fault == Fault::TooLong   ? QStringLiteral("too long")
                             : line.fault == Fault::NotText ? QStringLiteral("not text")
                                                            : line.text;
        out.append(QString::number(line.number) + QLatin1Char(':') + what);
    }
    return out;
}

} // namespace

class TestTextLineReader : public QObject {
    Q_OBJECT
private slots:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        const QString cjk = QString::fromUtf8("\u738B\u82B3\r\n\u6B27\u9633\u5A1C\u5A1C\r\n");
        const QStringList cjkLines{QString::fromUtf8("1:\u738B\u82B3"),
                                   QString::fromUtf8("2:\u6B27\u9633\u5A1C\u5A1C")};
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"1:a", "2:b"};
        QTest::newRow("CR") << QByteArray("a\rb") << QStringList{"1:a", "2:b"};
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"1:a", "2:b"};
        QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList{"1:a", "3:b"};
        QTest::newRow("empty lines counted, not given")
            << QByteArray("\r\na\r\n\r\n\rb\n\n") << QStringList{"2:a", "5:b"};
        QTest::newRow("only line ends") << QByteArray(100000, '\r') << QStringList();
        QTest::newRow("blanks are a line") << QByteArray("  \r\n") << QStringList{"1:  "};
        QTest::newRow("UTF-8 and Windows-1252 line by line")
            << QByteArray("Andr\xE9\r\nBj\xC3\xB6rn\r\n")
            << QStringList{QString::fromUtf8("1:Andr\u00E9"), QString::fromUtf8("2:Bj\u00F6rn")};
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF"
                                                  "a\r\n")
                                    << QStringList{"1:a"};
        QTest::newRow("a NUL past the first block")
            << QByteArray("a\r\n") + QByteArray(70000, '\n') + QByteArray("b\0c\r\nd", 6)
            << QStringList{"1:a", "70002:not text", "70003:d"};
        QTest::newRow("Windows-1252 unassigned byte") << QByteArray("a\x81"
                                                                    "b\r\nc")
                                                      << QStringList{"1:not text", "2:c"};
        QTest::newRow("UTF-16 LE, CJK, no mark") << utf16(cjk, false) << cjkLines;
        QTest::newRow("UTF-16 BE, CJK, no mark") << utf16(cjk, true) << cjkLines;
        QTest::newRow("UTF-16 LE, CJK, mark")
            << QByteArray("\xFF\xFE") + utf16(cjk, false) << cjkLines;
        QTest::newRow("UTF-16 BE, CJK, mark")
            << QByteArray("\xFE\xFF") + utf16(cjk, true) << cjkLines;
        // U+4E00 has a NUL low byte, in the places where the other order keeps its high bytes.
        QTest::newRow("UTF-16 LE, CJK with NUL low bytes")
            << utf16(QString::fromUtf8("\u4E00\u4E00\u4E00\r\n\u738B\u4E00\r\n"), false)
            << QStringList{QString::fromUtf8("1:\u4E00\u4E00\u4E00"),
                           QString::fromUtf8("2:\u738B\u4E00")};
        QTest::newRow("UTF-16, a line past the first block")
            << utf16(QString(40000, QLatin1Char('\n')) + QString::fromUtf8("\u738B\u82B3\r\n"),
                     false)
            << QStringList{QString::fromUtf8("40001:\u738B\u82B3")};
        QTest::newRow("UTF-16 with a surrogate pair")
            << utf16(QString::fromUtf8("Ann \U0001F600\r\nBob\r\n"), false)
            << QStringList{QString::fromUtf8("1:Ann \U0001F600"), "2:Bob"};
        // A short file is judged whole: half a unit makes it no text. Past the first block, only
        // the last line is lost.
        QTest::newRow("UTF-16 cut short")
            << utf16(QStringLiteral("Ann\r\nBob"), false).chopped(1) << QStringList();
        QTest::newRow("UTF-16 cut short in its last line, past the first block")
            << utf16(QStringLiteral("Ann\r\n") + QString(40000, QLatin1Char('\n')) +
                         QStringLiteral("Bob"),
                     false)
                   .chopped(1)
            << QStringList{"1:Ann", "40002:not text"};
        QTest::newRow("no text at all") << QByteArray("\0\0\0\0a\0b\0\0c", 10) << QStringList();
    }
    void lines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(readAll(bytes), lines);
    }

    // A CR at the end of one block and a LF at the start of the next end one line; a line cut by
    // the block's end comes whole.
    void lineEndAcrossBlocks()
    {
        const qsizetype block = TextLineReader::BlockBytes;
        QByteArray bytes = QByteArray(block - 4, '\n') + "abc\r\ndef\r\n";
        QCOMPARE(readAll(bytes), (QStringList{QString::number(block - 3) + ":abc",
                                              QString::number(block - 2) + ":def"}));
        bytes = QByteArray(block - 2, '\n') + "abcdef\r\n";
        QCOMPARE(readAll(bytes), QStringList{QString::number(block - 1) + ":abcdef"});
    }

    // A line longer than the limit comes without its text, however long it is, and the lines
    // after it come as they are; a file without any line end is one such line.
    void longLines()
    {
        QCOMPARE(readAll("abc\r\nyyyyyy\r\nz", 5), (QStringList{"1:abc", "2:too long", "3:z"}));
        QCOMPARE(readAll("abcde\r\n", 5), QStringList{"1:abcde"});
        QCOMPARE(readAll(QByteArray(300000, 'y') + "\nz"), (QStringList{"1:too long", "2:z"}));
        QCOMPARE(readAll(QByteArray(300000, 'y')), QStringList{"1:too long"});
    }

    // The block hook sees every block after the first and can stop the reading there: no more
    // lines come, and the reader says it was stopped.
    void blockHookStopsReading()
    {
        QByteArray bytes;
        for (int i = 1; i <= 100000; ++i)
            bytes += "line " + QByteArray::number(i) + "\r\n";
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TextLineReader reader(buffer, 4096);
        QList<qint64> seen;
        reader.setBlockHook([&seen](qint64 read) {
            seen.append(read);
            return seen.size() == 3;
        });
        TextLineReader::Line line;
        qint64 last = 0;
        while (reader.next(line))
            last = line.number;
        QVERIFY(reader.stopped());
        QVERIFY(!reader.failed());
        const qint64 block = TextLineReader::BlockBytes;
        QCOMPARE(seen, (QList<qint64>{2 * block, 3 * block, 4 * block}));
        QCOMPARE(reader.bytesRead(), 4 * block);
        QVERIFY(last > 0 && last < 100000);
        QVERIFY(!reader.next(line));
    }
};

QTEST_GUILESS_MAIN(TestTextLineReader)
#include "tst_textlinereader.moc"
