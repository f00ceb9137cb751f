// The memory tool's read and write commands against simulated locks, and its grid model.

#include "link/LinkFixture.h"

#include "datastore/State.h"
#include "link/LinkState.h"
#include "memtool/MemoryCommands.h"
#include "memtool/MemoryFilePrint.h"
#include "memtool/MemoryGridModel.h"
#include "support/EnglishTexts.h"

#include <QAbstractItemModelTester>
#include <QTest>

using memtool::MemoryMode;

namespace {

// A lock session whose memory-tool messages read in English.
struct ToolSession : linktest::Session {
    // The base session is fully built before this body runs, so the English texts are the last
    // ones this constructor loads.
    explicit ToolSession(const QString& model) : linktest::Session(model)
    {
        testsupport::loadOwnEnglishTexts();
    }
};

} // namespace

class TestMemoryCommands : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row. The parser and
    // grid tests need it because they look for English words such as "Start Page" without building
    // a ToolSession.
    void init() { testsupport::loadOwnEnglishTexts(); }

    // An empty error column means the range must be accepted. In the refused rows first and last
    // are fillers, since ranges() compares them only when a range comes back.
    void ranges_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("error");
        // The modes travel as int, so the enum needs no registration as a Qt metatype; ranges()
        // casts them back.
        const int P = int(MemoryMode::Page), D = int(MemoryMode::Direct),
                  C = int(MemoryMode::Carrel), R = int(MemoryMode::CarrelRevised);
        // Page mode reads the start as hex, so "100" is 256, and the single page serves as both
        // first and last.
        QTest::newRow("page hex 100") << P << "100"
                                      << "" << 256 << 256 << "";
        // The end field has no say in page mode: 7 lies below A0 (160), yet the range is 160 to
        // 160 and no error is raised.
        QTest::newRow("page A0") << P << "a0"
                                 << "7" << 160 << 160 << "";
        QTest::newRow("page FFFF") << P << "FFFF"
                                   << "" << 65535 << 65535 << "";
        QTest::newRow("page with blanks") << P << " 1A "
                                          << "" << 26 << 26 << "";
        // An empty start means page 0 here, while the block modes below take it as block 1.
        QTest::newRow("page empty") << P << ""
                                    << "" << 0 << 0 << "";
        // 10000 is valid hex but one past FFFF, the highest page number accepted above.
        QTest::newRow("page five digits") << P << "10000"
                                          << "" << 0 << 0 << "Start Page";
        QTest::newRow("page not hex") << P << "1G"
                                      << "" << 0 << 0 << "Start Page";
        // With both fields empty a block mode covers 1 up to its own last block: 103, 65 or 64 in
        // these three rows.
        QTest::newRow("direct defaults") << D << ""
                                         << "" << 1 << 103 << "";
        QTest::newRow("device defaults") << C << ""
                                         << "" << 1 << 65 << "";
        QTest::newRow("revised defaults") << R << ""
                                          << "" << 1 << 64 << "";
        // The upper limit belongs to the mode: 65 is refused here although it is the default end
        // in the row for the device mode.
        QTest::newRow("revised past the slot") << R << "1"
                                               << "65" << 0 << 0 << "End Page";
        QTest::newRow("revised block 0") << R << "0"
                                         << "3" << 0 << 0 << "Start Page";
        QTest::newRow("device past the slot") << C << "1"
                                              << "66" << 0 << 0 << "End Page";
        QTest::newRow("end above 255") << D << "1"
                                       << "256" << 0 << 0 << "End Page";
        QTest::newRow("start not a number") << D << "x"
                                            << "3" << 0 << 0 << "Start Page";
        // A reversed range is blamed on the end field, not on the start.
        QTest::newRow("end below start") << D << "6"
                                         << "5" << 0 << 0 << "End Page";
    }
    void ranges()
    {
        QFETCH(int, mode);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, error);
        QString why;
        const auto r = memtool::parseRange(MemoryMode(mode), start, end, &why);
        // A range must be returned exactly when no error is expected, so a wrongly accepted and a
        // wrongly refused input both fail here.
        QCOMPARE(!r.has_value(), !error.isEmpty());
        if (r) {
            QCOMPARE(r->start, first);
            QCOMPARE(r->end, last);
        } else {
            QVERIFY2(why.contains(error), qPrintable(why));
        }
    }

    // A value of -1 marks a text that must be refused.
    void commandBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        // Empty text and text without a leading number differ: the first falls back to 1, the
        // second ("ab12" below) gives 0.
        QTest::newRow("empty gives 1") << "" << 1;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("255") << "255" << 255;
        QTest::newRow("256 refused") << "256" << -1;
        // Reading stops at the first character that is not a digit, so "12ab" counts as 12 and is
        // not an error.
        QTest::newRow("number before letters") << "12ab" << 12;
        QTest::newRow("no number gives 0") << "ab12" << 0;
        QTest::newRow("blanks before the number") << " 7" << 7;
        QTest::newRow("leading zeros") << "0042x" << 42;
        // The limit of 255 applies to the leading number, so trailing letters do not rescue 300.
        QTest::newRow("above 255 before letters refused") << "300x" << -1;
        QTest::newRow("long number refused") << "99999" << -1;
        QTest::newRow("negative refused") << "-5" << -1;
    }
    void commandBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QString why;
        const auto v = memtool::parseCommandByte(text, QStringLiteral("Door #"), &why);
        // No byte can be -1, so value_or(-1) lets one comparison cover both refusals and accepted
        // values.
        QCOMPARE(v.value_or(-1), value);
        if (!v)
            QVERIFY(why.contains(QStringLiteral("Door #")));
    }

    void gridLayout()
    {
        memtool::MemoryGridModel m;
        // The tester stays attached for the whole test, so each load() below is also checked
        // against the rules Qt sets for item models.
        QAbstractItemModelTester tester(&m);
        QCOMPARE(m.rowCount(), 2040);
        QCOMPARE(m.columnCount(), 16);
        QCOMPARE(m.headerData(0, Qt::Vertical).toString(), QStringLiteral("4000"));
        QCOMPARE(m.headerData(1, Qt::Vertical).toString(), QStringLiteral("4010"));
        // A row header is 4000 hex plus 16 times the row: 2038 x 16 is 7F60 hex, which gives BF60.
        // The last row, 2039, has an empty header.
        QCOMPARE(m.headerData(2038, Qt::Vertical).toString(), QStringLiteral("BF60"));
        QCOMPARE(m.headerData(2039, Qt::Vertical).toString(), QString());
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("00"));
        QCOMPARE(m.headerData(15, Qt::Horizontal).toString(), QStringLiteral("0F"));
        QByteArray bytes;
        for (int k = 0; k < 20; ++k)
            bytes.append(static_cast<char>(k * 13));
        QVERIFY(m.load(bytes));
        QCOMPARE(m.data(m.index(0, 0)).toString(), QStringLiteral("00"));
        // Row 1, column 3 is index 19, and 19 x 13 = 247, which is F7. The next cell lies past the
        // data and must be empty rather than "00".
        QCOMPARE(m.data(m.index(1, 3)).toString(), QStringLiteral("F7")); // byte 20
        QCOMPARE(m.data(m.index(1, 4)).toString(), QString());
        // A shorter read leaves nothing of the longer one behind.
        QVERIFY(m.load(QByteArray(3, '\x01')));
        QCOMPARE(m.data(m.index(1, 3)).toString(), QString());
        // One byte more than the grid holds is refused, while exactly Cells bytes fit and reach
        // the last cell, row 2039, column 15.
        QVERIFY(!m.load(QByteArray(memtool::MemoryGridModel::Cells + 1, 'a')));
        QVERIFY(m.load(QByteArray(memtool::MemoryGridModel::Cells, 'a')));
        QCOMPARE(m.data(m.index(2039, 15)).toString(), QStringLiteral("61"));
    }

    void cellsToBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("byte");
        QTest::newRow("two digits") << "A5" << 0xA5;
        QTest::newRow("one digit") << "7" << 7;
        QTest::newRow("lower case") << "ff" << 0xFF;
        // A blank cell inside the requested span is not an error; it is taken as FF.
        QTest::newRow("empty is FF") << "" << 0xFF;
        QTest::newRow("not hex") << "7G" << -1;
        QTest::newRow("three digits") << "100" << -1;
    }
    void cellsToBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, byte);
        memtool::MemoryGridModel m;
        m.load(QByteArray(40, '\x11'));
        m.setCell(17, text); // row 4010, column 01
        QString why;
        // Cells 16 to 18 are asked for, so the edited cell 17 sits between two untouched 11 bytes
        // and a shift by one would show.
        const auto b = m.bytes(16, 3, &why);
        if (byte < 0) {
            QVERIFY(!b);
            // The message must name the bad cell by its row and column headers, so the user can
            // find it in the grid.
            QVERIFY2(why.contains(QStringLiteral("row 4010, column 01")), qPrintable(why));
            return;
        }
        QVERIFY(b);
        QCOMPARE(b->toHex(), QByteArray(QByteArray(1, '\x11') + char(byte) + '\x11').toHex());
    }

    void fileCellCounts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        // A page has a fixed span: 264 cells from cell 1, whatever start and end say.
        QTest::newRow("page") << int(MemoryMode::Page) << 5 << 9 << 1 << 264;
        // Block modes take 128 cells for each block, both ends included, and begin at cell 0
        // whatever the first block is: 5 to 6 gives 2 x 128 = 256.
        QTest::newRow("one block") << int(MemoryMode::Direct) << 5 << 5 << 0 << 128;
        QTest::newRow("two blocks") << int(MemoryMode::Direct) << 5 << 6 << 0 << 256;
        QTest::newRow("defaults") << int(MemoryMode::Direct) << 1 << 103 << 0 << 128 * 103;
    }
    void fileCellCounts()
    {
        QFETCH(int, mode);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, first);
        QFETCH(int, count);
        const auto span = memtool::fileCells(MemoryMode(mode), {start, end});
        QCOMPARE(span.first, first);
        QCOMPARE(span.count, count);
    }

    void printedLayout_data()
    {
        QTest::addColumn<int>("byteCount");
        QTest::addColumn<int>("pageHeight");
        QTest::addColumn<QList<int>>("lineLengths"); // bytes on each printed line
        QTest::addColumn<int>("pages");
        QTest::newRow("20 bytes as 16 and 4") << 20 << 10000 << QList<int>{16, 4} << 1;
        QTest::newRow("one full line") << 16 << 10000 << QList<int>{16} << 1;
        QTest::newRow("runs on to a second page") << 48 << 500 << QList<int>{16, 16, 16} << 2;
    }
    void printedLayout()
    {
        QFETCH(int, byteCount);
        QFETCH(int, pageHeight);
        QFETCH(QList<int>, lineLengths);
        QFETCH(int, pages);
        // Fixed sizes keep the expected positions independent of the fonts installed on the
        // machine.
        struct FixedMeasure : shell::gridprint::TextMeasure {
            double width(const QString& t) const override { return 100.0 * t.size(); }
            double height(const QString&) const override { return 240; }
        } measure;
        shell::gridprint::Document doc;
        doc.pageWidth = 10000;
        doc.pageHeight = pageHeight;
        QByteArray bytes;
        // The bytes run from F0 to FF and repeat, except byte 2, where F2 - E9 = 09 gives a value
        // that needs its leading zero.
        for (int i = 0; i < byteCount; ++i)
            bytes.append(static_cast<char>(0xF0 + i % 16 - (i == 2 ? 0xE9 : 0)));
        memtool::layOutMemoryFile(doc, bytes, measure);
        QCOMPARE(doc.pages.size(), pages);
        // Joining the pages in order makes an op's index equal to its byte number, with one op for
        // each byte.
        QList<shell::gridprint::Op> ops;
        for (const auto& p : doc.pages)
            ops += p.ops;
        QCOMPARE(ops.size(), byteCount);
        QCOMPARE(ops.at(0).x1, 400);
        QCOMPARE(ops.at(0).text, QStringLiteral("F0"));
        QCOMPARE(ops.at(2).text, QStringLiteral("09")); // a leading zero
        int k = 0;
        for (int line = 0; line < lineLengths.size(); ++line) {
            for (int c = 1; c <= lineLengths.at(line); ++c, ++k) {
                // Columns stand 400 apart and start again on each line: byte 15 is at 6400, byte
                // 16 back at 400.
                QCOMPARE(ops.at(k).x1, 400 * c);
                // Indexing by line * 16 finds the first byte of a line because each line before
                // the last is full.
                QCOMPARE(ops.at(k).y1, ops.at(line * 16).y1);
            }
        }
        // The step of 240 between lines is checked on a single page only, as a page break would
        // come between the two positions otherwise.
        if (lineLengths.size() > 1 && pages == 1)
            QCOMPARE(ops.at(16).y1, ops.at(0).y1 + 240);
    }

    // Blocks read from a family-1 lock, end - 1 rule; ModelFamily and CurModel given back.
    void directReadAndWrite()
    {
        ToolSession s(QStringLiteral("VR2"));
        // These values are set before the commands run so that the later comparisons can tell a
        // restored state from one left changed.
        datastore::current().ModelFamily = datastore::LockFamily::Three;
        datastore::current().CurModel = QStringLiteral("VR9");
        // A stale count is planted here; the read below must leave it at 0.
        datastore::current().RetryTotal = 100;
        QByteArray image;
        for (int b = 2; b <= 3; ++b) {
            QByteArray data(128, '\0');
            // The block number shifts the pattern, block 2 starting at 14 and block 3 at 21, so
            // swapped blocks would not compare equal.
            for (int i = 0; i < 128; ++i)
                data[i] = static_cast<char>(b * 7 + i);
            image += data;
        }
        // A write includes its end block, so {2, 3} sends both blocks, while the read further down
        // needs {2, 4} to get the same two back.
        const auto w = memtool::writeToLock(s.host, MemoryMode::Direct, {2, 3}, image, 3, 1);
        QVERIFY2(w.ok, qPrintable(w.message));
        QCOMPARE(s.lock->block(2).toHex(), image.left(128).toHex());
        QCOMPARE(s.lock->block(3).toHex(), image.mid(128).toHex());
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Three);
        QCOMPARE(datastore::current().CurModel, QStringLiteral("VR9"));

        const auto r = memtool::readFromLock(s.host, MemoryMode::Direct, {2, 4}, 3);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.bytes.toHex(), image.toHex()); // blocks 2 and 3
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Three);
        QCOMPARE(datastore::current().RetryTotal, 0);
        // The command checked is the last but one. Its end byte is 04 as given, although block 4
        // is not among the bytes returned.
        const QByteArray command = s.lock->commands().value(s.lock->commands().size() - 2);
        QCOMPARE(command.left(5).toHex(), QByteArray("0102040301"));
    }

    void pageReadAndWrite()
    {
        ToolSession s(QStringLiteral("VR5"));
        datastore::current().ModelFamily = datastore::LockFamily::Three;
        QByteArray page(263, '\0');
        for (int i = 0; i < 263; ++i)
            page[i] = static_cast<char>(i * 3);
        s.lock->setPage(0x20, page);
        const auto r = memtool::readFromLock(s.host, MemoryMode::Page, {0x20, 0x20}, 1);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.bytes.size(), 265);
        // The page data starts at index 1 of the reply, so the first byte is skipped before
        // comparing.
        QCOMPARE(r.bytes.mid(1, 262).toHex(), page.left(262).toHex());
        QCOMPARE(datastore::current().ModelFamily, datastore::LockFamily::Three);
        // The session's end was under way, then over: panel 1 says so, not that it is ending.
        QVERIFY(s.host.panel1History().contains(texts::LangText(1399)));
        QCOMPARE(s.host.panel1(), texts::LangText(1422));

        QByteArray edited = r.bytes.mid(1, 262);
        // One byte is changed so that the lock's page can match later only if the write really
        // took place.
        edited[5] = '\x5A';
        const auto w = memtool::writeToLock(s.host, MemoryMode::Page, {0x20, 0x20}, edited, 1, 1);
        QVERIFY2(w.ok, qPrintable(w.message));
        // The 262 bytes given are stored with FF as byte 263. The page held 12 hex there before
        // (262 x 3 modulo 256), so the old last byte is not kept.
        QCOMPARE(s.lock->page(0x20).toHex(), (edited + '\xFF').toHex());
        QCOMPARE(s.host.panel1(), texts::LangText(1422));
    }

    void silentLockFails()
    {
        ToolSession s(QStringLiteral("VR5"));
        s.lock->setSilent(true);
        locklink::current().timings.pageNakWaitMs = 300;
        // The cancel waits until the lock has received something, so it strikes after sending has
        // begun rather than before the command starts.
        linktest::cancelWhen(&s.watches, [&s] { return s.lock->bytesReceived() > 0; });
        const auto r = memtool::readFromLock(s.host, MemoryMode::Page, {1, 1}, 1);
        QVERIFY(!r.ok);
        QVERIFY(!r.message.isEmpty());
        QVERIFY(r.bytes.isEmpty());
    }

    // The range parser accepts FFFF as a page, so this refusal has to come from the write command
    // itself, before a page write reaches the lock.
    void pageOutsideTableRefused()
    {
        ToolSession s(QStringLiteral("VR5"));
        const auto w = memtool::writeToLock(s.host, MemoryMode::Page, {0xFFFF, 0xFFFF},
                                            QByteArray(262, 'a'), 1, 1);
        QVERIFY(!w.ok);
        QVERIFY(w.message.contains(QStringLiteral("FFFF")));
        QCOMPARE(s.lock->pageWriteCount(), 0);
    }
};

// The moc include that follows is required because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestMemoryCommands)
#include "tst_memorycommands.moc"
