#include "shell/ui/TimedNotice.h"
#include "support/ScriptedPrompt.h"
#include "texts/ui/ProgressWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace shell;

class TestNoticeWindows : public QObject {
    Q_OBJECT
private slots:
    void progressHoldsTheHourglassWhileLoaded()
    {
        testsupport::ScriptedPrompt prompt;
        platform::setPrompt(&prompt);
        {
            texts::ProgressWindow progress;
            QVERIFY(prompt.busy());
            progress.m_progressBar->setMaximum(100);
            progress.m_progressBar->setValue(5);
            QCOMPARE(progress.m_progressBar->value(), 5);
        }
        QVERIFY(!prompt.busy());
        platform::setPrompt(nullptr);
    }

    // Borrowed for work the user may stop, the window offers Cancel; the button, Escape and
    // closing the window each ask to stop, and the window stays up until its borrower is done.
    void progressOffersCancel_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("close") << "close";
    }
    void progressOffersCancel()
    {
        QFETCH(QString, how);
        testsupport::ScriptedPrompt prompt;
        texts::ProgressWindow progress;
        QVERIFY(progress.m_cancelButton->isHidden());
        progress.offerCancel();
        progress.show();
        QVERIFY(progress.m_cancelButton->isVisible());
        QVERIFY(!progress.cancelRequested());
        if (how == "button")
            progress.m_cancelButton->click();
        else if (how == "Escape")
            QTest::keyClick(&progress, Qt::Key_Escape);
        else
            progress.close();
        QVERIFY(progress.cancelRequested());
        QVERIFY(progress.isVisible());
        QVERIFY(!progress.m_cancelButton->isEnabled());
    }

    void noticeClosesItselfAndASecondOneRestartsIt()
    {
        QPointer<TimedNotice> first =
            TimedNotice::ShowTimedMessage(QStringLiteral("Sending..."), 60000);
        QVERIFY(first && first->isVisible());
        QPointer<TimedNotice> second = TimedNotice::ShowTimedMessage(QStringLiteral("Done"), 50);
        QCOMPARE(second.data(), first.data()); // the same window, new text and countdown
        QCOMPARE(second->m_messageLabel->text(), QStringLiteral("Done"));
        QTRY_VERIFY(second.isNull()); // closed and gone on the first tick
    }

    // A notice shown while the countdown of the one before it is running out replaces it.
    void noticeShownAsTheOldOneRunsOut()
    {
        QPointer<TimedNotice> first =
            TimedNotice::ShowTimedMessage(QStringLiteral("Sending..."), 1);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5) {
        } // the old countdown is due, its timer not yet served
        QPointer<TimedNotice> second =
            TimedNotice::ShowTimedMessage(QStringLiteral("Receiving...\rPlease wait."), 60000);
        QVERIFY(second && second->isVisible());
        // The text's carriage return breaks the line.
        QCOMPARE(second->m_messageLabel->text(), QStringLiteral("Receiving...\nPlease wait."));
        QCoreApplication::processEvents();
        QVERIFY(second && second->isVisible());
        second->close();
    }
};

QTEST_MAIN(TestNoticeWindows)
#include "tst_noticewindows.moc"
