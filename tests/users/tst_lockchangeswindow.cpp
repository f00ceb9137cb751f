/*
 * Runs Qt tests of how collected lock changes reach the screen: bare messages go to a prompt,
 * changed records to a grid window. A typical test plants messages or records in the pages of the
 * global users::current(), calls ShowLockChanges, then checks the prompt and the returned window,
 * which is null when no record is listed. init() has to run first, as it resets that shared state
 * and dimensions its pages. ScriptedPrompt stands in for the message boxes, so no test waits for a
 * click.
 */
#include "datastore/State.h"
#include "support/ScriptedPrompt.h"
#include "texts/TextTable.h"
#include "users/LockChanges.h"
#include "users/ui/LockChangesWindow.h"
#include "users/ui/ShowLockChanges.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QTest>
#include <QWidget>

using namespace users;

class TestLockChangesWindow : public QObject {
    Q_OBJECT

    static LockChangeRecord codeChange(int user)
    {
        // A record is listed when Changed or Removed is -1; one with neither is passed over.
        // Group[1] comes out in grid column 7, the two codes in columns 5 and 4.
        LockChangeRecord r;
        r.Changed = -1;
        r.UserNo = QString::number(user);
        r.LockCode = QStringLiteral("1234");
        r.PcCode = QStringLiteral("5678");
        r.Group[1] = ChangeAdded;
        return r;
    }
    static QString cell(LockChangesWindow* w, int row, int column)
    {
        // A cell that never got an item reads as empty text, so a comparison with QString() holds
        // for a missing item and for a blank one.
        const QTableWidgetItem* item = w->m_grid->item(row, column);
        return item ? item->text() : QString();
    }

private slots:
    void init()
    {
        // Records, messages and the master security level are global, so leftovers of one test
        // would alter the next. The six pages are dimensioned last and are indexed 0 to 5.
        datastore::reset();
        users::reset();
        texts::resetTextTable();
        texts::setLangText(2290, QStringLiteral("New user in slot "));
        texts::setLangText(2402, QStringLiteral("New User"));
        texts::setLangText(3183, QStringLiteral("Added as %1:"));
        texts::setLangText(2295, QStringLiteral("Door"));
        texts::setLangText(2296, QStringLiteral("Lock"));
        dimLockChanges(6);
    }
    void cleanup()
    {
        // Windows shown without an owner have no parent to delete them, and nothingToShow()
        // expects an empty list of top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            delete w;
    }

    void nothingToShow()
    {
        testsupport::ScriptedPrompt prompt;
        // An entry equal to NoMessage counts as no message, so neither box nor window comes up.
        current().LockChangeMsgs[0][3] = NoMessage;
        QCOMPARE(ShowLockChanges(4, QStringLiteral("Front"), nullptr), nullptr);
        QVERIFY(!current().ShowChanges);
        // The call cuts both arrays from six pages to one even when there was nothing to show.
        QCOMPARE(current().LockChanges.size(), 1);
        QCOMPARE(current().LockChangeMsgs.size(), 1);
        QVERIFY(prompt.allAnswered());
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void messagesWithoutRecordsShowOnlyTheBox()
    {
        testsupport::ScriptedPrompt prompt;
        // A page holds 50 users, so entry [p][i] belongs to user p * 50 + i + 1: [0][19] is user
        // 20 and [2][0] is 2 * 50 + 0 + 1 = 101.
        current().LockChangeMsgs[0][19] = QStringLiteral("20");
        current().LockChangeMsgs[2][0] = QStringLiteral("101");
        // A sentence says what the bare lines mean.
        prompt.expectMessage(QStringLiteral(
            "Added as New User:\r\n\r\nNew user in slot 20    \r\nNew user in slot 101    \r\n"));
        QCOMPARE(ShowLockChanges(4, QStringLiteral("Front"), nullptr), nullptr);
        QVERIFY(!current().ShowChanges);
        QVERIFY(prompt.allAnswered());
    }

    void manyMessagesComeAsSummaryAndList_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("summarised");
        // Ten lines are the most that come without a summary; 10 and 11 sit on either side of that
        // limit.
        QTest::newRow("ten in one box") << 10 << false;
        QTest::newRow("eleven summarised") << 11 << true;
        QTest::newRow("a whole page") << 50 << true;
    }
    void manyMessagesComeAsSummaryAndList()
    {
        QFETCH(int, count);
        QFETCH(bool, summarised);
        testsupport::ScriptedPrompt prompt;
        QString expected;
        for (int i = 0; i < count; ++i) {
            current().LockChangeMsgs[0][i] = QString::number(i + 1);
            expected += QStringLiteral("New user in slot %1    \r\n").arg(i + 1);
        }
        // The wording differs between the cases, so it is checked below from what the prompt
        // recorded.
        prompt.expectMessage(QString());
        QCOMPARE(ShowLockChanges(4, QStringLiteral("Front"), nullptr), nullptr);
        QVERIFY(prompt.allAnswered());
        // The prompt sees every line either way; a long list comes after a summary line.
        const QString shown = prompt.shown().first().section(QLatin1Char('|'), 1);
        QVERIFY(shown.endsWith(expected));
        QVERIFY(shown.startsWith(QStringLiteral("Added as New User:")));
        // With 11 messages the text opens with "Added as New User: (11)"; with 10 no count follows
        // the colon.
        QCOMPARE(shown.startsWith(QStringLiteral("Added as New User: (%1)").arg(count)),
                 summarised);
    }

    void comesUpOverItsOwner()
    {
        QWidget owner;
        owner.setGeometry(300, 200, 900, 700);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        auto* w = new LockChangesWindow(&owner);
        w->fill({}, {codeChange(3)}, false);
        w->showInFront();
        QVERIFY(w->isVisible());
        // The window system may place a window late, so the check repeats. It wants only the
        // centre inside the owner, not an exact position.
        QTRY_VERIFY(owner.frameGeometry().contains(w->frameGeometry().center()));
        QTRY_COMPARE(QApplication::activeWindow(), w);
    }

    void listedRecordsFillTheGrid()
    {
        testsupport::ScriptedPrompt prompt;
        // The listed records lie on three pages, each at its user's place: [1][26] is 50 + 26 + 1
        // = 77 and [5][9] is 250 + 9 + 1 = 260.
        current().LockChanges[0][19] = codeChange(20);
        LockChangeRecord removed;
        removed.Removed = -1;
        removed.UserNo = QStringLiteral("77");
        current().LockChanges[1][26] = removed;
        LockChangeRecord card;
        card.Changed = -1;
        card.UserNo = QStringLiteral("260");
        card.ProxCard = CardMismatch;
        card.UserStatus = ChangeDisabled;
        current().LockChanges[5][9] = card;
        current().LockChanges[3][3].UserNo =
            QStringLiteral("154"); // neither changed nor removed: not listed

        QPointer<LockChangesWindow> w = ShowLockChanges(12, QStringLiteral("Back Door"), nullptr);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(current().ShowChanges);
        QCOMPARE(w->windowTitle(), QStringLiteral("Door 12    Lock Back Door"));
        // The heading and three records fill rows 0 to 3; the grid has ten rows even so.
        QCOMPARE(w->m_grid->rowCount(), 10);
        QCOMPARE(w->m_grid->columnCount(), 14);
        QCOMPARE(cell(w, 0, 0), QStringLiteral("User No"));
        QCOMPARE(cell(w, 0, 11), QStringLiteral("Level 2"));
        // As wide as designed at least, and never narrower than the bold heading.
        QVERIFY(w->m_grid->columnWidth(1) >= 1200 / 15);
        QFont bold = w->m_grid->font();
        bold.setBold(true);
        QVERIFY(w->m_grid->columnWidth(1) >
                QFontMetrics(bold).horizontalAdvance(QStringLiteral("User Removed")));
        QCOMPARE(cell(w, 1, 0), QStringLiteral("20"));
        QCOMPARE(cell(w, 1, 4), QStringLiteral("5678"));
        QCOMPARE(cell(w, 1, 5), QStringLiteral("1234"));
        QCOMPARE(cell(w, 1, 7), ChangeAdded);
        QCOMPARE(cell(w, 2, 0), QStringLiteral("77"));
        QCOMPARE(cell(w, 2, 1), QStringLiteral("Yes"));
        QCOMPARE(cell(w, 2, 2), QString());
        QCOMPARE(cell(w, 3, 2), ChangeDisabled);
        QCOMPARE(cell(w, 3, 3), CardMismatch);
        QCOMPARE(cell(w, 4, 0), QString());
        // The pages are cut back to one by now, yet users 77 and 260 are still shown: the cells
        // keep their own text.
        QCOMPARE(current().LockChanges.size(), 1);
        QVERIFY(prompt.allAnswered());
    }

    void gridGrowsWithTheRecords()
    {
        testsupport::ScriptedPrompt prompt;
        for (int i = 0; i < 20; ++i)
            current().LockChanges[i / 50][i % 50] = codeChange(i + 1);
        QPointer<LockChangesWindow> w = ShowLockChanges(1, QStringLiteral("A"), nullptr);
        QVERIFY(w);
        // Past the ten rows the grid grows: 20 records take 22, namely the heading, one row each
        // and one spare.
        QCOMPARE(w->m_grid->rowCount(), 22);
        QCOMPARE(cell(w, 20, 0), QStringLiteral("20"));
    }

    void masterCodesStayHidden_data()
    {
        QTest::addColumn<int>("securityLevel");
        QTest::addColumn<int>("user");
        QTest::addColumn<bool>("shown");
        // Level 1 blanks the two code columns for users 1 to 11, so 11 and 12 test the edge; the
        // group column stays filled. Level 0 shows the codes even for user 5.
        QTest::newRow("hidden, slot 1") << 1 << 1 << false;
        QTest::newRow("hidden, slot 11") << 1 << 11 << false;
        QTest::newRow("hidden, slot 12") << 1 << 12 << true;
        QTest::newRow("not hidden, slot 5") << 0 << 5 << true;
    }
    void masterCodesStayHidden()
    {
        QFETCH(int, securityLevel);
        QFETCH(int, user);
        QFETCH(bool, shown);
        datastore::current().MasterSecurityLevel = securityLevel;
        testsupport::ScriptedPrompt prompt;
        current().LockChanges[0][user - 1] = codeChange(user);
        QPointer<LockChangesWindow> w = ShowLockChanges(1, QStringLiteral("A"), nullptr);
        QVERIFY(w);
        QCOMPARE(cell(w, 1, 4), shown ? QStringLiteral("5678") : QString());
        QCOMPARE(cell(w, 1, 5), shown ? QStringLiteral("1234") : QString());
        QCOMPARE(cell(w, 1, 7), ChangeAdded);
    }

    void eachSlotGetsItsOwnWindow()
    {
        testsupport::ScriptedPrompt prompt;
        current().LockChanges[0][30] = codeChange(31);
        QPointer<LockChangesWindow> first = ShowLockChanges(3, QStringLiteral("North"), nullptr);
        // The first call left a single page behind, so the six are set up again for the next lock.
        dimLockChanges(6);
        current().LockChanges[0][40] = codeChange(41);
        QPointer<LockChangesWindow> second = ShowLockChanges(9, QStringLiteral("South"), nullptr);
        QVERIFY(first && second && first != second);
        QVERIFY(first->isVisible() && second->isVisible());
        QCOMPARE(first->windowTitle(), QStringLiteral("Door 3    Lock North"));
        QCOMPARE(second->windowTitle(), QStringLiteral("Door 9    Lock South"));
        first->close();
        QTRY_VERIFY(!first); // deletes itself on close
        QVERIFY(second);
    }
};

QTEST_MAIN(TestLockChangesWindow)
#include "tst_lockchangeswindow.moc"
