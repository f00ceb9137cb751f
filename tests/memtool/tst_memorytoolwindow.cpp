// The memory page tool window against simulated locks: reads into the grid, an edited cell
// written back and read again, memory page files, bad input and Exit during a transfer.

#include "DevicePeer.h"
#include "LockPeer.h"

#include "datastore/Settings.h"
#include "datastore/State.h"
#include "device/DeviceState.h"
#include "link/LinkState.h"
#include "memtool/MemoryGridModel.h"
#include "memtool/MemoryLink.h"
#include "memtool/ui/MemoryToolWindow.h"
#include "support/ActWhen.h"
#include "support/EnglishTexts.h"
#include "support/QuickPauses.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolders.h"
#include "texts/TextTable.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class TestMemoryToolWindow : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_folders = std::make_unique<testsupport::TempFolders>();
        m_prompt = std::make_unique<testsupport::ScriptedPrompt>();
        platform::setPrompt(m_prompt.get());
        datastore::reset();
        locklink::reset();
        device::reset();
        testsupport::shortenDesignedPauses();
        texts::resetTextTable();
        testsupport::loadOwnEnglishTexts();
        datastore::current().ProgramDir = m_folders->programDir();
        datastore::current().CommPortNo = 2;
        locklink::Timings& t = locklink::current().timings;
        t.blockOpeningWaitMs = 3000;
        t.blockNakAfterBadMs = 2000;
        t.blockDownloadMs = 2000;
        t.pageNakWaitMs = 3000;
        t.pageLimitMs = 3000;
    }
    void cleanup()
    {
        QVERIFY2(m_prompt->allAnswered(),
                 qPrintable(m_prompt->unexpected().join(QLatin1Char('\n'))));
        m_window.reset();
        m_lock.reset();
        platform::setPrompt(nullptr);
        m_folders.reset();
    }

    void gridHeadingsAndModes()
    {
        start(QStringLiteral("VR2"));
        QTableView* grid = w().findChild<QTableView*>(QStringLiteral("Grid1"));
        QVERIFY(grid);
        QCOMPARE(grid->model()->headerData(2038, Qt::Vertical).toString(), QStringLiteral("BF60"));
        QCOMPARE(grid->model()->headerData(15, Qt::Horizontal).toString(), QStringLiteral("0F"));
        // The device modes work but for the older first-generation flavour.
        QVERIFY(!box("Check4")->isEnabled());
        QVERIFY(box("Check6")->isEnabled());
        QVERIFY(box("Check2")->isEnabled());
        QVERIFY(!text("Text6")->isEnabled()); // Bank: Carrel 2 only
        box("Check2")->click();
        QVERIFY(text("Text6")->isEnabled());
        box("Check2")->click();
        QVERIFY(!text("Text6")->isEnabled());
        for (const char* name : {"Check4", "Check6", "Check2", "Check5"})
            QVERIFY(!box(name)->isChecked());
        QVERIFY(!button("Command3")->isEnabled());
        QVERIFY(!button("Command5")->isEnabled());
        // At most one mode box is ticked.
        box("Check5")->click();
        QVERIFY(box("Check5")->isChecked());
        box("Check6")->click();
        QVERIFY(box("Check6")->isChecked());
        QVERIFY(!box("Check5")->isChecked());
        box("Check5")->click();
        QVERIFY(box("Check5")->isChecked());
        QVERIFY(!box("Check6")->isChecked());
        box("Check5")->click();
        QVERIFY(!box("Check5")->isChecked()); // none ticked: direct blocks
        // Defaults of the last mode give way to the new mode's; typed values stay.
        text("Text4")->setText(QStringLiteral("1"));
        text("Text5")->setText(QStringLiteral("103"));
        box("Check6")->click();
        QCOMPARE(text("Text4")->text(), QString());
        QCOMPARE(text("Text5")->text(), QString());
        text("Text4")->setText(QStringLiteral("7"));
        text("Text5")->setText(QStringLiteral("9"));
        box("Check6")->click();
        QCOMPARE(text("Text4")->text(), QStringLiteral("7"));
        QCOMPARE(text("Text5")->text(), QStringLiteral("9"));
    }

    // A family-1 lock: blocks read, one cell edited, written back and read again.
    void directReadEditWriteRead()
    {
        start(QStringLiteral("VR2"));
        text("Text4")->setText(QStringLiteral("2"));
        text("Text5")->setText(QStringLiteral("4"));
        button("Command1")->click();
        const QByteArray before = m_lock->block(2) + m_lock->block(3);
        QCOMPARE(w().grid()->bytes(0, 256, nullptr)->toHex(), before.toHex());
        QCOMPARE(w().grid()->cell(256), QString()); // end - 1: block 4 is not sent
        QVERIFY(!m_lock->commands().isEmpty());

        editCell(0, 5, QStringLiteral("A7"));
        text("Text5")->setText(QStringLiteral("3"));
        m_prompt->expectMessage(QStringLiteral("Write 256 bytes to blocks 2 to 3"),
                                platform::MsgAnswer::Yes);
        button("Command7")->click();
        QCOMPARE(static_cast<uint8_t>(m_lock->block(2).at(5)), 0xA7);
        QCOMPARE(m_lock->block(3).toHex(), before.mid(128).toHex());

        w().grid()->clear();
        text("Text5")->setText(QStringLiteral("4"));
        button("Command1")->click();
        QCOMPARE(w().grid()->cell(5), QStringLiteral("A7"));
        QCOMPARE(datastore::current().RetryTotal, 0);
    }

    // A family-3 lock: page 3FE (1022) read, edited, written and read again.
    void pageReadEditWriteRead()
    {
        start(QStringLiteral("VR8"));
        QByteArray page(263, '\0');
        for (int i = 0; i < 263; ++i)
            page[i] = static_cast<char>(i);
        m_lock->setPage(0x3FE, page);
        box("Check5")->click();
        text("Text4")->setText(QStringLiteral("3FE"));
        button("Command1")->click();
        QCOMPARE(w().grid()->cell(1), QStringLiteral("00"));
        QCOMPARE(w().grid()->cell(262), QStringLiteral("05")); // page byte 262 (261 from 0)
        editCell(0, 9, QStringLiteral("5c"));
        m_prompt->expectMessage(QStringLiteral("Write 263 bytes to page 3FE"),
                                platform::MsgAnswer::Yes);
        button("Command7")->click();
        QCOMPARE(static_cast<uint8_t>(m_lock->page(0x3FE).at(8)), 0x5C);
        QCOMPARE(static_cast<uint8_t>(m_lock->page(0x3FE).at(262)), 0xFF);
        button("Command1")->click();
        QCOMPARE(w().grid()->cell(9), QStringLiteral("5C"));
    }

    void saveToFile_data()
    {
        QTest::addColumn<bool>("pageMode");
        QTest::addColumn<QString>("startPage");
        QTest::addColumn<QString>("endPage");
        QTest::addColumn<int>("size");
        QTest::newRow("one block") << false << "5"
                                   << "5" << 128;
        QTest::newRow("two blocks") << false << "5"
                                    << "6" << 256;
        QTest::newRow("page") << true << "10"
                              << "" << 264;
    }
    void saveToFile()
    {
        QFETCH(bool, pageMode);
        QFETCH(QString, startPage);
        QFETCH(QString, endPage);
        QFETCH(int, size);
        start(QStringLiteral("VR2"));
        QByteArray bytes;
        for (int i = 0; i < 300; ++i)
            bytes.append(static_cast<char>(i));
        w().grid()->load(bytes);
        if (pageMode)
            box("Check5")->click();
        text("Text4")->setText(startPage);
        text("Text5")->setText(endPage);
        const QString path = m_folders->dataDir() + QStringLiteral("Memory.log");
        m_prompt->expectSaveFile(path);
        button("Command2")->click();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        QCOMPARE(saved.size(), size);
        const QByteArray expected = (bytes + QByteArray(400, '\xFF')).mid(pageMode ? 1 : 0, size);
        QCOMPARE(saved.toHex(), expected.toHex());
        QCOMPARE(f.permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
    }

    // Print from file into a PDF; an empty file is refused, a cancelled open prints nothing.
    void printFromFile()
    {
        start(QStringLiteral("VR2"));
        QVERIFY(button("Command4")->isEnabled());
        const QString memory = m_folders->dataDir() + QStringLiteral("Memory.log");
        QFile f(memory);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20, '\x5A'));
        f.close();
        const QString pdf = m_folders->dataDir() + QStringLiteral("memory.pdf");
        platform::PrinterChoice choice;
        choice.pdfPath = pdf;
        m_prompt->expectOpenFile(memory);
        m_prompt->expectPrinter(choice);
        m_prompt->expectMessage(pdf); // where it was written
        button("Command4")->click();
        QCOMPARE(m_prompt->printedDocuments().last(), QStringLiteral("Memory"));
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QVERIFY(printed.readAll().startsWith("%PDF"));

        // "Print to file" gives a PDF under the name the user chooses.
        const QString named = m_folders->dataDir() + QStringLiteral("named.pdf");
        platform::PrinterChoice toFile;
        toFile.printToFile = true;
        m_prompt->expectOpenFile(memory);
        m_prompt->expectPrinter(toFile);
        m_prompt->expectSaveFile(named);
        m_prompt->expectMessage(named);
        button("Command4")->click();
        QFile named1(named);
        QVERIFY(named1.open(QIODevice::ReadOnly));
        QVERIFY(named1.readAll().startsWith("%PDF"));
        // The printout holds raw memory: owner-only, like the memory page file.
        for (const QString& path : {pdf, named})
            QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteGroup | QFileDevice::WriteOther),
                     QFileDevice::Permissions());

        m_prompt->expectOpenFile(QString());
        button("Command4")->click();
        QFile empty(m_folders->dataDir() + QStringLiteral("Empty.log"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        m_prompt->expectOpenFile(empty.fileName());
        m_prompt->expectMessage(QStringLiteral("File Empty"));
        button("Command4")->click();
    }

    void badInputRefused_data()
    {
        QTest::addColumn<bool>("pageMode");
        QTest::addColumn<QString>("startPage");
        QTest::addColumn<QString>("endPage");
        QTest::addColumn<QString>("door");
        QTest::addColumn<QString>("message");
        QTest::newRow("end above 255") << false << "1"
                                       << "300"
                                       << ""
                                       << "End Page";
        QTest::newRow("start letters") << false << "a"
                                       << "3"
                                       << ""
                                       << "Start Page";
        QTest::newRow("door above 255") << false << "1"
                                        << "3"
                                        << "256"
                                        << "Door #";
        QTest::newRow("page not hex") << true << "3G"
                                      << ""
                                      << ""
                                      << "Start Page";
    }
    void badInputRefused()
    {
        QFETCH(bool, pageMode);
        QFETCH(QString, startPage);
        QFETCH(QString, endPage);
        QFETCH(QString, door);
        QFETCH(QString, message);
        start(QStringLiteral("VR2"));
        if (pageMode)
            box("Check5")->click();
        text("Text4")->setText(startPage);
        text("Text5")->setText(endPage);
        text("Text2")->setText(door);
        m_prompt->expectMessage(message);
        button("Command1")->click();
        m_prompt->expectMessage(message);
        button("Command7")->click();
        QVERIFY(m_lock->commands().isEmpty());
    }

    // Enter in Door # and Vorm Cmd takes the number the text begins with (0 for none); a value
    // above 255 is refused and leaves the value in force.
    void doorAndCommandBoxesTakeTheLeadingNumber()
    {
        start(QStringLiteral("VR2"));
        text("Text2")->setText(QStringLiteral("12 front"));
        QTest::keyClick(text("Text2"), Qt::Key_Return);
        QCOMPARE(datastore::current().SlotDoorNo, QStringLiteral("12"));
        text("Text1")->setText(QStringLiteral("x9"));
        QTest::keyClick(text("Text1"), Qt::Key_Return);
        QCOMPARE(locklink::current().SlotFunction, 0);
        text("Text2")->setText(QStringLiteral("300a"));
        m_prompt->expectMessage(QStringLiteral("Door #"));
        QTest::keyClick(text("Text2"), Qt::Key_Return);
        QCOMPARE(datastore::current().SlotDoorNo, QStringLiteral("12"));
        QVERIFY(m_prompt->allAnswered());
    }

    void cellNotHexRefusesWrite()
    {
        start(QStringLiteral("VR2"));
        w().grid()->load(QByteArray(128, '\x22'));
        editCell(1, 4, QStringLiteral("7G"));
        text("Text4")->setText(QStringLiteral("1"));
        text("Text5")->setText(QStringLiteral("1"));
        m_prompt->expectMessage(QStringLiteral("row 4010, column 04"));
        button("Command7")->click();
        QVERIFY(m_lock->commands().isEmpty());
    }

    // The refusal comes from the text table, so a translation covers it.
    void cellNotHexMessageIsTranslated()
    {
        texts::setLangText(3290, QStringLiteral("Die Zelle in Zeile %1, Spalte %2 enthält \"%3\", "
                                                "kein Hex-Byte."));
        start(QStringLiteral("VR2"));
        w().grid()->load(QByteArray(128, '\x22'));
        editCell(1, 4, QStringLiteral("7G"));
        text("Text4")->setText(QStringLiteral("1"));
        text("Text5")->setText(QStringLiteral("1"));
        m_prompt->expectMessage(
            QStringLiteral("Die Zelle in Zeile 4010, Spalte 04 enthält \"7G\", kein Hex-Byte."));
        button("Command7")->click();
        QVERIFY(m_prompt->allAnswered());
        QVERIFY(m_lock->commands().isEmpty());
    }

    void writeDeclinedSendsNothing()
    {
        start(QStringLiteral("VR2"));
        w().grid()->load(QByteArray(128, '\x22'));
        text("Text4")->setText(QStringLiteral("1"));
        text("Text5")->setText(QStringLiteral("1"));
        m_prompt->expectMessage(QStringLiteral("Write 128 bytes"), platform::MsgAnswer::No);
        button("Command7")->click();
        QVERIFY(m_lock->commands().isEmpty());
    }

    // A read from a silent lock fails with a message and leaves the grid as it was.
    void silentLockReadFails()
    {
        start(QStringLiteral("VR5"));
        m_lock->setSilent(true);
        silentLockWaits();
        w().grid()->load(QByteArray(10, '\x33'));
        box("Check5")->click();
        text("Text4")->setText(QStringLiteral("1"));
        m_prompt->expectMessage(QString());
        // Cancelled once the read has asked the lock.
        testsupport::actWhen(
            m_window.get(), [this] { return m_lock->bytesReceived() > 0; },
            [] { locklink::current().CommCancel = -1; });
        button("Command1")->click();
        QCOMPARE(w().grid()->cell(0), QStringLiteral("33")); // a failed read leaves the grid
    }

    // Exit during a read: the read sees the cancel, the window goes once it has returned.
    void exitDuringRead()
    {
        start(QStringLiteral("VR5"));
        m_lock->setSilent(true);
        silentLockWaits();
        box("Check5")->click();
        QPointer<memtool::ui::MemoryToolWindow> guard(m_window.get());
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        // Exit on the first pass of window events inside the read, however slow the machine.
        QTimer::singleShot(0, m_window.get(), [this] { button("Command6")->click(); });
        button("Command1")->click();
        m_window.release();
        QTRY_VERIFY(guard.isNull());
    }

    // In the main window's area, Exit takes the tool's frame with it, also when it comes during
    // a read.
    void exitClosesItsFrame_data()
    {
        QTest::addColumn<bool>("duringRead");
        QTest::newRow("idle") << false;
        QTest::newRow("during a read") << true;
    }
    void exitClosesItsFrame()
    {
        QFETCH(bool, duringRead);
        start(QStringLiteral("VR5"));
        m_lock->setSilent(true);
        silentLockWaits();
        box("Check5")->click();
        QMdiArea area;
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<memtool::ui::MemoryToolWindow> guard(m_window.get());
        area.addSubWindow(m_window.release())->show();
        area.show();
        if (duringRead) {
            QTimer::singleShot(0, guard.data(), [guard] {
                guard->findChild<QPushButton*>(QStringLiteral("Command6"))->click();
            });
            guard->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        } else {
            guard->findChild<QPushButton*>(QStringLiteral("Command6"))->click();
        }
        QTRY_VERIFY(guard.isNull());
        QTRY_VERIFY(area.subWindowList().isEmpty());
    }

    // Exit during a device mode's exchange, the device silent: the command ends at once, the
    // window goes once it has returned, and the line is free for the next user of the port.
    void exitDuringDeviceExchange_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("modeBox");
        QTest::addColumn<bool>("write");
        QTest::newRow("Carrel revised read") << 1 << "Check6" << false;
        QTest::newRow("Carrel revised write") << 1 << "Check6" << true;
        QTest::newRow("Carrel 2 read") << 2 << "Check2" << false;
        QTest::newRow("Carrel 2 write") << 2 << "Check2" << true;
    }
    void exitDuringDeviceExchange()
    {
        QFETCH(int, generation);
        QFETCH(QString, modeBox);
        QFETCH(bool, write);
        shortDeviceTimings();
        peers::DevicePeer::Options options;
        options.generation = generation;
        peers::DevicePeer dev(options);
        dev.setSilent(true);
        QVERIFY(datastore::WriteSetting(QStringLiteral("Ports"), QStringLiteral("Com2"),
                                        dev.devicePath()));
        m_window = std::make_unique<memtool::ui::MemoryToolWindow>();
        m_window->show();
        box(qPrintable(modeBox))->click();
        text("Text5")->setText(QStringLiteral("2"));
        QPointer<memtool::ui::MemoryToolWindow> guard(m_window.get());
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        QTimer::singleShot(0, m_window.get(), [this] { button("Command6")->click(); });
        if (write) {
            m_prompt->expectMessage(QStringLiteral("Write 256 bytes"), platform::MsgAnswer::Yes);
            button("Command7")->click();
        } else {
            button("Command1")->click();
        }
        m_window.release();
        QTRY_VERIFY(guard.isNull());
        QVERIFY(dev.writtenSlots().empty());
    }

    // "Carrel revised": a device slot read with the default range, a cell edited, written back
    // (blocks 1 to 2) and read again; the edit arrives in the device's slot byte for byte.
    void carrelRevisedReadEditWriteRead()
    {
        shortDeviceTimings();
        peers::DevicePeer dev;
        QVERIFY(datastore::WriteSetting(QStringLiteral("Ports"), QStringLiteral("Com2"),
                                        dev.devicePath()));
        QByteArray image(peers::DevicePeer::SlotSize, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(i * 5 + 1);
        dev.setReadImage(6, 1, image);
        m_window = std::make_unique<memtool::ui::MemoryToolWindow>();
        m_window->show();
        box("Check6")->click();
        text("Text2")->setText(QStringLiteral("6"));
        button("Command1")->click();
        QCOMPARE(text("Text4")->text(), QStringLiteral("1"));
        QCOMPARE(text("Text5")->text(), QStringLiteral("64"));
        QCOMPARE(w().grid()->bytes(0, 8192, nullptr)->toHex(), image.toHex());
        QCOMPARE(dev.signOffCount(), 1);

        editCell(1, 2, QStringLiteral("C3")); // cell 18: block 1, byte 18
        text("Text5")->setText(QStringLiteral("2"));
        m_prompt->expectMessage(QStringLiteral("Write 256 bytes to blocks 1 to 2 (transfer device "
                                               "blocks, Carrel revised)? The device's slot for "
                                               "door 6, Vorm Cmd 1 is replaced there."),
                                platform::MsgAnswer::Yes);
        button("Command7")->click();
        QByteArray expected = image.left(256);
        expected[18] = '\xC3';
        QCOMPARE(dev.writtenBlock(6, 1, 1) + dev.writtenBlock(6, 1, 2), expected);
        QCOMPARE(dev.signOffCount(), 2);

        // Read again: the device gives back what was written into its slot.
        w().grid()->clear();
        button("Command1")->click();
        QCOMPARE(dev.readCount(), 2);
        QCOMPARE(w().grid()->bytes(0, 256, nullptr)->toHex(), expected.toHex());
        QCOMPARE(w().grid()->cell(18), QStringLiteral("C3"));
        QCOMPARE(w().grid()->cell(256), QString()); // blocks 1 to 2 only, as End Page says
    }

    // Clear Lock Page asks first, then clears the Start Page's page; a No sends nothing.
    void clearLockPage()
    {
        start(QStringLiteral("VR8"));
        QByteArray page(263, '\x11');
        m_lock->setPage(0x3FE, page);
        box("Check5")->click();
        text("Text4")->setText(QStringLiteral("3FE"));
        m_prompt->expectMessage(QStringLiteral("Clear page 03FE"), platform::MsgAnswer::No);
        w().clearLockPage();
        QCOMPARE(m_lock->page(0x3FE), page);
        m_prompt->expectMessage(QStringLiteral("Clear page 03FE"), platform::MsgAnswer::Yes);
        w().clearLockPage();
        QCOMPARE(m_lock->page(0x3FE), QByteArray(200, '\0') + QByteArray(63, '\xFF'));
        QCOMPARE(w().findChild<QLabel*>(QStringLiteral("Panel1"))->text(),
                 QStringLiteral("Page cleared"));
        // Outside page mode the command does nothing.
        box("Check5")->click();
        w().clearLockPage();
    }

    // "Carrel 2": bank 1 of a second-generation slot read into the grid; a silent device's
    // time-out then gives the user Clear Lock Page.
    void carrel2ReadAndTimeOut()
    {
        const auto dev = carrel2OnCom2();
        QVERIFY(dev);
        QByteArray area(27 * 128, '\0');
        for (int i = 0; i < area.size(); ++i)
            area[i] = static_cast<char>(i * 3 + 7);
        dev->setReadImage(4, 1, area, 1);
        m_window = std::make_unique<memtool::ui::MemoryToolWindow>();
        m_window->show();
        box("Check2")->click();
        text("Text2")->setText(QStringLiteral("4"));
        text("Text6")->setText(QStringLiteral("1"));
        text("Text4")->setText(QStringLiteral("2"));
        text("Text5")->setText(QStringLiteral("3"));
        button("Command1")->click();
        QCOMPARE(w().grid()->bytes(0, 256, nullptr)->toHex(), area.mid(128, 256).toHex());
        QVERIFY(!button("Command5")->isEnabled());

        text("Text6")->setText(QStringLiteral("5"));
        m_prompt->expectMessage(QStringLiteral("Bank must be a memory area from 0 to 4"));
        button("Command1")->click();

        dev->setSilent(true);
        device::current().carrel2Timings.deviceReadyMs = 300; // nothing comes
        text("Text6")->setText(QStringLiteral("0"));
        m_prompt->expectMessage(QString()); // the read's failure
        button("Command1")->click();
        QVERIFY(button("Command5")->isEnabled());
    }

    // "Carrel 2" as a user goes through it, in every bank (memory area 0 to 4) of a
    // second-generation slot: the mode ticked, Door # and Bank typed, the page boxes left empty
    // (pages 1 to 64), a read, a cell clicked and its new value typed into Edit with Enter, the
    // write answered Yes, and a second read. Nothing is put into the device between the two
    // reads: the byte comes back because the device holds what was written. The write carries
    // the Vorm Cmd box's function byte (empty: 1, the byte every read carries); the device keeps
    // one slot per door, so a write under another function byte comes back as well.
    void carrel2ReadEditWriteRereadEachBank_data()
    {
        QTest::addColumn<int>("bank");
        QTest::addColumn<QString>("vormCmd");
        QTest::addColumn<int>("functionByte");
        for (int bank = 0; bank <= 4; ++bank)
            QTest::addRow("bank %d", bank) << bank << QString() << 1;
        QTest::newRow("bank 2, Vorm Cmd 2") << 2 << QStringLiteral("2") << 2;
    }
    void carrel2ReadEditWriteRereadEachBank()
    {
        QFETCH(int, bank);
        QFETCH(QString, vormCmd);
        QFETCH(int, functionByte);
        const auto dev = carrel2OnCom2();
        QVERIFY(dev);
        QByteArray area(64 * 128, '\0');
        for (int i = 0; i < area.size(); ++i)
            area[i] = static_cast<char>(i * 3 + 7 + bank);
        dev->setReadImage(4, 1, area, bank);
        m_window = std::make_unique<memtool::ui::MemoryToolWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        box("Check2")->click();
        type("Text2", QStringLiteral("4"));
        type("Text6", QString::number(bank));
        if (!vormCmd.isEmpty())
            type("Text1", vormCmd);
        button("Command1")->click();
        QCOMPARE(text("Text4")->text(), QStringLiteral("1"));
        QCOMPARE(text("Text5")->text(), QStringLiteral("64"));
        QCOMPARE(w().grid()->bytes(0, area.size(), nullptr)->toHex(), area.toHex());

        // Cell 129 + bank: page 2, byte 2 + bank.
        const int cell = 129 + bank;
        QVERIFY(clickCell(cell / 16, cell % 16));
        type("Text3", QStringLiteral("5a"));
        QTest::keyClick(text("Text3"), Qt::Key_Return);
        QCOMPARE(w().grid()->cell(cell), QStringLiteral("5a"));
        m_prompt->expectMessage(
            QStringLiteral("Write 8192 bytes to pages 1 to 64 (second-generation "
                           "device pages)? The device's slot for door 4, Vorm "
                           "Cmd %1, bank %2, is replaced there.")
                .arg(functionByte)
                .arg(bank),
            platform::MsgAnswer::Yes);
        button("Command7")->click();
        QCOMPARE(w().findChild<QLabel*>(QStringLiteral("Panel1"))->text(),
                 QStringLiteral("Communications Finished"));
        QByteArray expected = area;
        expected[cell] = '\x5A';
        QCOMPARE((dev->writtenBlock(4, functionByte, 2, bank)).toHex(),
                 expected.mid(128, 128).toHex());
        const peers::DevicePeer::WrittenSlot slot = dev->writtenSlots().at({4, functionByte});
        QCOMPARE(slot.functionByte, functionByte);
        QCOMPARE(slot.blocks.size(), size_t(bank == 0 ? 64 : 0));
        if (bank > 0)
            QCOMPARE(slot.areaBlocks.at(bank).size(), size_t(64));

        button("Command1")->click();
        QCOMPARE(dev->readCount(), 2);
        QCOMPARE(w().findChild<QLabel*>(QStringLiteral("Panel1"))->text(),
                 QStringLiteral("Communications Finished"));
        QCOMPARE(w().grid()->cell(cell), QStringLiteral("5A"));
        QCOMPARE(w().grid()->bytes(0, expected.size(), nullptr)->toHex(), expected.toHex());
    }

    // "Carrel 2", one page of each bank at door 3: the page is read into the grid and the device
    // signs off. The last ACK of a one-page read used to leave its echo on the line, in front of
    // the sign-off's speed answer, so that the sign-off was refused and the read ended with the
    // transfer failure texts (and some 12 s late) although the grid held the page. A sign-off the
    // device does not answer is said as such; the grid holds the page all the same.
    void carrel2OnePageEachBank_data()
    {
        QTest::addColumn<int>("bank");
        QTest::addColumn<bool>("signOffAnswered");
        for (int bank = 0; bank <= 4; ++bank)
            QTest::addRow("bank %d", bank) << bank << true;
        QTest::newRow("bank 2, sign-off unanswered") << 2 << false;
    }
    void carrel2OnePageEachBank()
    {
        QFETCH(int, bank);
        QFETCH(bool, signOffAnswered);
        // The last ACK's echo comes after the read has returned.
        const auto dev = carrel2OnCom2(20);
        QVERIFY(dev);
        QByteArray area(64 * 128, '\0');
        for (int i = 0; i < area.size(); ++i)
            area[i] = static_cast<char>(i * 5 + 3 + bank);
        dev->setReadImage(3, 1, area, bank);
        if (!signOffAnswered)
            dev->inject(peers::DeviceFault::NoSignOffAck, 5); // every try of the sign-off
        m_window = std::make_unique<memtool::ui::MemoryToolWindow>();
        m_window->show();
        box("Check2")->click();
        type("Text2", QStringLiteral("3"));
        type("Text6", QString::number(bank));
        type("Text4", QStringLiteral("1"));
        type("Text5", QStringLiteral("1"));
        button("Command1")->click();
        QCOMPARE(w().grid()->bytes(0, 128, nullptr)->toHex(), area.left(128).toHex());
        QVERIFY(dev->signOffCount() >= 1);
        // One speed block for the read and one for the sign-off: neither switch was refused.
        QCOMPARE(dev->speedCodes().size(), 2);
        QCOMPARE(panel(1),
                 signOffAnswered
                     ? QStringLiteral("Communications Finished")
                     : QStringLiteral("Pages read. The device did not acknowledge the sign-off."));
        QCOMPARE(panel(2), QStringLiteral("128 bytes read into the grid"));
        QVERIFY(!m_window->Comm1().portOpen());
    }

    // Panel 2 counts the pages of a "Carrel 2" read as they come (recorded each time the read
    // lets the window run).
    void carrel2ReadCountsPages()
    {
        const auto dev = carrel2OnCom2();
        QVERIFY(dev);
        dev->setReadImage(3, 1, QByteArray(64 * 128, '\x11'), 0);
        texts::setLangText(1418, QStringLiteral("Page %1 of %2"));
        m_window = std::make_unique<memtool::ui::MemoryToolWindow>();
        m_window->show();
        box("Check2")->click();
        type("Text2", QStringLiteral("3"));
        type("Text4", QStringLiteral("2"));
        type("Text5", QStringLiteral("6"));
        // Each page is held back until the window has been seen to show the count of the pages
        // before it, so no figure can go by unseen, however fast the pages come.
        std::mutex seenMutex;
        std::condition_variable seenOne;
        QStringList figures;
        dev->setBeforePage([&](int pagesSent) {
            std::unique_lock lock(seenMutex);
            // Long enough for any machine; only a window that never shows the figure waits it out.
            seenOne.wait_for(lock, std::chrono::seconds(20),
                             [&] { return figures.size() > pagesSent; });
        });
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            const QString shown = panel(2);
            std::lock_guard lock(seenMutex);
            if (shown.contains(QLatin1String(" of ")) &&
                (figures.isEmpty() || figures.last() != shown)) {
                figures.append(shown);
                seenOne.notify_all();
            }
        });
        watch.start();
        button("Command1")->click();
        watch.stop();
        dev->setBeforePage({});
        QCOMPARE(figures, (QStringList{"Page 0 of 5", "Page 1 of 5", "Page 2 of 5", "Page 3 of 5",
                                       "Page 4 of 5", "Page 5 of 5"}));
        QCOMPARE(panel(2), QStringLiteral("640 bytes read into the grid"));
    }

private:
    QString panel(int n)
    {
        return m_window
            ->findChild<QLabel*>(n == 1 ? QStringLiteral("Panel1") : QStringLiteral("Panel2"))
            ->text();
    }
    // A silent lock never sends its NAK: the wait for it, and the moment it is called overdue,
    // are waited out quickly.
    static void silentLockWaits()
    {
        locklink::Timings& t = locklink::current().timings;
        t.pageNakOverdueMs = 100;
        t.pageNakWaitMs = 300;
    }
    // A second-generation device on port 2, the device link's pauses shortened; null when the
    // port could not be set.
    static std::unique_ptr<peers::DevicePeer> carrel2OnCom2(int echoLatencyMs = 0)
    {
        shortDeviceTimings();
        peers::DevicePeer::Options options;
        options.generation = 2;
        options.helloIntervalMs = 100;
        options.echoLatencyMs = echoLatencyMs;
        auto dev = std::make_unique<peers::DevicePeer>(options);
        if (!datastore::WriteSetting(QStringLiteral("Ports"), QStringLiteral("Com2"),
                                     dev->devicePath()))
            return nullptr;
        return dev;
    }
    static void shortDeviceTimings()
    {
        memtool::MemoryLinkTimings& t = memtool::linkTimings();
        t = memtool::MemoryLinkTimings{};
        t.carrel.deviceReadyMs = 2000;
        t.carrel.headerLimitMs = 2000;
        t.carrel.pageLimitMs = 2000;
        auto& t2 = device::current().carrel2Timings;
        t2 = device::Carrel2Timings{};
        t2.deviceReadyMs = 2000;
        t2.blockLimitMs = 1500;
        t2.headerLimitMs = 1500;
        t2.pageLimitMs = 1500;
        t2.speed.overallMs = 1200;
        testsupport::shortenDesignedPauses(); // the defaults put back the designed pauses
        t2.speed.replyMs = 400;
    }
    void start(const QString& model)
    {
        peers::LockPeer::Options opt;
        opt.model = model;
        m_lock = std::make_unique<peers::LockPeer>(opt);
        QVERIFY(datastore::WriteSetting(QStringLiteral("Ports"), QStringLiteral("Com2"),
                                        m_lock->devicePath()));
        m_window = std::make_unique<memtool::ui::MemoryToolWindow>();
        m_window->show();
    }
    memtool::ui::MemoryToolWindow& w() { return *m_window; }
    QPushButton* button(const char* name)
    {
        return m_window->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QCheckBox* box(const char* name)
    {
        return m_window->findChild<QCheckBox*>(QString::fromLatin1(name));
    }
    QLineEdit* text(const char* name)
    {
        return m_window->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    // Types into a box as a user does: a click into it, then the keys.
    void type(const char* name, const QString& keys)
    {
        QLineEdit* e = text(name);
        QTest::mouseClick(e, Qt::LeftButton);
        QTest::keyClicks(e, keys);
    }
    // Clicks a cell of the grid as a user does; whether it became the current cell.
    bool clickCell(int row, int column)
    {
        auto* grid = m_window->findChild<QTableView*>(QStringLiteral("Grid1"));
        const QModelIndex index = grid->model()->index(row, column);
        grid->scrollTo(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          grid->visualRect(index).center());
        return grid->currentIndex() == index;
    }
    void editCell(int row, int column, const QString& value)
    {
        auto* grid = m_window->findChild<QTableView*>(QStringLiteral("Grid1"));
        grid->setCurrentIndex(grid->model()->index(row, column));
        QLineEdit* edit = text("Text3");
        edit->setText(value);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    std::unique_ptr<testsupport::TempFolders> m_folders;
    std::unique_ptr<testsupport::ScriptedPrompt> m_prompt;
    std::unique_ptr<peers::LockPeer> m_lock;
    std::unique_ptr<memtool::ui::MemoryToolWindow> m_window;
};

QTEST_MAIN(TestMemoryToolWindow)
#include "tst_memorytoolwindow.moc"
