/*
 * Drives the translation editor window through its own widgets and checks the outcome both on
 * screen and in a real Language.mdb in a temporary folder. Before each test, and each data row,
 * init() builds a fresh database holding just the English texts and installs a scripted prompt
 * that answers message boxes. Tests queue the messages they expect before the click that raises
 * them, and cleanup() checks that the script was met. The cases cover adding and removing
 * languages, refused names, storing edits while moving between rows, and searching by number.
 */
#include "platform/Database.h"
#include "shell/ui/TranslationEditor.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/LanguageDb.h"
#include "texts/TextTable.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace shell;
using namespace texts;
using platform::Database;

class TestTransLang : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;
    // Installed in the platform layer as a raw pointer, so this object must stay alive until
    // cleanup() uninstalls it.
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;

    QString dbPath() const { return folders->programDir() + QStringLiteral("Language.mdb"); }
    QVariant stored(const QString& language, int number)
    {
        // A separate connection, so the value comes from the database and not from what the window
        // shows.
        Database db = Database::open(dbPath());
        // A column name cannot be bound as a parameter, so the language is quoted and spliced in
        // while the row number is bound.
        return db.scalar(QStringLiteral("SELECT %1 FROM \"Languages\" WHERE \"StringNo\" = ?")
                             .arg(Database::quoteIdentifier(language)),
                         {number});
    }
    // Adds a language through the window; followUp is the message expected after the question.
    void addLanguage(TranslationEditor& w, const QString& name, const QString& followUp = QString())
    {
        w.txLang->setText(name);
        // Queued before the click, because the click runs the handler, message boxes included,
        // before it returns.
        prompt->expectMessage(QStringLiteral("Are you sure you want to add the ") + name,
                              platform::MsgAnswer::Yes);
        // An empty followUp means that the question is the only message expected.
        if (!followUp.isEmpty())
            prompt->expectMessage(followUp);
        QTest::mouseClick(w.cmdLang, Qt::LeftButton);
    }

private slots:
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        Database db = Database::create(dbPath());
        LanguageDb::createSchema(db);
        platform::Transaction t(db);
        // Both ends are included, which gives 1401 rows, and each text carries its number ("Text
        // 1000") so that a wrong row shows up in a comparison.
        for (int n = 1000; n <= 2400; ++n)
            db.execute(QStringLiteral(
                           "INSERT INTO \"Languages\" (\"StringNo\", \"English\") VALUES (?, ?)"),
                       {n, QStringLiteral("Text %1").arg(n)});
        t.commit();
    }
    void cleanup()
    {
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        platform::setPrompt(nullptr);
        folders.reset();
    }

    void noLanguageThenAddAndRemove()
    {
        TranslationEditor w;
        // With English as the only column there is nothing to translate into, so the combo holds
        // one placeholder entry while the list still shows English.
        QCOMPARE(w.cbLang->count(), 1);
        QCOMPARE(w.cbLang->currentText(), QStringLiteral("Please add a Language"));
        QCOMPARE(w.lsLang->count(), 1);
        QCOMPARE(w.lsLang->item(0)->text(), QStringLiteral("English"));
        QCOMPARE(w.txMode->text(), QStringLiteral("OFF"));

        addLanguage(w, QStringLiteral("French"));
        QCOMPARE(w.currentLanguage(), QStringLiteral("French"));
        QCOMPARE(w.lbStrNo->text(), QStringLiteral("1000"));
        QCOMPARE(w.lbString->text(), QStringLiteral("Text 1000"));
        QCOMPARE(w.txTranslate->text(), QString());
        QVERIFY(w.txLang->text().isEmpty());

        // The question is still asked and answered Yes for a duplicate; the refusal comes second,
        // and the list stays at English and French.
        addLanguage(w, QStringLiteral("French"), QStringLiteral("Language French already exists."));
        QCOMPARE(w.lsLang->count(), 2);

        // Odd capitals show that the guard on English ignores case.
        w.txLang->setText(QStringLiteral("eNgLiSh"));
        prompt->expectMessage(QStringLiteral("You can not remove the English language."));
        QTest::mouseClick(w.cmdRemLang, Qt::LeftButton);

        // Removal ignores case too: "french" removes the French column, and the question repeats
        // the name as typed.
        w.txLang->setText(QStringLiteral("french"));
        prompt->expectMessage(QStringLiteral("Are you sure you want to Remove the french"),
                              platform::MsgAnswer::Yes);
        QTest::mouseClick(w.cmdRemLang, Qt::LeftButton);
        QCOMPARE(w.cbLang->currentText(), QStringLiteral("Please add a Language"));
        QCOMPARE(w.lsLang->count(), 1);
    }

    // A language name becomes a column name: only a strict set of characters is taken.
    void unsafeNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quote") << QStringLiteral("Fr\"; DROP TABLE Languages; --");
        QTest::newRow("bracket") << QStringLiteral("Fr]ench");
        QTest::newRow("leading digit") << QStringLiteral("1French");
    }
    void unsafeNamesAreRefused()
    {
        QFETCH(QString, name);
        TranslationEditor w;
        // Each name gets the usual question first, and the refusal follows the Yes.
        addLanguage(w, name, QStringLiteral("A language name takes"));
        Database db = Database::open(dbPath());
        QCOMPARE(LanguageDb::languages(db), QStringList{QStringLiteral("English")});
        // 2400 - 1000 + 1 = 1401, so no row was lost while the name was handled.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM \"Languages\"")).toInt(), 1401);
    }

    void editModeStoresTheRowBeingLeft()
    {
        {
            // The inner scope closes this window first, so the next one finds German already there
            // when it opens.
            TranslationEditor setup;
            addLanguage(setup, QStringLiteral("German"));
        }
        TranslationEditor w;
        QCOMPARE(w.txTranslate->text(), QStringLiteral(" ")); // Null shows as a blank after opening
        w.txTranslate->setText(QStringLiteral("Datei"));
        QTest::mouseClick(w.cmdNext, Qt::LeftButton); // edit mode off: nothing stored
        QVERIFY(stored(QStringLiteral("German"), 1000).isNull());
        QCOMPARE(w.lbStrNo->text(), QStringLiteral("1001"));

        QTest::mouseClick(w.cmdEditMode, Qt::LeftButton);
        QCOMPARE(w.txMode->text(), QStringLiteral("ON"));
        // Row 1001 is showing now, so the next click stores the text there and moves on to 1002.
        w.txTranslate->setText(QStringLiteral("Beenden"));
        QTest::mouseClick(w.cmdNext, Qt::LeftButton);
        QCOMPARE(stored(QStringLiteral("German"), 1001).toString(), QStringLiteral("Beenden"));
        w.txTranslate->clear();
        // Leaves 1002 and returns to 1001, so a step back stores the row as well.
        QTest::mouseClick(w.cmdPrev, Qt::LeftButton); // an emptied translation is stored as a blank
        QCOMPARE(stored(QStringLiteral("German"), 1002).toString(), QStringLiteral(" "));
        QCOMPARE(w.txTranslate->text(), QStringLiteral("Beenden"));

        // The box takes no more than the column holds.
        w.txTranslate->setText(QString(300, QLatin1Char('x')));
        QCOMPARE(w.txTranslate->text().size(), 255);
        QTest::mouseClick(w.cmdNext, Qt::LeftButton);
        QCOMPARE(stored(QStringLiteral("German"), 1001).toString().size(), 255);

        // Previous on the first row stays there.
        QTest::keyClicks(w.txString, QStringLiteral("1000"));
        // Return starts the search; the typed digits alone do not move the window.
        QTest::keyClick(w.txString, Qt::Key_Return);
        QCOMPARE(w.lbStrNo->text(), QStringLiteral("1000"));
        w.txTranslate->setText(QStringLiteral("Datei"));
        // There is no row before 1000 to go to, yet the edit is still stored.
        QTest::mouseClick(w.cmdPrev, Qt::LeftButton);
        QCOMPARE(w.lbStrNo->text(), QStringLiteral("1000"));
        QCOMPARE(stored(QStringLiteral("German"), 1000).toString(), QStringLiteral("Datei"));
    }

    void numberSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("found") << QStringLiteral("1005") << QStringLiteral("1005");
        // Row 2400 is in the table, but the search does not reach it and the window shows 1000,
        // the row it opens on.
        QTest::newRow("above the range") << QStringLiteral("2400") << QStringLiteral("1000");
        // Dropping a, b and c from "1a0b0c7" leaves 1007.
        QTest::newRow("letters dropped") << QStringLiteral("1a0b0c7") << QStringLiteral("1007");
    }
    void numberSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        {
            TranslationEditor setup;
            addLanguage(setup, QStringLiteral("Dutch"));
        }
        TranslationEditor w;
        // Sent key by key, so the box filters the characters as it would for a user.
        QTest::keyClicks(w.txString, typed);
        QTest::keyClick(w.txString, Qt::Key_Return);
        QCOMPARE(w.lbStrNo->text(), shown);
        // The box is emptied after a search whether or not the number was found.
        QVERIFY(w.txString->text().isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need; the moc include follows because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestTransLang)
#include "tst_translang.moc"
