#include "FeatureReadersFuzz.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Replays the feature reader fuzz cases in the ordinary build: the stored corpus (cases found by
// the fuzzer stay fixed here), then every value of every byte the readers look at.
class TestFeatureFuzzReplay : public QObject {
    Q_OBJECT

    static void run(const QByteArray& input)
    {
        featuretest::fuzzFeatureReaders(reinterpret_cast<const uint8_t*>(input.constData()),
                                        static_cast<size_t>(input.size()));
    }

private slots:
    void corpus()
    {
        const QString dir = qEnvironmentVariable("QUILLON_SOURCE_DIR") +
                            QStringLiteral("/tests/features/fuzz_corpus");
        const QStringList files = QDir(dir).entryList(QDir::Files);
        QVERIFY2(!files.isEmpty(), qPrintable(QStringLiteral("no corpus in ") + dir));
        for (const QString& name : files) {
            QFile f(dir + QLatin1Char('/') + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            run(f.readAll());
        }
    }

    // Every byte value at every position the readers use, under every option choice.
    void everyByteAtEveryPosition()
    {
        for (int selector = 0; selector < 0x20; ++selector) {
            const bool block = selector & 0x10;
            const int length = block ? 128 : 265;
            const int first = block ? 93 : 2;
            const int last = block ? 128 : 20;
            for (int position = first; position <= last; ++position) {
                QByteArray input(1 + length, '\0');
                input[0] = static_cast<char>(block ? (0x80 | selector) : selector);
                for (int value = 0; value < 256; ++value) {
                    input[position] = static_cast<char>(value);
                    run(input);
                }
            }
        }
    }

    void everyLength()
    {
        for (int length = 0; length <= 300; ++length) {
            QByteArray input(1 + length, '\x5A');
            input[0] = '\x05';
            run(input);
            input[0] = '\x85';
            run(input);
        }
    }
};

QTEST_GUILESS_MAIN(TestFeatureFuzzReplay)
#include "tst_featurefuzzreplay.moc"
