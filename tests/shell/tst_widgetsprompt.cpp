/*
 * Opens the real dialogs of WidgetsPrompt and checks what a user would see in them and what the
 * caller gets back. A prompt call blocks until its dialog is closed, so each test first arms a
 * polling timer through readNextBox or onNextDialog and only then calls the prompt. The timer
 * fires inside the dialog's own event loop, copies what is shown into the test's local variables
 * and presses a button. The prompt call then returns, and the test compares the answer and the
 * copies.
 */
#include "shell/ui/WidgetsPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

// QTest keeps its column values as metatypes, and the answer column of inputGivesTheAnswer_data is
// of this type.
Q_DECLARE_METATYPE(std::optional<QString>)

using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;

namespace {

// The line breaks stand between the lines only, so 20 lines hold 19 of them and the text does not
// end in one.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Changed:%1    ").arg(i);
    return lines.join(QStringLiteral("\r\n"));
}

// Copies of a message box's texts, as the test compares them after the box has been closed.
struct SeenBox {
    QString title;
    QString text;
    QString details;
};

// Reads the next message box once it is up, then presses its OK.
void readNextBox(SeenBox& seen)
{
    // The timer has no parent and deletes itself once it has pressed the button; seen must live
    // until then, as it is captured by reference.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen] {
        // Null while no modal widget is up, and also when the modal widget is no message box; the
        // timer then tries again on its next turn.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Read before the click, which closes the box.
        seen = {box->windowTitle(), box->text(), box->detailedText()};
        box->button(QMessageBox::Ok)->click();
        // Deleted later rather than at once, because this runs in the timer's own signal.
        poll->deleteLater();
    });
    poll->start(5);
}

// Runs once on the next modal dialog as soon as it is up.
void onNextDialog(std::function<void(QDialog*)> act)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A dialog gets its final size when it is shown, and the title test measures widths, so
        // being modal is not enough.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before act runs: act may turn the event loop itself, as the QTRY_VERIFY of the
        // open-file test does, and the timer would otherwise start act a second time.
        poll->stop();
        act(dialog);
        poll->deleteLater();
    });
    poll->start(5);
}

void clickButton(QDialog* dialog, QDialogButtonBox::StandardButton which)
{
    // A dialog may hold more than one button box; the first that has the wanted button is used. A
    // QMessageBox keeps its buttons in such a box too, so this serves both kinds of prompt.
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        if (QAbstractButton* b = box->button(which)) {
            b->click();
            return;
        }
    QFAIL("the dialog has no such button");
}

// What a title bar needs besides its text: the window's icon and its buttons.
constexpr int kTitleBarExtras = 100;

} // namespace

class TestWidgetsPrompt : public QObject {
    Q_OBJECT

private slots:
    // 20 and 21 lie on either side of the limit: 20 lines still go into the box itself, while 21
    // move to the details.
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
        // Armed before the prompt is opened, as nothing after the call runs until the box is
        // closed.
        readNextBox(seen);
        const MsgAnswer answer =
            withDetails ? prompt.messageWithDetails(QStringLiteral("Users were changed (275)"),
                                                    list, MsgButtons::Ok, MsgIcon::Information,
                                                    QStringLiteral("&Receive"))
                        : prompt.message(list, MsgButtons::Ok, MsgIcon::Information,
                                         QStringLiteral("&Receive"));
        QCOMPARE(answer, MsgAnswer::Ok);
        // The "&" of a menu caption is not to appear in the title bar.
        QCOMPARE(seen.title, QStringLiteral("Receive"));
        // The prompt turns CR LF into a single line feed, so the expected text is converted the
        // same way.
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
        // A caller's own summary is shown unchanged; without one, the box starts with the first
        // line of the long message.
        if (withDetails)
            QCOMPARE(seen.text, QStringLiteral("Users were changed (275)"));
        else
            QVERIFY(seen.text.startsWith(QStringLiteral("Changed:1 ")));
    }

    // A control character quoted in a message (a NUL from a settings value) shows as its sign,
    // so the text after it is not cut off.
    void controlCharactersShowAsSigns()
    {
        shell::WidgetsPrompt prompt;
        SeenBox seen;
        readNextBox(seen);
        // Three control characters go in: NUL, DEL (0x7F) and ESC (0x1B). The CR LF further on is
        // a line break and must stay one.
        const QString text = QStringLiteral("The data folder setting \"/srv/a") + QChar(u'\0') +
                             QStringLiteral("b\x7f\x1b/\" does not name an existing folder.\r\n"
                                            "A new index database is being created.");
        QCOMPARE(
            prompt.message(text, MsgButtons::Ok, MsgIcon::Information, QStringLiteral("Quillon")),
            MsgAnswer::Ok);
        // The signs stand at U+2400 plus the character's code, so ESC 0x1B gives U+241B; DEL lies
        // outside that run and has its own sign, U+2421.
        QCOMPARE(seen.text, QString::fromUtf8(
                                "The data folder setting \"/srv/a\u2400b\u2421\u241B/\" does not "
                                "name an existing folder.\nA new index database is "
                                "being created."));
    }

    // The window manager draws the title in bold with an icon and buttons beside it: a prompt
    // with a short question under a long title must be wide enough for all of it.
    void promptsKeepTheirTitleWhole_data()
    {
        // Chooses the call to test: true for input, false for message.
        QTest::addColumn<bool>("input");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("number of cards") << true << "Number of Cards"
                                         << "How many Cards?\r\n\r\n100 Maximum";
        QTest::newRow("short question") << true << "Number of Cards"
                                        << "How many Cards?";
        QTest::newRow("long title") << true << "Export the Account to Another Data Folder"
                                    << "Folder?";
        QTest::newRow("long question") << true << "Cards"
                                       << "How many cards are to be enrolled from the desk "
                                          "reader in this run, one after the other?";
        QTest::newRow("message, long title") << false << "The Door Number Could Not Be Changed Here"
                                             << "No.";
        QTest::newRow("message, short title") << false << "Cards"
                                              << "Done.";
    }
    void promptsKeepTheirTitleWhole()
    {
        QFETCH(bool, input);
        QFETCH(QString, title);
        QFETCH(QString, text);
        shell::WidgetsPrompt prompt;
        QString seenTitle;
        int width = 0;
        int needed = 0;
        QStringList cut;
        onNextDialog([&](QDialog* dialog) {
            seenTitle = dialog->windowTitle();
            width = dialog->width();
            // Measured in bold because the title is drawn so; the dialog's own font would give too
            // small a width.
            QFont bold = dialog->font();
            bold.setBold(true);
            needed = QFontMetrics(bold).horizontalAdvance(seenTitle) + kTitleBarExtras;
            // A label that does not wrap and is narrower than its minimum hint shows only part of
            // its text. Wrapping labels are left out, since they can continue on another line.
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->isVisible() && !label->wordWrap() &&
                    label->width() < label->minimumSizeHint().width())
                    cut << label->text();
            // Cancel makes input return no value, which is compared below; the message box is
            // opened with OK alone.
            clickButton(dialog, input ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
        });
        if (input)
            QCOMPARE(prompt.input(text, title, QStringLiteral("50")), std::optional<QString>());
        else
            QCOMPARE(prompt.message(text, MsgButtons::Ok, MsgIcon::Information, title),
                     MsgAnswer::Ok);
        QCOMPARE(seenTitle, title);
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('|'))));
    }

    void inputGivesTheAnswer_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<std::optional<QString>>("answer");
        // A null QString means that nothing is typed, so the default of 50 comes back.
        QTest::newRow("default kept") << QString() << true << std::optional<QString>("50");
        QTest::newRow("typed") << "12" << true << std::optional<QString>("12");
        // Empty but not null: the field is cleared and accepted, which must give an empty string
        // and not the missing value that stands for a cancel.
        QTest::newRow("emptied") << "" << true << std::optional<QString>("");
        QTest::newRow("cancelled") << "12" << false << std::optional<QString>();
    }
    void inputGivesTheAnswer()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accept);
        QFETCH(std::optional<QString>, answer);
        shell::WidgetsPrompt prompt;
        QString shownLabel;
        QString shownValue;
        onNextDialog([&](QDialog* dialog) {
            shownLabel = dialog->findChild<QLabel*>()->text();
            auto* edit = dialog->findChild<QLineEdit*>();
            // Read before anything is typed, so that it shows the default the prompt put in.
            shownValue = edit->text();
            if (!typed.isNull())
                edit->setText(typed);
            clickButton(dialog, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        // The CR LF pairs in the question must reach the label as plain line feeds.
        QCOMPARE(prompt.input(QStringLiteral("How many Cards?\r\n\r\n100 Maximum"),
                              QStringLiteral("&Number of Cards"), QStringLiteral("50")),
                 answer);
        QCOMPARE(shownLabel, QStringLiteral("How many Cards?\n\n100 Maximum"));
        QCOMPARE(shownValue, QStringLiteral("50"));
    }

    // The open-file dialog shows a filter by the name the caller gives it ("Name|pattern"
    // pairs or Qt's own "Name (pattern)"), never a raw pattern built to ignore case, and lists the
    // files its pattern matches whatever their case.
    void openFileFiltersByNameAndIgnoresCase_data()
    {
        // filter goes to the prompt, shown holds the entries of the dialog's filter list, and
        // listed holds the files seen under the first filter, in sorted order.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("listed");
        // The name already has a pattern in brackets, so it is shown as it stands although the
        // pattern in force is Acct*.mdb. Capitals sort before small letters, hence ACCT2.MDB ahead
        // of Acct1.mdb.
        QTest::newRow("a named pair")
            << "Mdb Files (*.Mdb)|Acct*.mdb" << QStringList{"Mdb Files (*.Mdb)"}
            << QStringList{"ACCT2.MDB", "Acct1.mdb", "acct3.Mdb"};
        // These names carry no pattern, so each gets its own added in brackets. Only the first
        // pair is in force when the dialog opens, which leaves the one log file.
        QTest::newRow("pairs without names of their own")
            << "Log Files|*.log|Text|*.txt" << QStringList{"Log Files (*.log)", "Text (*.txt)"}
            << QStringList{"Memory.LOG"};
        QTest::newRow("Qt's form")
            << "Quillon Index (Brevik.MDB)" << QStringList{"Quillon Index (Brevik.MDB)"}
            << QStringList{"brevik.mdb"};
    }
    void openFileFiltersByNameAndIgnoresCase()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, listed);
        QTemporaryDir folder;
        // Every row sees the same empty files; those its pattern does not match, such as Other.mdb
        // for Acct*.mdb, must stay out of the list.
        for (const char* name :
             {"Acct1.mdb", "ACCT2.MDB", "acct3.Mdb", "Other.mdb", "Memory.LOG", "brevik.mdb"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        shell::WidgetsPrompt prompt;
        QStringList filters;
        QStringList files;
        onNextDialog([&](QDialog* dialog) {
            // fileTypeCombo and listView are object names inside Qt's own file dialog, so the test
            // depends on that dialog being used and not the desktop's.
            auto* box = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            // Without the combo box the loop does not run, and the comparison of filters fails
            // instead of a null pointer being followed.
            for (int i = 0; box && i < box->count(); ++i)
                filters << box->itemText(i);
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            // The folder is read on a thread of the dialog's own.
            QTRY_VERIFY(list->model()->rowCount(list->rootIndex()) >= listed.size());
            // Rows are taken below the view's root index, which is the folder being shown, and so
            // after the filter has been applied.
            for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
                files << list->model()->index(r, 0, list->rootIndex()).data().toString();
            // Sorted so that the comparison does not depend on the order of the view.
            files.sort();
            clickButton(dialog, QDialogButtonBox::Cancel);
        });
        // A cancelled dialog gives an empty name.
        QCOMPARE(prompt.openFileName(QStringLiteral("Import"), folder.path(), filter), QString());
        QCOMPARE(filters, shown);
        QCOMPARE(files, listed);
    }
};

// Widgets need a QApplication, which this main creates.
QTEST_MAIN(TestWidgetsPrompt)
#include "tst_widgetsprompt.moc"
