/*
 * Drives the account and lock dialogs, and the tree's new-lock command, against databases in
 * temporary folders. Each case starts from a new LockFixture made in init(), so accounts and locks
 * do not carry over. Simple cases show a dialog without blocking and click its buttons; cases that
 * enter through run() or the tree command block in a modal loop, so they first arm whenModal,
 * whose timer acts once the dialog is up. Expected messages are queued on the scripted prompt
 * before the step that raises them, and cleanup() checks that none is left.
 */
#include "LockFixture.h"

#include "accounts/ui/DefaultModeDialog.h"
#include "accounts/ui/NewAccountDialog.h"
#include "accounts/ui/NewLockDialog.h"
#include "accounts/ui/OpenLockDialog.h"
#include "accounts/ui/TreeCommands.h"
#include "datastore/Descriptions.h"
#include "support/EnglishTexts.h"
#include "support/HostileNames.h"
#include "texts/ui/ProgressWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace accounts;
using namespace accounts::ui;
using platform::Database;

namespace {

// Runs action on the next modal dialog of the given object name once it is shown.
void whenModal(const QString& name, std::function<void(QDialog*)> action)
{
    // Polling is needed because the dialog appears inside a modal loop that has not begun when
    // this is called. The timer belongs to qApp and keeps looking every 10 ms until the named
    // dialog is the active one, so hooks for an outer and an inner dialog can wait side by side.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, name, action] {
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (w && w->objectName() == name && w->isVisible()) {
            // Stopped before action runs: action may open a modal loop of its own, in which the
            // timer would fire again. deleteLater, not delete, because this very function is held
            // by the timer's connection.
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start(10);
}

// Finds the widgets by object name, as the caller has just a QDialog. The click returns only after
// the dialog has dealt with it, including further modal dialogs it opens, so hooks for those must
// be armed before this call.
void fillNewLock(QDialog* d, const QString& desc, const QString& model)
{
    d->findChild<QLineEdit*>("Text1")->setText(desc);
    auto* combo = d->findChild<QComboBox*>("Combo1");
    combo->setCurrentIndex(combo->findText(model));
    QTest::mouseClick(d->findChild<QPushButton*>("Command3"), Qt::LeftButton);
}

} // namespace

// Notes what the progress window showed while it stood.
struct ProgressWatch : QObject {
    int shown = 0;
    int highest = 0;
    bool closed = false;
    // A filter on the application sees the events of all widgets, so the progress window is
    // noticed although the test never gets a pointer to it.
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (auto* w = qobject_cast<texts::ProgressWindow*>(o)) {
            if (e->type() == QEvent::Show) {
                ++shown;
                // Following the signal keeps the greatest value reached, even if the bar is set
                // back before the window closes.
                connect(w->m_progressBar, &QProgressBar::valueChanged, this,
                        [this](int v) { highest = qMax(highest, v); });
            } else if (e->type() == QEvent::Hide) {
                closed = true;
            }
        }
        // False lets the event go on to its receiver; the watch only looks.
        return false;
    }
};

class TestAccountDialogs : public QObject {
    Q_OBJECT
    std::unique_ptr<LockFixture> f;

private slots:
    void init() { f = std::make_unique<LockFixture>(); }
    void cleanup()
    {
        QVERIFY(f->prompt->allAnswered());
        f.reset();
    }

    void firstLockCannotBeCancelled()
    {
        // The first argument asks for a clone and the second for a lock being received; with both
        // false it is a plain new lock. The account has no lock yet, which is why Cancel is off.
        NewLockDialog d(false, false);
        QVERIFY(!d.m_cancelButton->isEnabled());
        QCOMPARE(d.m_modelBox->count(), 16);
        QCOMPARE(d.m_modelBox->currentText(), QString("VR2"));
        d.show();
        QTest::keyClick(&d, Qt::Key_Escape); // no way out but a lock
        QVERIFY(d.isVisible());
    }

    void createLocksOfEachFamily_data()
    {
        // One model of each family, with the number of rows its user table must hold.
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("users");
        QTest::newRow("family 1") << "VR2" << 300;
        QTest::newRow("family 2") << "VR5" << 300;
        QTest::newRow("family 3") << "VS2" << 2000;
    }
    void createLocksOfEachFamily()
    {
        QFETCH(QString, model);
        QFETCH(int, users);
        NewLockDialog d(false, false);
        d.show();
        // Typed key by key, so the filter works on single characters: 13 are typed and 11 stay.
        QTest::keyClicks(d.m_descriptionEdit, "Front's. door");
        QCOMPARE(d.m_descriptionEdit->text(),
                 QString("Fronts door")); // the filter keeps quote and full stop out
        // The spaces around the name are gone when the lock is stored: the query below asks for
        // exactly 'Front'.
        d.m_descriptionEdit->setText("  Front  ");
        d.m_modelBox->setCurrentIndex(d.m_modelBox->findText(model));
        // The progress window stands while the tables are built and runs up to 100.
        ProgressWatch watch;
        // The whole creation runs inside this click, so the result, the progress and the tables
        // can be checked straight after it.
        QTest::mouseClick(d.m_okButton, Qt::LeftButton);
        QCOMPARE(d.result(), NewLockDialog::Result::Created);
        QCOMPARE(watch.shown, 1);
        QCOMPARE(watch.highest, 100);
        QVERIFY(watch.closed);
        QVERIFY(!d.isVisible());
        Database db = f->db();
        QCOMPARE(db.scalar("SELECT Model FROM Accounts WHERE Description = 'Front'").toString(),
                 model);
        QCOMPARE(db.scalar("SELECT count(*) FROM [User Data 1]").toInt(), users);
        QCOMPARE(datastore::current().CurLockDesc, QString("Front"));
    }

    void pastedTextIsFiltered()
    {
        // setText meets the filter as well as typing does: apostrophe, quotes, comma and full stop
        // drop out, letters and spaces stay.
        NewLockDialog d(false, false);
        d.m_descriptionEdit->setText("Bob's \"main\", door.");
        QCOMPARE(d.m_descriptionEdit->text(), QString("Bobs main door"));
    }

    // Both description boxes hold 30 characters. What an edit adds beyond them is cut off where
    // it was added, never between the halves of a character or a letter and its accent.
    void descriptionBoxesHoldWholeCharacters_data()
    {
        QTest::addColumn<bool>("newAccount");
        QTest::addColumn<QString>("before"); // the box's text, the cursor at its end
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("added"); // typed or pasted at the cursor
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("cursorAfter");
        // One emoji takes two units of a QString, so it uses up 2 of the 30 places.
        const QString key =
            QString(QChar(QChar::highSurrogate(0x1F511))) + QChar(QChar::lowSurrogate(0x1F511));
        // A plain e followed by a combining acute accent: two units that show as one letter.
        const QString eAcute = QStringLiteral("e") + QChar(0x0301);
        for (const bool newAccount : {true, false}) {
            const char* box = newAccount ? "new account" : "new lock";
            QTest::addRow("%s, 35 letters", box)
                << newAccount << "" << 0 << QString(35, 'L') << QString(30, 'L') << 30;
            // 29 letters leave one place and the emoji needs two, so it is left out whole and the
            // box ends at 29.
            QTest::addRow("%s, 29 letters and an emoji", box)
                << newAccount << "" << 0 << QString(29, 'L') + key << QString(29, 'L') << 29;
            // 28 letters and the two units of the emoji make exactly 30.
            QTest::addRow("%s, an emoji that fits", box)
                << newAccount << QString(28, 'L') << 28 << key << QString(28, 'L') + key << 30;
            QTest::addRow("%s, an emoji after 29 letters", box)
                << newAccount << QString(29, 'L') << 29 << key << QString(29, 'L') << 29;
            QTest::addRow("%s, a letter with its accent after 29 letters", box)
                << newAccount << QString(29, 'L') << 29 << eAcute << QString(29, 'L') << 29;
            // Inserting in the middle of a full box must not push out its last letter, and the
            // cursor stays at 5.
            QTest::addRow("%s, a letter into a full box", box)
                << newAccount << QString(30, 'L') << 5 << "X" << QString(30, 'L') << 5;
            // X goes in at position 3 and fills the box, Y is cut: 3 + 1 + 26 = 30, with the
            // cursor behind the X at 4.
            QTest::addRow("%s, two letters where one fits", box)
                << newAccount << QString(29, 'L') << 3 << "XY"
                << QString(3, 'L') + "X" + QString(26, 'L') << 4;
        }
    }
    void descriptionBoxesHoldWholeCharacters()
    {
        QFETCH(bool, newAccount);
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, added);
        QFETCH(QString, kept);
        QFETCH(int, cursorAfter);
        // The box is fetched from the concrete dialog type before the dialog is kept as a QDialog,
        // which has no such member.
        std::unique_ptr<QDialog> dialog;
        QLineEdit* box = nullptr;
        if (newAccount) {
            auto* d = new NewAccountDialog;
            box = d->m_descriptionEdit;
            dialog.reset(d);
        } else {
            auto* d = new NewLockDialog(false, false);
            box = d->m_descriptionEdit;
            dialog.reset(d);
        }
        box->setText(before);
        box->setCursorPosition(cursor);
        // insert() works at the cursor as typing and pasting do, while setText would replace the
        // whole text and lose the position under test.
        box->insert(added);
        QCOMPARE(box->text(), kept);
        QCOMPARE(box->cursorPosition(), cursorAfter);
    }

    // A description the rule refuses: OK says why it cannot be used (for one letter carrying 40
    // combining marks, one character longer than the box, instead of asking for a description as
    // if none had been typed), and the dialog stays open with the text as typed, to be corrected.
    void refusedDescriptionKeepsTheDialogOpenWithTheText_data()
    {
        QTest::addColumn<bool>("newAccount");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("fault");
        const std::pair<const char*, bool> dialogs[] = {{"new account", true}, {"new lock", false}};
        for (const auto& [dialogName, newAccount] : dialogs) {
            // One e and 40 marks are 41 units but a single letter, so a cut to 30 that does not
            // split it leaves nothing.
            QTest::addRow("%s, letter longer than the box", dialogName)
                << newAccount << QStringLiteral("e") + QString(40, QChar(0x0301))
                << int(datastore::DescriptionFault::CutToNothing);
            // U+202E shows nothing itself but reverses the reading direction of what follows, so
            // the name would look different from what is stored.
            QTest::addRow("%s, right-to-left override", dialogName)
                << newAccount << QStringLiteral("Front") + QChar(0x202E) + QStringLiteral("kcaB")
                << int(datastore::DescriptionFault::HiddenCharacter);
            // Tag characters are invisible and have a place only behind certain flag emoji; behind
            // this smiley they spell out hidden text.
            QTest::addRow("%s, a command in tags", dialogName)
                << newAccount
                << QStringLiteral("Front") + testsupport::codePoint(0x1F600) +
                       testsupport::inTags("rm -rf")
                << int(datastore::DescriptionFault::MisplacedCharacter);
        }
    }
    void refusedDescriptionKeepsTheDialogOpenWithTheText()
    {
        QFETCH(bool, newAccount);
        QFETCH(QString, description);
        QFETCH(int, fault);
        // Loaded after the fixture has set its short texts, so the refusal is put together from
        // English wording.
        testsupport::loadOwnEnglishTexts();
        testsupport::loadEnglishTexts(2991, 2992);
        std::unique_ptr<QDialog> dialog;
        QLineEdit* box = nullptr;
        QPushButton* ok = nullptr;
        if (newAccount) {
            auto* d = new NewAccountDialog;
            box = d->m_descriptionEdit;
            ok = d->m_okButton;
            dialog.reset(d);
        } else {
            auto* d = new NewLockDialog(false, false);
            box = d->m_descriptionEdit;
            ok = d->m_okButton;
            dialog.reset(d);
        }
        dialog->show();
        box->insert(description);
        // Even the letter of 41 units stays in the box whole, so it falls to OK to refuse it.
        QCOMPARE(box->text(), description);
        f->prompt->expectMessage(datastore::nameRefusal(
            newAccount ? datastore::NameWay::NewAccount : datastore::NameWay::NewLock,
            datastore::DescriptionFault(fault), description));
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(f->prompt->allAnswered());
        QVERIFY(dialog->isVisible());
        QCOMPARE(box->text(), description);
        // No lock was stored, and the index still lists just the fixture's own account: a refusal
        // leaves no entry in either database.
        QCOMPARE(f->db().scalar("SELECT count(*) FROM Accounts").toInt(), 0);
        QCOMPARE(
            Database::open(datastore::indexDbPath()).scalar("SELECT count(*) FROM [Index]").toInt(),
            1);
    }

    void emptyAndTakenDescriptionsKeepTheDialogOpen()
    {
        // A lock that exists already makes Cancel available and gives the second attempt a name to
        // collide with.
        QCOMPARE(f->newLock("Back", "VR2"), NewLockOutcome::Created);
        NewLockDialog d(false, false);
        d.show();
        QVERIFY(d.m_cancelButton->isEnabled());
        QCOMPARE(d.m_existingList->count(), 1);
        f->prompt->expectMessage("T1586");
        QTest::mouseClick(d.m_okButton, Qt::LeftButton);
        QVERIFY(d.isVisible());
        // Differs from "Back" only in case and still counts as taken.
        d.m_descriptionEdit->setText("BACK");
        f->prompt->expectMessage("T1587");
        // Return in the text box works as OK does, so this attempt also covers the keyboard.
        QTest::keyClick(d.m_descriptionEdit, Qt::Key_Return);
        QVERIFY(d.isVisible());
        QTest::mouseClick(d.m_cancelButton, Qt::LeftButton);
        QCOMPARE(d.result(), NewLockDialog::Result::Cancelled);
        // Still only "Back": neither refused attempt nor the cancel left a row.
        QCOMPARE(f->db().scalar("SELECT count(*) FROM Accounts").toInt(), 1);
    }

    void cloneOffersTheFamilyAndClearsItsMode()
    {
        // The source's model decides what the clone dialog offers: here VR5 alone, against 16
        // models for a plain new lock.
        QCOMPARE(f->newLock("Source", "VR5"), NewLockOutcome::Created);
        {
            // The inner block ends the dialog's life. CloneMode must be on while the dialog stands
            // and off once it is gone, so the check for off comes after the block.
            NewLockDialog d(true, false);
            QCOMPARE(d.m_modelBox->count(), 1);
            QCOMPARE(d.m_modelBox->currentText(), QString("VR5"));
            QVERIFY(state().CloneMode);
            d.show();
            d.m_descriptionEdit->setText("Copy");
            QTest::mouseClick(d.m_okButton, Qt::LeftButton);
            QCOMPARE(d.result(), NewLockDialog::Result::Created);
        }
        QVERIFY(!state().CloneMode);
        // The copy is the account's second lock and has become the current one.
        QCOMPARE(datastore::current().CurLockNo, 2);
    }

    void receiveKeepsTheIdentifiedModel()
    {
        QCOMPARE(f->newLock("One", "VR2"), NewLockOutcome::Created);
        // In receive mode the model comes from CurModel and not from the user, so the model box is
        // disabled. VK4 differs from the VR2 of the first lock, so the final check cannot pass on
        // a leftover value.
        datastore::current().CurModel = "VK4";
        NewLockDialog d(false, true);
        QVERIFY(!d.m_modelBox->isEnabled());
        d.show();
        d.m_descriptionEdit->setText("Received");
        QTest::mouseClick(d.m_okButton, Qt::LeftButton);
        QCOMPARE(
            f->db().scalar("SELECT Model FROM Accounts WHERE Description = 'Received'").toString(),
            QString("VK4"));
    }

    void vrxLockGetsItsDefaultMode_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("flags"); // EntPass ExtPass PrvEnbl
        QTest::addColumn<QString>("ticked");
        // The three digits are the flags in the order named above: 110 means EntPass and ExtPass
        // on, PrvEnbl off. With no clicks the row shows the model's own default.
        QTest::newRow("VR7 at once") << "VR7" << QStringList{} << "110"
                                     << "ckRes";
        QTest::newRow("VK6 at once") << "VK6" << QStringList{} << "001"
                                     << "ckPrv";
        QTest::newRow("PrvPass") << "VR7" << QStringList{"ckPrvPass"} << "101"
                                 << "ckPrvPass";
        // The second click takes back the first, and the dialog ends with ckPrv ticked, not with
        // nothing ticked.
        QTest::newRow("Man twice on VR6") << "VR6" << QStringList{"ckMan", "ckMan"} << "001"
                                          << "ckPrv";
        // Here ckRes takes over from ckMan: just one box is ticked at the end, and the flags are
        // those of ckRes.
        QTest::newRow("Man then Res on VR6") << "VR6" << QStringList{"ckMan", "ckRes"} << "110"
                                             << "ckRes";
        // Unticking ckPrv leaves no box ticked, yet 001 is stored, the same as with ckPrv on.
        QTest::newRow("default unticked") << "VR6" << QStringList{"ckPrv"} << "001"
                                          << "";
    }
    void vrxLockGetsItsDefaultMode()
    {
        QFETCH(QString, model);
        QFETCH(QStringList, clicks);
        QFETCH(QString, flags);
        QFETCH(QString, ticked);
        // Starts as "?" so that the comparison fails if frmConfirm never opens, even in the row
        // that expects no tick at all.
        QString seenTicked = "?";
        whenModal("Form3", [&](QDialog* d) {
            // Armed before fillNewLock, because frmConfirm opens while the click in there is still
            // being handled. Capturing by reference works since run() below blocks until both
            // dialogs are done.
            whenModal("frmConfirm", [&](QDialog* w) {
                // The click lands near the left edge, where the indicator is; the centre of a wide
                // check box can lie outside its active part, and a click there would not toggle
                // it.
                for (const QString& c : clicks)
                    QTest::mouseClick(w->findChild<QCheckBox*>(c), Qt::LeftButton, {},
                                      QPoint(5, 5));
                seenTicked.clear();
                // The names of all ticked boxes are joined, so a second tick left on would show up
                // as well.
                for (auto* b : w->findChildren<QCheckBox*>())
                    if (b->isChecked())
                        seenTicked += b->objectName();
                QTest::keyClick(w, Qt::Key_Return);
            });
            fillNewLock(d, "Vrx", model);
        });
        QCOMPARE(NewLockDialog::run(false, false, nullptr), NewLockDialog::Result::Created);
        QCOMPARE(seenTicked, ticked);
        auto fr = f->db().query("SELECT * FROM Feature1");
        QCOMPARE(QString("%1%2%3")
                     .arg(int(fr.flag("EntPass")))
                     .arg(int(fr.flag("ExtPass")))
                     .arg(int(fr.flag("PrvEnbl"))),
                 flags);
        QCOMPARE(fr.text("PRVDur"), QString("10"));
    }

    void newAccountThenFirstLock()
    {
        // Form10 asks for the account and Form3 for its first lock. The inner hook is set before
        // the click that leads to Form3, since that click does not return until the lock is made.
        whenModal("Form10", [&](QDialog* d) {
            whenModal("Form3", [&](QDialog* d3) {
                // A new account has to get a lock, so there is no Cancel at this point.
                QVERIFY(!d3->findChild<QPushButton*>("Command1")->isEnabled());
                fillNewLock(d3, "Gate", "VR2");
            });
            d->findChild<QLineEdit*>("Text1")->setText(" North ");
            QTest::mouseClick(d->findChild<QPushButton*>("Command1"), Qt::LeftButton);
        });
        QCOMPARE(NewAccountDialog::run(nullptr), NewAccountDialog::Result::Created);
        const auto& s = datastore::current();
        QCOMPARE(s.CurAcctDesc, QString("North"));
        // The fixture's "Site" already has Acct1.mdb, so the new account is the second file.
        QCOMPARE(s.CurAcctFile, QString("Acct2.mdb"));
        QCOMPARE(s.CurLockDesc, QString("Gate"));
        QCOMPARE(f->db().scalar("SELECT count(*) FROM Accounts").toInt(), 1);
    }

    void newAccountEmptyAndCancel()
    {
        NewAccountDialog d;
        QCOMPARE(d.m_existingList->count(), 1);
        d.show();
        f->prompt->expectMessage("T1348");
        QTest::mouseClick(d.m_okButton, Qt::LeftButton);
        QVERIFY(d.isVisible());
        // Unlike the dialog for an account's first lock, this one can be left with Escape, even
        // after a refused OK.
        QTest::keyClick(&d, Qt::Key_Escape);
        QCOMPARE(d.result(), NewAccountDialog::Result::Cancelled);
    }

    // With a program password in force the new file's key is derived while the name is typed,
    // and OK derives no other.
    void newAccountKeyDerivedWhileTheNameIsTyped()
    {
        datastore::current().CurPassword = QStringLiteral("pass word");
        // The counter runs over the whole process, so only the difference from here on means
        // anything.
        const int before = Database::keyDerivations();
        {
            NewAccountDialog d;
            d.show();
            // Waits with the event loop running: the derivation begins by itself once the dialog
            // is shown, before a name has been entered.
            QTRY_COMPARE(Database::keyDerivations() - before, 1);
            d.m_descriptionEdit->setText(QStringLiteral("Keyed"));
            QTest::mouseClick(d.m_okButton, Qt::LeftButton);
            QCOMPARE(d.result(), NewAccountDialog::Result::Created);
        }
        // Still one, so making the file used the key derived ahead. This is read before the file
        // is opened below, as opening it with a password can add to the count.
        QCOMPARE(Database::keyDerivations() - before, 1);
        const QString file = datastore::current().CurAcctFile;
        QVERIFY(file != QStringLiteral("Acct1.mdb"));
        // Opening with the same password and reading the 2000 user rows shows that the key derived
        // ahead belongs to that password.
        QCOMPARE(Database::open(datastore::accountDbPath(file), QStringLiteral("pass word"))
                     .scalar("SELECT count(*) FROM Users")
                     .toInt(),
                 2000);
    }

    // Without its text (no language database, or one of an older release) the empty name is
    // still refused, and the box says why in the program's own English.
    void newAccountEmptyWithoutItsText()
    {
        // Emptying text 1348 brings on the built-in wording; with the text in place the same
        // refusal shows "T1348".
        texts::setLangText(1348, QString());
        const auto listed = [] {
            return Database::open(datastore::indexDbPath())
                .scalar("SELECT count(*) FROM [Index]")
                .toInt();
        };
        const int before = listed();
        f->prompt->expectMessage("Please enter a description for the new account.");
        // Called without a dialog: an empty file name is how the function reports that no account
        // was made.
        QVERIFY(datastore::NewAccountFile(QString()).isEmpty());
        QCOMPARE(listed(), before);
    }

    void openLock()
    {
        QCOMPARE(f->newLock("A", "VR2"), NewLockOutcome::Created);
        QCOMPARE(f->newLock("B", "VR5"), NewLockOutcome::Created);
        OpenLockDialog d;
        QCOMPARE(d.m_lockBox->count(), 2);
        d.show();
        // Entry 0 is "A", while "B", made last, is the current lock, so the checks below can pass
        // only after a real switch.
        d.m_lockBox->setCurrentIndex(0);
        QTest::mouseClick(d.m_okButton, Qt::LeftButton);
        QCOMPARE(d.result(), OpenLockDialog::Result::Opened);
        QCOMPARE(datastore::current().CurLockNo, 1);
        QCOMPARE(datastore::current().LastLockDesc, QString("A"));
    }

    void openLockOfAnotherVersionCountsAsCancelled()
    {
        QCOMPARE(f->newLock("A", "VR2"), NewLockOutcome::Created);
        QCOMPARE(f->newLock("B", "VR2"), NewLockOutcome::Created);
        // Only "A" gets a version other than the one it was made with; "B" stays usable as the
        // lock to fall back on.
        f->db().execute("UPDATE Accounts SET Version = '2.9' WHERE Description = 'A'");
        datastore::current().LastLockDesc = "B";
        OpenLockDialog d;
        d.show();
        d.m_lockBox->setCurrentIndex(0);
        f->prompt->expectMessage("T1611");
        QTest::mouseClick(d.m_okButton, Qt::LeftButton);
        // A refused lock closes the dialog as a cancel would. LastLockDesc, set to "B" above, is
        // emptied, while lock 2 stays current.
        QCOMPARE(d.result(), OpenLockDialog::Result::Cancelled);
        QVERIFY(datastore::current().LastLockDesc.isEmpty());
        QCOMPARE(datastore::current().CurLockNo, 2);
    }

    void treeNewLockCancelRestoresAccountAndLock()
    {
        QCOMPARE(f->newLock("A", "VR2"), NewLockOutcome::Created);
        QString other = "Other";
        QVERIFY(NewAcct(other));
        // Puts "Site" back as the current account. Its lock is then set by hand, so the command
        // starts from a known account and lock.
        QVERIFY(SelectAccount("Site"));
        datastore::current().CurLockFile = "User Data 1";
        datastore::current().CurLockNo = 1;
        // Calls recorded during the preparation are dropped, so the last entry checked below comes
        // from the command.
        f->host.calls.clear();
        whenModal("Form3", [](QDialog* d) {
            QVERIFY(!d->findChild<QPushButton*>("Command1")->isEnabled()); // Other has no lock yet
            d->findChild<QLineEdit*>("Text1")->setText("First");
            QTest::mouseClick(d->findChild<QPushButton*>("Command3"), Qt::LeftButton);
        });
        // The node is the account "Other" itself, not the current "Site", so the command has to
        // switch accounts before it opens Form3.
        treMnuNewLck_Click({true, "Other", "", 0}, nullptr);
        QCOMPARE(datastore::current().CurAcctFile, QString("Acct2.mdb"));
        QCOMPARE(datastore::current().CurLockDesc, QString("First"));
        QCOMPARE(f->host.calls.last(), QString("lockButtons(1,1)"));
        // Cancel on another account puts the previous account and lock back.
        whenModal("Form3", [](QDialog* d) {
            QTest::mouseClick(d->findChild<QPushButton*>("Command1"), Qt::LeftButton);
        });
        // This node is a lock under "Site" while Acct2.mdb is current, so the command has moved to
        // "Site" by the time Form3 opens, and Cancel must undo that move.
        treMnuNewLck_Click({true, "1 : A", "Site", 0}, nullptr);
        QCOMPARE(datastore::current().CurAcctFile, QString("Acct2.mdb"));
        QCOMPARE(datastore::current().CurLockDesc, QString("First"));
    }
};

QTEST_MAIN(TestAccountDialogs)
#include "tst_accountdialogs.moc"
