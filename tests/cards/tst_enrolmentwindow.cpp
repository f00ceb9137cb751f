/*
 * Drives the enrolment window through its named child widgets and checks what it enrols, says,
 * stores and asks of the card drivers. init() prepares fresh folders, an empty enrolment, the
 * English texts and three test drivers; a test puts further drivers or stored choices in place
 * before it constructs a window, because the constructor reads them. Messages and questions go to
 * a scripted prompt that answers for the user, and cleanup() fails a test whose expected prompts
 * did not all come. Cards arrive either by emitting the reader's signal directly or through a
 * simulated reader on a device path.
 */
#include "ReaderPeer.h"
#include "cards/CardDriver.h"
#include "cards/CardLayout.h"
#include "cards/Enrolment.h"
#include "cards/ui/EnrolmentWindow.h"
#include "datastore/State.h"
#include "platform/ProfileFile.h"
#include "reader/Tagwell.h"
#include "support/CopyFiles.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextList.h"
#include "texts/TextTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace cards;

namespace {

// Copies a driver into the test's card driver folder: one of the test drivers, or from the folder
// given the driver the program ships.
void install(const QString& name, const QString& from = QStringLiteral(TEST_DRIVER_DIR))
{
    // The driver folder depends on the temporary folders, so init() must have created those first.
    // A failed check in here marks the running test as failed but returns only from this helper.
    QDir().mkpath(driverFolder());
    QFile::setPermissions(driverFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString to = driverFolder() + name + QStringLiteral(".so");
    // Lets a shipped driver take the place of the test driver that init() installed under the same
    // name.
    QFile::remove(to);
    QVERIFY(testsupport::copyFile(from + name + QStringLiteral(".so"), to));
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The program's English texts, as the language database would give them.
void loadEnglishTexts()
{
    // QUILLON_SOURCE_DIR must point at the source tree when the test runs. The tests compare
    // against English wording, so without this list the messages would not match.
    QFile list(qEnvironmentVariable("QUILLON_SOURCE_DIR") +
               QStringLiteral("/data/language/English.tsv"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QString error;
    const QMap<int, QString> english = texts::parseTextList(list.readAll(), &error);
    // An empty map means that the list could not be parsed, and the parser's own error text is
    // then shown as the reason.
    QVERIFY2(!english.isEmpty(), qPrintable(error));
    for (auto it = english.begin(); it != english.end(); ++it)
        texts::setLangText(it.key(), it.value());
}

// Finds an edit box by its object name. The result is null if the window has no such box, and
// callers use it unchecked, so a renamed widget shows up as a crash in the test.
QLineEdit* box(QWidget& w, const char* name)
{
    return w.findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Picks the entry by its text and not by a number, because the index of a type shifts with the
// drivers installed. Changing the index also makes the window open and close the fields that go
// with the type.
void chooseType(EnrolmentWindow& w, const QString& type)
{
    auto* types = w.findChild<QComboBox*>("cbType");
    const int i = types->findText(type);
    QVERIFY(i >= 0);
    types->setCurrentIndex(i);
}

// Gives access to the window's own reader object, so that a test can emit its signal or look at
// its port.
Tagwell* readerOf(EnrolmentWindow& w)
{
    return w.findChild<Tagwell*>("Tagwell1");
}

} // namespace

// Each test slot runs between init() and cleanup(), which create and remove the folders, the
// prompt and the log path held here. The window under test is a local of each slot, so it is gone
// before cleanup() takes the prompt and folders away.
class TestEnrolmentWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<testsupport::TempFolders> folders;
    // Stands in for the user: a test queues the messages and questions it expects, with their
    // answers, before the action that causes them. A fragment of the message text is enough.
    std::unique_ptr<testsupport::ScriptedPrompt> prompt;
    QString log;

    // Returns the requests that the test drivers wrote to the log, oldest first, without their
    // "register" lines. If the log does not exist the list is empty, which is also how a test sees
    // that no test driver was asked.
    QStringList logged() const
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines =
            QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.removeAll(QStringLiteral("register"));
        return lines;
    }

private slots:
    void init()
    {
        // The folders come first because the log path and the driver folder below are placed
        // inside them.
        folders = std::make_unique<testsupport::TempFolders>();
        prompt = std::make_unique<testsupport::ScriptedPrompt>();
        // The enrolment and the text table outlive a single test, so both are put back to their
        // starting state here.
        enrolment().reset();
        texts::resetTextTable();
        loadEnglishTexts();
        log = folders->root() + QStringLiteral("/requests.log");
        // Tells the test drivers where to write their requests. It has to be set before a window
        // sends the first one.
        qputenv("QUILLON_TEST_DRIVER_LOG", log.toUtf8());
        for (const char* n : {"ZRW36bit", "HID26bit", "DSX33bit"})
            install(n);
    }
    void cleanup()
    {
        // Makes every queued expectation binding: a message that was expected but never shown
        // fails the test here, even if all checks in its body passed. The prompts nobody expected
        // are listed as the reason.
        QVERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join('\n')));
        prompt.reset();
        folders.reset();
    }

    // Each type opens a different set of fields. A driver type takes facility and card number, and
    // the issue code only where it is typed; User Defined opens the layout as well but shuts out
    // the reader; Unknown can come from the reader alone, so its box is ticked and locked and
    // everything typed is closed.
    void typeSelection_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("layoutOpen");
        QTest::addColumn<bool>("cardOpen");
        QTest::addColumn<bool>("issueOpen");
        QTest::addColumn<bool>("readerChecked");
        QTest::addColumn<bool>("readerEnabled");
        QTest::addColumn<bool>("sequentialEnabled");
        QTest::newRow("driver") << "HID26bit" << false << true << false << false << true << true;
        QTest::newRow("issue typed")
            << "ZRW36bit" << false << true << true << false << true << true;
        QTest::newRow("user defined")
            << "User Defined" << true << true << true << false << false << true;
        QTest::newRow("unknown") << "Unknown" << false << false << false << true << false << false;
    }
    void typeSelection()
    {
        QFETCH(QString, type);
        QFETCH(bool, layoutOpen);
        QFETCH(bool, cardOpen);
        QFETCH(bool, issueOpen);
        QFETCH(bool, readerChecked);
        QFETCH(bool, readerEnabled);
        QFETCH(bool, sequentialEnabled);
        EnrolmentWindow w(nullptr, 200);
        auto* types = w.findChild<QComboBox*>("cbType");
        QStringList listed;
        for (int i = 0; i < types->count(); ++i)
            listed << types->itemText(i);
        // The drivers are listed by name, with the two built-in entries behind them. Other tests
        // rely on this order when they store an index.
        QCOMPARE(listed,
                 QStringList({"DSX33bit", "HID26bit", "ZRW36bit", "Unknown", "User Defined"}));
        QCOMPARE(w.windowTitle(), QString("Prox Card Enrolling"));
        chooseType(w, type);
        QCOMPARE(box(w, "Text1_0")->isEnabled(), layoutOpen);
        QCOMPARE(box(w, "Text1_12")->isEnabled(), layoutOpen);
        QCOMPARE(w.findChild<QComboBox*>("cbLParity")->isEnabled(), layoutOpen);
        QCOMPARE(box(w, "txCard")->isEnabled(), cardOpen);
        QCOMPARE(box(w, "txFac")->isEnabled(), cardOpen);
        QCOMPARE(box(w, "txIsu")->isEnabled(), issueOpen);
        QCOMPARE(w.findChild<QCheckBox*>("cbProx")->isChecked(), readerChecked);
        QCOMPARE(w.findChild<QCheckBox*>("cbProx")->isEnabled(), readerEnabled);
        QCOMPARE(w.findChild<QCheckBox*>("ckSeqAdd")->isEnabled(), sequentialEnabled);
        // Building from typed values and reading a card exclude each other, so the button is off
        // while the reader box is ticked.
        QCOMPARE(w.findChild<QPushButton*>("cmdCompile")->isEnabled(), !readerChecked);
        // The issue box is closed for this type, so the window fills in the 0 that goes into the
        // driver request.
        if (type == "HID26bit")
            QCOMPARE(box(w, "txIsu")->text(), QString("0"));
    }

    // The type is stored as its index in the list. With the three test drivers, 4 is User Defined;
    // a number past the end, a negative one or a text falls back to the first entry, DSX33bit.
    void choicesAreStoredAndRestored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("restored");
        QTest::newRow("user defined") << " 4"
                                      << "User Defined";
        QTest::newRow("no such entry") << " 12"
                                       << "DSX33bit";
        QTest::newRow("negative") << "-1"
                                  << "DSX33bit";
        QTest::newRow("text") << "abc"
                              << "DSX33bit";
    }
    void choicesAreStoredAndRestored()
    {
        QFETCH(QString, stored);
        QFETCH(QString, restored);
        // The choice must be in the file before the window exists, because the constructor
        // restores it.
        platform::ProfileFile::write(proxIniPath(), "Reader", "cbType", stored);
        EnrolmentWindow w(nullptr, 200);
        QCOMPARE(w.findChild<QComboBox*>("cbType")->currentText(), restored);
        w.CloseFC();
        QVERIFY(!w.isVisible());
        // The default "x" cannot be a stored choice, so a key that CloseFC() failed to write would
        // show up as a difference.
        QCOMPARE(platform::ProfileFile::read(proxIniPath(), "Reader", "cbProx", "x"), QString("0"));
        QCOMPARE(platform::ProfileFile::read(proxIniPath(), "Reader", "cbType", "x"),
                 QString::number(w.findChild<QComboBox*>("cbType")->currentIndex()));
    }
    // Nine more drivers bring the list to 14 entries, 12 drivers and the two built-in ones, so
    // index 10 exists. The stored text is a blank and two digits; reading only its first two
    // characters would give 1.
    void indexTenRestoresTheWholeNumber()
    {
        for (int i = 0; i < 9; ++i)
            install(QString("Extra%1").arg(i));
        platform::ProfileFile::write(proxIniPath(), "Reader", "cbType", " 10");
        EnrolmentWindow w(nullptr, 200);
        QCOMPARE(w.findChild<QComboBox*>("cbType")->currentIndex(), 10);
    }

    void driverBuild()
    {
        EnrolmentWindow w(nullptr, 200);
        // The window is shown so that the later check for a hidden window proves that the build
        // closed it.
        w.show();
        chooseType(w, "HID26bit");
        box(w, "txFac")->setText("12");
        box(w, "txCard")->setText("345");
        prompt->expectMessage("Card enrolled for the selected user: HID26bit, facility 12, card "
                              "number 345.");
        QTest::mouseClick(w.findChild<QPushButton*>("cmdCompile"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(enrolment().EnrolledCards.size(), 1);
        const EnrolledCard& c = enrolment().EnrolledCards[0];
        QCOMPARE(c.rawCardData, QString("0000000C0159"));
        QCOMPARE(c.bitLength, QString("26"));
        QCOMPARE(c.typeName, QString("HID26bit"));
        // One typed card means one encode request, with the issue code 0 that the window filled
        // in.
        QCOMPARE(logged(), QStringList({"False|HID26bit|12|345|0|"}));
    }
    // A run makes one encode request for each card. The first number is sent and enrolled as
    // typed, 00100, while the following ones are counted up and written without leading zeros, 101
    // to 104.
    void sequentialDriverBuildUsesOneLoad()
    {
        EnrolmentWindow w(nullptr, 200);
        chooseType(w, "HID26bit");
        w.findChild<QCheckBox*>("ckSeqAdd")->setChecked(true);
        box(w, "txFac")->setText("1");
        box(w, "txCard")->setText("00100");
        prompt->expectInput("How many Cards?", QString("5"));
        prompt->expectMessage("5 cards enrolled for the selected user and those after it: "
                              "HID26bit, facility 1, card numbers 00100 to 104.");
        w.buildCardData();
        QCOMPARE(enrolment().EnrolledCards.size(), 5);
        QCOMPARE(enrolment().EnrolledCards[0].cardNumber, QString("00100"));
        QCOMPARE(enrolment().EnrolledCards[4].cardNumber, QString("104"));
        QCOMPARE(logged(), QStringList({"False|HID26bit|1|00100|0|", "False|HID26bit|1|101|0|",
                                        "False|HID26bit|1|102|0|", "False|HID26bit|1|103|0|",
                                        "False|HID26bit|1|104|0|"}));
    }
    // An empty count means a single card with Sequential Add off. The message column holds just
    // the part of the text that identifies the reason, and after each refusal the window must stay
    // open with nothing enrolled.
    void refusedBuilds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank card") << "HID26bit"
                                    << ""
                                    << ""
                                    << "can not be blank";
        QTest::newRow("count not a number") << "HID26bit"
                                            << "abc"
                                            << "5"
                                            << "whole number";
        QTest::newRow("count zero") << "HID26bit"
                                    << "0"
                                    << "5"
                                    << "whole number";
        // One above 2147483647, the highest value accepted; the message names that limit.
        QTest::newRow("card too large") << "HID26bit"
                                        << ""
                                        << "2147483648"
                                        << "2147483647";
        QTest::newRow("bad answer") << "BadAnswer"
                                    << ""
                                    << "5"
                                    << "no valid card data";
        QTest::newRow("no CardProcess") << "NoProcess"
                                        << ""
                                        << "5"
                                        << "has no CardProcess";
        QTest::newRow("no parity chosen") << "User Defined"
                                          << ""
                                          << "5"
                                          << "Even or Odd";
        QTest::newRow("bad layout name") << "User Defined"
                                         << ""
                                         << "5"
                                         << "A layout name must not be empty";
    }
    void refusedBuilds()
    {
        QFETCH(QString, type);
        QFETCH(QString, count);
        QFETCH(QString, card);
        QFETCH(QString, message);
        // Both must be in the folder before the window is constructed, or the type list would not
        // offer them.
        install("BadAnswer");
        install("NoProcess");
        EnrolmentWindow w(nullptr, 200);
        w.show();
        chooseType(w, type);
        box(w, "txFac")->setText("1");
        box(w, "txCard")->setText(card);
        if (!count.isEmpty()) {
            w.findChild<QCheckBox*>("ckSeqAdd")->setChecked(true);
            prompt->expectInput("How many Cards?", count);
        }
        // Bit length 10, card number 4 bits at 6, facility 4 bits at 2. The lengths add up, so the
        // missing parity kind is what gets the layout refused.
        if (type == "User Defined") {
            // The 10-bit layout, no parity kind chosen.
            for (const auto& [name, value] :
                 {std::pair{"Text1_0", "10"}, std::pair{"Text1_3", "6"}, std::pair{"Text1_4", "4"},
                  std::pair{"Text1_5", "2"}, std::pair{"Text1_6", "4"}})
                box(w, name)->setText(value);
            // Either the parity kinds or the name cannot be built. The question to save comes
            // first; answered Yes, a refused layout is still not saved.
            if (message.startsWith("A layout name")) {
                // With both kinds chosen the layout itself can be built, which leaves the brackets
                // in the name as the reason for the refusal.
                w.findChild<QComboBox*>("cbLParity")->setCurrentText("Even");
                w.findChild<QComboBox*>("cbRParity")->setCurrentText("Odd");
                w.findChild<QComboBox*>("cbGenType")->setEditText("Bad[1]");
            }
            prompt->expectMessage("save this new card type?", platform::MsgAnswer::Yes);
        }
        prompt->expectMessage(message);
        w.buildCardData();
        QVERIFY(w.isVisible());
        QVERIFY(enrolment().EnrolledCards.isEmpty());
        // Answering Yes to the question is not enough to write the file: the layout and its name
        // have to be accepted first.
        QVERIFY(!QFile::exists(genericIniPath()));
    }
    void layoutBuildSavesTheLayout()
    {
        EnrolmentWindow w(nullptr, 200);
        chooseType(w, "User Defined");
        w.findChild<QComboBox*>("cbGenType")->setEditText("Ten bits");
        // These run parallel to the box names below: bit length, then offset and length of card
        // number, facility, issue code, left parity and right parity. The parity kinds are combo
        // boxes and are set separately.
        const QStringList values = {"10", "6", "4", "2", "4", "0", "0", "2", "4", "6", "4"};
        const char* names[] = {"Text1_0", "Text1_3", "Text1_4",  "Text1_5",  "Text1_6", "Text1_7",
                               "Text1_8", "Text1_9", "Text1_10", "Text1_11", "Text1_12"};
        for (int i = 0; i < 11; ++i)
            box(w, names[i])->setText(values[i]);
        w.findChild<QComboBox*>("cbLParity")->setCurrentText("Even");
        w.findChild<QComboBox*>("cbRParity")->setCurrentText("Odd");
        box(w, "txFac")->setText("5");
        box(w, "txCard")->setText("3");
        prompt->expectMessage("save this new card type?", platform::MsgAnswer::Yes);
        prompt->expectMessage("Ten bits, facility 5, card number 3.");
        w.buildCardData();
        QCOMPARE(enrolment().EnrolledCards.size(), 1);
        // Facility 5 is 0101 and card 3 is 0011. Even over the first gives 0 and Odd over the
        // second gives 1, so the bits 0 0101 0011 1 make 0A7.
        QCOMPARE(enrolment().EnrolledCards[0].rawCardData, QString("0000000000A7"));
        QCOMPARE(enrolment().EnrolledCards[0].typeName, QString("Ten bits"));
        QCOMPARE(enrolment().EnrolledCards[0].bitLength, QString("10"));
        QCOMPARE(platform::ProfileFile::sectionNames(genericIniPath()), QStringList({"Ten bits"}));
        // A second window must find the saved layout in the file and show its name, numbers and
        // parity kinds without any input.
        EnrolmentWindow again(nullptr, 200);
        QCOMPARE(again.findChild<QComboBox*>("cbGenType")->currentText(), QString("Ten bits"));
        QCOMPARE(box(again, "Text1_11")->text(), QString("6"));
        QCOMPARE(again.findChild<QComboBox*>("cbRParity")->currentText(), QString("Odd"));
    }

    // An empty Bit Length is not treated like the refused builds: the window closes and leaves one
    // entry whose raw data is empty. The number of entries alone therefore does not tell whether a
    // card was enrolled.
    void layoutWithoutBitLengthSaysNothingWasEnrolled()
    {
        EnrolmentWindow w(nullptr, 200);
        w.show();
        chooseType(w, "User Defined");
        box(w, "Text1_0")->clear();
        box(w, "txFac")->setText("5");
        box(w, "txCard")->setText("3");
        prompt->expectMessage("Nothing was enrolled: the layout has no Bit Length.");
        w.buildCardData();
        QVERIFY(!w.isVisible());
        QCOMPARE(enrolment().EnrolledCards.size(), 1);
        QVERIFY(enrolment().EnrolledCards[0].rawCardData.isEmpty());
    }

    // In the count column an empty text means that no question is expected, while "<empty>" means
    // that the question comes and is answered with nothing, which gives one card. A count above
    // 100 is cut to 100, so 150 cards from 345 end at 444.
    void readerPath_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("sequential");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("valid");
        QTest::addColumn<int>("cards");
        QTest::addColumn<QString>("told");
        QTest::newRow("driver, one")
            << "HID26bit" << false << ""
            << "True" << 1
            << "Card enrolled for the selected user: HID26bit, facility 12, card "
               "number 345.";
        QTest::newRow("driver, 150 gives 100")
            << "HID26bit" << true << "150"
            << "True" << 100
            << "100 cards enrolled for the selected user and those after it: "
               "HID26bit, facility 12, card numbers 345 to 444.";
        QTest::newRow("driver, empty count")
            << "HID26bit" << true << "<empty>"
            << "True" << 1 << "HID26bit, facility 12, card number 345.";
        QTest::newRow("unknown, sequential")
            << "Unknown" << true << ""
            << "True" << 1
            << "as Unknown (26 bits, raw data 0000000C0159). Its facility and "
               "card number are not known";
        QTest::newRow("invalid read") << "HID26bit" << false << ""
                                      << "False" << 0 << "nothing was enrolled";
    }
    void readerPath()
    {
        QFETCH(QString, type);
        QFETCH(bool, sequential);
        QFETCH(QString, count);
        QFETCH(QString, valid);
        QFETCH(int, cards);
        QFETCH(QString, told);
        EnrolmentWindow w(nullptr, 200);
        w.show();
        chooseType(w, type);
        w.findChild<QCheckBox*>("cbProx")->setChecked(true);
        w.findChild<QCheckBox*>("ckSeqAdd")->setChecked(sequential);
        // The refusal is expected after the box is ticked because it comes with the read and not
        // with the tick. The card is still enrolled, as a single one.
        if (type == "Unknown" && sequential)
            prompt->expectMessage("Unknown card types can not be sequentially added.");
        if (!count.isEmpty())
            prompt->expectInput("100 Maximum", count == "<empty>" ? QString() : count);
        prompt->expectMessage(told);
        // Emitting the signal by hand skips the port and its protocol. The arguments are the raw
        // data, the bit length and whether the read was valid, all as text.
        emit readerOf(w)->CardRead("0000000C0159", "26", valid);
        // A read that enrolled nothing leaves the window open for the next.
        QCOMPARE(w.isVisible(), cards == 0);
        QCOMPARE(enrolment().EnrolledCards.size(), cards);
        if (cards == 0)
            return;
        const EnrolledCard& first = enrolment().EnrolledCards[0];
        QCOMPARE(first.rawCardData, QString("0000000C0159"));
        QCOMPARE(first.bitLength, QString("26"));
        if (type == "Unknown") {
            QCOMPARE(first.typeName, QString("Unknown"));
            // No driver decodes an unknown card, so it is kept as raw data and bit length without
            // a facility or card number.
            QVERIFY(first.facility.isEmpty() && first.cardNumber.isEmpty());
            return;
        }
        QCOMPARE(first.facility, QString("12"));
        QCOMPARE(first.cardNumber, QString("345"));
        // The run counts the card that was read, so 100 cards from 345 end at 345 + 100 - 1 = 444.
        QCOMPARE(enrolment().EnrolledCards.last().cardNumber, QString::number(345 + cards - 1));
        // The last four hex digits are the card number: 444 is 1BC, which gives 0000000C01BC.
        QCOMPARE(enrolment().EnrolledCards.last().rawCardData,
                 QString("0000000C%1").arg(345 + cards - 1, 4, 16, QChar('0')).toUpper());
        // The card that was read is decoded first; the facility and card number for the rest of
        // the run come from that answer.
        QCOMPARE(logged().first(), QString("True|0000000C0159"));
    }

    // A value the 26-bit card cannot hold is refused before its driver is asked, naming the field
    // at fault and what the card holds; the window stays open for the value to be put right.
    void outOfRangeFieldIsNamed_data()
    {
        QTest::addColumn<QString>("facility");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("count"); // empty: one card, Sequential Add off
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("enrolled");
        QTest::newRow("facility 300")
            << "300"
            << "100"
            << ""
            << "Facility 300 is too large for a HID26bit card: its facility is 0 to 255 and its "
               "card number 0 to 65535. Nothing was enrolled."
            << false;
        QTest::newRow("card number 65536")
            << "12"
            << "65536"
            << ""
            << "Card number 65536 is too large for a HID26bit card: its card number is 0 to 65535 "
               "and its facility 0 to 255. Nothing was enrolled."
            << false;
        // The end of a run is its start plus the count less one: 65533 + 5 - 1 = 65537 is refused
        // as a whole, while 65531 + 5 - 1 = 65535 just fits.
        QTest::newRow("a run past 65535")
            << "12"
            << "65533"
            << "5"
            << "The run of 5 cards from card number 65533 would end at 65537, too large for a "
               "HID26bit card: its card number is 0 to 65535. Nothing was enrolled."
            << false;
        QTest::newRow("the highest values")
            << "255"
            << "65535"
            << ""
            << "Card enrolled for the selected user: HID26bit, facility 255, card number 65535."
            << true;
        QTest::newRow("a run up to 65535") << "0"
                                           << "65531"
                                           << "5"
                                           << "card numbers 65531 to 65535." << true;
    }
    void outOfRangeFieldIsNamed()
    {
        QFETCH(QString, facility);
        QFETCH(QString, card);
        QFETCH(QString, count);
        QFETCH(QString, told);
        QFETCH(bool, enrolled);
        install(QStringLiteral("HID26bit"), QStringLiteral(SHIPPED_DRIVER_DIR));
        EnrolmentWindow w(nullptr, 200);
        w.show();
        chooseType(w, "HID26bit");
        box(w, "txFac")->setText(facility);
        box(w, "txCard")->setText(card);
        if (!count.isEmpty()) {
            w.findChild<QCheckBox*>("ckSeqAdd")->setChecked(true);
            prompt->expectInput("How many Cards?", count);
        }
        prompt->expectMessage(told);
        QTest::mouseClick(w.findChild<QPushButton*>("cmdCompile"), Qt::LeftButton);
        QCOMPARE(w.isVisible(), !enrolled);
        // An empty count converts to 0, which stands for a single card here.
        QCOMPARE(enrolment().EnrolledCards.size(), enrolled ? std::max(1, count.toInt()) : 0);
        // Both accepted rows end at card number 65535, hence the fixed FFFF. The facility fills
        // the two digits before it, FF for 255 and 00 for 0.
        if (enrolled)
            QCOMPARE(enrolment().EnrolledCards.last().rawCardData,
                     QStringLiteral("000000%1FFFF")
                         .arg(facility.toInt(), 2, 16, QLatin1Char('0'))
                         .toUpper());
    }

    // A read the reader spoiled tells the user to hold the card again, and the window, still
    // listening, enrols the card held again.
    void spoiledReadWaitsForTheNextRead()
    {
        install(QStringLiteral("HID26bit"), QStringLiteral(SHIPPED_DRIVER_DIR));
        peers::ReaderPeer peer;
        const QString path = peer.devicePath();
        // The window opens its reader by port number, and the mapping sends that number to the
        // simulated device. The function keeps its own copy of the path because the mapping is
        // static and outlives this slot's locals.
        Tagwell::setDevicePathMapping([path](int) { return path; });
        datastore::current().CommPortNo = 1;
        EnrolmentWindow w(nullptr, 200);
        w.show();
        chooseType(w, "HID26bit");
        w.findChild<QCheckBox*>("cbProx")->setChecked(true);
        prompt->expectMessage("The card was not read correctly, so nothing was enrolled. Hold the "
                              "card to the reader again.");
        // The fault has to be set before the card is presented, so that it spoils this read.
        peer.inject(peers::ReaderFault::BadCheck);
        peer.present(peers::ReaderCard::wiegand26(12, 345));
        // The read arrives through the event loop, so the check is repeated while events are
        // processed until the message has been shown.
        QTRY_VERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join('\n')));
        QVERIFY(w.isVisible());
        QVERIFY(readerOf(w)->isPortOpen());
        QVERIFY(enrolment().EnrolledCards.isEmpty());

        // Queued only now, so the first read could not have used it up. No fault is set again, and
        // the same card must go through.
        prompt->expectMessage("Card enrolled for the selected user: HID26bit, facility 12, card "
                              "number 345.");
        peer.present(peers::ReaderCard::wiegand26(12, 345));
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(enrolment().EnrolledCards.size(), 1);
        QCOMPARE(enrolment().EnrolledCards[0].rawCardData, QString("0000000C0159"));
        // The port number and the mapping are shared by all tests in the program, so they go back
        // to having no reader.
        datastore::current().CommPortNo = 0;
        Tagwell::setDevicePathMapping({});
    }

    // A run from a card read that would pass the 26-bit card's highest number is refused by name,
    // and the window waits for another read.
    void readRunPastTheCardsRangeIsRefused()
    {
        install(QStringLiteral("HID26bit"), QStringLiteral(SHIPPED_DRIVER_DIR));
        peers::ReaderPeer peer;
        const QString path = peer.devicePath();
        Tagwell::setDevicePathMapping([path](int) { return path; });
        datastore::current().CommPortNo = 1;
        EnrolmentWindow w(nullptr, 200);
        w.show();
        chooseType(w, "HID26bit");
        w.findChild<QCheckBox*>("cbProx")->setChecked(true);
        w.findChild<QCheckBox*>("ckSeqAdd")->setChecked(true);
        // The count is asked once the card has been read, and the range is checked after that:
        // 65530 + 10 - 1 = 65539. The prompts are queued in the same order.
        prompt->expectInput("100 Maximum", QString("10"));
        prompt->expectMessage("The run of 10 cards from card number 65530 would end at 65539, too "
                              "large for a HID26bit card: its card number is 0 to 65535.");
        peer.present(peers::ReaderCard::wiegand26(12, 65530));
        QTRY_VERIFY2(prompt->allAnswered(), qPrintable(prompt->unexpected().join('\n')));
        QVERIFY(w.isVisible());
        QVERIFY(enrolment().EnrolledCards.isEmpty());
        datastore::current().CommPortNo = 0;
        Tagwell::setDevicePathMapping({});
    }

    void readsTheSimulatedReader()
    {
        peers::ReaderPeer peer;
        const QString path = peer.devicePath();
        Tagwell::setDevicePathMapping([path](int) { return path; });
        datastore::current().CommPortNo = 1;
        EnrolmentWindow w(nullptr, 200);
        w.show();
        chooseType(w, "HID26bit");
        w.findChild<QCheckBox*>("cbProx")->setChecked(true);
        // Ticking the reader box is what opens the port, so the mapping and the port number have
        // to be in place before it.
        QVERIFY(readerOf(w)->isPortOpen());
        prompt->expectMessage("HID26bit, facility 12, card number 345.");
        peer.present(peers::ReaderCard::wiegand26(12, 345));
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(enrolment().EnrolledCards.size(), 1);
        QCOMPARE(enrolment().EnrolledCards[0].rawCardData, QString("0000000C0159"));
        QCOMPARE(enrolment().EnrolledCards[0].cardNumber, QString("345"));
        QCOMPARE(enrolment().EnrolledCards[0].bitLength, QString("26"));
        // Enrolling the card closes the window and must also release the port.
        QVERIFY(!readerOf(w)->isPortOpen());
        // Reading drops the blank in front of a value, so the stored form has to be checked in the
        // file itself below.
        QCOMPARE(platform::ProfileFile::read(proxIniPath(), "Reader", "cbProx", "x"), QString("1"));
        // Stored with the blank the reader's own files have.
        QFile ini(proxIniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("cbProx= 1\r\n"));
        datastore::current().CommPortNo = 0;
        Tagwell::setDevicePathMapping({});
    }

    // The 26-bit driver the program ships, as an installer meets it: listed first, chosen by
    // default, and a card from the reader enrolled with its facility and number.
    void shippedDriverEnrolsA26BitCardFromTheReader()
    {
        // With the other two drivers gone, HID26bit moves to the first place in the list, which is
        // the default when no choice is stored. That is why no type is chosen in this test.
        for (const char* n : {"ZRW36bit", "DSX33bit"})
            QFile::remove(driverFolder() + QString::fromLatin1(n) + QStringLiteral(".so"));
        install(QStringLiteral("HID26bit"), QStringLiteral(SHIPPED_DRIVER_DIR));
        peers::ReaderPeer peer;
        const QString path = peer.devicePath();
        Tagwell::setDevicePathMapping([path](int) { return path; });
        datastore::current().CommPortNo = 1;
        EnrolmentWindow w(nullptr, 200);
        w.show();
        QCOMPARE(w.findChild<QComboBox*>("cbType")->currentText(), QString("HID26bit"));
        w.findChild<QCheckBox*>("cbProx")->setChecked(true);
        prompt->expectMessage("Card enrolled for the selected user: HID26bit, facility 12, card "
                              "number 345.");
        peer.present(peers::ReaderCard::wiegand26(12, 345));
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(enrolment().EnrolledCards.size(), 1);
        const EnrolledCard& c = enrolment().EnrolledCards[0];
        QCOMPARE(c.typeName, QString("HID26bit"));
        QCOMPARE(c.facility, QString("12"));
        QCOMPARE(c.cardNumber, QString("345"));
        QCOMPARE(c.rawCardData, QString("0000000C0159"));
        QCOMPARE(c.bitLength, QString("26"));
        QVERIFY(logged().isEmpty()); // the shipped driver, not the test driver, answered
        datastore::current().CommPortNo = 0;
        Tagwell::setDevicePathMapping({});
    }

    // The rows speak to the shipped driver in its own request format. It has to refuse whatever
    // does not fit: a facility above 255, a card number above 65535, wrong or missing fields,
    // another type's name, and raw data that is not 12 hex digits.
    void shippedDriverRequests_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("answer"); // empty: refused
        QTest::newRow("decode") << "True|0000000C0159"
                                << "HID26bit|12|345|0000000C0159|0|";
        QTest::newRow("decode, highest") << "True|000000FFFFFF"
                                         << "HID26bit|255|65535|000000FFFFFF|0|";
        // A 26-bit card has 8 + 16 = 24 bits besides its parity. The 1 in front of 0C0159 is the
        // 25th bit, so no facility and card number could stand for this value.
        QTest::newRow("decode, more than 24 bits") << "True|0000010C0159"
                                                   << "";
        QTest::newRow("decode, short") << "True|0C0159"
                                       << "";
        QTest::newRow("decode, not hex") << "True|0000000C01G9"
                                         << "";
        QTest::newRow("encode") << "False|HID26bit|12|345|0|"
                                << "0000000C0159";
        // Leading zeros do not change the number, so the raw data equals that of 12 and 345.
        QTest::newRow("encode, leading zeros") << "False|HID26bit|012|00345|0|"
                                               << "0000000C0159";
        QTest::newRow("encode, highest") << "False|HID26bit|255|65535|0|"
                                         << "000000FFFFFF";
        QTest::newRow("encode, facility 256") << "False|HID26bit|256|345|0|"
                                              << "";
        QTest::newRow("encode, card 65536") << "False|HID26bit|12|65536|0|"
                                            << "";
        QTest::newRow("encode, not digits") << "False|HID26bit|1a|345|0|"
                                            << "";
        QTest::newRow("encode, empty card") << "False|HID26bit|12||0|"
                                            << "";
        QTest::newRow("encode, other type") << "False|ZRW36bit|12|345|0|"
                                            << "";
        QTest::newRow("encode, fields missing") << "False|HID26bit|12|"
                                                << "";
    }
    void shippedDriverRequests()
    {
        QFETCH(QString, request);
        QFETCH(QString, answer);
        QString error;
        // The driver is loaded from where it was built and asked directly, without a window, so a
        // failure here lies in the driver or its loading.
        const std::unique_ptr<CardDriver> driver = CardDriver::load(
            QStringLiteral(SHIPPED_DRIVER_DIR), QStringLiteral("HID26bit"), &error);
        QVERIFY2(driver, qPrintable(error));
        // A refusal is a missing answer, which is turned into an empty text to compare with the
        // rows.
        QCOMPARE(driver->process(request).value_or(QString()), answer);
    }

    // Both ways out must do the same: hide the window, reject the dialog and set EnrolCancelled,
    // which tells the caller that the user gave up.
    void cancelAndEscape_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Esc") << true;
    }
    void cancelAndEscape()
    {
        QFETCH(bool, escape);
        EnrolmentWindow w(nullptr, 200);
        w.show();
        // Shows that the flag is clear while the window is open, so the check at the end proves
        // that leaving the window set it.
        QVERIFY(!enrolment().EnrolCancelled);
        if (escape)
            QTest::keyClick(&w, Qt::Key_Escape);
        else
            QTest::mouseClick(w.findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(enrolment().EnrolCancelled);
    }
};

// Widgets need a full QApplication, which this macro creates. The moc output is included because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestEnrolmentWindow)
#include "tst_enrolmentwindow.moc"
