#include "shell/ui/WidgetsPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

// The real message box: a message that lists many items keeps its box small and the list whole.
class TestWidgetsPrompt : public QObject {
    Q_OBJECT

    // Shows text and returns what the box displayed as (text, detailed text).
    static QPair<QString, QString> shownAs(const QString& text)
    {
        QPair<QString, QString> seen;
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            seen = {box->text(), box->detailedText()};
            box->accept();
        });
        shell::WidgetsPrompt prompt;
        prompt.message(text, platform::MsgButtons::Ok, platform::MsgIcon::None,
                       QStringLiteral("T"));
        return seen;
    }

private slots:
    void longListsGoToTheDetail_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("detail");
        QTest::newRow("short") << 5 << false;
        QTest::newRow("at the limit") << 13 << false;
        QTest::newRow("long") << 300 << true;
    }
    void longListsGoToTheDetail()
    {
        QFETCH(int, items);
        QFETCH(bool, detail);
        QStringList lines{QStringLiteral("Summary")};
        for (int i = 1; i <= items; ++i)
            lines.append(QStringLiteral("item %1").arg(i));
        const QString full = lines.join(QStringLiteral("\n"));
        const auto seen = shownAs(lines.join(QStringLiteral("\r\n")));
        QCOMPARE(!seen.second.isEmpty(), detail);
        if (detail) {
            QCOMPARE(seen.second, full);
            QVERIFY(seen.first.startsWith(QStringLiteral("Summary\nitem 1")));
            QVERIFY(seen.first.count(QLatin1Char('\n')) < 14);
        } else {
            QCOMPARE(seen.first, full);
        }
    }
};

QTEST_MAIN(TestWidgetsPrompt)
#include "tst_widgetsprompt.moc"
