/*
 * Data-driven checks of how a stored slot value is read as a function number and how it is shown
 * to the user. Qt Test runs each row of a "_data" method through the method of the same name, and
 * runs init before every row, so the replaced language texts are in place each time. No device or
 * window is involved.
 */
#include "device/SlotFunction.h"
#include "texts/TextTable.h"

#include <QTest>

using namespace device;

class TestSlotFunction : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The text table outlives a single row, so it is reset before the three texts are
        // replaced; otherwise one row could influence the next.
        texts::resetTextTable();
        // A translated language: the texts differ from the English names.
        texts::setLangText(1440, QStringLiteral("Programm vom Schloss holen"));
        // Text numbers don't follow function numbers: 1440 belongs to function 1, 1437 to function
        // 2 and 1441 to function 3.
        texts::setLangText(1437, QStringLiteral("Programm zum Schloss senden"));
        texts::setLangText(1441, QStringLiteral("Protokoll holen"));
    }

    void storedValues_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("function");
        QTest::newRow("null") << QVariant() << 0;
        QTest::newRow("empty") << QVariant(QString()) << 0;
        QTest::newRow("blanks") << QVariant(QStringLiteral("   ")) << 0;
        QTest::newRow("zero") << QVariant(QStringLiteral("0")) << 0;
        QTest::newRow("one") << QVariant(QStringLiteral("1")) << 1;
        QTest::newRow("two padded") << QVariant(QStringLiteral(" 2 ")) << 2;
        QTest::newRow("three") << QVariant(QStringLiteral("3")) << 3;
        QTest::newRow("number stored as number") << QVariant(2) << 2;
        QTest::newRow("fifteen") << QVariant(QStringLiteral("15")) << 15;
        // 15 is the highest number accepted, so 16 is the first one above the range that must come
        // back as unreadable rather than be clipped.
        QTest::newRow("sixteen") << QVariant(QStringLiteral("16")) << UnreadableFunction;
        QTest::newRow("negative") << QVariant(QStringLiteral("-1")) << UnreadableFunction;
        QTest::newRow("fraction") << QVariant(QStringLiteral("2.5")) << UnreadableFunction;
        QTest::newRow("x") << QVariant(QStringLiteral("x")) << UnreadableFunction;
        // The English names must still be recognised while another language is loaded, so both
        // spellings lead to the same number.
        QTest::newRow("english receive program")
            << QVariant(QStringLiteral("Receive Program from Lock")) << 1;
        QTest::newRow("english send program")
            << QVariant(QStringLiteral("Send Program to Lock")) << 2;
        QTest::newRow("english receive log") << QVariant(QStringLiteral("Receive Log")) << 3;
        QTest::newRow("text 1440") << QVariant(QStringLiteral("Programm vom Schloss holen")) << 1;
        QTest::newRow("text 1437") << QVariant(QStringLiteral("Programm zum Schloss senden")) << 2;
        QTest::newRow("text 1441") << QVariant(QStringLiteral("Protokoll holen")) << 3;
        // Names match exactly: a differing spelling or letter case is unreadable, not a near
        // match.
        QTest::newRow("menu spelling")
            << QVariant(QStringLiteral("Recieve Log")) << UnreadableFunction;
        QTest::newRow("other letter case")
            << QVariant(QStringLiteral("send program to lock")) << UnreadableFunction;
    }
    void storedValues()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, function);
        QCOMPARE(slotFunction(stored), function);
        // The expected flag follows from the number: 0 gives false, 15 gives true.
        QCOMPARE(hasFunction(stored), function > 0);
    }

    void displayText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("number") << QStringLiteral("2")
                                << QStringLiteral("Programm zum Schloss senden");
        QTest::newRow("english") << QStringLiteral("Receive Log")
                                 << QStringLiteral("Protokoll holen");
        // Text that can't be read as a function is shown unchanged, not blanked.
        QTest::newRow("stray value kept") << QStringLiteral("x") << QStringLiteral("x");
    }
    void displayText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(functionDisplayText(stored), shown);
    }
};

QTEST_GUILESS_MAIN(TestSlotFunction)
#include "tst_slotfunction.moc"
