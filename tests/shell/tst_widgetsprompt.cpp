#include "shell/ui/WidgetsPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Changed:%1    ").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

struct SeenBox {
    QString title;
    QString text;
    QString details;
};

// Reads the next message box once it is up, then presses its OK.
void readNextBox(SeenBox& seen)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = {box->windowTitle(), box->text(), box->detailedText()};
        box->button(QMessageBox::Ok)->click();
        poll->deleteLater();
    });
    poll->start(5);
}

} // namespace

class TestWidgetsPrompt : public QObject {
    Q_OBJECT

private slots:
    void longMessagesScroll_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("withDetails");
        QTest::newRow("a few lines") << 3 << false;
        QTest::newRow("as many as fit") << 20 << false;
        QTest::newRow("one too many") << 21 << false;
        QTest::newRow("hundreds") << 275 << false;
        QTest::newRow("summary and details") << 275 << true;
    }
    void longMessagesScroll()
    {
        QFETCH(int, lines);
        QFETCH(bool, withDetails);
        shell::WidgetsPrompt prompt;
        const QString list = numberedLines(lines);
        SeenBox seen;
        readNextBox(seen);
        const MsgAnswer answer =
            withDetails ? prompt.messageWithDetails(QStringLiteral("Users were changed (275)"),
                                                    list, MsgButtons::Ok, MsgIcon::Information,
                                                    QStringLiteral("&Receive"))
                        : prompt.message(list, MsgButtons::Ok, MsgIcon::Information,
                                         QStringLiteral("&Receive"));
        QCOMPARE(answer, MsgAnswer::Ok);
        QCOMPARE(seen.title, QStringLiteral("Receive"));
        const QString plainList =
            QString(list).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (!withDetails && lines <= 20) {
            QCOMPARE(seen.text, plainList);
            QVERIFY(seen.details.isEmpty());
            return;
        }
        // The box itself stays short; every line is in the scrollable details.
        QVERIFY(seen.text.count(QLatin1Char('\n')) < 5);
        QCOMPARE(seen.details, plainList);
        if (withDetails)
            QCOMPARE(seen.text, QStringLiteral("Users were changed (275)"));
        else
            QVERIFY(seen.text.startsWith(QStringLiteral("Changed:1 ")));
    }
};

QTEST_MAIN(TestWidgetsPrompt)
#include "tst_widgetsprompt.moc"
