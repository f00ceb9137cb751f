/*
 * Feeds each file of the corpus folder, in name order, to the fuzz target linked into the test.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Replays a fuzz target's seed corpus (and the cases it found) as an ordinary test.
class TestFuzzReplay : public QObject {
    Q_OBJECT
private slots:
    void replaysCorpus()
    {
        const QDir dir(QStringLiteral(QUILLON_FUZZ_CORPUS));
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        // Without this check a missing or empty folder would pass with nothing replayed.
        QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
        for (const QString& name : files) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray data = f.readAll();
            // The targets report a broken rule by aborting, which ends the whole run at that file.
            QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.constData()),
                                            static_cast<size_t>(data.size())),
                     0);
        }
    }
};

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzzreplay.moc"
