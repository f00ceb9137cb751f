// The change-password window: OK and Cancel, and the user is told when the password was changed.

#include "IndexFixture.h"

#include "datastore/State.h"
#include "platform/SiteChange.h"
#include "shell/Passwords.h"
#include "shell/ShellState.h"
#include "shell/SiteNotices.h"
#include "shell/ui/ChangePasswordDialog.h"
#include "support/FailingFileOps.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace shell;

class TestPasswordWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TempFolders> folders;
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    QString indexPath() const { return folders->dataDir() + QStringLiteral("Brevik.mdb"); }

    static QPushButton* button(QWidget& w, const char* name)
    {
        auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
        Q_ASSERT(b);
        return b;
    }

    static void fill(ChangePasswordDialog& d, const QString& old, const QString& typed,
                     const QString& confirm = {})
    {
        d.m_oldPasswordEdit->setText(old);
        d.m_newPasswordEdit->setText(typed);
        d.m_confirmPasswordEdit->setText(confirm.isNull() ? typed : confirm);
    }

private slots:
    void init()
    {
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(prompt.get());
        datastore::reset();
        resetState();
        texts::resetTextTable();
        for (int n : {1573, 1613, 1614, 2201, 3052, 3053, 3126, 3127, 3129, 3131})
            texts::setLangText(n, QStringLiteral("T%1").arg(n));
        datastore::current().DataDir = folders->dataDir();
        datastore::current().ProgramDir = folders->programDir();
        shelltest::makeIndexDb(indexPath());
        shelltest::setPasswordRow(indexPath(), HashPassword(QStringLiteral("old"), 100), true);
        datastore::current().CurPassword = QStringLiteral("old");
        ApplyPasswordRow(ReadPasswordRow(indexPath()));
        state().PasswordMode = 0;
    }
    void cleanup()
    {
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join(QLatin1Char('\n'))));
        platform::setPrompt(nullptr);
        folders.reset();
    }

    // OK changes the password like Enter in the last box, and says so before the window closes;
    // a wrong old password or a mismatch keeps the window open.
    void okChangesAndConfirms_data()
    {
        QTest::addColumn<QString>("oldTyped");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("changed");
        QTest::newRow("changed") << "old"
                                 << "n3w"
                                 << "T3052" << true;
        QTest::newRow("wrong old password") << "nope"
                                            << "n3w"
                                            << "T1614" << false;
        QTest::newRow("confirmation differs") << "old"
                                              << "n3x"
                                              << "T1613" << false;
    }
    void okChangesAndConfirms()
    {
        QFETCH(QString, oldTyped);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QFETCH(bool, changed);
        ChangePasswordDialog d;
        d.show();
        fill(d, oldTyped, QStringLiteral("n3w"), confirm);
        prompt->expectMessage(message);
        button(d, "Command1")->click();
        QCOMPARE(d.isVisible(), !changed);
        QCOMPARE(d.result(), int(changed ? QDialog::Accepted : QDialog::Rejected));
        const QString now = changed ? QStringLiteral("n3w") : QStringLiteral("old");
        QVERIFY(CheckPassword(now, ReadPasswordRow(indexPath()).Password, true).accepted);
        QCOMPARE(datastore::current().CurPassword, now);
    }

    void cancelLeavesThePassword()
    {
        ChangePasswordDialog d;
        d.show();
        fill(d, QStringLiteral("old"), QStringLiteral("n3w"));
        button(d, "Command2")->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(CheckPassword(QStringLiteral("old"), ReadPasswordRow(indexPath()).Password, true)
                    .accepted);
    }

    // What is not a finished change is not told as one. A swap refused after the commit: the user
    // is told that the new password is recorded and finished at the next start, and the program
    // ends rather than go on with files under two keys. A record of an earlier change still in the
    // data folder: nothing is tried, and the user is told what to do.
    void unfinishedChangesAreToldAsTheyAre_data()
    {
        QTest::addColumn<bool>("recordWaiting");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("wayOut");
        QTest::addColumn<bool>("ends");
        QTest::newRow("swap refused after the commit") << false << "T3129"
                                                       << "T3131" << true;
        QTest::newRow("earlier record waiting") << true << "T3126"
                                                << "T3127" << false;
    }
    void unfinishedChangesAreToldAsTheyAre()
    {
        QFETCH(bool, recordWaiting);
        QFETCH(QString, message);
        QFETCH(QString, wayOut);
        QFETCH(bool, ends);
        const QString record = platform::siteChangeRecordPath(folders->dataDir());
        if (recordWaiting) {
            QFile f(record);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        ResetProgramEndRequest();
        ChangePasswordDialog d;
        d.show();
        fill(d, QStringLiteral("old"), QStringLiteral("n3w"));
        prompt->expectMessage(message);
        {
            // The commit (the record's rename) goes through; the index's swap is refused.
            testsupport::FailingFileOps ops(QStringLiteral("rename"), 2);
            button(d, "Command1")->click();
            QCOMPARE(ops.fired(), !recordWaiting);
        }
        QVERIFY(prompt->shown().value(0).contains(wayOut));
        QCOMPARE(ProgramEndRequested(), ends);
        QCOMPARE(d.isVisible(), !ends);
        QCOMPARE(QFile::exists(record), true);
        // The old password holds until the change is finished at the next start.
        QVERIFY(CheckPassword(QStringLiteral("old"), ReadPasswordRow(indexPath()).Password, true)
                    .accepted);
    }

    // Enter in the confirmation box still changes it, with the same confirmation.
    void enterInTheLastBoxConfirms()
    {
        ChangePasswordDialog d;
        d.show();
        fill(d, QStringLiteral("old"), QStringLiteral("n3w"));
        prompt->expectMessage(QStringLiteral("T3052"));
        QTest::keyClick(d.m_confirmPasswordEdit, Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TestPasswordWindows)
#include "tst_passwordwindows.moc"
