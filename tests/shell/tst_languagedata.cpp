/*
 * Scans the program's own sources for text numbers written as literals and looks each one up in
 * the shipped language database, then checks that the database has a row for every number in the
 * valid range. The scan needs QUILLON_SOURCE_DIR in the environment, while the database path is
 * fixed at build time by QUILLON_LANGUAGE_DB. Both tests open the database for themselves and
 * share no state.
 */
#include "platform/Database.h"
#include "texts/LanguageDb.h"
#include "texts/TextTable.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Every text number the program asks the text table for has an English text in the Language.mdb
// that the build ships next to the executables.
class TestLanguageData : public QObject {
    Q_OBJECT

    // Text numbers passed literally to the text table: LangText(n), textOr(n, ...), and the tags
    // that TranslateForm reads (texts::tagWidget(w, n), texts::tagAction(a, n, ...)).
    static QMap<int, QString> numbersUsedInSources()
    {
        // Group 1 takes the number from LangText(1459) or textOr(1459, ...), group 2 the one from
        // tagAction(a, 1311, ...). The word boundary rejects numbers of five or more digits, and a
        // number held in a variable is not matched.
        static const QRegularExpression call(QStringLiteral(
            R"((?:LangText|textOr)\(\s*(\d{4})\b|tag(?:Widget|Action)\([^,()]+,\s*(\d{4})\b)"));
        QMap<int, QString> used;
        QDirIterator it(qEnvironmentVariable("QUILLON_SOURCE_DIR") + QStringLiteral("/src"),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = call.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                const QString number =
                    match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
                // Inserting replaces, so a number used in several files is reported with the last
                // one scanned, as folder and file name only.
                used.insert(number.toInt(), path.section(QLatin1Char('/'), -2));
            }
        }
        return used;
    }

private slots:
    void everyUsedTextHasItsEnglishWording()
    {
        const QString path = QStringLiteral(QUILLON_LANGUAGE_DB);
        QVERIFY2(QFile::exists(path), qPrintable(path));
        platform::Database db = platform::Database::open(path);
        const QMap<int, QString> used = numbersUsedInSources();
        QVERIFY(used.size() > 50); // the scan found the program's calls
        QStringList missing;
        for (auto it = used.cbegin(); it != used.cend(); ++it) {
            QVERIFY2(texts::isTextNumber(it.key()), qPrintable(it.value()));
            const QString english =
                db.scalar(QStringLiteral(
                              "SELECT \"English\" FROM \"Languages\" WHERE \"StringNo\" = ?"),
                          {it.key()})
                    .toString();
            // Collected instead of failing here, so that one run names every gap.
            if (english.trimmed().isEmpty())
                missing << QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value());
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }

    void everyNumberHasARow()
    {
        platform::Database db = platform::Database::open(QStringLiteral(QUILLON_LANGUAGE_DB));
        // BETWEEN includes both ends, hence the + 1 in the expected count.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Languages\" WHERE \"StringNo\" "
                                          "BETWEEN ? AND ?"),
                           {texts::FirstTextNumber, texts::LastTextNumber})
                     .toInt(),
                 texts::LastTextNumber - texts::FirstTextNumber + 1);
        QCOMPARE(texts::LanguageDb::languages(db).first(), QStringLiteral("English"));
    }
};

QTEST_GUILESS_MAIN(TestLanguageData)
#include "tst_languagedata.moc"
