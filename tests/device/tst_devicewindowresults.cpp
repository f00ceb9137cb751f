// What the device window tells after a transfer, against the simulated devices of both
// generations: each door's result, a transfer that did nothing, a slot whose function cannot be
// read, the failed-door box, a pulled cable, and a new lock's user 299.

#include "DeviceFixture.h"
#include "DevicePeer.h"
#include "DeviceWindowClicks.h"
#include "LockPeer.h"
#include "accounts/LockTables.h"
#include "datastore/Models.h"
#include "device/gen1/CarrelImages.h"
#include "device/gen1/CarrelReceive.h"
#include "device/gen1/CarrelSend.h"
#include "device/gen2/Carrel2Receive.h"
#include "device/gen2/Carrel2Send.h"
#include "device/ui/DeviceSlotModel.h"
#include "device/ui/DeviceWindow.h"
#include "link/Framing.h"
#include "link/Link.h"
#include "support/ActWhen.h"
#include "support/EnglishTexts.h"
#include "users/DoorGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <mutex>

using namespace device;
using device::ui::DeviceSlotModel;
using device::ui::DeviceWindow;
using peers::DevicePeer;

class TestDeviceWindowResults : public QObject {
    Q_OBJECT
    std::unique_ptr<DeviceFixture> f;
    std::unique_ptr<DevicePeer> dev;
    bool second = true;

    void setFunction(int door, const QVariant& command)
    {
        f->db().execute(
            QStringLiteral("UPDATE Vorm SET Command = ? WHERE VormID = 1 AND DoorNo = ?"),
            {command, door});
    }
    // The device of the generation, with the window's generation set to match.
    void useGeneration(bool secondGeneration)
    {
        second = secondGeneration;
        datastore::current().Carrel2Mode = second;
        DevicePeer::Options o;
        if (second) {
            o.generation = 2;
            o.helloIntervalMs = 100;
        }
        dev = std::make_unique<DevicePeer>(o);
    }
    std::unique_ptr<DeviceWindow> window() { return deviceWindowOn(dev->devicePath(), second); }
    static bool isSend(const QString& button)
    {
        return button == QLatin1String("Command5") || button == QLatin1String("Command6");
    }

    // A new VR5 at door: its user 299 keeps the factory code and is not active.
    void addNewLock(int lockNo, const QString& name, int door)
    {
        platform::Database& d = f->db();
        accounts::CreateLockTables(d, lockNo, datastore::LockFamily::Two, {});
        d.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, Version, "
                                 "Model, DoorNo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {name, accounts::userTableName(lockNo), lockNo, lockNo, datastore::ProgramVersion,
                   QStringLiteral("VR5"), door});
        d.execute(QStringLiteral("UPDATE %1 SET DoorNo = ?")
                      .arg(platform::Database::quoteIdentifier(accounts::featureTableName(lockNo))),
                  {door});
    }

private slots:
    void init()
    {
        f = std::make_unique<DeviceFixture>();
        const QVector<QPair<int, const char*>> texts = {
            {1417, "The connection was lost."},
            {1418, "Page %1 of %2"},
            {1419, "Block %1 of %2"},
            {1538, "Some locks could not be received."},
            {1544, "Some of the selected locks could not be received."},
            {1545, "Door numbers:"},
            {1571, "The event log cannot be read."},
            {1541, "Programs were received."},
            {3020, "Result"},
            {3021, "The slot's function cannot be read:"},
            {3022, "Choose the function again."},
            {3023, "Sent"},
            {3024, "Received"},
            {3025, "Failed"},
            {3026, "Nothing to do"},
            {3027, "Nothing was sent."},
            {3028, "Nothing was received."},
            {3370, "Not visited"},
            {3372, "The device has not been to this lock yet."},
            {3373, "The device has not been to these locks yet."}};
        for (const auto& [n, t] : texts)
            texts::setLangText(n, QString::fromUtf8(t));
        auto& t2 = device::current().carrel2Timings;
        t2.noticeMs = 50;
        t2.deviceReadyMs = 3000;
        t2.blockLimitMs = 2000;
        t2.headerLimitMs = 1500;
        t2.pageLimitMs = 1500;
        t2.speed.overallMs = 1500;
        auto& t1 = device::current().carrelTimings;
        t1.deviceReadyMs = 3000;
        t1.headerLimitMs = 1500;
        t1.pageLimitMs = 1500;
        registerFirstGenerationTransfers();
        carrel2::registerSecondGenerationSends();
        carrel2::registerSecondGenerationReceives();
        useGeneration(true);
        f->addLock(1, QStringLiteral("Front"), 3, QStringLiteral("1050"));
        f->addLock(2, QStringLiteral("Side"), 17, QStringLiteral("123456"));
    }
    void cleanup()
    {
        QByteArray why;
        QVERIFY2(f->promptsAnswered(why), why.constData());
        registerTransfer(false, {});
        registerTransfer(true, {});
        dev.reset();
        f.reset();
    }

    // Each door taken up shows what was done with it, and panel 2 sums it up.
    void resultPerDoor_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::newRow("first generation") << false;
        QTest::newRow("second generation") << true;
    }
    void resultPerDoor()
    {
        QFETCH(bool, secondGeneration);
        useGeneration(secondGeneration);
        setFunction(3, QStringLiteral("1"));
        setFunction(17, QStringLiteral("3"));
        auto w = window();
        f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        run(*w, "Command5");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(resultOf(*w, 3), QStringLiteral("Sent"));
        QCOMPARE(resultOf(*w, 17), QStringLiteral("Sent"));
        QCOMPARE(resultOf(*w, 5), QString());
        QCOMPARE(w->panelText(2), QStringLiteral("Sent: 2"));

        // The receive that follows: the device has not been to door 3 yet (not received, not
        // failed, and no notice says that programs were received), door 17 is a send slot.
        setFunction(17, QStringLiteral("2"));
        w->refreshSlots();
        f->prompt->expectMessage(
            QStringLiteral("Door Number 3: Front\rThe device has not been to this lock yet."));
        run(*w, "Command2");
        QCOMPARE(resultOf(*w, 3), QStringLiteral("Not visited"));
        QCOMPARE(resultOf(*w, 17), QStringLiteral("Nothing to do"));
        if (w->panelText(1) == texts::LangText(1461))
            QCOMPARE(w->panelText(2), QStringLiteral("Not visited: 1; Nothing to do: 1"));
    }

    // The bar beside the status panels counts the blocks of each upload and the pages of each
    // read as they go: recorded each time the transfer lets the window run, its figures go up
    // one by one to the range's end, in both directions and on both generations. The device
    // holds each answer until the window has been seen to show the count before it, so that no
    // figure can go by unseen, however fast the blocks go and however busy the machine.
    void progressCountsTheBlocksAndPages_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::newRow("first generation") << false;
        QTest::newRow("second generation") << true;
    }
    void progressCountsTheBlocksAndPages()
    {
        QFETCH(bool, secondGeneration);
        useGeneration(secondGeneration);
        addNewLock(5, QStringLiteral("Ready VR5"), 41);
        f->setUser(5, 299, QStringLiteral("Code"), QStringLiteral("2580"));
        f->setUser(5, 299, QStringLiteral("Status1"), true);
        setFunction(41, QStringLiteral("2"));
        auto w = window();
        auto* bar = w->findChild<QProgressBar*>(QStringLiteral("progressBar"));
        QVERIFY(bar);
        QVERIFY(bar->isVisible() || !w->isVisible());
        struct Seen {
            int value;
            int total;
            QString text;
        };
        QList<Seen> seen;
        std::mutex seenMutex;
        std::condition_variable seenOne;
        dev->setBeforeAnswer([&](int countBefore) {
            std::unique_lock lock(seenMutex);
            // Long enough for any machine; only a window that never shows the count waits it out.
            seenOne.wait_for(lock, std::chrono::seconds(20),
                             [&] { return !seen.isEmpty() && seen.last().value == countBefore; });
        });
        const auto unhook = qScopeGuard([this] { dev->setBeforeAnswer({}); });
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            const Seen now{bar->value(), bar->maximum(), bar->text()};
            std::lock_guard lock(seenMutex);
            if (seen.isEmpty() || seen.last().value != now.value ||
                seen.last().total != now.total) {
                seen.append(now);
                seenOne.notify_all();
            }
        });
        watch.start();
        f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        run(*w, "Command5");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        // Every block of a program upload was counted, in order: 1, 2, ... of its range.
        int longest = 0;
        for (qsizetype i = 1; i < seen.size(); ++i) {
            if (seen[i].total == seen[i - 1].total && seen[i].value > 0)
                QCOMPARE(seen[i].value, seen[i - 1].value + 1);
            if (seen[i].value == seen[i].total)
                longest = std::max(longest, seen[i].total);
        }
        QVERIFY2(longest >= 12, qPrintable(QString::number(longest)));
        const auto counted =
            std::find_if(seen.cbegin(), seen.cend(), [](const Seen& x) { return x.value == 5; });
        QVERIFY(counted != seen.cend());
        QCOMPARE(counted->text, QStringLiteral("Block 5 of %1").arg(counted->total));
        // It ends at the whole count of the last upload.
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(bar->text(), QStringLiteral("Block %1 of %1").arg(bar->maximum()));

        // The receive: the device reads the slot back page by page (it has not been to the lock
        // yet, which a message says once the pages are in).
        {
            std::lock_guard lock(seenMutex);
            seen.clear();
        }
        setFunction(41, QStringLiteral("1"));
        w->refreshSlots();
        f->prompt->expectMessage(QString());
        run(*w, "Command2");
        int pages = 0;
        for (qsizetype i = 1; i < seen.size(); ++i) {
            if (seen[i].total == seen[i - 1].total && seen[i].value > 0)
                QCOMPARE(seen[i].value, seen[i - 1].value + 1);
            if (seen[i].value == seen[i].total)
                pages = std::max(pages, seen[i].total);
        }
        QVERIFY2(pages >= 64, qPrintable(QString::number(pages)));
        QCOMPARE(bar->text(), QStringLiteral("Page %1 of %1").arg(pages));
    }

    // A receive of a log the lock handed over damaged (no log pointer) and a program the device
    // holds damaged: the log door's decoder message names the door, the failed program door gives
    // no notice that programs were received, and the box of failed doors lists both.
    void receiveMessagesNameTheDoor_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::newRow("first generation") << false;
        QTest::newRow("second generation") << true;
    }
    void receiveMessagesNameTheDoor()
    {
        QFETCH(bool, secondGeneration);
        useGeneration(secondGeneration);
        setFunction(3, QStringLiteral("3"));
        setFunction(17, QStringLiteral("1"));
        peers::LockPeer lock(QStringLiteral("VR2"));
        lock.setEventLog({});
        dev->setReadImage(3, 3, DevicePeer::logImageOf(lock));
        QByteArray damaged(DevicePeer::SlotSize, '\0');
        damaged[8181] = 0x57;
        dev->setReadImage(17, 1, damaged);
        auto w = window();
        f->prompt->expectMessage(QStringLiteral("Door Number 3: Front\rThe event log cannot be "
                                                "read."));
        f->prompt->expectMessage(QStringLiteral("Some locks could not be received.\rDoor "
                                                "numbers: \r03,17,"));
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(resultOf(*w, 3), QStringLiteral("Failed"));
        QCOMPARE(resultOf(*w, 17), QStringLiteral("Failed"));
        QCOMPARE(w->panelText(2), QStringLiteral("Failed: 2"));
        for (const QString& shown : f->prompt->shown())
            QVERIFY2(!shown.contains(texts::LangText(1541)), qPrintable(shown));
    }

    // A door's result stays only while its slot names the lock and the function it was given for:
    // a function chosen again in the grid clears that door's result, and no other.
    void resultFollowsTheSlot()
    {
        setFunction(3, QStringLiteral("1"));
        setFunction(17, QStringLiteral("3"));
        // Configuration 2 has the same lock and function at door 3.
        f->addConfiguration(2);
        f->setSlot(2, 3, QStringLiteral("Description"), QStringLiteral("Front"));
        f->setSlot(2, 3, QStringLiteral("Code"), QStringLiteral("1050"));
        f->setSlot(2, 3, QStringLiteral("Command"), QStringLiteral("1"));
        auto w = window();
        f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        run(*w, "Command5");
        QCOMPARE(resultOf(*w, 17), QStringLiteral("Sent"));
        DeviceSlotModel* m = w->model();
        int row17 = -1;
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->slotRows()[row].doorNo == 17)
                row17 = row;
        QVERIFY(m->setData(m->index(row17, DeviceSlotModel::FunctionColumn), QStringLiteral("1")));
        QCOMPARE(f->slot(1, 17, QStringLiteral("Command")).toString(), QStringLiteral("1"));
        QCOMPARE(resultOf(*w, 17), QString());
        QCOMPARE(resultOf(*w, 3), QStringLiteral("Sent"));
        // Given its function back, the slot is again the slot that was sent.
        QVERIFY(m->setData(m->index(row17, DeviceSlotModel::FunctionColumn), QStringLiteral("3")));
        QCOMPARE(resultOf(*w, 17), QStringLiteral("Sent"));

        // Another configuration's slot at the same door was not sent.
        auto* list = w->findChild<QComboBox*>(QStringLiteral("cbCarrelConfig"));
        QVERIFY(list && list->count() == 2);
        list->setCurrentIndex(1);
        emit list->activated(1);
        QCOMPARE(w->model()->slotRows().value(2).vormId, 2);
        QCOMPARE(resultOf(*w, 3), QString());
        list->setCurrentIndex(0);
        emit list->activated(0);
        QCOMPARE(resultOf(*w, 3), QStringLiteral("Sent"));
    }

    // A transfer that takes up no door says that nothing was sent or received, never that it
    // completed, and what to do first: choose a function, or select a door; on both generations.
    void nothingDone_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("function"); // of door 17, "" for none
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("told"); // a part of the message box
        for (bool g : {false, true}) {
            const char* name = g ? "second generation" : "first generation";
            QTest::addRow("%s Send All, no function", name)
                << g << "Command5"
                << ""
                << "Nothing was sent."
                << "Choose a door's Function first."
                << "no door of this configuration has a lock and a Function.";
            QTest::addRow("%s Send Selected, none selected", name)
                << g << "Command6"
                << "2"
                << "Nothing was sent."
                << "Select a door first."
                << "no door with a lock and a Function is selected.";
            QTest::addRow("%s Receive All, only a send function", name)
                << g << "Command2"
                << "2"
                << "Nothing was received."
                << "Choose a Function that receives first."
                << "has a lock and a Function that receives (Receive Program from Lock or "
                   "Receive Log).";
            QTest::addRow("%s Receive Selected, none selected", name)
                << g << "Command1"
                << "3"
                << "Nothing was received."
                << "Select a door first."
                << "no door with a lock and a Function that receives is selected.";
        }
    }
    void nothingDone()
    {
        QFETCH(bool, secondGeneration);
        QFETCH(QString, button);
        QFETCH(QString, function);
        QFETCH(QString, said);
        QFETCH(QString, hint);
        QFETCH(QString, told);
        useGeneration(secondGeneration);
        testsupport::loadEnglishTexts(3850, 3909);
        texts::setLangText(1440, QStringLiteral("Receive Program from Lock"));
        texts::setLangText(1441, QStringLiteral("Receive Log"));
        if (!function.isEmpty())
            setFunction(17, function);
        auto w = window();
        if (isSend(button))
            f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        f->prompt->expectMessage(told);
        run(*w, button.toLatin1().constData());
        QCOMPARE(w->panelText(1), said);
        QCOMPARE(w->panelText(2), hint);
        QTRY_COMPARE(dev->signOffCount(), 1);
    }

    // A slot whose function cannot be read ends every transfer there, naming the door; nothing of
    // it reaches the device, the transfer is not reported as completed and the port is closed.
    void unreadableFunctionEndsTheTransfer_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::addColumn<QString>("button");
        for (bool g : {false, true}) {
            const char* name = g ? "second generation" : "first generation";
            QTest::addRow("%s Send All", name) << g << "Command5";
            QTest::addRow("%s Send Selected", name) << g << "Command6";
            QTest::addRow("%s Receive All", name) << g << "Command2";
            QTest::addRow("%s Receive Selected", name) << g << "Command1";
        }
    }
    void unreadableFunctionEndsTheTransfer()
    {
        QFETCH(bool, secondGeneration);
        QFETCH(QString, button);
        useGeneration(secondGeneration);
        setFunction(17, QStringLiteral("Envoyer le programme"));
        f->db().execute(QStringLiteral("UPDATE Vorm SET Enabled = -1 WHERE DoorNo = 17"));
        auto w = window();
        if (isSend(button))
            f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        f->prompt->expectMessage(QStringLiteral("Door Number 17: Side\rThe slot's function cannot "
                                                "be read: \"Envoyer le programme\""));
        // What an earlier transfer summed up does not stay beside this one's failure.
        w->setStatusText(2, QStringLiteral("Sent: 2"));
        run(*w, button.toLatin1().constData());
        QCOMPARE(w->panelText(1), texts::LangText(1462));
        QVERIFY(w->panelText(2) != QStringLiteral("Sent: 2"));
        QCOMPARE(resultOf(*w, 17), QStringLiteral("Failed"));
        QCOMPARE(dev->writtenSlots().size(), size_t(0));
        QCOMPARE(dev->readCount(), 0);
        QCOMPARE(dev->signOffCount(), 0);
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
    }

    // The failed-door box: one wording for both generations.
    void failedDoorBox_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        for (bool g : {false, true}) {
            const char* name = g ? "second generation" : "first generation";
            QTest::addRow("%s Receive All", name)
                << g << "Command2"
                << "Some locks could not be received.\rDoor numbers: \r05,";
            QTest::addRow("%s Receive Selected", name)
                << g << "Command1"
                << "Some of the selected locks could not be received.\rDoor numbers: \r05,";
        }
    }
    void failedDoorBox()
    {
        QFETCH(bool, secondGeneration);
        QFETCH(QString, button);
        QFETCH(QString, box);
        useGeneration(secondGeneration);
        // A slot naming a lock the account no longer has: nothing can be filed for door 5.
        auto w = window();
        f->db().execute(QStringLiteral("UPDATE Vorm SET Description = 'Gone', Command = '3', "
                                       "Enabled = -1 WHERE VormID = 1 AND DoorNo = 5"));
        w->refreshSlots();
        f->prompt->expectMessage(box);
        run(*w, button.toLatin1().constData());
        QCOMPARE(resultOf(*w, 5), QStringLiteral("Failed"));
        const QStringList shown = f->prompt->shown();
        QVERIFY2(shown.contains(QLatin1Char('|') + box),
                 qPrintable(shown.join(QStringLiteral(" // ")).replace(QLatin1Char('\r'), '^')));
    }

    // The cable pulled during a send or a receive: the line-lost text once, in the panel and in
    // a box, never a bare failure and never a port error.
    void pulledCable_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::addColumn<QString>("button");
        for (bool g : {false, true}) {
            const char* name = g ? "second generation" : "first generation";
            QTest::addRow("%s Send All", name) << g << "Command5";
            QTest::addRow("%s Receive All", name) << g << "Command2";
        }
    }
    void pulledCable()
    {
        QFETCH(bool, secondGeneration);
        QFETCH(QString, button);
        useGeneration(secondGeneration);
        setFunction(3, QStringLiteral("3"));
        setFunction(17, QStringLiteral("3"));
        auto w = window();
        // The device never answers; the cable goes while the transfer waits for it at door 3.
        dev->setSilent(true);
        device::current().carrel2Timings.deviceReadyMs = 60000;
        device::current().carrelTimings.deviceReadyMs = 60000;
        testsupport::actWhen(
            w.get(), [] { return datastore::current().SlotDoorNo == QLatin1String("3"); },
            [this] { dev->pullCable(); });
        if (isSend(button))
            f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        else if (secondGeneration)
            f->prompt->expectMessage(QStringLiteral("Door numbers: \r03,"));
        // A send also names the door it never reached.
        if (isSend(button))
            f->prompt->expectMessage(texts::LangText(3815).arg(3) + QLatin1Char('\r') +
                                     texts::LangText(3816).arg(17).arg(QStringLiteral("Side")));
        f->prompt->expectMessage(QStringLiteral("The connection was lost."));
        run(*w, button.toLatin1().constData());
        QCOMPARE(w->panelText(1), texts::LangText(locklink::LineLostText));
        QCOMPARE(resultOf(*w, 3), QStringLiteral("Failed"));
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
        QCOMPARE(locklink::current().LineLost, 0);
    }

    // A new lock and a lock whose user 299 is ready, both to be sent a program. The window warns
    // about the new lock's door when it loads, saying where user 299 is set; the warning stops
    // nothing: one Send All carries both programs, on both generations, and the device programs
    // each lock at its door with what it carries. Set in the Global Users door grid, user 299
    // gives no warning any more.
    void newLockWarnedThenSent_data()
    {
        QTest::addColumn<bool>("secondGeneration");
        QTest::newRow("first generation") << false;
        QTest::newRow("second generation") << true;
    }
    void newLockWarnedThenSent()
    {
        QFETCH(bool, secondGeneration);
        useGeneration(secondGeneration);
        platform::Database& d = f->db();
        addNewLock(4, QStringLiteral("New VR5"), 40);
        addNewLock(5, QStringLiteral("Ready VR5"), 41);
        QCOMPARE(d.scalar(QStringLiteral("SELECT Code || '/' || Status1 FROM [User Data 4] "
                                         "WHERE [User Number] = 299"))
                     .toString(),
                 QStringLiteral("638/0"));
        f->setUser(5, 299, QStringLiteral("Code"), QStringLiteral("2580"));
        f->setUser(5, 299, QStringLiteral("Status1"), true);
        setFunction(40, QStringLiteral("2"));
        setFunction(41, QStringLiteral("2"));

        f->prompt->expectMessage(texts::LangText(1595) + QStringLiteral("\rDoor 40: New VR5\r"));
        auto w = window();
        const QString warning = f->prompt->shown().value(f->prompt->shown().size() - 1);
        QVERIFY2(warning.contains(texts::LangText(1555)) && !warning.contains(QLatin1String("41")),
                 qPrintable(warning));

        f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        run(*w, "Command5");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(w->panelText(2), QStringLiteral("Sent: 2"));
        QTRY_COMPARE(dev->signOffCount(), 1);
        for (const int door : {40, 41}) {
            QCOMPARE(resultOf(*w, door), QStringLiteral("Sent"));
            QCOMPARE(dev->writtenSlots().at({door, 2}).functionByte, 2);
            peers::LockPeer::Options at;
            at.model = QStringLiteral("VR5");
            at.doorNo = door;
            peers::LockPeer lock(at);
            QVERIFY(dev->programPageLock(door, lock, {0, 1, 2, 3, 4, 5},
                                         {832, 833, 834, 835, 836, 837}, locklink::FeaturePage));
        }
        QVERIFY(!w->Comm1().portOpen());
        w.reset();

        // The installer gives the new lock's slot 299 to a global user in the door grid.
        d.execute(QStringLiteral("UPDATE Users SET User = ?, Code = ? WHERE UserID = 4"),
                  {QStringLiteral("Device"), QStringLiteral("2580")});
        users::DoorGridUser user;
        user.userId = 4;
        user.name = QStringLiteral("Device");
        user.pin = QStringLiteral("2580");
        users::addToDoors(
            d, user, 40, {},
            [](const QString&, const QString&, const QStringList& entries) -> std::optional<int> {
                for (int i = 0; i < entries.size(); ++i)
                    if (entries[i].startsWith(QStringLiteral("299 ")))
                        return i;
                return std::nullopt;
            });
        QCOMPARE(d.scalar(QStringLiteral("SELECT Code FROM [User Data 4] WHERE [User Number] = "
                                         "299"))
                     .toString(),
                 QStringLiteral("2580"));
        w = window(); // no warning now
    }
};

QTEST_MAIN(TestDeviceWindowResults)
#include "tst_devicewindowresults.moc"
