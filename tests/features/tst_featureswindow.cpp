// The Programmable Features window, offscreen: its shape per model, clicks reaching the row, the
// door-number change with the Lock Data window open (and with a failure), the reports, and the
// refresh after a receive from the simulated lock.
#include "../lockdata/LockFixture.h"
#include "../transfer/TransferFixture.h"

#include "datastore/CurrentLock.h"
#include "features/ui/FeaturesWindow.h"
#include "shell/ui/MainWindow.h"
#include "support/PdfText.h"
#include "users/ui/LockDataWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

using features::FormControl;
using features::ui::FeaturesWindow;

namespace {

// Reads the stored value straight from the lock's own feature table, past the window, so a test
// sees what was really saved. Names can't be bound as parameters, so they are quoted and put into
// the statement.
QVariant featureValue(LockFixture& fx, int lockNo, const QString& column)
{
    return fx.conn().scalar(
        QStringLiteral("SELECT %1 FROM %2")
            .arg(platform::Database::quoteIdentifier(column),
                 platform::Database::quoteIdentifier(accounts::featureTableName(lockNo))));
}

// Changes the table without telling any window. There is no WHERE, so it sets the column in every
// row of that lock's table. Call it before load() if the window is to show the value.
void setFeature(LockFixture& fx, int lockNo, const QString& column, const QVariant& value)
{
    fx.conn().execute(
        QStringLiteral("UPDATE %1 SET %2 = ?")
            .arg(platform::Database::quoteIdentifier(accounts::featureTableName(lockNo)),
                 platform::Database::quoteIdentifier(column)),
        {value});
}

// The lock's Accounts row, as New Lock makes it.
void registerLock(LockFixture& fx, int lockNo, int door, const QString& description)
{
    // Gives the lock a door number and description in Accounts, which the door-number change reads
    // and updates. Model is VK2 for every lock; loadPerModel still expects the tested model in the
    // title, so the title does not take it from here.
    fx.conn().execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, DoorNo, "
                                     "Version, Model) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {description, QStringLiteral("User Data %1").arg(lockNo), lockNo, lockNo,
                       door, QStringLiteral("3.0"), QStringLiteral("VK2")});
}

// Looks through all descendants by object name and type. A missing control ends the run with its
// name, so callers can use the result without a check. The widget keeps ownership.
template <typename T> T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

} // namespace

class TestFeaturesWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<LockFixture> fx;

private slots:
    // Each test and each data row gets its own fixture and so its own database. Texts are set to
    // "T" and their number, which lets a test expect a message by its number, whatever the
    // language.
    void init()
    {
        fx = std::make_unique<LockFixture>();
        for (int n : {1017, 1179, 1180, 1490, 2285, 2286, 2488, 1297, 1300, 1363, 1575, 2490, 2491,
                      2492, 2493, 2494, 1298, 1299})
            texts::setLangText(n, QStringLiteral("T%1").arg(n));
        for (int d = 1; d <= 24; ++d)
            texts::setLangText(1180 + d, QStringLiteral("Rule %1").arg(d));
    }
    // This is what gives the expectMessage and expectPrinter calls their force: a prompt that was
    // expected but never came, or one that came unannounced, fails the test here. Windows local to
    // a test are already destroyed when the fixture goes.
    void cleanup()
    {
        QVERIFY2(fx->prompt->allAnswered(), qPrintable(fx->prompt->unexpected().join(" / ")));
        fx.reset();
    }

    // In tabs, each digit is one tab from left to right, 1 for usable: "1011" would mean that only
    // the second is off. The enabled and disabled lists hold control names with exactly one space
    // between them, as they are split at each space.
    void loadPerModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("tabs");
        QTest::addColumn<QString>("combo3");
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("disabled");
        QTest::newRow("VR2") << "VR2"
                             << "1110"
                             << "5 10 15"
                             << "Check2 Text1"
                             << "Combo6 Check15";
        QTest::newRow("VR1") << "VR1"
                             << "1010"
                             << "5 10 15"
                             << "Check2 cbDoorNo"
                             << "Text1";
        QTest::newRow("VR5") << "VR5"
                             << "1110"
                             << "3 10 15"
                             << "Combo6 Check15 Combo4"
                             << "Check2";
        QTest::newRow("VK2") << "VK2"
                             << "1110"
                             << "3 10 15"
                             << "Check4"
                             << "ckEnbDoorAjar";
        QTest::newRow("VR6") << "VR6"
                             << "1101"
                             << "3 10 15"
                             << "ckPrvEnbl"
                             << "Check4";
        QTest::newRow("VK4") << "VK4"
                             << "1100"
                             << "3 10 15"
                             << "ckEnbDoorAjar cbDoorAjarTime"
                             << "Check5";
    }
    void loadPerModel()
    {
        QFETCH(QString, model);
        QFETCH(QString, tabs);
        QFETCH(QString, combo3);
        QFETCH(QString, enabled);
        QFETCH(QString, disabled);
        fx->addLock(1, model);
        registerLock(*fx, 1, 1, "Front Door");
        // The window takes the lock from the current-lock state the fixture has set, so the lock
        // must be added before load().
        FeaturesWindow w;
        QVERIFY(w.load());
        QVERIFY(datastore::current().Form18Open);
        QString usable;
        for (int t = 0; t < 4; ++t)
            usable += w.tabs()->isTabEnabled(t) ? '1' : '0';
        QCOMPARE(usable, tabs);
        QStringList entries;
        auto* c3 = child<QComboBox>(w, "Combo3");
        for (int i = 0; i < c3->count(); ++i)
            entries << c3->itemText(i);
        QCOMPARE(entries.join(' '), combo3);
        // Searching for QWidget finds the control whatever its type. isEnabled() is also false
        // when a parent is disabled, so a control can count as disabled through the page it sits
        // on.
        for (const QString& n : enabled.split(' '))
            QVERIFY2(w.findChild<QWidget*>(n)->isEnabled(), qPrintable(n));
        for (const QString& n : disabled.split(' '))
            QVERIFY2(!w.findChild<QWidget*>(n)->isEnabled(), qPrintable(n));
        QVERIFY(
            w.windowTitle().startsWith(QStringLiteral("T1490 ") + model + " (Site-Front Door)"));
        QVERIFY(!w.windowTitle().contains('&'));
        // The door list: own door first, then the free ones.
        auto* doors = child<QComboBox>(w, "cbDoorNo");
        QCOMPARE(doors->itemText(0), QStringLiteral("1"));
        QCOMPARE(doors->itemText(1), QStringLiteral("2"));
        // The lock's own door is listed once, at the top, and not again among the free ones.
        QCOMPARE(doors->count(), 96);
    }

    void clicksReachTheRow()
    {
        fx->addLock(1, "VK2");
        // Feature6 starts on so that the test can see it go off: ticking Check15 must clear
        // Check4, both on screen and in the table. A ticked box is stored as -1 and a cleared one
        // as 0.
        setFeature(*fx, 1, "Feature6", true);
        FeaturesWindow w;
        QVERIFY(w.load());
        auto* relay = child<QCheckBox>(w, "Check15");
        // The page is brought forward and the window shown before the click, so that the box has
        // its real height when the click position is worked out from it.
        w.tabs()->setCurrentIndex(1);
        w.show();
        // On the box itself: a check box takes clicks on its square and its caption only.
        QTest::mouseClick(relay, Qt::LeftButton, {}, QPoint(6, relay->height() / 2));
        QVERIFY(relay->isChecked());
        QVERIFY(!child<QCheckBox>(w, "Check4")->isChecked());
        QCOMPARE(featureValue(*fx, 1, "StatusRelay").toInt(), -1);
        QCOMPARE(featureValue(*fx, 1, "Feature6").toInt(), 0);
        // A choice from a list is stored at once.
        auto* attempts = child<QComboBox>(w, "Combo1");
        // activated is the signal of a user's choice; setCurrentIndex would not send it. Index 3
        // is the fourth entry and is stored as 4.
        emit attempts->activated(3);
        QCOMPARE(featureValue(*fx, 1, "Feature4").toInt(), 4);
    }

    void missingColumnCountsAsLoaded()
    {
        fx->addLock(1, "VR5");
        // The table is rebuilt with four columns only. Its row is copied along, so the case tested
        // is a row with columns missing, not an empty table. Feature1 is here the name of lock 1's
        // table and also of a column in it.
        fx->conn().execute(QStringLiteral("ALTER TABLE [Feature1] RENAME TO [FeatureOld]"));
        fx->conn().execute(QStringLiteral("CREATE TABLE [Feature1] AS SELECT LockID, Feature1, "
                                          "Feature2, Feature3 FROM FeatureOld"));
        // The user is told once, yet load() succeeds and the window counts as open; the control
        // without its column is merely disabled.
        fx->prompt->expectMessage("T1575");
        FeaturesWindow w;
        QVERIFY(w.load());
        QVERIFY(datastore::current().Form18Open);
        QVERIFY(!child<QCheckBox>(w, "Check3")->isEnabled());
    }

    void emptyTableOpensEmptyAndReportsNothingToPrint()
    {
        fx->addLock(1, "VK2");
        // The table stays and only its row goes. load() still returns true, so hasRow() is what
        // tells an empty window from a filled one.
        fx->conn().execute(QStringLiteral("DELETE FROM [Feature1]"));
        FeaturesWindow w;
        QVERIFY(w.load());
        QVERIFY(!w.hasRow());
        // Said before anything is asked: no print dialog, no file.
        fx->prompt->expectMessage("Nothing to print");
        w.printReport();
        QVERIFY(fx->prompt->printedDocuments().isEmpty());
    }

    void doorNumberChange()
    {
        fx->addLock(1, "VK2");
        fx->addLock(2, "VK2", "Back Door");
        // Lock 1 is made current again after both are added, because both windows open on the
        // current lock.
        fx->useLock(1, "VK2");
        registerLock(*fx, 1, 1, "Front Door");
        registerLock(*fx, 2, 2, "Back Door");
        // A global user in slot 5 of lock 1, at door 1 and enabled there; two slots share a code,
        // so a normal load of Lock Data tells about duplicates.
        fx->conn().execute(
            QStringLiteral("UPDATE Users SET UserInLock = ?, UserEnabled = ? WHERE UserID = 7"),
            {QStringLiteral("01"), QStringLiteral("01")});
        fx->setSlot(5, "GblUsNo", 7);
        fx->setSlot(6, "Code", "123456");
        fx->setSlot(7, "Code", "123456");

        shell::MainWindow main;
        // Both window kinds must be registered before showChild can create them by their form
        // names.
        users::registerLockDataWindow();
        features::ui::registerFeaturesWindow();
        // Expected once only. If Lock Data told about the duplicates again when it reopens after
        // the door change, cleanup would report an unexpected message.
        fx->prompt->expectMessage("Duplicate codes:");
        QVERIFY(main.showChild("Form1"));
        // A QPointer turns null when its widget is deleted, so the check further down proves that
        // the old window was destroyed and a new one made, not that the same one was reloaded.
        QPointer<QWidget> lockData = main.childWindow("Form1");
        auto* w = qobject_cast<FeaturesWindow*>(main.showChild("Form18"));
        QVERIFY(w);

        auto* doors = child<QComboBox>(*w, "cbDoorNo");
        const int index = doors->findText("9");
        // Index 0 is the lock's present door and -1 means not found, so this makes sure that 9 is
        // on offer as a different door.
        QVERIFY(index > 0);
        emit doors->activated(index);

        // The new number must arrive everywhere together: in the lock's feature table, its
        // Accounts row, the masks of its global users and the current-lock state.
        QCOMPARE(featureValue(*fx, 1, "DoorNo").toInt(), 9);
        QCOMPARE(fx->conn().scalar("SELECT DoorNo FROM Accounts WHERE LockID = 1").toInt(), 9);
        QCOMPARE(fx->conn().scalar("SELECT UserInLock FROM Users WHERE UserID = 7").toString(),
                 QStringLiteral("0100"));
        QCOMPARE(fx->conn().scalar("SELECT UserEnabled FROM Users WHERE UserID = 7").toString(),
                 QStringLiteral("0100"));
        QCOMPARE(datastore::current().CurDoorNo, 9);
        // Lock Data reopened (without the duplicate message), the features window in front.
        QVERIFY(lockData.isNull());
        QVERIFY(main.childWindow("Form1"));
        // The mark for this special reload must be down again afterwards, or it would also apply
        // to later, ordinary loads.
        QVERIFY(!users::lockData().DoorChangeReload);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), w);

        // A door another lock uses is refused and goes back at once.
        fx->prompt->expectMessage("T1297");
        // Door 2 belongs to lock 2, so the test adds it to the list by hand to reach the check
        // made when a door is chosen.
        doors->addItem("2");
        emit doors->activated(doors->count() - 1);
        QCOMPARE(doors->currentText(), QStringLiteral("9"));
        QCOMPARE(featureValue(*fx, 1, "DoorNo").toInt(), 9);
    }

    void failedDoorChangeChangesNothing()
    {
        fx->addLock(1, "VK2");
        registerLock(*fx, 1, 1, "Front Door");
        // This mask can't be read as hex, so the change fails while it updates the global user.
        // Slot 5 below links user 7 to the lock; without that link the mask would not matter.
        fx->conn().execute(QStringLiteral("UPDATE Users SET UserInLock = ? WHERE UserID = 7"),
                           {QStringLiteral("not hex")});
        fx->setSlot(5, "GblUsNo", 7);
        setFeature(*fx, 1, "Feature3", true); // a pending edit rides with the door change
        FeaturesWindow w;
        QVERIFY(w.load());
        child<QCheckBox>(w, "Check3"); // exists
        // The edit not yet stored: Feature5 is 20 in the table, and must still be 20 after the
        // failure although the form holds 33.
        w.form()->setListText(FormControl::Combo2, "33");
        auto* doors = child<QComboBox>(w, "cbDoorNo");
        fx->prompt->expectMessage("Not Hex Format");
        emit doors->activated(doors->findText("12"));
        // All or nothing: neither the tables nor the current-lock state may keep a part of the
        // change, and the list goes back to door 1.
        QCOMPARE(featureValue(*fx, 1, "DoorNo").toInt(), 1);
        QCOMPARE(featureValue(*fx, 1, "Feature5").toInt(), 20);
        QCOMPARE(fx->conn().scalar("SELECT DoorNo FROM Accounts WHERE LockID = 1").toInt(), 1);
        QCOMPARE(datastore::current().CurDoorNo, 1);
        QCOMPARE(doors->currentText(), QStringLiteral("1"));
    }

    // The report is one page, in the window's font or, where that would not fit, a smaller one.
    void printedReports_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("points"); // the window's font; 0: as it is
        QTest::newRow("family 1") << "VR2" << 0;
        QTest::newRow("family 3") << "VK2" << 0;
        QTest::newRow("VK6") << "VK6" << 0;
        QTest::newRow("VK6, 10 points") << "VK6" << 10;
        QTest::newRow("VK6, 16 points") << "VK6" << 16;
        QTest::newRow("family 1, 16 points") << "VR2" << 16;
    }
    void printedReports()
    {
        QFETCH(QString, model);
        QFETCH(int, points);
        fx->addLock(1, model);
        FeaturesWindow w;
        QVERIFY(w.load());
        // The font is set after load() and before printing, as the report starts from the window's
        // font. The 16-point rows ask for more room, yet must still come out as one page.
        if (points > 0) {
            QFont font = w.font();
            font.setPointSize(points);
            w.setFont(font);
        }
        const QString pdf = fx->folders->dataDir() + "features.pdf";
        // The answers are queued in the order the prompts appear: first the printer choice, here a
        // PDF path without a printer name, then the message that names the file written.
        fx->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf}).expectMessage(pdf);
        w.printReport();
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");
        QCOMPARE(testsupport::pdfPageCount(pdf), 1);
        const QString text = testsupport::pdfText(pdf);
        // Each text is the last row of its layout, so finding it on the only page shows that
        // nothing was cut off at the bottom.
        QVERIFY(text.contains(model.startsWith("VR2") ? "Any KeyPress"
                                                      : "Remote Puts Lock In Pc Comm "
                                                        "Mode"));
    }

    void printDialogChoices()
    {
        fx->addLock(1, "VK2");
        FeaturesWindow w;
        QVERIFY(w.load());
        // An empty optional is the dialog being cancelled. The user is told so, and no file name
        // is asked for.
        fx->prompt->expectPrinter(std::nullopt).expectMessage("Printing cancelled");
        w.printReport();

        platform::PrinterChoice toFile;
        toFile.printToFile = true;
        const QString log = fx->folders->dataDir() + "Features.Log";
        // With printToFile set, the report asks for a file name and writes the plain text layout
        // instead of printing.
        fx->prompt->expectPrinter(toFile).expectSaveFile(log);
        w.printReport();
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.startsWith(QByteArray(24, ' ') + "Features (Site)-Front Door)\r\n"));
        // It shows the duress code: no one but its owner may read it.
        QCOMPARE(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        // Closed first, since some platforms don't remove an open file. It has to go because the
        // last step checks that no such file exists.
        f.close();
        QFile::remove(log);

        // A cancelled file name ends the report: no file is written.
        fx->prompt->expectPrinter(toFile).expectSaveFile(QString()).expectMessage("No file chosen");
        w.printReport();
        QVERIFY(!QFile::exists(log));
    }

    void duressCodeInTheWindow()
    {
        fx->addLock(1, "VK2");
        // A duress code has two digits and clashes with a user code that begins with them: 45
        // against 459876 in slot 5. The message names the slot as 005.
        fx->setSlot(5, "Code", "459876");
        FeaturesWindow w;
        QVERIFY(w.load());
        w.show();
        auto* box = child<QLineEdit>(w, "Text1");
        box->clear();
        box->setFocus();
        QTest::keyClicks(box, "4x");
        QCOMPARE(box->text(), QStringLiteral("4")); // letters are refused
        // These two texts are not among those set in init. Setting them this late is enough,
        // because the message is put together only when the clash is found.
        texts::setLangText(1301, "Duress");
        texts::setLangText(1302, "clashes with");
        fx->prompt->expectMessage(", 005");
        // The second digit completes the code and starts the check, without Enter or leaving the
        // box. The refused code empties the box, but the table keeps 73: neither the clearing, the
        // single digit nor the clash was stored.
        QTest::keyClick(box, Qt::Key_5);
        QCOMPARE(box->text(), QString());
        QCOMPARE(featureValue(*fx, 1, "Ambush").toString(), QStringLiteral("73"));
        // 83 begins no user code here, so it is stored as soon as its second digit is typed.
        QTest::keyClicks(box, "83");
        QCOMPARE(featureValue(*fx, 1, "Ambush").toString(), QStringLiteral("83"));
    }
};

// The refresh after a real receive is in its own class: it needs the simulated lock's fixture.
class TestFeaturesRefresh : public QObject {
    Q_OBJECT
private slots:
    void receiveRefreshesTheOpenWindow()
    {
        using namespace transfertest;
        Fixture f(QStringLiteral("VR5"));
        const int lockNo = datastore::current().CurLockNo;
        const QString table =
            platform::Database::quoteIdentifier(accounts::featureTableName(lockNo));
        // These are the values the simulated lock is to hold: they are sent to it first and must
        // come back with the receive.
        f.db().execute(QStringLiteral("UPDATE ") + table +
                       QStringLiteral(" SET DayLight = 5, Feature3 = -1"));
        {
            transfer::ui::CommunicationsWindow send(transfer::Direction::Send);
            choose(send, {4});
            QVERIFY(runTransfer(send));
            QVERIFY(send.lastResult());
        }
        // The database now differs from the lock in both fields. Without this step the receive
        // would bring nothing new, and the test would pass even if the window never refreshed.
        f.db().execute(QStringLiteral("UPDATE ") + table +
                       QStringLiteral(" SET DayLight = 12, Feature3 = 0"));
        FeaturesWindow w;
        QVERIFY(w.load());
        // The same pointer is used again after the receive, so the open window has to update its
        // existing controls rather than build new ones. List entries count from 0: rule 12 is
        // index 11 and rule 5 is index 4.
        auto* daylight = w.findChild<QComboBox*>("Combo6");
        QCOMPARE(daylight->currentIndex(), 11);
        QVERIFY(!w.findChild<QCheckBox*>("Check3")->isChecked());

        transfer::ui::CommunicationsWindow receive(transfer::Direction::Receive);
        choose(receive, {5});
        QVERIFY(runTransfer(receive));
        QVERIFY(receive.lastResult());
        QCOMPARE(daylight->currentIndex(), 4);
        QVERIFY(w.findChild<QCheckBox*>("Check3")->isChecked());
        // The table is checked as well as the window, so the value shown is also the one stored.
        QCOMPARE(f.db().scalar(QStringLiteral("SELECT DayLight FROM ") + table).toInt(), 5);
    }
};

// Written out because one program runs two test classes, and widgets need a QApplication. Each
// test object lives in its own block and is gone before the next begins. The results are combined
// with OR, so a failure in either gives a nonzero exit code, though not a count of failures.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    int status = 0;
    {
        TestFeaturesWindow t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestFeaturesRefresh t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
#include "tst_featureswindow.moc"
