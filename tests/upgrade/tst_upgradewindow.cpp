/*
 * Drives the upgrade window and its password dialog as a user would, with message boxes answered
 * from a script. Both import tests write an ini file naming a temporary data folder, create an
 * index and one account database in the older format, load the window, trigger its Import action
 * and check the labels and the resulting databases. The scripted prompt must be installed before
 * the window loads, and messages are expected before the step that raises them.
 */
#include "OlderRelease.h"

#include "platform/Database.h"
#include "platform/FileOps.h"
#include "platform/ProfileFile.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "upgrade/ui/PasswordDialog.h"
#include "upgrade/ui/UpgradeWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using olderrelease::Lock;
using platform::MsgAnswer;

class TestUpgradeWindow : public QObject {
    Q_OBJECT
private slots:
    void importThroughTheWindow()
    {
        testsupport::TempFolders folders;
        testsupport::ScriptedPrompt prompt;
        platform::setPrompt(&prompt);
        const QString data = folders.dataDir();
        // load() is handed no path, so the window has to find the data folder through this entry,
        // which must exist by then.
        platform::ProfileFile::write(folders.programDir() + QStringLiteral("Brevik.ini"),
                                     QStringLiteral("StartUp"), QStringLiteral("Directory"), data);
        // The stored password is the plain text of the previous release.
        olderrelease::createIndex(data, {QStringLiteral("Acct1.mdb")}, QStringLiteral("secret"));
        Lock lock;
        lock.description = QStringLiteral("Front");
        lock.slots_ = {{2, QStringLiteral("Anna Smith"), QStringLiteral("1234")},
                       {3, QStringLiteral("Bo"), QStringLiteral("77")}};
        olderrelease::createAccount(data + QStringLiteral("Acct1.mdb"), QStringLiteral("secret"),
                                    {lock});
        // Taken before the window touches the file, so the copy in Original Files can be compared
        // with the untouched input.
        const platform::FileDigest original =
            platform::digestOf(data + QStringLiteral("Acct1.mdb"));

        upgrade::ui::UpgradeWindow window;
        // The first entry is refused. The second is accepted without its surrounding blanks, so "
        // secret " ends up as "secret" in the context. A third request would get nullopt instead
        // of reading an empty list.
        QStringList typed{QStringLiteral("wrong"), QStringLiteral("  secret ")};
        window.setPasswordSource([&typed]() -> std::optional<QString> {
            if (typed.isEmpty())
                return std::nullopt;
            return typed.takeFirst();
        });
        prompt.expectMessage(QStringLiteral("Welcome to the Uplander for version 3.0.4."));
        prompt.expectMessage(QStringLiteral("The password is not correct"));
        window.load();
        QCOMPARE(window.windowTitle(), QStringLiteral("Quillon 3.0.4 Upgrade Utility"));
        QCOMPARE(window.context().dbPassword, QStringLiteral("secret"));
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("Label1"))
                    ->text()
                    .contains(QStringLiteral("Brevik.mdb")));
        window.show();

        // Both expectations are set before trigger() because the import runs inside that call.
        prompt.expectMessage(QStringLiteral("Backed Up first"), MsgAnswer::Yes);
        prompt.expectMessage(QStringLiteral("Now the import will Proceed"));
        // A second click and the close box while the run works are refused.
        QAction* importAction = window.findChild<QAction*>(QStringLiteral("Import"));
        // These start at the failing values: if the status handler never ran, the checks after the
        // import would find 0, false and true.
        int refusedTries = 0;
        bool stillRunning = false;
        bool closed = true;
        connect(window.context().progress, &upgrade::UpgradeProgress::status, &window,
                [&](const QString& text) {
                    // The counter limits the attempt to the first such status, so a repeated text
                    // or a wrongly started second run cannot recurse into trigger().
                    if (text != QLatin1String("Fixing Door Numbers") || refusedTries > 0)
                        return;
                    ++refusedTries;
                    stillRunning = window.running() && !importAction->isEnabled();
                    importAction->trigger();
                    // close() returns false when the widget ignores its close event, as the window
                    // has to do during a run.
                    closed = window.close();
                });
        importAction->trigger();
        QCOMPARE(refusedTries, 1);
        QVERIFY(stillRunning);
        QVERIFY(!closed);
        QVERIFY(window.isVisible());
        QVERIFY(importAction->isEnabled());
        // Events are processed until the text matches or a timeout passes, so the label may still
        // change after trigger() has returned.
        QTRY_COMPARE(window.findChild<QLabel*>(QStringLiteral("Panel1"))->text(),
                     QStringLiteral("Import Complete"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Label7"))->text(), QStringLiteral("2"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Label6"))->text(), QStringLiteral("2"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Label12"))->text(),
                 QStringLiteral("Site 1"));
        QVERIFY(prompt.allAnswered());
        QCOMPARE(platform::digestOf(data + QStringLiteral("Original Files/Acct1.mdb")), original);

        // The row now holds the salted hash of the accepted password.
        platform::Database index = platform::Database::open(data + QStringLiteral("Brevik.mdb"));
        QVERIFY(index.scalar(QStringLiteral("SELECT \"Password\" FROM \"Password\""))
                    .toString()
                    .startsWith(QStringLiteral("pbkdf2")));
        platform::setPrompt(nullptr);
    }

    // The window and the closing notes show the names the main program's rule would refuse with
    // what hides made visible; the site is converted all the same.
    void hiddenCharactersShowMadeVisible()
    {
        testsupport::TempFolders folders;
        testsupport::ScriptedPrompt prompt;
        platform::setPrompt(&prompt);
        const QString data = folders.dataDir();
        platform::ProfileFile::write(folders.programDir() + QStringLiteral("Brevik.ini"),
                                     QStringLiteral("StartUp"), QStringLiteral("Directory"), data);
        olderrelease::createIndex(data, {QStringLiteral("Acct1.mdb")});
        // U+202E reverses the display direction of what follows, so the stored "1tnorF" would be
        // seen as "Front1".
        const QString override = QStringLiteral("Door ") + QChar(0x202E) + QStringLiteral("1tnorF");
        Lock lock;
        lock.description = override;
        // U+200B has no width, so the name in slot 3 would look just like "Bob".
        lock.slots_ = {
            {2, QStringLiteral("Anna Smith"), QStringLiteral("1234")},
            {3, QStringLiteral("Bo") + QChar(0x200B) + QStringLiteral("b"), QStringLiteral("77")}};
        olderrelease::createAccount(data + QStringLiteral("Acct1.mdb"), QString(), {lock});
        {
            // The inner scope ends this Database object before the window works on the same file.
            platform::Database index =
                platform::Database::open(data + QStringLiteral("Brevik.mdb"));
            index.execute(QStringLiteral("UPDATE \"Index\" SET Description = ?"),
                          {QStringLiteral("Site") + QChar(0x2066)});
        }

        upgrade::ui::UpgradeWindow window;
        prompt.expectMessage(QStringLiteral("Welcome to the Uplander"));
        window.load();
        window.show();
        // One note lists descriptions, the index file's before the account file's, and the other
        // lists user names with their lock and slot. "Anna Smith" in slot 2 appears in neither, as
        // her name hides nothing.
        prompt.expectMessage(QStringLiteral("Backed Up first"), MsgAnswer::Yes)
            .expectMessage(QStringLiteral("Now the import will Proceed"))
            .expectMessage(QStringLiteral("Brevik.mdb: \"Site<U+2066>\"\r\nAcct1.mdb: \"Door "
                                          "<U+202E>1tnorF\""))
            .expectMessage(QStringLiteral("Acct1.mdb, lock \"Door <U+202E>1tnorF\", slot 3: "
                                          "\"Bo<U+200B>b\""));
        window.findChild<QAction*>(QStringLiteral("Import"))->trigger();
        QTRY_COMPARE(window.findChild<QLabel*>(QStringLiteral("Panel1"))->text(),
                     QStringLiteral("Import Complete"));
        QVERIFY(prompt.allAnswered());
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Label12"))->text(),
                 QStringLiteral("Site<U+2066>"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Label13"))->text(),
                 QStringLiteral("Door <U+202E>1tnorF"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Label7"))->text(), QStringLiteral("2"));
        // Only the display is escaped: the converted database still holds the raw U+202E
        // character.
        platform::Database db = platform::Database::open(data + QStringLiteral("Acct1.mdb"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT Description FROM Accounts")).toString(),
                 override);
        platform::setPrompt(nullptr);
    }

    void passwordDialogTakesTwelveCharacters()
    {
        upgrade::ui::PasswordDialog dialog;
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("Text1"));
        QVERIFY(edit);
        // Seventeen keys are typed, a blank and the letters a to p. The field stops at 12, keeping
        // the blank and a to k, and password() then drops the blank, leaving 11 letters. The limit
        // therefore counts characters that are trimmed later.
        QTest::keyClicks(edit, QStringLiteral(" abcdefghijklmnop"));
        QCOMPARE(edit->text().size(), 12);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.password(), QStringLiteral("abcdefghijk"));
    }
};

// The macro supplies the application object that widgets need. The moc file is included here
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestUpgradeWindow)
#include "tst_upgradewindow.moc"
