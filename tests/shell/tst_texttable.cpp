/*
 * Checks the numbered text table and the language database behind it. A typical test writes a
 * small database into a temporary folder, scripts the messages it expects, runs LoadLang and then
 * reads texts back through LangText or MessageText. Other tests call the language functions, the
 * list parser or the error box directly. The loaded texts are state shared by the whole process,
 * so the table is reset before each test. Messages have to be scripted before the call that raises
 * them, because cleanup() fails a test whose script does not match what was shown.
 */
#include "platform/Database.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/ErrorBox.h"
#include "texts/LanguageDb.h"
#include "texts/TextList.h"
#include "texts/TextTable.h"

#include <QFile>
#include <QTest>

using namespace texts;
using platform::Database;

class TestTextTable : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;
    // Owned here, while the platform layer is only handed the raw pointer. It therefore has to be
    // unregistered before it is destroyed.
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    // Worked out from the current folders object on each call, so it can only be used between
    // init() and cleanup(). LoadLang is given the same program folder and finds the file there.
    QString dbPath() const { return folders->programDir() + LanguageDbName; }

    // A language database with English and German and the given rows (number, English, German).
    void makeDb(const QList<std::tuple<int, QVariant, QVariant>>& rows)
    {
        Database db = Database::create(dbPath());
        LanguageDb::createSchema(db);
        // createSchema already supplies the English column, so only German is added. A failing
        // QCOMPARE in this helper marks the test as failed but returns from makeDb only; the
        // calling test carries on.
        QCOMPARE(LanguageDb::addLanguage(db, QStringLiteral("German")),
                 LanguageDb::AddResult::Added);
        // A default QVariant in a row leaves that language's cell empty, which is how the tests
        // make an untranslated text.
        for (const auto& [n, en, de] : rows)
            db.execute(QStringLiteral(
                           "INSERT INTO Languages (StringNo, English, German) VALUES (?, ?, ?)"),
                       {n, en, de});
    }

private slots:
    // Qt Test runs this before each test function, and again for each data row, so no row sees the
    // folder, script or texts of the one before.
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        // LoadLang and setLangText leave their texts in a table that outlives a test. Without the
        // reset, a test that expects an empty text could find one left by an earlier test.
        resetTextTable();
    }
    void cleanup()
    {
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        // Unregister first, then destroy: in the opposite order the platform layer would briefly
        // hold a pointer to a deleted prompt.
        platform::setPrompt(nullptr);
        prompt.reset();
        folders.reset();
    }

    void loadsTheChosenLanguage()
    {
        // The four rows cover a normal text, an empty cell, a cell of blanks only and a text with
        // blanks around it.
        makeDb({{1000, QStringLiteral("&File"), QStringLiteral("&Datei")},
                {1001, QStringLiteral("Open"), QVariant()},
                {1002, QStringLiteral("Save"), QStringLiteral("   ")},
                {1003, QStringLiteral("x"), QStringLiteral(" Neu ")}});
        QVERIFY(
            LoadLang(folders->programDir(), QStringLiteral("german"))); // column names ignore case
        QCOMPARE(LangText(1000), QStringLiteral("&Datei"));
        QCOMPARE(LangText(1001), QStringLiteral("1001 Undefined"));
        // Blanks alone count as no text, so 1002 reads the same as the empty cell of 1001: the
        // number followed by "Undefined".
        QCOMPARE(LangText(1002), QStringLiteral("1002 Undefined"));
        QCOMPARE(LangText(1003), QStringLiteral(" Neu ")); // kept with its blanks
        QCOMPARE(LangText(1004), QString());               // no row: empty
        QVERIFY(!textTable().noLanguage);
        QVERIFY(textTable().loaded);
    }

    void missingDatabaseRunsOnEnglishDefaults()
    {
        prompt->expectMessage(
            QStringLiteral("Language.mdb not Found, Continuing using the English default"));
        QVERIFY(!LoadLang(folders->programDir(), QStringLiteral("English")));
        QVERIFY(textTable().noLanguage);
        QCOMPARE(LangText(1303), QString());
    }

    // A message never goes blank for want of a text: the table's text where it has one, the
    // program's own English where it has none (no database, an older one without the row, a row
    // left empty), and the number where no English exists either. The text table itself keeps
    // its designed entries.
    void messageTextsFallBackToTheBuiltInEnglish_data()
    {
        // The table column picks the setup: "none" creates no database, "older" leaves out row
        // 3550, "empty cell" adds the row without German, and "translated" adds it with "Kaputt".
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("expected");
        const QString damaged = QStringLiteral("The file is damaged, so it cannot be used.");
        QTest::newRow("no language database") << "none" << 3550 << damaged;
        QTest::newRow("an older database without the row") << "older" << 3550 << damaged;
        QTest::newRow("a row left empty in the language") << "empty cell" << 3550 << damaged;
        QTest::newRow("the language's own text") << "translated" << 3550 << "Kaputt";
        QTest::newRow("a text of the design") << "none" << 1303 << "Error";
        // 3999 is a valid number without a built-in text, so the last resort is the word "Text"
        // and the number.
        QTest::newRow("no English either") << "none" << 3999 << "Text 3999";
    }
    void messageTextsFallBackToTheBuiltInEnglish()
    {
        QFETCH(QString, table);
        QFETCH(int, number);
        QFETCH(QString, expected);
        if (table == "none") {
            // Only the start of the message is given here, since the script accepts a part of the
            // shown text.
            prompt->expectMessage(QStringLiteral("Language.mdb not Found"));
            QVERIFY(!LoadLang(folders->programDir(), QStringLiteral("German")));
        } else {
            // Stays null for "empty cell", so the row exists with English 'Broken' but no German.
            // The expected result is the built-in sentence and not 'Broken', which shows that the
            // fallback does not come from the database's own English column.
            QVariant german;
            if (table == "translated")
                german = QStringLiteral("Kaputt");
            makeDb({{1000, QStringLiteral("&File"), QStringLiteral("&Datei")}});
            if (table != "older") {
                // The inner block ends the life of this handle before LoadLang opens the same
                // file.
                Database db = Database::open(dbPath());
                db.execute(QStringLiteral("INSERT INTO Languages (StringNo, English, German) "
                                          "VALUES (3550, 'Broken', ?)"),
                           {german});
            }
            QVERIFY(LoadLang(folders->programDir(), QStringLiteral("German")));
            QCOMPARE(MessageText(1000), QStringLiteral("&Datei"));
        }
        QCOMPARE(MessageText(number), expected);
        // The same number read without the fallback: an empty cell gives "3550 Undefined", a
        // missing row or database gives an empty string. Only MessageText fills the gap.
        QCOMPARE(LangText(number), table == "empty cell"   ? QStringLiteral("3550 Undefined")
                                   : table == "translated" ? QStringLiteral("Kaputt")
                                                           : QString());
    }

    // Every text of the English list is built into the program as the list gives it.
    void builtInEnglishIsTheShippedList()
    {
        QFile f(qEnvironmentVariable("QUILLON_SOURCE_DIR") +
                QStringLiteral("/data/language/English.tsv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QMap<int, QString> texts = parseTextList(f.readAll(), nullptr);
        // Guards the loop below, which would also pass if both the parsed list and the built-in
        // texts were empty.
        QVERIFY(texts.size() > 1000);
        // value(n) gives an empty string for a number the list lacks, so the loop also catches a
        // built-in text that has no entry in the list.
        for (int n = FirstTextNumber; n <= LastTextNumber; ++n)
            QCOMPARE(BuiltInEnglish(n), texts.value(n));
    }

    // The standard error box reads in English without a language database.
    void errorBoxWithoutTexts()
    {
        prompt->expectMessage(
            QStringLiteral("Error #3049 was generated by UpDateDatabase Module\r\nDisk full"));
        ShowErrorBox(3049, QStringLiteral("UpDateDatabase"), QStringLiteral("Disk full"));
        // The part before the first '|' of the last recorded entry is the box title.
        QCOMPARE(prompt->shown().constLast().section(QLatin1Char('|'), 0, 0),
                 QStringLiteral("Error"));
    }

    void brokenInputShowsTheErrorBoxOnce_data()
    {
        QTest::addColumn<QString>("language");
        // Zero means that no extra row is inserted.
        QTest::addColumn<int>("badNumber");
        QTest::addColumn<QString>("firstText");
        QTest::newRow("no such column") << "Klingon" << 0 << "";
        QTest::newRow("a quoted name from the settings file")
            << "English\" FROM Languages --" << 0 << "";
        // 4000 is one past the highest valid number. Row 1000 has been read by then, so its text
        // is still there, while the two bad names fail before any text is loaded.
        QTest::newRow("number out of range") << "English" << 4000 << "Error #";
    }
    void brokenInputShowsTheErrorBoxOnce()
    {
        QFETCH(QString, language);
        QFETCH(int, badNumber);
        QFETCH(QString, firstText);
        makeDb({{1000, QStringLiteral("Error #"), QVariant()},
                {1488, QStringLiteral("Error #"), QVariant()}});
        if (badNumber) {
            Database db = Database::open(dbPath());
            db.execute(QStringLiteral("INSERT INTO Languages (StringNo, English) VALUES (?, ?)"),
                       {badNumber, QStringLiteral("x")});
        }
        prompt->expectMessage(QStringLiteral("LoadLang"));
        QVERIFY(!LoadLang(folders->programDir(), language));
        // The database exists but could not be used, which is kept apart from the case where there
        // is none.
        QVERIFY(!textTable().noLanguage);
        QCOMPARE(LangText(1000), firstText); // rows read before the failure stay
    }

    void damagedFileIsReported()
    {
        QFile f(dbPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is present but its content is no database, so the failure is reported under
        // LoadLang and not as a missing file.
        f.write(QByteArray(4096, 'x'));
        f.close();
        prompt->expectMessage(QStringLiteral("LoadLang"));
        QVERIFY(!LoadLang(folders->programDir(), QStringLiteral("English")));
    }

    void addAndRemoveLanguages()
    {
        makeDb({{1000, QStringLiteral("&File"), QStringLiteral("&Datei")}});
        Database db = Database::open(dbPath());
        using R = LanguageDb::AddResult;
        QCOMPARE(LanguageDb::addLanguage(db, QStringLiteral("french")), R::Added);
        QCOMPARE(LanguageDb::addLanguage(db, QStringLiteral("FRENCH")), R::AlreadyExists);
        QCOMPARE(LanguageDb::addLanguage(db, QStringLiteral("english")), R::AlreadyExists);
        // The key column is no language, but its name is taken in the same table.
        QCOMPARE(LanguageDb::addLanguage(db, QStringLiteral("StringNo")), R::AlreadyExists);
        QCOMPARE(LanguageDb::addLanguage(db, QStringLiteral("x\"; DROP TABLE Languages")),
                 R::BadName);
        QCOMPARE(LanguageDb::addLanguage(db, QString()), R::BadName);
        // English is left out of this list, and names keep the spelling they were added with.
        QCOMPARE(LanguageDb::translationLanguages(db),
                 (QStringList{QStringLiteral("German"), QStringLiteral("french")}));

        // "French" reaches the column added as "french", as column names ignore case here too.
        LanguageDb::storeText(db, QStringLiteral("French"), 1000, QStringLiteral("&Fichier"));
        QVERIFY(!LanguageDb::removeLanguage(db, QStringLiteral("English")));
        QVERIFY(!LanguageDb::removeLanguage(db, QStringLiteral("Dutch")));
        QVERIFY(LanguageDb::removeLanguage(db, QStringLiteral("GERMAN")));
        QCOMPARE(LanguageDb::languages(db),
                 (QStringList{QStringLiteral("English"), QStringLiteral("french")}));
        // The texts of the other languages survive the rebuild, and the key still holds.
        QCOMPARE(db.scalar(QStringLiteral("SELECT french FROM Languages WHERE StringNo = 1000"))
                     .toString(),
                 QStringLiteral("&Fichier"));
        QVERIFY_THROWS_EXCEPTION(
            platform::DbError,
            db.execute(QStringLiteral("INSERT INTO Languages (StringNo) VALUES (1000)")));
    }

    void storeRefusesWhatDoesNotFit()
    {
        makeDb({{1000, QStringLiteral("&File"), QVariant()}});
        Database db = Database::open(dbPath());
        // 255 characters is the longest text accepted; one more throws.
        LanguageDb::storeText(db, QStringLiteral("German"), 1000, QString(255, QLatin1Char('a')));
        QVERIFY_THROWS_EXCEPTION(platform::DbError,
                                 LanguageDb::storeText(db, QStringLiteral("German"), 1000,
                                                       QString(256, QLatin1Char('a'))));
        // Storing fills a cell of an existing row and never creates one, so number 1001 is
        // refused.
        QVERIFY_THROWS_EXCEPTION(
            platform::DbError,
            LanguageDb::storeText(db, QStringLiteral("German"), 1001, QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(
            platform::DbError,
            LanguageDb::storeText(db, QStringLiteral("Nope"), 1000, QStringLiteral("x")));
        // The table holds a single row, so no WHERE is needed. A length of 255 shows that the
        // refused text did not replace the stored one.
        QCOMPARE(db.scalar(QStringLiteral("SELECT German FROM Languages")).toString().size(), 255);
    }

    // A value is shown whatever the translation did with its place.
    void textWithAValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("shown");
        QTest::newRow("in its place") << "Page %1 read"
                                      << " "
                                      << "Page 7 read";
        QTest::newRow("place lost") << "Page"
                                    << " "
                                    << "Page 7";
        QTest::newRow("place lost, own separator") << "Page"
                                                   << "\r\n"
                                                   << "Page\r\n7";
        // With an empty text the separator is dropped as well, leaving the value alone.
        QTest::newRow("no text") << ""
                                 << " "
                                 << "7";
    }
    void textWithAValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QString, shown);
        // Puts the text straight into the table, so no database is needed.
        setLangText(3478, text);
        QCOMPARE(LangTextWith(3478, QStringLiteral("7"), separator), shown);
    }

    void textListParsing_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("ok");
        // Covers a comment line, a blank line and both line endings. Rows marked true must hold
        // texts 1000 and 1001, because the test reads both.
        QTest::newRow("good") << QByteArray("# c\n1000\t&File\r\n1001\tA\\nB\\\\C\n\n") << true;
        QTest::newRow("repeated") << QByteArray("1000\ta\n1000\tb\n") << false;
        QTest::newRow("a later text")
            << QByteArray("1000\t&File\n1001\tA\\nB\\\\C\n3999\tz\n") << true;
        QTest::newRow("out of range") << QByteArray("4000\ta\n") << false;
        QTest::newRow("below the table") << QByteArray("999\ta\n") << false;
        QTest::newRow("no tab") << QByteArray("1000 a\n") << false;
    }
    void textListParsing()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, ok);
        QString error;
        const QMap<int, QString> texts = parseTextList(data, &error);
        // The parser reports failure through the error string, so an empty string means the list
        // was accepted.
        QCOMPARE(error.isEmpty(), ok);
        if (ok) {
            QCOMPARE(texts.value(1000), QStringLiteral("&File"));
            // In the list, backslash and n stand for a line break and a doubled backslash for one:
            // A\nB\\C becomes A, CR LF, B, one backslash, C.
            QCOMPARE(texts.value(1001), QStringLiteral("A\r\nB\\C"));
        }
    }

    void shippedTextsParseAndCoverTheShell()
    {
        QFile f(qEnvironmentVariable("QUILLON_SOURCE_DIR") +
                QStringLiteral("/data/language/English.tsv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString error;
        const QMap<int, QString> texts = parseTextList(f.readAll(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The texts the shell itself shows must be there.
        for (int n : {1303, 1488, 1489, 1613, 1614, 1573, 2201, 2223, 2224, 2303, 2316, 2317, 2331,
                      2372, 1687, 1688})
            QVERIFY2(!texts.value(n).isEmpty(), qPrintable(QString::number(n)));
        for (int n :
             {1000, 1013, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1039, 1040,
              1041, 1042, 1044, 1045, 1046, 1047, 1048, 1049, 1064, 1065, 1066}) // the main
                                                                                 // window's menu
                                                                                 // captions
            QVERIFY2(!texts.value(n).isEmpty(), qPrintable(QString::number(n)));
    }
};

// Runs without a GUI application, which is enough because messages go to the scripted prompt. The
// moc include after it is needed since the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestTextTable)
#include "tst_texttable.moc"
