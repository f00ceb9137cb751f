/*
 * Checks which text number belongs to each tested event code and feature, and that LoadLogTexts
 * copies the numbered texts into the tables behind logTexts(). The text table is filled with
 * markers that carry their own number, so a wrong entry shows which text it took. Both tables are
 * shared state: they are reset before each test, and the text table has to be filled before
 * LoadLogTexts runs.
 */
#include "eventlog/LogTexts.h"
#include "texts/TextTable.h"

#include <QTest>

using namespace eventlog;

namespace {

QString marker(int n)
{
    return QStringLiteral("text %1").arg(n);
}

void fillTextTable()
{
    // The range takes in the numbers the tests expect, 1727 to 2159, with room on both sides to
    // show a wrong offset.
    for (int n = 1000; n <= 3000; ++n)
        texts::setLangText(n, marker(n));
}

} // namespace

class TestLogTexts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row. Without it, texts from an
    // earlier row would remain, since a load leaves entries without a number as they were.
    void init()
    {
        texts::resetTextTable();
        logTexts() = LogTextTables();
    }

    void eventTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("textNumber"); // 0: no text
        QTest::newRow("0") << 0 << 1727;
        QTest::newRow("9") << 9 << 1736;
        // A code with a text uses 1727 + code. The rows without one have a hex digit A to F; 15
        // (hex 0F) is the exception and has 1742.
        QTest::newRow("10 (hex 0A)") << 10 << 0;
        QTest::newRow("14 (hex 0E)") << 14 << 0;
        QTest::newRow("15 (hex 0F)") << 15 << 1742;
        QTest::newRow("16 (hex 10)") << 16 << 1743;
        QTest::newRow("25 (hex 19)") << 25 << 1752;
        QTest::newRow("26 (hex 1A)") << 26 << 0;
        QTest::newRow("31 (hex 1F)") << 31 << 0;
        QTest::newRow("32 (hex 20)") << 32 << 1759;
        QTest::newRow("70 (hex 46)") << 70 << 1797;
        QTest::newRow("106 (hex 6A)") << 106 << 0;
        QTest::newRow("143 (hex 8F)") << 143 << 0;
        QTest::newRow("144 (hex 90)") << 144 << 1871;
        QTest::newRow("153 (hex 99)") << 153 << 1880;
    }
    void eventTexts()
    {
        QFETCH(int, code);
        QFETCH(int, textNumber);
        fillTextTable();
        LoadLogTexts();
        QCOMPARE(eventTextNumber(code), textNumber);
        QCOMPARE(logTexts().LogEventText[code], textNumber ? marker(textNumber) : QString());
    }

    void eventCodesWithTexts()
    {
        // 101 codes have a text, using each text 1727 + code once, none outside 1727 to 1880.
        int withText = 0;
        for (int code = 0; code < LogTextTables::EventCodes; ++code) {
            if (const int n = eventTextNumber(code)) {
                ++withText;
                QVERIFY(n >= 1727 && n <= 1880);
            }
        }
        QCOMPARE(withText, 101);
        // 154 and -1 lie just outside the codes 0 to 153 and must give 0, the same answer as a
        // code without a text.
        QCOMPARE(eventTextNumber(154), 0);
        QCOMPARE(eventTextNumber(-1), 0);
    }

    void featureTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("feature");
        QTest::addColumn<int>("textNumber");
        // Kinds 2 and 1 are plain offsets for features 1 to 99: 2060 + feature and 1961 + feature.
        QTest::newRow("third 1") << 2 << 1 << 2061;
        QTest::newRow("third 99") << 2 << 99 << 2159;
        QTest::newRow("third 0") << 2 << 0 << 0;
        QTest::newRow("third 100") << 2 << 100 << 0;
        QTest::newRow("second 1") << 1 << 1 << 1962;
        QTest::newRow("second 99") << 1 << 99 << 2060;
        QTest::newRow("first 1") << 0 << 1 << 1882;
        QTest::newRow("first 19") << 0 << 19 << 1900;
        QTest::newRow("first 20") << 0 << 20 << 0;
        // For kind 0 the features have gaps but the text numbers do not: 19 uses 1900 and 26 goes
        // on with 1901, so the offset changes after each gap.
        QTest::newRow("first 26") << 0 << 26 << 1901;
        QTest::newRow("first 31") << 0 << 31 << 1906;
        QTest::newRow("first 32") << 0 << 32 << 0;
        QTest::newRow("first 33") << 0 << 33 << 1907;
        QTest::newRow("first 64") << 0 << 64 << 1938;
        QTest::newRow("first 73") << 0 << 73 << 0;
        QTest::newRow("first 74") << 0 << 74 << 1939;
        QTest::newRow("first 91") << 0 << 91 << 1956;
        QTest::newRow("first 92") << 0 << 92 << 0;
        QTest::newRow("first 94") << 0 << 94 << 1957;
        QTest::newRow("first 98") << 0 << 98 << 1961;
        QTest::newRow("first 99") << 0 << 99 << 0;
    }
    void featureTexts()
    {
        QFETCH(int, kind);
        QFETCH(int, feature);
        QFETCH(int, textNumber);
        fillTextTable();
        LoadLogTexts();
        QCOMPARE(featureTextNumber(kind, feature), textNumber);
        QCOMPARE(logTexts().FeatureText[kind][feature],
                 textNumber ? marker(textNumber) : QString());
    }

    void firstTextsAreOneRunEach()
    {
        // The first texts 1882 to 1961 are each used by exactly one feature.
        QVector<int> uses(2200, 0);
        // The count starts at 0 and ends at 100 to take in the features on either side of 1 to 99;
        // those without a text give 0 and are skipped.
        for (int f = 0; f <= 100; ++f) {
            if (const int n = featureTextNumber(0, f))
                ++uses[n];
        }
        for (int n = 1882; n <= 1961; ++n)
            QCOMPARE(uses[n], 1);
    }

    void refillTakesCurrentTextsAndLeavesTheRest()
    {
        fillTextTable();
        LoadLogTexts();
        // This has to be a copy, not a reference, or the second load would be compared with
        // itself.
        const LogTextTables first = logTexts();
        LoadLogTexts();
        QCOMPARE(logTexts().LogEventText, first.LogEventText);
        QCOMPARE(logTexts().FeatureText, first.FeatureText);

        // An entry without a text number keeps whatever it held; a defined one follows the table.
        logTexts().LogEventText[10] = QStringLiteral("kept");
        // Text 1728 belongs to event code 1, as 1727 + 1, while code 10 has no number and so keeps
        // what was put there by hand.
        texts::setLangText(1728, QStringLiteral("changed"));
        LoadLogTexts();
        QCOMPARE(logTexts().LogEventText[10], QStringLiteral("kept"));
        QCOMPARE(logTexts().LogEventText[1], QStringLiteral("changed"));
    }

    void withoutLanguageDatabaseEverythingIsEmpty()
    {
        // The text table is left as init() reset it, so the load must cope with numbers that have
        // no text and leave empty strings.
        LoadLogTexts();
        for (const QString& t : logTexts().LogEventText)
            QVERIFY(t.isEmpty());
        for (const auto& kind : logTexts().FeatureText) {
            for (const QString& t : kind)
                QVERIFY(t.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestLogTexts)
#include "tst_logtexts.moc"
