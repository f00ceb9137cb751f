// The Communications window end to end against the simulated lock of each family: the window's
// boxes, a whole send followed by a whole receive, a change made in the lock, saving as a new lock,
// and a cancel while the transfer runs.

#include "TransferFixture.h"

#include <QProgressBar>
#include <QRegularExpression>

#include "accounts/ui/NewLockDialog.h"
#include "eventlog/ui/EventLogWindow.h"
#include "features/RegisterBlock.h"
#include "shell/ui/MainWindow.h"
#include "users/ui/LockChangesWindow.h"
#include "users/ui/LockDataWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

using namespace transfertest;
using transfer::Direction;
using transfer::ui::CommunicationsWindow;

class TestCommunicationsWindow : public QObject {
    Q_OBJECT
private slots:
    void boxRules();
    void sendThenReceiveChangesNothing_data();
    void sendThenReceiveChangesNothing();
    void lockChangeIsListedAndStored();
    void lockDataShowsTheReceivedRows();
    void receiveShowsProgressAndEndsWithCompleted();
    void groupStatusAloneWritesItsByte_data();
    void groupStatusAloneWritesItsByte();
    void groupStatusWithoutFeatureRowWritesNothing_data();
    void groupStatusWithoutFeatureRowWritesNothing();
    void receivedLogLandsInTheLogTable_data();
    void receivedLogLandsInTheLogTable();
    void saveAsNewLock_data();
    void saveAsNewLock();
    void cancelWhileRunning_data();
    void cancelWhileRunning();
    void showSendReceiveServesTheFlag();
    void lockDataWindowOpensIt_data();
    void lockDataWindowOpensIt();
    void saveAsNewLockFromLockDataWindow_data();
    void saveAsNewLockFromLockDataWindow();
    void lockDataFrameStaysAfterReceive_data();
    void lockDataFrameStaysAfterReceive();
    void longStatusTextIsShownWhole();
    void progressSaysWhatItCountsAndFits_data();
    void progressEndsAtTheWholeCount_data();
    void progressEndsAtTheWholeCount();
    void progressSaysWhatItCountsAndFits();
};

// A long status message (the lost line's) wraps in the status panel instead of being cut off at
// the window's designed width.
void TestCommunicationsWindow::longStatusTextIsShownWhole()
{
    Fixture f(QStringLiteral("VR5"));
    CommunicationsWindow w(Direction::Receive);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString text = QStringLiteral(
        "The connection to the lock was lost: the cable was pulled or the port went away. "
        "Check the cable and the port, then try again.");
    w.setStatusText(1, text);
    auto* panel = w.findChild<QLabel*>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    QCOMPARE(panel->text(), text);
    const QFontMetrics metrics(panel->font());
    QVERIFY(metrics.horizontalAdvance(text) >
            panel->contentsRect().width()); // one line is too long
    QVERIFY(panel->wordWrap());
    QTRY_VERIFY2(metrics.boundingRect(QRect(0, 0, panel->contentsRect().width(), 100000),
                                      Qt::TextWordWrap, text)
                         .height() <= panel->contentsRect().height(),
                 qPrintable(QStringLiteral("%1 high").arg(panel->contentsRect().height())));
}

void TestCommunicationsWindow::boxRules()
{
    Fixture f(QStringLiteral("VR5"));
    {
        CommunicationsWindow w(Direction::Send);
        QCOMPARE(w.windowTitle(), T(1066));
        QVERIFY(!w.m_saveAsNewLock->isVisibleTo(&w));
        QVERIFY(w.m_timeOrFeaturesBox->isEnabled());
        QVERIFY(!w.m_usersBox->isEnabled());
        QTest::mouseClick(w.m_allBox, Qt::LeftButton); // clear "All": the parts are offered
        QVERIFY(w.m_usersBox->isEnabled());
        QTest::mouseClick(w.m_usersBox, Qt::LeftButton);
        QVERIFY(!w.m_allBox->isEnabled());
        QTest::mouseClick(w.m_timeOrFeaturesBox, Qt::LeftButton); // the clock leaves "All" alone
        QTest::mouseClick(w.m_usersBox, Qt::LeftButton);
        QVERIFY(w.m_allBox->isEnabled());
        QVERIFY(!w.m_allBox->isChecked());
    }
    {
        CommunicationsWindow w(Direction::Receive);
        QCOMPARE(w.windowTitle(), T(1367));
        QVERIFY(w.m_saveAsCurrentLock->isChecked());
        QVERIFY(!w.m_timeOrFeaturesBox->isEnabled());
        QTest::mouseClick(w.m_allBox, Qt::LeftButton);
        QVERIFY(!w.m_saveAsNewLock->isEnabled());
        QTest::mouseClick(w.m_usersBox, Qt::LeftButton);
        QVERIFY(w.m_saveAsNewLock->isEnabled());
        QTest::mouseClick(w.m_saveAsNewLock, Qt::LeftButton);
        QTest::mouseClick(w.m_usersBox, Qt::LeftButton);
        QVERIFY(!w.m_saveAsNewLock->isEnabled());
        QVERIFY(w.m_saveAsCurrentLock->isChecked());
        // No box: a message and nothing on the line.
        f.prompt.expectMessage(T(1352));
        w.m_startButton->click();
        QVERIFY(w.m_startButton->isEnabled());
        QCOMPARE(f.lock->commands().size(), 0);
    }
    QVERIFY(f.prompt.allAnswered());
}

void TestCommunicationsWindow::sendThenReceiveChangesNothing_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("family 1") << "VR2";
    QTest::newRow("family 2") << "VR5";
    QTest::newRow("family 3") << "VK6";
}

namespace {

// Columns of a user row as Fixture::users() gives them.
enum UserColumn { UserNo = 3, Code = 4, Level1 = 5, Group1 = 9, ProxType = 16, ProxLength = 18 };

// The user table a receive gives back after sending `rows`, where the read-back itself decides a
// value rather than the lock: a slot without a code at the lock reads with no group (and, family 1,
// no level), whatever the row held; a family-3 code slot without a card reads as kind 1 (a keypad
// user), and user 1 without a card with card length 1.
QStringList afterRoundTrip(const QStringList& rows, int family)
{
    QStringList out;
    for (const QString& line : rows) {
        QStringList c = line.split(QLatin1Char('|'));
        if (c[Code].isEmpty()) {
            for (int k = 0; k < 4; ++k) {
                c[Group1 + k] = QStringLiteral("0");
                if (family == 1)
                    c[Level1 + k] = QStringLiteral("0");
            }
        } else if (family == 3) {
            c[ProxType] = QStringLiteral("1");
            if (c[UserNo] == QLatin1String("1"))
                c[ProxLength] = QStringLiteral("1");
        }
        out << c.join(QLatin1Char('|'));
    }
    return out;
}

// The English texts of the progress figures, which the tests read back.
void setProgressTexts()
{
    const std::pair<int, const char*> english[] = {
        {1418, "Page %1 of %2"}, {1419, "Block %1 of %2"}, {1420, "Log page %1 of %2"},
        {1427, "Block"},         {3477, "Step %1"},        {3478, "Page %1"}};
    for (const auto& [n, text] : english)
        texts::setLangText(n, QString::fromLatin1(text));
}

} // namespace

void TestCommunicationsWindow::sendThenReceiveChangesNothing()
{
    QFETCH(QString, model);
    Fixture f(model);
    const int family = f.lock->family();
    f.setCode(20, QStringLiteral("2468"));
    f.setCode(21, QStringLiteral("13579"));
    f.setCode(60, QStringLiteral("5050")); // second page or group, a member of group 1
    {
        platform::Database d = f.db();
        d.execute(QStringLiteral("UPDATE ") +
                      platform::Database::quoteIdentifier(f.featureTable()) +
                      QStringLiteral(" SET Feature4 = ?, Feature5 = ?, Ambush = ?"),
                  {4, 30, QStringLiteral("58")});
    }
    f.lock->setEventLog(numberedLog(3)); // a lock in service has events
    const QStringList usersBefore = f.users();
    const QStringList featureBefore = f.feature();
    const QStringList scheduleBefore = f.scheduleView();
    {
        CommunicationsWindow w(Direction::Send);
        choose(w, {1, 5}); // everything and the clock
        QVERIFY(runTransfer(w));
        QCOMPARE(w.panelText(1), T(1356));
        QVERIFY(w.lastResult());
        QCOMPARE(w.m_closeButton->text(), T(1012));
    }
    QCOMPARE(f.lock->endOfSessionCount(), 1);
    if (family == 1)
        QCOMPARE(f.lock->registerUpdateCount(), 1);
    QCOMPARE(f.users(), usersBefore); // a send writes nothing
    QCOMPARE(f.feature(), featureBefore);

    f.prompt.expectMessage(T(1509));
    {
        CommunicationsWindow w(Direction::Receive);
        QVERIFY(runTransfer(w));
        QCOMPARE(w.panelText(1), T(1358));
        QVERIFY(w.lastResult());
        // Nothing changed at the lock: no lock change is listed.
        QVERIFY(!users::current().ShowChanges);
        QVERIFY(!w.lockChangesWindow());
    }
    const QStringList expected = afterRoundTrip(usersBefore, family);
    const QStringList usersAfter = f.users();
    QCOMPARE(usersAfter.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(usersAfter[i], expected[i]);
    // The codes went to the lock and came back.
    QVERIFY(usersAfter[59].contains(QStringLiteral("|5050|")));

    // The feature row comes back as it was sent, Feature2 included.
    QCOMPARE(f.feature(), featureBefore);
    QCOMPARE(f.scheduleView(), scheduleBefore);
    QCOMPARE(f.logEvents(), 3);
    QVERIFY(f.prompt.allAnswered());
}

void TestCommunicationsWindow::groupStatusAloneWritesItsByte_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QVariantList>("masters"); // GroupMaster1 to 4
    QTest::addColumn<int>("expected");         // the group byte at the lock
    const QVariant on(-1);
    const QVariant off(0);
    QTest::newRow("family 2, groups 1 and 3") << "VR5" << QVariantList{on, off, on, off} << 0x50;
    QTest::newRow("family 3, groups 2 and 4") << "VK6" << QVariantList{off, on, off, on} << 0xA0;
    QTest::newRow("family 3, Null counts as off")
        << "VK6" << QVariantList{QVariant(), on, QVariant(), off} << 0x20;
}

void TestCommunicationsWindow::groupStatusAloneWritesItsByte()
{
    QFETCH(QString, model);
    QFETCH(QVariantList, masters);
    QFETCH(int, expected);
    Fixture f(model);
    {
        platform::Database d = f.db();
        d.execute(QStringLiteral("UPDATE ") +
                      platform::Database::quoteIdentifier(f.featureTable()) +
                      QStringLiteral(" SET GroupMaster1 = ?, GroupMaster2 = ?, GroupMaster3 = ?, "
                                     "GroupMaster4 = ?"),
                  masters);
    }
    constexpr int FeaturePage = 1022;
    constexpr int GroupByte = 7; // page data byte 8: the reply's byte 9, behind the lead byte
    QByteArray page = f.lock->page(FeaturePage);
    page[GroupByte] = static_cast<char>(0x0F); // low bits that are not the group's must stay
    f.lock->setPage(FeaturePage, page);
    const QStringList usersBefore = f.users();
    {
        CommunicationsWindow w(Direction::Send);
        choose(w, {});
        w.m_groupStatusBox
            ->click(); // the box is wider than its caption: a click at its middle misses it
        QVERIFY(w.m_groupStatusBox->isChecked());
        QVERIFY(runTransfer(w));
        QVERIFY(w.lastResult());
    }
    QByteArray expectedPage = page;
    expectedPage[GroupByte] = static_cast<char>(expected);
    // Only the group byte changed, and only the feature page was written.
    QCOMPARE(f.lock->page(FeaturePage).left(262).toHex(), expectedPage.left(262).toHex());
    QCOMPARE(f.lock->pageWriteCount(), 1);
    QCOMPARE(f.lock->endOfSessionCount(), 1);
    QCOMPARE(f.users(), usersBefore);
    QVERIFY(f.prompt.allAnswered());
}

void TestCommunicationsWindow::groupStatusWithoutFeatureRowWritesNothing_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("family 2") << "VR5";
    QTest::newRow("family 3") << "VK6";
}

// The group bits alone, for a lock whose feature row is missing: there are no bits to send, so
// nothing reaches the lock (its group byte is not cleared) and the send says it failed and why.
void TestCommunicationsWindow::groupStatusWithoutFeatureRowWritesNothing()
{
    QFETCH(QString, model);
    Fixture f(model);
    f.db().execute(QStringLiteral("DELETE FROM ") +
                   platform::Database::quoteIdentifier(f.featureTable()));
    constexpr int FeaturePage = 1022;
    constexpr int GroupByte = 7;
    QByteArray page = f.lock->page(FeaturePage);
    page[GroupByte] = static_cast<char>(0xF0); // every group enabled at the lock
    f.lock->setPage(FeaturePage, page);
    const int readsBefore = f.lock->pageReadCount();
    {
        CommunicationsWindow w(Direction::Send);
        choose(w, {});
        w.m_groupStatusBox->click();
        QVERIFY(w.m_groupStatusBox->isChecked());
        // The engine's "No current record." through the send's error box.
        f.prompt.expectMessage(QStringLiteral("3021"));
        QVERIFY(runTransfer(w));
        QVERIFY(!w.lastResult());
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("Panel1"))->text(), T(1357));
        QVERIFY(w.m_startButton->isEnabled());
    }
    QVERIFY2(f.prompt.allAnswered(), qPrintable(f.prompt.unexpected().join(QLatin1String(" / "))));
    QVERIFY(f.prompt.shown().constLast().contains(QLatin1String("No current record.")));
    QCOMPARE(f.lock->page(FeaturePage).toHex(), page.toHex());
    QCOMPARE(f.lock->pageWriteCount(), 0);
    // Identification and the door check read the feature page before the send began; the send
    // itself read nothing more.
    QCOMPARE(f.lock->pageReadCount(), readsBefore + 2);
    QCOMPARE(f.lock->endOfSessionCount(), 0);
}

void TestCommunicationsWindow::lockChangeIsListedAndStored()
{
    Fixture f(QStringLiteral("VR5"));
    f.setCode(3, QStringLiteral("4321"));
    {
        CommunicationsWindow w(Direction::Send);
        choose(w, {2});
        QVERIFY(runTransfer(w));
        QVERIFY(w.lastResult());
    }
    // At the lock, slot 3 is taken out: its code bytes and status cleared in user page 0.
    QByteArray page0 = f.lock->page(0);
    QCOMPARE(static_cast<uint8_t>(page0[2]), uint8_t(0x43));
    for (int plane : {0, 50, 100, 200})
        page0[2 + plane] = 0;
    f.lock->setPage(0, page0);

    CommunicationsWindow w(Direction::Receive);
    choose(w, {2});
    QVERIFY(runTransfer(w));
    QVERIFY(w.lastResult());
    QVERIFY(users::current().ShowChanges);
    users::LockChangesWindow* changes = w.lockChangesWindow();
    QVERIFY(changes);
    QVERIFY(changes->isVisible());
    QCOMPARE(changes->m_grid->item(1, 0)->text(), QStringLiteral("3"));
    QVERIFY(!changes->m_grid->item(2, 0) || changes->m_grid->item(2, 0)->text().isEmpty());
    QVERIFY(changes->m_grid->item(1, 5)); // the lock's side of slot 3 is shown
    // The lists are emptied once shown.
    QVERIFY(users::listedLockChanges().isEmpty());
    changes->close();
    QVERIFY(f.prompt.allAnswered());
}

void TestCommunicationsWindow::lockDataShowsTheReceivedRows()
{
    Fixture f(QStringLiteral("VR5"));
    const int codes[] = {3, 20, 60, 140};
    for (int slot : codes)
        f.setCode(slot, QStringLiteral("7%1").arg(slot, 3, 10, QLatin1Char('0')));
    {
        CommunicationsWindow w(Direction::Send);
        choose(w, {2});
        QVERIFY(runTransfer(w));
        QVERIFY(w.lastResult());
    }
    // The database forgets three of them; the Lock Data window shows what is left.
    for (int slot : {20, 60, 140})
        f.setCode(slot, QString());
    users::LockDataWindow data;
    const QString countBefore = data.lbUsrCnt->text();
    const int usedBefore = data.usedSlotCount();

    // The receive lists the slots the lock changed.
    f.prompt.expectMessage(T(2290));
    CommunicationsWindow w(Direction::Receive);
    choose(w, {2});
    QVERIFY(runTransfer(w));
    QVERIFY(w.lastResult());
    // The Communications window has closed and Lock Data shows the received rows.
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(data.usedSlotCount(), usedBefore + 3);
    QVERIFY(data.lbUsrCnt->text() != countBefore);
    QVERIFY(data.lbUsrCnt->text().startsWith(QString::number(usedBefore + 3) + QLatin1Char(' ')));
    QStringList shownCodes;
    for (int row = 0; row < data.model()->rowCount(); ++row)
        shownCodes << data.model()->field(row, QStringLiteral("Code")).toString();
    for (int slot : codes)
        QVERIFY2(shownCodes.contains(QStringLiteral("7%1").arg(slot, 3, 10, QLatin1Char('0'))),
                 qPrintable(QString::number(slot)));
    if (users::LockChangesWindow* changes = w.lockChangesWindow())
        changes->close();
    QVERIFY(f.prompt.allAnswered());
}

void TestCommunicationsWindow::progressSaysWhatItCountsAndFits_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("seen"); // a panel-2 text the transfer must show
    QTest::newRow("family 1, receive") << "VR2" << int(Direction::Receive) << "Block 12";
    QTest::newRow("family 1, send") << "VR2" << int(Direction::Send) << "Step 2";
    QTest::newRow("family 2, receive") << "VR5" << int(Direction::Receive) << "Page 1022";
    QTest::newRow("family 3, send") << "VK6" << int(Direction::Send) << "Page 1022";
}

// Status panel 2 names what its figure counts (a step, a page, a block) and is never a bare
// number; it and the progress figure are wide enough for their text and lie inside the window as
// it opened: the window need not grow while the transfer runs (a window manager may not let it).
void TestCommunicationsWindow::progressSaysWhatItCountsAndFits()
{
    QFETCH(QString, model);
    QFETCH(int, direction);
    QFETCH(QString, seen);
    Fixture f(model);
    f.lock->setEventLog(numberedLog(120));
    setProgressTexts();
    CommunicationsWindow w(static_cast<Direction>(direction));
    if (direction == int(Direction::Receive))
        choose(w, {4, 5}); // the event log and the features: pages or blocks, and no prompt
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* panel2 = w.findChild<QLabel*>(QStringLiteral("Panel2"));
    QVERIFY(panel2);
    const QSize opened = w.size();
    QStringList shown;
    QStringList problems;
    const auto inside = [&w](QWidget* part) {
        return w.rect().contains(QRect(part->mapTo(&w, QPoint(0, 0)), part->size()));
    };
    const auto fits = [](QWidget* part, const QString& text) {
        return part->fontMetrics().horizontalAdvance(text) <= part->contentsRect().width();
    };
    const auto sample = [&] {
        const QString text = w.panelText(2);
        if (!text.isEmpty() && (shown.isEmpty() || shown.last() != text)) {
            shown << text;
            if (!fits(panel2, text) || !inside(panel2))
                problems << QStringLiteral("panel 2 cuts \"%1\"").arg(text);
        }
        if (w.size() != opened)
            problems << QStringLiteral("the window grew");
        QProgressBar* bar = w.progressBar();
        if (bar->isVisible() && (!fits(bar, bar->format()) || !inside(bar)))
            problems << QStringLiteral("the progress bar cuts \"%1\"").arg(bar->format());
    };
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, sample);
    watch.start(1);
    connect(w.progressBar(), &QProgressBar::valueChanged, this, sample);
    QVERIFY(runTransfer(w));
    watch.stop();
    sample();
    QVERIFY(w.lastResult());
    QVERIFY2(shown.contains(seen), qPrintable(shown.join(QLatin1Char(','))));
    static const QRegularExpression named(QStringLiteral("^(Step|Page|Block) \\d+$"));
    for (const QString& text : std::as_const(shown))
        QVERIFY2(named.match(text).hasMatch(), qPrintable(text));
    problems.removeDuplicates();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    if (users::LockChangesWindow* changes = w.lockChangesWindow())
        changes->close();
}

void TestCommunicationsWindow::progressEndsAtTheWholeCount_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("direction");
    for (const char* model : {"VR2", "VR5", "VK6"}) {
        QTest::addRow("%s send", model) << model << int(Direction::Send);
        QTest::addRow("%s receive", model) << model << int(Direction::Receive);
    }
}

// A transfer that completed shows the whole count of what it counted last ("Page 20 of 20", not
// "Page 19 of 20"), and no block or page number of a step that is over.
void TestCommunicationsWindow::progressEndsAtTheWholeCount()
{
    QFETCH(QString, model);
    QFETCH(int, direction);
    Fixture f(model);
    f.lock->setEventLog(numberedLog(120));
    setProgressTexts();
    const auto send = [&] {
        CommunicationsWindow w(Direction::Send);
        choose(w, {1, 5}); // everything and the clock
        QVERIFY(runTransfer(w));
        QVERIFY(w.lastResult());
        QCOMPARE(w.panelText(1), T(1356));
        QProgressBar* bar = w.progressBar();
        QVERIFY(!bar->isHidden());
        static const QRegularExpression whole(
            QStringLiteral("^(Page|Block|Log page) (\\d+) of \\2$"));
        QVERIFY2(whole.match(bar->format()).hasMatch(), qPrintable(bar->format()));
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(w.panelText(2), QString());
    };
    send();
    if (direction == int(Direction::Send))
        return;
    // The receive of what was sent (so that it lists no change): its bar goes with its last
    // part, and panel 2 keeps no page of it.
    f.prompt.expectMessage(T(1509));
    CommunicationsWindow w(Direction::Receive);
    QVERIFY(runTransfer(w));
    QVERIFY(w.lastResult());
    QCOMPARE(w.panelText(1), T(1358));
    QVERIFY(w.progressBar()->isHidden());
    QCOMPARE(w.panelText(2), QString());
    if (users::LockChangesWindow* changes = w.lockChangesWindow())
        changes->close();
}

void TestCommunicationsWindow::receiveShowsProgressAndEndsWithCompleted()
{
    Fixture f(QStringLiteral("VR5"));
    f.lock->setEventLog(numberedLog(200)); // several log pages
    {
        CommunicationsWindow w(Direction::Send);
        choose(w, {2}); // the lock holds the database's users: the receive lists no change
        QVERIFY(runTransfer(w));
        QVERIFY(w.lastResult());
    }
    QStringList panel1;
    QStringList retries;
    QStringList figures;
    CommunicationsWindow w(Direction::Receive);
    const auto sample = [&] {
        if (panel1.isEmpty() || panel1.last() != w.panelText(1))
            panel1 << w.panelText(1);
        if (!w.m_retriesLabel->isHidden() &&
            (retries.isEmpty() || retries.last() != w.m_retriesLabel->text()))
            retries << w.m_retriesLabel->text();
        const QString figure = !w.progressBar()->isHidden() ? w.progressBar()->format() : QString();
        if (!figure.isEmpty() && (figures.isEmpty() || figures.last() != figure))
            figures << figure;
    };
    // Once the lock is identified and its door read, some replies come back broken, so that
    // retries are counted and shown.
    const int readsBefore = f.lock->pageReadCount();
    bool injected = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        sample();
        if (!injected && f.lock->pageReadCount() >= readsBefore + 3) {
            f.lock->inject(peers::LockFault::BadChecksum, 3);
            injected = true;
        }
    });
    watch.start(1);
    // The timer may miss a figure that stands only briefly on a busy machine: every value the bar
    // takes is noted too, with the unit of the figure it shows (set right after the value).
    connect(w.progressBar(), &QProgressBar::valueChanged, this, [&](int value) {
        const QString shown = w.progressBar()->format();
        const QString unit = shown.left(shown.lastIndexOf(QLatin1Char(' ')));
        const QString figure =
            unit + QStringLiteral(" %1/%2").arg(value).arg(w.progressBar()->maximum());
        if (figures.isEmpty() || figures.last() != figure)
            figures << figure;
    });
    f.prompt.expectMessage(T(1509));
    QVERIFY(runTransfer(w));
    watch.stop();
    sample();
    QVERIFY(w.lastResult());
    // "Receive completed." comes once, at the very end: after the decoding, not before it.
    QCOMPARE(panel1.count(T(1358)), 1);
    QCOMPARE(panel1.last(), T(1358));
    // The retry label showed a count each time it was visible.
    QVERIFY(!retries.isEmpty());
    for (const QString& r : std::as_const(retries))
        QVERIFY2(QRegularExpression(QStringLiteral("\\d+$")).match(r).hasMatch(), qPrintable(r));
    // The figure counted the user pages and the log pages.
    QVERIFY2(figures.contains(T(1418) + QStringLiteral(" 6/6")), qPrintable(figures.join(',')));
    QVERIFY2(std::any_of(figures.begin(), figures.end(),
                         [](const QString& s) { return s.startsWith(T(1420)); }),
             qPrintable(figures.join(',')));
    QVERIFY(f.prompt.allAnswered());
}

void TestCommunicationsWindow::receivedLogLandsInTheLogTable_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("records");
    QTest::newRow("family 1") << "VR2" << 50;
    QTest::newRow("family 1, ring into the second area") << "VR2" << 830;
    QTest::newRow("family 2") << "VR5" << 50;
    QTest::newRow("family 3, newest page full") << "VK6" << 84;
}

void TestCommunicationsWindow::receivedLogLandsInTheLogTable()
{
    QFETCH(QString, model);
    QFETCH(int, records);
    Fixture f(model);
    const QList<QByteArray> log = numberedLog(records);
    f.lock->setEventLog(log);
    // Families 2 and 3 read as many pages as MaxLogLength asks for: enough for this log.
    {
        platform::Database d = f.db();
        d.execute(QStringLiteral("UPDATE ") +
                      platform::Database::quoteIdentifier(f.featureTable()) +
                      QStringLiteral(" SET MaxLogLength = ?"),
                  {QString::number(records)});
    }
    CommunicationsWindow w(Direction::Receive);
    choose(w, {4});
    QVERIFY(runTransfer(w));
    QCOMPARE(w.panelText(1), T(1358));
    QVERIFY(w.lastResult());

    QCOMPARE(f.logEvents(), records);
    platform::Database d = f.db();
    const QString table =
        platform::Database::quoteIdentifier(accounts::logTableName(datastore::current().CurLockNo));
    // Newest first: row 1 is the last record, the oldest record comes last.
    platform::Recordset newest = d.query(QStringLiteral("SELECT Time, UserID FROM ") + table +
                                             QStringLiteral(" WHERE LogNo = ?"),
                                         {1});
    QVERIFY(!newest.isEOF());
    const int last = records;
    QVERIFY2(newest.value(0).toString().contains(QStringLiteral("%1:%2")
                                                     .arg(last / 60 % 60, 2, 10, QLatin1Char('0'))
                                                     .arg(last % 60, 2, 10, QLatin1Char('0'))),
             qPrintable(newest.value(0).toString()));
    QCOMPARE(newest.value(1).toString().toInt(), last);
    QVERIFY(f.prompt.allAnswered());
}

void TestCommunicationsWindow::saveAsNewLock_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("new lock made") << true;
    QTest::newRow("new lock cancelled") << false;
}

void TestCommunicationsWindow::saveAsNewLock()
{
    QFETCH(bool, confirm);
    Fixture f(QStringLiteral("VR5"));
    f.setCode(7, QStringLiteral("777"));
    f.setCode(1, QStringLiteral("111222")); // a new lock starts with the factory master code
    {
        CommunicationsWindow w(Direction::Send);
        choose(w, {2});
        QVERIFY(runTransfer(w));
    }
    f.setCode(7, QStringLiteral("123")); // the open lock now differs from the lock
    const QStringList oldUsers = f.users();
    const int oldLock = datastore::current().CurLockNo;
    // The open lock was picked in the tree.
    datastore::current().LastLockDesc = datastore::current().CurLockDesc;

    CommunicationsWindow w(Direction::Receive);
    choose(w, {2});
    QVERIFY(w.m_saveAsNewLock->isEnabled());
    w.m_saveAsNewLock->setChecked(true);
    bool dialogSeen = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dlg = qobject_cast<accounts::ui::NewLockDialog*>(QApplication::activeModalWidget());
        if (!dlg || dialogSeen)
            return;
        dialogSeen = true;
        QVERIFY(!dlg->m_modelBox->isEnabled());
        QVERIFY(accounts::state().NewLockFromReceive);
        if (confirm) {
            dlg->m_descriptionEdit->setText(QStringLiteral("Back"));
            dlg->m_okButton->click();
        } else {
            dlg->m_cancelButton->click();
        }
    });
    poll.start(5);
    QVERIFY(runTransfer(w));
    QVERIFY(dialogSeen);
    QCOMPARE(w.lastResult(), confirm);
    QVERIFY(!accounts::state().NewLockFromReceive);
    QVERIFY(!transfer::current().SaveAsNewLock);
    if (confirm) {
        QVERIFY(datastore::current().CurLockNo != oldLock);
        platform::Database d = f.db();
        QCOMPARE(d.scalar(QStringLiteral("SELECT Code FROM ") + f.userTable() +
                          QStringLiteral(" WHERE [User Number] = 7"))
                     .toString(),
                 QStringLiteral("777"));
        // The master code differs: the Lock Changes window lists it under the new lock's name.
        users::LockChangesWindow* changes = w.lockChangesWindow();
        QVERIFY(changes);
        QCOMPARE(changes->m_grid->item(1, 0)->text(), QStringLiteral("1"));
        QVERIFY2(changes->windowTitle().endsWith(T(2296) + QStringLiteral(" Back")),
                 qPrintable(changes->windowTitle()));
    } else {
        QCOMPARE(datastore::current().CurLockNo, oldLock);
    }
    // The lock that was open is never written.
    datastore::current().CurLockNo = oldLock;
    datastore::current().CurLockFile = accounts::userTableName(oldLock);
    QCOMPARE(f.users(), oldUsers);
    if (auto* changes = w.lockChangesWindow())
        changes->close();
}

void TestCommunicationsWindow::cancelWhileRunning_data()
{
    QTest::addColumn<int>("direction");
    QTest::newRow("mid-send") << int(Direction::Send);
    QTest::newRow("mid-receive") << int(Direction::Receive);
}

void TestCommunicationsWindow::cancelWhileRunning()
{
    QFETCH(int, direction);
    Fixture f(QStringLiteral("VK6"));
    const QStringList before = f.users();
    CommunicationsWindow w(static_cast<Direction>(direction));
    choose(w, {2});
    // Cancel once the user pages are on the line.
    const auto pages = [&f] { return f.lock->pageReadCount() + f.lock->pageWriteCount(); };
    int pagesAtCancel = -1;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (pages() >= 10 && pagesAtCancel < 0) {
            pagesAtCancel = pages();
            QTest::keyClick(&w, Qt::Key_Escape); // Esc clicks Command3, captioned Cancel
        }
    });
    poll.start(1);
    QVERIFY(runTransfer(w));
    QVERIFY(pagesAtCancel >= 0);
    // The transfer stops at the page under way: at most that one and the next go after the cancel.
    QVERIFY2(pages() - pagesAtCancel <= 2, qPrintable(QString::number(pages() - pagesAtCancel)));
    QVERIFY(!w.lastResult());
    QCOMPARE(w.panelText(1), T(direction == int(Direction::Send) ? 1357 : 1359));
    QCOMPARE(w.m_closeButton->text(), T(1012));
    QVERIFY(f.lock->pageReadCount() + f.lock->pageWriteCount() < 120);
    QCOMPARE(f.users(), before);
    QCOMPARE(f.lock->endOfSessionCount(), 0);
}

void TestCommunicationsWindow::showSendReceiveServesTheFlag()
{
    Fixture f(QStringLiteral("VR5"));
    datastore::current().ReceiveFromLock = true;
    QString title;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(qobject_cast<CommunicationsWindow*>(QApplication::activeModalWidget()));
        auto* w = qobject_cast<CommunicationsWindow*>(QApplication::activeModalWidget());
        title = w->windowTitle();
        w->m_closeButton->click(); // Close
    });
    transfer::ui::ShowSendReceive();
    QCOMPARE(title, T(1367));
    QVERIFY(!datastore::current().ReceiveFromLock);
}

void TestCommunicationsWindow::lockDataWindowOpensIt_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("title");
    QTest::newRow("send") << "PopupMnuDnload" << 1066;
    QTest::newRow("receive") << "PopupMnuUpLoad" << 1367;
}

void TestCommunicationsWindow::lockDataWindowOpensIt()
{
    QFETCH(QString, entry);
    QFETCH(int, title);
    Fixture f(QStringLiteral("VR5"));
    users::LockDataWindow data;
    QVERIFY(data.m_sendReceiveButton->isEnabled());
    QAction* action = data.findChild<QAction*>(entry);
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    QString seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto* w = qobject_cast<CommunicationsWindow*>(QApplication::activeModalWidget())) {
            seen = w->windowTitle();
            w->m_closeButton->click(); // Close
        }
    });
    poll.start(5);
    action->trigger();
    // The window opens once the menu's own event is over.
    QTRY_COMPARE(seen, T(title));
    QVERIFY(!datastore::current().SendToLock);
    QVERIFY(!datastore::current().ReceiveFromLock);
    QVERIFY(f.prompt.allAnswered());
}

namespace {

// The main window with the Lock Data window open in it, as a user has it.
struct MainWithLockData {
    shell::MainWindow main;
    MainWithLockData()
    {
        users::registerLockDataWindow();
        eventlog::ui::registerEventLogWindow();
        main.resize(1200, 800);
        main.QWidget::show();
    }
    users::LockDataWindow* lockData() const
    {
        return qobject_cast<users::LockDataWindow*>(main.childWindow(QStringLiteral("Form1")));
    }
    QMdiSubWindow* frame() const
    {
        users::LockDataWindow* w = lockData();
        return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
    }
    // Receive from Lock on the Lock Data window's Send/Receive pop-up.
    void receiveFromLockData() const
    {
        lockData()->findChild<QAction*>(QStringLiteral("PopupMnuUpLoad"))->trigger();
    }
};

// Does in the event loop what a user does next, not inside the poll that noticed the window.
template <typename F> void later(QObject* context, F f)
{
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

} // namespace

void TestCommunicationsWindow::saveAsNewLockFromLockDataWindow_data()
{
    QTest::addColumn<int>("from");
    QTest::newRow("Lock Data") << int(datastore::LockWindow::LockData);
    QTest::newRow("Event Log") << int(datastore::LockWindow::EventLog);
}

// Lock Data (or Event Log) > Send/Receive > Receive from Lock, "Save As New Lock", Start, the new
// lock's name and Return: the new lock closes the lock window while the Communications window and
// the New Lock dialog run over it; both run on, and the new lock's Lock Data window comes up.
void TestCommunicationsWindow::saveAsNewLockFromLockDataWindow()
{
    QFETCH(int, from);
    const auto window = static_cast<datastore::LockWindow>(from);
    const QString windowName = window == datastore::LockWindow::LockData ? QStringLiteral("Form1")
                                                                         : QStringLiteral("Form19");
    Fixture f(QStringLiteral("VR5"));
    f.setCode(7, QStringLiteral("777"));
    {
        CommunicationsWindow w(Direction::Send);
        choose(w, {2});
        QVERIFY(runTransfer(w));
    }
    const int oldLock = datastore::current().CurLockNo;
    MainWithLockData m;
    QVERIFY(m.main.show(window));
    QPointer<QWidget> oldWindow = m.main.childWindow(windowName);
    QVERIFY(oldWindow);

    QPointer<CommunicationsWindow> comm;
    bool started = false;
    bool named = false;
    bool ownedByMain = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* w = qobject_cast<CommunicationsWindow*>(modal); w && !started) {
            started = true;
            comm = w;
            ownedByMain = w->parentWidget() == &m.main;
            choose(*w, {2}); // the users
            w->m_saveAsNewLock->setChecked(true);
            later(w->m_startButton, [w] { w->m_startButton->click(); });
        } else if (auto* d = qobject_cast<accounts::ui::NewLockDialog*>(modal); d && !named) {
            named = true;
            QTest::keyClicks(d->m_descriptionEdit, QStringLiteral("Back"));
            later(d->m_descriptionEdit,
                  [d] { QTest::keyClick(d->m_descriptionEdit, Qt::Key_Return); });
        }
    });
    poll.start(5);
    oldWindow->findChild<QAction*>(QStringLiteral("PopupMnuUpLoad"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(named && !comm && !QApplication::activeModalWidget(), 60000);
    QVERIFY(started);
    // Owned by the main window, never by the lock window that closed under it.
    QVERIFY(ownedByMain);
    QVERIFY(datastore::current().CurLockNo != oldLock);
    QCOMPARE(datastore::current().CurLockDesc, QStringLiteral("Back"));
    // The old lock's window went; the new lock's Lock Data window stands in its frame.
    QVERIFY(!oldWindow);
    QVERIFY(m.lockData());
    QVERIFY(m.frame());
    QVERIFY(m.lockData()->windowTitle().contains(QStringLiteral("Back")));
    QCOMPARE(f.dump(accounts::userTableName(datastore::current().CurLockNo),
                    QStringLiteral("[User Number]"))
                 .filter(QStringLiteral("|777|"))
                 .size(),
             1);
    if (users::LockChangesWindow* changes = m.main.findChild<users::LockChangesWindow*>())
        changes->close();
    QVERIFY2(f.prompt.allAnswered(), qPrintable(f.prompt.unexpected().join(QLatin1Char('\n'))));
}

void TestCommunicationsWindow::lockDataFrameStaysAfterReceive_data()
{
    QTest::addColumn<QString>("model");
    QTest::newRow("VR2") << "VR2";
    QTest::newRow("VR5") << "VR5";
    QTest::newRow("VK6") << "VK6";
}

// A receive started from the Lock Data window shows the received rows in that window, which keeps
// its frame: title bar and buttons where they were, and the window can still be closed.
void TestCommunicationsWindow::lockDataFrameStaysAfterReceive()
{
    QFETCH(QString, model);
    Fixture f(model);
    {
        // The lock holds what the open lock holds: the receive changes nothing.
        CommunicationsWindow w(Direction::Send);
        choose(w, {2});
        QVERIFY(runTransfer(w));
    }
    MainWithLockData m;
    QVERIFY(m.main.show(datastore::LockWindow::LockData));
    QMdiSubWindow* frame = m.frame();
    QVERIFY(frame);
    QVERIFY(QTest::qWaitForWindowExposed(&m.main));
    const QRect inFrame = m.lockData()->geometry();
    QVERIFY(inFrame.top() > 0); // below the title bar
    const QRect frameBefore = frame->geometry();

    bool started = false;
    QPointer<CommunicationsWindow> comm;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* w = qobject_cast<CommunicationsWindow*>(QApplication::activeModalWidget());
        if (w && !started) {
            started = true;
            comm = w;
            choose(*w, {2}); // the users
            later(w->m_startButton, [w] { w->m_startButton->click(); });
        }
    });
    poll.start(5);
    m.receiveFromLockData();
    QTRY_VERIFY_WITH_TIMEOUT(started && !comm, 60000);
    QCOMPARE(m.frame(), frame);
    QCOMPARE(m.lockData()->parentWidget(), static_cast<QWidget*>(frame));
    QCOMPARE(m.lockData()->geometry(), inFrame);
    QCOMPARE(frame->geometry().topLeft(), frameBefore.topLeft());
    QVERIFY(frame->isVisible());
    QVERIFY(frame->close());
    QTRY_VERIFY(!m.main.isLoaded(datastore::LockWindow::LockData));
    QVERIFY2(f.prompt.allAnswered(), qPrintable(f.prompt.unexpected().join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestCommunicationsWindow)
#include "tst_communicationswindow.moc"
