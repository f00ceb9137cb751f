// The first-generation send and receive transfers through the real device window, against the
// simulated device on a pseudo-terminal.

#include "DeviceFixture.h"
#include "DevicePeer.h"
#include "DeviceWindowClicks.h"
#include "LockPeer.h"
#include "datastore/Models.h"
#include "device/TransferSteps.h"
#include "device/gen1/CarrelImages.h"
#include "device/gen1/CarrelReceive.h"
#include "device/gen1/CarrelSend.h"
#include "device/ui/DeviceWindow.h"
#include "eventlog/EventLog.h"
#include "link/Framing.h"
#include "support/ActWhen.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace device;
using device::ui::DeviceWindow;
using peers::DeviceFault;
using peers::DevicePeer;

class TestCarrelTransfer : public QObject {
    Q_OBJECT
    std::unique_ptr<DeviceFixture> f;
    std::unique_ptr<DevicePeer> dev;

    void setFunction(int door, const QVariant& command)
    {
        f->db().execute(
            QStringLiteral("UPDATE Vorm SET Command = ? WHERE VormID = 1 AND DoorNo = ?"),
            {command, door});
    }
    // The users that have a code, with it (an empty code and a Null one read alike).
    QString codes(int lock)
    {
        return f->db()
            .scalar(QStringLiteral("SELECT group_concat([User Number] || ':' || Code, ',') FROM "
                                   "[User Data %1] WHERE Code <> ''")
                        .arg(lock))
            .toString();
    }
    // Lock 3 at door 9 with all its tables (users, features, time zones, schedules, log), its user
    // 1 coded 4711 and user 299 ready for a send.
    void addFullLock(const QString& name, const QString& model)
    {
        platform::Database& d = f->db();
        accounts::CreateLockTables(d, 3, datastore::familyOfModel(model), {});
        d.execute(QStringLiteral("INSERT INTO Accounts (Description, File, Tz, LockID, Version, "
                                 "Model, DoorNo) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {name, accounts::userTableName(3), 3, 3, datastore::ProgramVersion, model, 9});
        d.execute(QStringLiteral("UPDATE %1 SET DoorNo = 9")
                      .arg(platform::Database::quoteIdentifier(accounts::featureTableName(3))));
        f->setUser(3, 1, QStringLiteral("Code"), QStringLiteral("4711"));
        f->setUser(3, 299, QStringLiteral("Code"), QStringLiteral("638"));
        f->setUser(3, 299, QStringLiteral("Status1"), true);
    }
    // Where a simulated lock of a page family keeps its program: six user pages (family 2 its
    // pages 0 to 5, family 3 the first two groups of its three planes) and six schedule pages.
    static QList<int> userPagesOf(int family)
    {
        return family == 2 ? QList<int>{0, 1, 2, 3, 4, 5} : QList<int>{0, 1, 400, 401, 600, 601};
    }
    static QList<int> schedulePages() { return {832, 833, 834, 835, 836, 837}; }
    // The program the device brings back from the simulated lock.
    static QByteArray programImageOf(const peers::LockPeer& lock)
    {
        return lock.family() == 1
                   ? DevicePeer::programImageOf(lock)
                   : DevicePeer::pageProgramImageOf(lock, userPagesOf(lock.family()),
                                                    schedulePages(), locklink::FeaturePage);
    }
    // Sends lock 3's program (door 9) through the window; the device then programs the simulated
    // lock at the door with it.
    void sendProgramTo(peers::LockPeer& lock)
    {
        setFunction(9, QStringLiteral("Send Program to Lock"));
        auto w = window();
        f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        run(*w, "Command5");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        if (lock.family() == 1)
            QVERIFY(dev->programFamily1Lock(9, lock));
        else
            QVERIFY(dev->programPageLock(9, lock, userPagesOf(lock.family()), schedulePages(),
                                         locklink::FeaturePage));
    }
    // Lock 3's schedule: unlock on time zone 3 (every day at 8:00), lock on time zone 1.
    void addSchedule()
    {
        f->db().execute(QStringLiteral(
            "INSERT INTO TimeZone3 (LockID, ZoneID, Day, Start, \"End\", Month, DayofMonth, "
            "Status) VALUES (3, 3, 'Sun', '', '', 15, 0, 0), (3, 3, 'All', '08:00 AM', "
            "'08:00 AM', 6, 0, -1)"));
        f->db().execute(
            QStringLiteral("UPDATE Schedule3 SET Event = ?, ID = ?, Tzone = ? WHERE EventNo = ?"),
            {QStringLiteral("Unlock"), QVariant(), 3, 1});
        f->db().execute(
            QStringLiteral("UPDATE Schedule3 SET Event = ?, ID = ?, Tzone = ? WHERE EventNo = ?"),
            {QStringLiteral("Lock"), QVariant(), 1, 2});
    }
    // Makes every write to a table fail, as a full disk or a damaged table would.
    void breakTable(const QString& table)
    {
        for (const char* op : {"INSERT", "UPDATE", "DELETE"})
            f->db().execute(
                QStringLiteral("CREATE TRIGGER [broken %1] BEFORE %1 ON %2 BEGIN "
                               "SELECT RAISE(ABORT, 'injected failure'); END")
                    .arg(QLatin1String(op), platform::Database::quoteIdentifier(table)));
    }
    void mendTable()
    {
        for (const char* op : {"INSERT", "UPDATE", "DELETE"})
            f->db().execute(QStringLiteral("DROP TRIGGER [broken %1]").arg(QLatin1String(op)));
    }
    // Lists the lock changes each slot showed, by door, name and count.
    void listLockChanges(QStringList& listed)
    {
        CarrelReceiveHooks hooks;
        hooks.showLockChanges = [&listed](int door, const QString& name) {
            const int n = static_cast<int>(users::listedLockChanges().size());
            listed << QStringLiteral("%1 %2: %3").arg(door).arg(name).arg(n);
            users::clearLockChanges();
            return n > 0;
        };
        setCarrelReceiveHooks(hooks);
    }

    // The window with its port on the simulated device.
    std::unique_ptr<DeviceWindow> window()
    {
        datastore::current().CurAcctDesc = QStringLiteral("Site  ");
        auto w = std::make_unique<DeviceWindow>();
        w->Comm1().setDevicePath(dev->devicePath());
        return w;
    }

private slots:
    void init()
    {
        f = std::make_unique<DeviceFixture>();
        // The device announces itself sooner after a quiet line than the real one does; every
        // exchange waits for that announcement.
        DevicePeer::Options o;
        o.quietBeforeNakMs = 150;
        o.nakIntervalMs = 50;
        dev = std::make_unique<DevicePeer>(o);
        registerFirstGenerationTransfers();
        f->addLock(1, QStringLiteral("Front"), 3, QStringLiteral("1050"));
        f->addLock(2, QStringLiteral("Side"), 17, QStringLiteral("123456"));
    }
    void cleanup()
    {
        QByteArray why;
        const bool answered = f->promptsAnswered(why);
        // The hooks go first: a test that failed must not leave them pointing into its frame.
        registerTransfer(false, {});
        setCarrelReceiveHooks({});
        dev.reset();
        f.reset();
        QVERIFY2(answered, why.constData());
    }

    void sendAllCarriesMasterCodesClockAndSignOff()
    {
        setFunction(3, QStringLiteral("1"));
        setFunction(17, QStringLiteral("Receive Log"));
        auto w = window();
        w->findChild<QCheckBox*>(QStringLiteral("Check1"))->setChecked(true);
        f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        run(*w, "Command5");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        // No block count left behind: the doors' results instead.
        QCOMPARE(w->panelText(2), texts::LangText(3023) + QStringLiteral(": 2"));
        const auto written = dev->writtenSlots();
        QCOMPARE(written.size(), size_t(2));
        QCOMPARE(written.at({3, 1}).functionByte, 0x11);
        QCOMPARE(written.at({17, 3}).functionByte, 0x13);
        QCOMPARE(dev->writtenBlock(3, 1, 1), MasterCodeImage(QStringLiteral("1050")).left(128));
        QCOMPARE(dev->writtenBlock(17, 3, 1), MasterCodeImage(QStringLiteral("123456")).left(128));
        QCOMPARE(written.at({3, 1}).blocks.size(), size_t(1));
        QCOMPARE(dev->clockRegisters().size(), size_t(3));
        QTRY_COMPARE(dev->signOffCount(), 1);
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
        QCOMPARE(datastore::current().SlotDoorNo, QStringLiteral("1"));
    }

    void sendStopsAtASlotWithoutALock()
    {
        setFunction(3, QStringLiteral("1"));
        auto w = window();
        // A slot naming a lock that went away after the window read the configuration.
        f->db().execute(QStringLiteral(
            "UPDATE Vorm SET Description = 'Gone', Command = '3' WHERE VormID = 1 AND DoorNo = 5"));
        f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        f->prompt->expectMessage(QStringLiteral("5: Gone"));
        run(*w, "Command5");
        QCOMPARE(w->panelText(1), texts::LangText(1462));
        QCOMPARE(dev->writtenSlots().size(), size_t(1)); // door 3 went before door 5
        QCOMPARE(dev->signOffCount(), 0);
        QVERIFY(!w->transferBusy());
    }

    void receiveListsFailedDoorsAndFilesNothingForThem()
    {
        setFunction(3, QStringLiteral("1"));
        setFunction(17, QStringLiteral("1"));
        // Door 3's program carries a bad format mark (the fault comes with the first read); door
        // 17's says it was collected at door 9.
        QByteArray image(DevicePeer::SlotSize, '\0');
        image[8181] = 0x76;
        image[1408 + 108] = 9;
        dev->setReadImage(3, 1, image);
        dev->setReadImage(17, 1, image);
        dev->inject(DeviceFault::BadFormatMark);
        const QString before1 = codes(1), before2 = codes(2);
        auto w = window();
        // Both program slots failed: no notice says that programs were received.
        f->prompt->expectMessage(QStringLiteral("03,17,"));
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(dev->readCount(), 2);
        QCOMPARE(codes(1), before1);
        QCOMPARE(codes(2), before2);
        QCOMPARE(dev->signOffCount(), 1);
        QCOMPARE(f->prompt->busyDepth(), 0); // the hourglass is down again after two slots
    }

    void sendProgramThenReceiveShowsOnlyTheLocksEdits()
    {
        // A family-1 lock with all its tables: users, features, time zones and schedules.
        addFullLock(QStringLiteral("Back"), QStringLiteral("VR2"));
        f->setUser(3, 2, QStringLiteral("Code"), QStringLiteral("2468"));
        setFunction(9, QStringLiteral("Send Program to Lock"));
        const QString before = codes(3);
        {
            auto w = window();
            f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
            run(*w, "Command5");
            QCOMPARE(w->panelText(1), texts::LangText(1461));
        }
        const DevicePeer::WrittenSlot slot = dev->writtenSlots().at({9, 2});
        QCOMPARE(slot.functionByte & 0x0F, 2);
        QCOMPARE(slot.blocks.size(), size_t(12 + 13));
        QVERIFY(slot.blocks.count(13) == 0 && slot.blocks.count(49) == 0);

        // The device programs the lock at the door, then brings its program back.
        peers::LockPeer::Options at9;
        at9.model = QStringLiteral("VR2");
        at9.doorNo = 9;
        at9.firmware = 0x25;
        peers::LockPeer lock(at9);
        QVERIFY(dev->programFamily1Lock(9, lock));
        dev->setReadImage(9, 1, DevicePeer::programImageOf(lock));
        setFunction(9, QStringLiteral("1"));
        // The Lock Changes window's part: which slot listed how many changed users.
        QStringList listed;
        listLockChanges(listed);
        auto w = window();
        f->prompt->expectMessage(QString()); // the program notice
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(codes(3), before);
        QCOMPARE(listed, QStringList{QStringLiteral("9 Back: 0")});

        // User 2's code is changed at the lock: the receive shows it as that lock's change.
        QByteArray users = lock.block(1);
        users.replace(5, 3, QByteArray::fromHex("9BB900"));
        lock.setBlock(1, users);
        dev->setReadImage(9, 1, DevicePeer::programImageOf(lock));
        listed.clear();
        f->prompt->expectMessage(QString()); // the program notice
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(listed, QStringList{QStringLiteral("9 Back: 1")});
    }

    // A program slot is filed whole or not at all: a failure in its last part (the schedule view)
    // leaves every table as it was and lists no lock change; once the table takes writes again
    // the same slot is filed, and a user edited in the database since the send shows as the
    // lock's change.
    void programSlotIsFiledWholeOrNotAtAll_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("family 1") << QStringLiteral("VR2");
        QTest::newRow("family 2") << QStringLiteral("VR5");
        QTest::newRow("family 3") << QStringLiteral("VK6");
    }
    void programSlotIsFiledWholeOrNotAtAll()
    {
        QFETCH(QString, model);
        addFullLock(QStringLiteral("Back"), model);
        peers::LockPeer::Options at9;
        at9.model = model;
        at9.doorNo = 9;
        at9.firmware = 0x25;
        peers::LockPeer lock(at9);
        addSchedule();
        sendProgramTo(lock);
        const auto sent = f->tableRows();
        dev->setReadImage(9, 1, programImageOf(lock));
        // Since the send, user 2 got a code and the lock a feature, in the database only.
        f->setUser(3, 2, QStringLiteral("Code"), QStringLiteral("2468"));
        const QString feature3 =
            QStringLiteral("SELECT Feature3 FROM %1")
                .arg(platform::Database::quoteIdentifier(accounts::featureTableName(3)));
        f->db().execute(
            QStringLiteral("UPDATE %1 SET Feature3 = -1")
                .arg(platform::Database::quoteIdentifier(accounts::featureTableName(3))));

        QStringList listed;
        listLockChanges(listed);
        setFunction(9, QStringLiteral("Receive Program from Lock"));
        breakTable(accounts::scheduleViewTableName(3));
        const auto before = f->tableRows();
        auto w = window();
        // The error box names the door; nothing was stored, so no notice of programs received.
        f->prompt->expectMessage(QStringLiteral("Door Number 9: Back\r"));
        f->prompt->expectMessage(QStringLiteral("09,"));
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        const auto after = f->tableRows();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        QVERIFY(listed.isEmpty());
        QVERIFY(users::listedLockChanges().isEmpty());

        mendTable();
        // The notice of programs received names the door whose program was stored.
        f->prompt->expectMessage(texts::LangText(1537) + QStringLiteral("\r\r") +
                                 texts::LangText(1545) + QStringLiteral(" \r09,"));
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(listed, QStringList{QStringLiteral("9 Back: 1")});
        // The slot was filed whole: the user table took the lock's users, the feature row the
        // lock's features, the schedule view the lock's schedule.
        const auto received = f->tableRows();
        QVERIFY(received.value(accounts::userTableName(3)) !=
                before.value(accounts::userTableName(3)));
        QCOMPARE(f->db().scalar(feature3).toInt(), 0);
        // The schedule view was empty; now it shows the schedule the lock runs (its 8:00 unlock).
        QCOMPARE(before.value(accounts::scheduleViewTableName(3)),
                 sent.value(accounts::scheduleViewTableName(3)));
        QVERIFY(
            f->db()
                .scalar(QStringLiteral("SELECT count(*) FROM Scheduleb3 WHERE Time = '08:00 AM' "
                                       "AND DayofWeek = 'All'"))
                .toInt() > 0);
    }

    // What the schedule decoder has to say about a slot (here: rows the view had no room for) is
    // kept while the slot is filed and shown once it is.
    void scheduleNotesAreShownOnceTheSlotIsFiled()
    {
        addFullLock(QStringLiteral("Back"), QStringLiteral("VR5"));
        addSchedule();
        peers::LockPeer::Options at9;
        at9.model = QStringLiteral("VR5");
        at9.doorNo = 9;
        peers::LockPeer lock(at9);
        sendProgramTo(lock);
        dev->setReadImage(9, 1, programImageOf(lock));
        f->db().execute(QStringLiteral("DELETE FROM Scheduleb3 WHERE SchedNo > 2"));
        setFunction(9, QStringLiteral("Receive Program from Lock"));
        auto w = window();
        f->prompt->expectMessage(QStringLiteral("were left out"));
        f->prompt->expectMessage(QString()); // the program notice
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(f->db()
                     .scalar(QStringLiteral("SELECT count(*) FROM Scheduleb3 WHERE Time <> ''"))
                     .toInt(),
                 2);
    }

    void sendProgramOfAPageFamilyLock_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("family 2") << QStringLiteral("VR5");
        QTest::newRow("family 3") << QStringLiteral("VK6");
    }
    void sendProgramOfAPageFamilyLock()
    {
        QFETCH(QString, model);
        addFullLock(QStringLiteral("Gate"), model);
        setFunction(9, QStringLiteral("2"));
        auto w = window();
        f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        run(*w, "Command5");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        const DevicePeer::WrittenSlot slot = dev->writtenSlots().at({9, 2});
        QCOMPARE(slot.headerFirst, 1);
        QCOMPARE(slot.headerLast, 63);
        QCOMPARE(slot.blocks.size(), size_t(63));
        QByteArray image;
        for (const auto& [n, data] : slot.blocks)
            image += data;
        // Six user units of 256 bytes, each a lead byte 00 and five FF at its end.
        for (int k = 0; k < 6; ++k) {
            QCOMPARE(image.at(256 * k), '\0');
            QCOMPARE(image.mid(256 * k + 251, 5), QByteArray(5, char(0xFF)));
        }
        QCOMPARE(image.mid(1536, 4801), QByteArray(4801, char(0xFF)));
        // The feature unit keeps all four group-master bits set.
        QCOMPARE(static_cast<uint8_t>(image.at(7880)), uint8_t(0xF0));
    }

    void receiveLogFillsTheLocksLog()
    {
        addFullLock(QStringLiteral("Back"), QStringLiteral("VR2"));
        setFunction(9, QStringLiteral("Receive Log"));
        // The lock's log as the device collected it: a date record, then openings by users 1 to 5.
        peers::LockPeer lock(QStringLiteral("VR2"));
        QList<QByteArray> records{QByteArray::fromHex("061524460000")};
        for (int k = 1; k <= 5; ++k)
            records << QByteArray::fromHex("0810000100") + char(k);
        lock.setEventLog(records, 0x06, 0x15, 0x24);
        dev->setReadImage(9, 3, DevicePeer::logImageOf(lock));
        auto w = window();
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        const QString logTable = platform::Database::quoteIdentifier(accounts::logTableName(3));
        QCOMPARE(
            f->db()
                .scalar(
                    QStringLiteral(
                        "SELECT count(*) FROM %1 WHERE Date = '06/15/24' AND Time LIKE '08:10%'")
                        .arg(logTable))
                .toInt(),
            5);
        QCOMPARE(eventlog::state().CarrelLogFix, false);
    }

    // A page-family lock's log as the device collected it lands in the lock's Log table, newest
    // record first; the family-3 row's newest page is full (no FF ends its used part).
    void receiveLogOfAPageFamilyLock_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("records");
        QTest::newRow("family 2") << QStringLiteral("VR5") << 50;
        QTest::newRow("family 3, newest page full") << QStringLiteral("VK6") << 84;
    }
    void receiveLogOfAPageFamilyLock()
    {
        QFETCH(QString, model);
        QFETCH(int, records);
        addFullLock(QStringLiteral("Gate"), model);
        setFunction(9, QStringLiteral("Receive Log"));
        // Openings by users 1 to n, one a second from 00:00:01, dated 15 Jun 2024.
        const auto bcd = [](int v) { return static_cast<char>(((v / 10) << 4) | (v % 10)); };
        QList<QByteArray> log;
        for (int k = 1; k <= records; ++k)
            log << (QByteArray(1, bcd(k / 3600)) + bcd(k / 60 % 60) + bcd(k % 60) + char(1) +
                    char(k >> 8) + char(k & 0xFF));
        peers::LockPeer lock(model);
        lock.setEventLog(log, 0x06, 0x15, 0x24);
        dev->setReadImage(9, 3, DevicePeer::pageLogImageOf(lock));
        const QStringList usersBefore = f->tableRows().value(accounts::userTableName(3));
        auto w = window();
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        const QString logTable = platform::Database::quoteIdentifier(accounts::logTableName(3));
        QCOMPARE(
            f->db()
                .scalar(
                    QStringLiteral("SELECT count(*) FROM %1 WHERE Date = '06/15/24'").arg(logTable))
                .toInt(),
            records);
        platform::Recordset newest = f->db().query(
            QStringLiteral("SELECT Time, UserID FROM %1 WHERE LogNo = 1").arg(logTable));
        QVERIFY(!newest.isEOF());
        QCOMPARE(newest.value(1).toString().toInt(), records);
        QVERIFY2(
            newest.value(0).toString().contains(QStringLiteral("00:%1:%2")
                                                    .arg(records / 60, 2, 10, QLatin1Char('0'))
                                                    .arg(records % 60, 2, 10, QLatin1Char('0'))),
            qPrintable(newest.value(0).toString()));
        // A log slot files nothing but the log.
        QCOMPARE(f->tableRows().value(accounts::userTableName(3)), usersBefore);
    }

    // Closing the window while a program slot comes in cancels the transfer: the window goes
    // out of sight at once, the transfer unwinds (idle, port closed, no sign-off), nothing of the
    // unfinished slot is filed, and the window is unloaded once the transfer has returned.
    void closingTheWindowMidTransferCancels()
    {
        addFullLock(QStringLiteral("Back"), QStringLiteral("VR2"));
        setFunction(9, QStringLiteral("Receive Program from Lock"));
        // The lock's program differs from the tables: filing it would change user 2.
        peers::LockPeer::Options at9;
        at9.model = QStringLiteral("VR2");
        at9.doorNo = 9;
        peers::LockPeer lock(at9);
        dev->setReadImage(9, 1, DevicePeer::programImageOf(lock));
        f->setUser(3, 2, QStringLiteral("Code"), QStringLiteral("2468"));
        // The device stops after the first page, so the slot is half read when the window closes.
        dev->inject(DeviceFault::FallSilent);
        auto w = window();
        w->show();
        const auto before = f->tableRows();
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, w.get(), [&] {
            if (dev->bytesSent() > DevicePeer::PageSize) {
                poll.stop();
                w->close();
                // Out of sight at once, the cancel asked for; the transfer is still unwinding.
                QVERIFY(!w->isVisible());
                QCOMPARE(locklink::current().CommCancel, -1);
            }
        });
        poll.start();
        run(*w, "Command2");
        QVERIFY(!poll.isActive());
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
        QVERIFY(!w->isVisible());
        QCOMPARE(device::current().CommFlag, false);
        QCOMPARE(locklink::current().CommCancel, 0);
        QCOMPARE(dev->signOffCount(), 0);
        QCOMPARE(f->tableRows(), before);
        QVERIFY(users::listedLockChanges().isEmpty());
    }

    // Every transfer starts with the notice asking for the device's PC mode, shown as long as the
    // pause after it.
    void noticeAtTheStartOfATransfer_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("send");
        QTest::addColumn<QString>("notice");
        const QString all = QStringLiteral("Put the device into PC mode.\rPlease wait...");
        const QString selected = QStringLiteral("Selected: put the device into PC mode.");
        QTest::newRow("Send All") << "Command5" << true << all;
        QTest::newRow("Send Selected") << "Command6" << true << selected;
        QTest::newRow("Receive All") << "Command2" << false << all;
        QTest::newRow("Receive Selected") << "Command1" << false << selected;
    }
    void noticeAtTheStartOfATransfer()
    {
        QFETCH(QString, button);
        QFETCH(bool, send);
        QFETCH(QString, notice);
        device::current().carrelTimings.startNoticeMs = 30;
        QStringList shown;
        carrel::setTimedNotice([&shown](const QString& text, int ms) {
            shown << QStringLiteral("%1 ms: %2").arg(ms).arg(text);
        });
        auto w = window();
        if (send)
            f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        // No door has a function: at the end the window says that nothing was done.
        f->prompt->expectMessage(QString());
        run(*w, button.toLatin1().constData());
        carrel::setTimedNotice({});
        QCOMPARE(shown, QStringList{QStringLiteral("30 ms: ") + notice});
        QTRY_COMPARE(dev->signOffCount(), 1);
    }

    // The notice's pause lets Cancel work: the transfer ends before it reaches the device.
    void cancelDuringTheNotice_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("send");
        QTest::newRow("Send All") << "Command5" << true;
        QTest::newRow("Receive All") << "Command2" << false;
    }
    void cancelDuringTheNotice()
    {
        QFETCH(QString, button);
        QFETCH(bool, send);
        setFunction(3, send ? QStringLiteral("1") : QStringLiteral("3"));
        device::current().carrelTimings.startNoticeMs = 60000;
        auto w = window();
        QTimer::singleShot(
            200, w.get(), [&] { w->findChild<QPushButton*>(QStringLiteral("Command3"))->click(); });
        if (send)
            f->prompt->expectMessage(QString(), platform::MsgAnswer::Yes);
        QElapsedTimer took;
        took.start();
        run(*w, button.toLatin1().constData());
        QVERIFY(took.elapsed() < 30000); // not the whole pause
        QCOMPARE(w->panelText(1), texts::LangText(1462));
        QVERIFY(dev->headers().isEmpty());
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
        QCOMPARE(f->prompt->busyDepth(), 0); // never raised, so never lowered
    }

    void cancelDuringAReceiveStopsAtOnce()
    {
        setFunction(3, QStringLiteral("3"));
        setFunction(17, QStringLiteral("3"));
        dev->setSilent(true);
        auto w = window();
        testsupport::actWhen(
            w.get(), [] { return datastore::current().SlotDoorNo == QLatin1String("3"); },
            [&] { w->findChild<QPushButton*>(QStringLiteral("Command3"))->click(); });
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1462));
        QCOMPARE(dev->readCount(), 0);
        QCOMPARE(dev->signOffCount(), 0);
        QVERIFY(!w->transferBusy());
        QVERIFY(!w->Comm1().portOpen());
        QCOMPARE(f->prompt->busyDepth(), 0);
    }

    // The failed doors' message names the transfer: Receive All its own words, Receive Selected
    // those of the selected slots.
    void failedDoorsWordingFollowsTheButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("words");
        QTest::newRow("Receive All") << "Command2"
                                     << "Some locks failed.";
        QTest::newRow("Receive Selected") << "Command1"
                                          << "Some selected locks failed.";
    }
    void failedDoorsWordingFollowsTheButton()
    {
        QFETCH(QString, button);
        QFETCH(QString, words);
        texts::setLangText(1538, QStringLiteral("Some locks failed."));
        texts::setLangText(1544, QStringLiteral("Some selected locks failed."));
        texts::setLangText(1545, QStringLiteral("Doors:"));
        setFunction(17, QStringLiteral("1"));
        f->setSlot(1, 17, QStringLiteral("Enabled"), true); // selected
        dev->inject(DeviceFault::BadFormatMark);
        auto w = window();
        f->prompt->expectMessage(words + QStringLiteral("\rDoors: \r17,"));
        run(*w, button.toLatin1().constData());
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(dev->readCount(), 1);
    }

    // After a receive the open lock's windows are refreshed: its program windows when its program
    // was filed, its log window when its log was; a slot of another lock refreshes neither.
    void openLockWindowsRefreshAfterAReceive_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("openLock");
        QTest::addColumn<int>("programRefreshes");
        QTest::addColumn<int>("logRefreshes");
        QTest::newRow("program of the open lock") << "1" << 3 << 1 << 0;
        QTest::newRow("program of another lock") << "1" << 1 << 0 << 0;
        QTest::newRow("log of the open lock") << "Receive Log" << 3 << 0 << 1;
        QTest::newRow("log of another lock") << "Receive Log" << 1 << 0 << 0;
    }
    void openLockWindowsRefreshAfterAReceive()
    {
        QFETCH(QString, command);
        QFETCH(int, openLock);
        QFETCH(int, programRefreshes);
        QFETCH(int, logRefreshes);
        addFullLock(QStringLiteral("Back"), QStringLiteral("VR2"));
        peers::LockPeer::Options at9;
        at9.model = QStringLiteral("VR2");
        at9.doorNo = 9;
        at9.firmware = 0x25;
        peers::LockPeer lock(at9);
        sendProgramTo(lock); // the lock then holds lock 3's program
        lock.setEventLog({QByteArray::fromHex("061524460000"), QByteArray::fromHex("081000010001")},
                         0x06, 0x15, 0x24);
        dev->setReadImage(9, 1, DevicePeer::programImageOf(lock));
        dev->setReadImage(9, 3, DevicePeer::logImageOf(lock));
        setFunction(9, command);
        auto& ds = datastore::current();
        ds.CurLockFile = accounts::userTableName(openLock);
        ds.CurLockNo = openLock;
        int programs = 0;
        int logs = 0;
        CarrelReceiveHooks hooks;
        hooks.showLockChanges = [](int, const QString&) {
            users::clearLockChanges();
            return false;
        };
        hooks.programChanged = [&programs] { ++programs; };
        hooks.logChanged = [&logs] { ++logs; };
        setCarrelReceiveHooks(hooks);
        auto w = window();
        if (command == QLatin1String("1"))
            f->prompt->expectMessage(QString()); // the program notice
        run(*w, "Command2");
        QCOMPARE(w->panelText(1), texts::LangText(1461));
        QCOMPARE(dev->readCount(), 1);
        QCOMPARE(programs, programRefreshes);
        QCOMPARE(logs, logRefreshes);
        // The open lock is the open lock again.
        QCOMPARE(ds.CurLockFile, accounts::userTableName(openLock));
        QCOMPARE(ds.CurLockNo, openLock);
    }
};

QTEST_MAIN(TestCarrelTransfer)
#include "tst_carreltransfer.moc"
