/*
 * Exercises the steps that finish a list of compiled ten-byte schedule records: folding who codes
 * into shared records, ordering from general to specific, and cutting to the lock's record limit.
 * list() builds the input from hex texts and hexList() turns the result back into hex, so a failed
 * comparison shows the bytes. Each record also carries the numbers of the inputs it came from;
 * folding joins them, and the text about records that do not fit is built from them. Each step is
 * called on its own, so no test depends on the result of another step.
 */
#include "ScheduleTestSupport.h"

#include "schedules/RecordFinishing.h"

#include <QTest>

using namespace schedules;
using namespace scheduletest;

namespace {

std::vector<CompiledRecord> list(std::initializer_list<const char*> hex)
{
    std::vector<CompiledRecord> out;
    // Sources count from 1 in list order, so a test can tell which inputs ended up in a folded
    // record.
    int source = 1;
    for (const char* h : hex)
        out.push_back({record(h), {source++}});
    return out;
}

QStringList hexList(const std::vector<CompiledRecord>& records)
{
    QStringList out;
    for (const CompiledRecord& r : records)
        out.append(hexOf(r.bytes));
    return out;
}

} // namespace

class TestRecordFinishing : public QObject {
    Q_OBJECT
private slots:
    void init() { setEnglishTexts(); }

    void foldsUpToThreeCodes()
    {
        // A code takes three half-bytes, with B for the digit 0: B12 is user 12, 1B5 user 105, FF2
        // group 2. Three codes fill nine of the ten half-bytes (B1 21 B5 FF 20), so the fourth,
        // 2B5, has to begin a new record.
        std::vector<CompiledRecord> r =
            list({"0A F1 08 00 02 B1 20 00 00 00", "0A F1 08 00 02 1B 50 00 00 00",
                  "0A F1 08 00 02 FF 20 00 00 00", "0A F1 08 00 02 2B 50 00 00 00"});
        FoldRecords(r);
        QCOMPARE(hexList(r),
                 QStringList({"0A F1 08 00 02 B1 21 B5 FF 20", "0A F1 08 00 02 2B 50 00 00 00"}));
        QCOMPARE(r[0].sources, std::vector<int>({1, 2, 3}));
        QCOMPARE(r[1].sources, std::vector<int>({4}));
    }

    void foldsOnlyEqualKeysAndKeepsOrder()
    {
        // Records between equal ones stay; a different action or time is another key.
        std::vector<CompiledRecord> r =
            list({"0A F1 08 00 02 B1 20 00 00 00", "0A F1 08 00 01 1B 50 00 00 00",
                  "0A F1 08 01 02 1B 50 00 00 00", "0A F1 08 00 02 1B 50 00 00 00",
                  "0A F1 08 00 04 00 00 00 00 00", "0A F1 08 00 04 00 00 00 00 00"});
        // Records 1 and 4 share day, month, weekday, time and action, so 4 folds into 1 across the
        // two between them. The last two carry no code and are equal; one of them remains.
        FoldRecords(r);
        QCOMPARE(hexList(r),
                 QStringList({"0A F1 08 00 02 B1 21 B5 00 00", "0A F1 08 00 01 1B 50 00 00 00",
                              "0A F1 08 01 02 1B 50 00 00 00", "0A F1 08 00 04 00 00 00 00 00"}));
    }

    void foldingDependsOnFamilyAndFirmware()
    {
        QVERIFY(foldsRecords(datastore::LockFamily::One, 24));
        QVERIFY(foldsRecords(datastore::LockFamily::Two, 27));
        QVERIFY(!foldsRecords(datastore::LockFamily::One, 23));
        QVERIFY(!foldsRecords(datastore::LockFamily::Two, 0));
        QVERIFY(!foldsRecords(datastore::LockFamily::Three, 27));
    }

    void recordClasses_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("cls");
        // The class is a sum of what the record names: 1 for a month, 2 for a weekday, 4 for a
        // day. So 15 32 gives 4 + 1 + 2 = 7.
        QTest::newRow("nothing named") << "0A FA 08 00 04 00 00 00 00 00" << 0;
        QTest::newRow("no day, month or weekday") << "00 00 08 00 04 00 00 00 00 00" << 0;
        QTest::newRow("month") << "0A 3A 08 00 04 00 00 00 00 00" << 1;
        QTest::newRow("weekday") << "0A F2 08 00 04 00 00 00 00 00" << 2;
        QTest::newRow("day") << "15 FA 08 00 04 00 00 00 00 00" << 4;
        QTest::newRow("all three") << "15 32 08 00 04 00 00 00 00 00" << 7;
    }
    void recordClasses()
    {
        QFETCH(QString, hex);
        QFETCH(int, cls);
        QCOMPARE(recordClass(record(hex.toLatin1().constData())), cls);
    }

    void ordersFromGeneralToSpecific()
    {
        std::vector<CompiledRecord> r =
            list({"15 32 08 00 04 00 00 00 00 00", "0A FA 08 00 04 00 00 00 00 00",
                  "0A F2 08 00 04 00 00 00 00 00", "0A 3A 08 00 04 00 00 00 00 00",
                  "15 3A 08 00 04 00 00 00 00 00", "15 F2 08 00 04 00 00 00 00 00",
                  "0A 32 08 00 04 00 00 00 00 00", "15 FA 08 00 04 00 00 00 00 00",
                  "0A F3 09 00 03 00 00 00 00 00"});
        // The class number is not the sort rank: a weekday (2) comes before a month (1), and 6
        // before 5. Equal classes must keep their input order, as F2 and F3 show.
        OrderRecords(r);
        // Class 0, then 2 (two records in their order), 1, 4, 3, 6, 5, 7.
        QCOMPARE(hexList(r),
                 QStringList({"0A FA 08 00 04 00 00 00 00 00", "0A F2 08 00 04 00 00 00 00 00",
                              "0A F3 09 00 03 00 00 00 00 00", "0A 3A 08 00 04 00 00 00 00 00",
                              "15 FA 08 00 04 00 00 00 00 00", "0A 32 08 00 04 00 00 00 00 00",
                              "15 F2 08 00 04 00 00 00 00 00", "15 3A 08 00 04 00 00 00 00 00",
                              "15 32 08 00 04 00 00 00 00 00"}));
    }

    void limitAsksBeforeCutting_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("asked");
        QTest::newRow("family 1 at the limit") << 1 << 144 << false;
        QTest::newRow("family 1 over it") << 1 << 150 << true;
        QTest::newRow("family 3 at the limit") << 3 << 494 << false;
        QTest::newRow("family 2 over it") << 2 << 495 << true;
    }
    void limitAsksBeforeCutting()
    {
        QFETCH(int, family);
        QFETCH(int, count);
        QFETCH(bool, asked);
        std::vector<CompiledRecord> records;
        for (int i = 1; i <= count; ++i)
            records.push_back({record("0A F2 08 00 04 00 00 00 00 00"), {i}});

        CollectingMessageSink ok(platform::MsgAnswer::Ok);
        // The limit shortens the vector it is given, so both answers start from a fresh copy.
        std::vector<CompiledRecord> kept = records;
        QVERIFY(ApplyRecordLimit(kept, datastore::familyOfNumber(family), "too many", ok));
        QCOMPARE(ok.questions(), asked ? 1 : 0);
        QCOMPARE(int(kept.size()),
                 std::min(count, MaxScheduleRecords(datastore::familyOfNumber(family))));
        QCOMPARE(kept.back().sources.front(), int(kept.size())); // the first records stay

        CollectingMessageSink cancel(platform::MsgAnswer::Cancel);
        std::vector<CompiledRecord> refused = records;
        // Without a question the call succeeds whatever the sink would answer; only a cancelled
        // question makes it return false.
        QCOMPARE(ApplyRecordLimit(refused, datastore::familyOfNumber(family), "too many", cancel),
                 !asked);
        if (asked)
            QCOMPARE(cancel.messages().last(),
                     QString("Compile cancelled.\rThe schedule was not compiled."));
    }

    void leftOutNamesTheInputs()
    {
        std::vector<CompiledRecord> records;
        // Two records per input give the sources 1, 1, 2, 2, 3, 3, 4, 4. With a limit of 5 the
        // last three are left out; they name 3, 4 and, through the line below, 2, hence entries 12
        // to 14.
        for (int i = 1; i <= 8; ++i)
            records.push_back({record("0A F2 08 00 04 00 00 00 00 00"), {(i + 1) / 2}});
        records[6].sources.push_back(2); // a folded record also carries an earlier input
        const QVector<int> numbers{11, 12, 13, 14};
        QCOMPARE(describeLeftOut(records, 5, numbers, "schedule entries"),
                 QString("3 of 8 records would be left out (schedule entries 12-14)."));
        QCOMPARE(firstLeftOutSource(records, 5), 2);
        QCOMPARE(describeLeftOut(records, 8, numbers, "rows"), QString());
        QCOMPARE(firstLeftOutSource(records, 8), 0);
        // Input may be unsorted and hold duplicates: 3 is given twice but counted once.
        QCOMPARE(numberRanges({5, 1, 2, 3, 9, 3, 10}), QString("1-3, 5, 9-10"));
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestRecordFinishing)
#include "tst_recordfinishing.moc"
