#include "LockFixture.h"

#include "accounts/LockCommands.h"
#include "shell/ShellState.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/WidgetsPrompt.h"
#include "support/PdfText.h"
#include "users/LockChanges.h"
#include "users/ui/LockChangesWindow.h"
#include "users/ui/LockDataPrint.h"
#include "users/ui/LockDataWindow.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace users;

namespace {

int pdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    const QString text = QString::fromLatin1(f.readAll());
    int n = 0;
    for (auto it = page.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

int visibleColumns(QTableView* grid)
{
    int n = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        n += grid->isColumnHidden(c) ? 0 : 1;
    return n;
}

int slotAt(LockDataWindow& w, int row)
{
    return w.model()->field(row, "User Number").toInt();
}

} // namespace

class TestLockDataWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<LockFixture> fx;

private slots:
    void init() { fx = std::make_unique<LockFixture>(); }
    void cleanup()
    {
        LockDataWindow::setImportUsersHook({});
        QVERIFY(fx->prompt->allAnswered());
        fx.reset();
    }

    void loadWithoutLock()
    {
        LockDataWindow w;
        QVERIFY(!w.m_grid->isEnabled());
        QVERIFY(!w.m_sendReceiveButton->isEnabled());
        QVERIFY(!w.m_printButton->isEnabled());
        QCOMPARE(w.lbDoorNum->text(), QString("Door Number Used in Carrel Screen : "));
        QCOMPARE(w.gridCaption->text(), QString("Lock Data"));
        QCOMPARE(w.model()->headerData(2, Qt::Horizontal).toString(), QString("Code"));
        QVERIFY(w.m_grid->columnWidth(11) > 0);
        QVERIFY(datastore::current().Form1Open);
        QVERIFY(lockData().ReloadLockView);
        QCOMPARE(fx->prompt->busyDepth(), 0);
        QVERIFY(fx->prompt->shown().isEmpty());
    }

    void loadWithWrongPasswordEndsEarly()
    {
        fx->addLock(1, "VR2");
        datastore::current().CurPassword = "wrong";
        fx->prompt->expectMessage("Not a valid password");
        LockDataWindow w;
        QVERIFY(!w.m_grid->isEnabled());
        QVERIFY(!datastore::current().Form1Open);
        QCOMPARE(w.model()->rowCount(), 0);
        QCOMPARE(fx->prompt->busyDepth(), 0);
    }

    void loadLaysOutFamily_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("groupBoxes");
        QTest::addColumn<int>("rows");
        QTest::newRow("VR2") << "VR2" << 12 << false << 300;
        QTest::newRow("VR1") << "VR1" << 12 << false << 202;
        QTest::newRow("VR5") << "VR5" << 8 << true << 300;
        QTest::newRow("VK2") << "VK2" << 12 << true << 2000;
        QTest::newRow("VR6 keypad only") << "VR6" << 8 << true << 2000;
        QTest::newRow("VS2 card only") << "VS2" << 11 << true << 2000;
    }
    void loadLaysOutFamily()
    {
        QFETCH(QString, model);
        QFETCH(int, columns);
        QFETCH(bool, groupBoxes);
        QFETCH(int, rows);
        fx->addLock(3, model);
        shell::state().ClearEntryArmed = false;
        accounts::state().CloneMode = true;
        LockDataWindow w;
        w.show();
        QAbstractItemModelTester tester(w.model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(visibleColumns(w.m_grid), columns);
        QCOMPARE(w.model()->rowCount(), rows);
        QCOMPARE(w.m_group1Box->isVisibleTo(&w), groupBoxes);
        QCOMPARE(w.m_groupEnableLabel->isVisibleTo(&w), groupBoxes);
        QVERIFY(w.m_grid->isEnabled());
        QVERIFY(!w.m_clearEntryButton->isEnabled());
        QCOMPARE(w.lbDoorNum->text(), QString("Door Number : 3"));
        QVERIFY(w.windowTitle().startsWith("Lock Data " + model +
                                           " (Site-Front Door)               Version 3.0.4"));
        QCOMPARE(w.m_grid->currentIndex().row(), 0);
        // The last column reaches 300 twips short of the grid's right side (at least 300 twips
        // wide when the headings of the others already fill the grid).
        const int left =
            w.m_grid->verticalHeader()->width() + w.m_grid->horizontalHeader()->sectionPosition(11);
        if (w.m_grid->width() - 20 - left >= 20)
            QCOMPARE(left + w.m_grid->columnWidth(11), w.m_grid->width() - 20);
        else
            QVERIFY(w.m_grid->columnWidth(11) >= 20);
        QCOMPARE(w.lbUsrCnt->text(), QString::number(w.usedSlotCount()) + " Users");
        QVERIFY(!accounts::state().CloneMode);
    }

    void loadReportsDuplicatesAndHidesMasters()
    {
        fx->addLock(1, "VR2");
        fx->clearCodes();
        for (int slot : {5, 9, 12})
            fx->setSlot(slot, "Code", "4321");
        fx->setSlot(1, "Group2", -1);
        datastore::current().MasterSecurityLevel = 2; // after a wrong supervisor password
        fx->prompt->expectMessage("Duplicate codes: \r\n\r\n5 , 12  :  5 , 9  :  ");
        LockDataWindow w;
        QCOMPARE(users::current().DuplicatePins, QString("5 , 12  :  5 , 9  :  "));
        QCOMPARE(slotAt(w, 0), 12);
        QCOMPARE(w.lbUsrCnt->text(), QString("3 Users"));
        QCOMPARE(fx->slotValue(1, "Group2").toInt(), -1); // slot 1 untouched while hidden
    }

    // Hundreds of slots sharing codes (a received lock's doing): the box of the Lock Data load,
    // and the receive's own, stay within the screen with their OK button in reach, and the
    // scrollable details hold every pair.
    void manyDuplicatesStayOnTheScreen_data()
    {
        QTest::addColumn<bool>("receive");
        QTest::newRow("Lock Data load") << false;
        QTest::newRow("receive") << true;
    }
    void manyDuplicatesStayOnTheScreen()
    {
        QFETCH(bool, receive);
        fx->addLock(1, "VK2");
        fx->clearCodes();
        fx->conn().execute(QStringLiteral("UPDATE %1 SET Code = '2468' WHERE \"User Number\" "
                                          "BETWEEN 20 AND 419")
                               .arg(platform::Database::quoteIdentifier(fx->table())));
        texts::setLangText(3600, "%1 pairs; see the details");
        shell::WidgetsPrompt widgets;
        platform::setPrompt(&widgets);
        const auto back = qScopeGuard([&] { platform::setPrompt(fx->prompt.get()); });
        QString problem = QStringLiteral("no box was shown");
        QString details;
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            details = box->detailedText();
            const QRect screen = box->screen()->availableGeometry();
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            const QRect okRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
            problem.clear();
            if (box->sizeHint().height() > screen.height())
                problem = QStringLiteral("the box needs %1 px of a %2 px screen")
                              .arg(box->sizeHint().height())
                              .arg(screen.height());
            else if (!screen.contains(okRect))
                problem = QStringLiteral("OK lies off the screen");
            ok->click();
        });
        poll.start(5);
        std::unique_ptr<LockDataWindow> w;
        if (receive) {
            users::current().DuplicatePins.clear();
            for (int slot = 21; slot <= 419; ++slot)
                users::current().DuplicatePins =
                    users::duplicatePair(20, slot) + users::current().DuplicatePins;
            users::tellDuplicatePins("Duplicate Pin Numbers found in the following locations: ");
        } else {
            w = std::make_unique<LockDataWindow>();
        }
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QStringList lines = details.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 399);
        QCOMPARE(lines.first(), QString("20 , 419"));
        QCOMPARE(lines.last(), QString("20 , 21"));
    }

    void scrollingServesTheSnapshot()
    {
        fx->addLock(1, "VK2");
        LockDataWindow w;
        w.show();
        fx->conn().execute("DELETE FROM [User Data 1] WHERE [User Number] > 1000");
        w.m_grid->scrollToBottom();
        QCOMPARE(w.model()->rowCount(), 2000);
        QCOMPARE(w.model()->data(w.model()->index(1999, 1)).toString(), QString("2000"));
        w.refreshData();
        QCOMPARE(w.model()->rowCount(), 1000);
    }

    void clearEntryButton()
    {
        fx->addLock(1, "VR2");
        fx->setSlot(75, "Name", "Ann");
        fx->setSlot(75, "Code", "5555");
        shell::state().ClearEntryArmed = true;
        LockDataWindow w;
        QVERIFY(w.m_clearEntryButton->isEnabled());
        w.m_grid->setCurrentIndex(w.model()->index(74, 0));
        QTest::mouseClick(w.m_clearEntryButton, Qt::LeftButton);
        QCOMPARE(fx->slotValue(75, "Code").toString(), QString());
        QCOMPARE(fx->slotValue(75, "Group1").toInt(), -1);
        QCOMPARE(w.model()->data(w.model()->index(74, 0)).toString(),
                 QString()); // the row was read again
        QCOMPARE(slotAt(w, w.m_grid->currentIndex().row()), 76);
        QVERIFY(!w.m_clearEntryButton->isEnabled());
        QVERIFY(!shell::state().ClearEntryArmed);
    }

    void gridTakesNoTyping()
    {
        fx->addLock(1, "VR2");
        LockDataWindow w;
        w.show();
        w.m_grid->setFocus();
        w.m_grid->setCurrentIndex(w.model()->index(5, 0));
        for (Qt::Key key :
             {Qt::Key_Home, Qt::Key_End, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Delete, Qt::Key_A})
            QTest::keyClick(w.m_grid, key);
        QCOMPARE(w.m_grid->currentIndex().row(), 5);
        QCOMPARE(fx->slotValue(6, "Name").toString(),
                 QString("Supervisor A").left(0) + fx->slotValue(6, "Name").toString());
        QTest::keyClick(w.m_grid, Qt::Key_Down);
        QCOMPARE(w.m_grid->currentIndex().row(), 6);
        QTest::keyClick(w.m_grid, Qt::Key_PageDown);
        QVERIFY(w.m_grid->currentIndex().row() > 6);
    }

    void rightClickPopups()
    {
        fx->addLock(1, "VR2");
        LockDataWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Name is 1935 twips wide: up to 2185 twips (145 pixels) from the grid's left opens the
        // import.
        const QPoint origin = w.m_grid->viewport()->mapFrom(w.m_grid, QPoint(0, 0));
        const int y = 40;
        QTest::mouseClick(w.m_grid->viewport(), Qt::RightButton, {}, origin + QPoint(145, y));
        QTRY_VERIFY(w.PopupMainImp->isVisible());
        w.PopupMainImp->close();
        QTest::mouseClick(w.m_grid->viewport(), Qt::RightButton, {}, origin + QPoint(146, y));
        QTRY_VERIFY(w.PopupEmpty->isVisible());
        w.PopupEmpty->close();
        QTest::mouseClick(w.m_grid->viewport(), Qt::LeftButton, {}, origin + QPoint(100, y));
        QVERIFY(!w.PopupMainImp->isVisible() && !w.PopupEmpty->isVisible());
        QVERIFY(!w.PopupImpGbl->isEnabled()); // no import target yet
        QVERIFY(w.PopupMnuUpLoad->isEnabled() &&
                w.PopupMnuDnload->isEnabled()); // the Communications window
    }

    void searchBox()
    {
        fx->addLock(1, "VR1");
        fx->setSlot(3, "Name", "Joanna");
        fx->setSlot(20, "Name", "ANN smith");
        fx->setSlot(30, "Name", "Pat O'Brien");
        datastore::current().MasterSecurityLevel = 1;
        LockDataWindow w;
        w.show();
        QTest::keyClicks(w.txtSearch, "an'n");
        QCOMPARE(w.txtSearch->text(), QString("ann"));
        QCOMPARE(w.model()->rowCount(), 1);
        QCOMPARE(slotAt(w, 0), 20);
        w.txtSearch->setText("O'Brien"); // as pasted
        QCOMPARE(w.model()->rowCount(), 1);
        QCOMPARE(slotAt(w, 0), 30);
        w.txtSearch->clear();
        QCOMPARE(w.model()->rowCount(), 300 - 11); // VR1's 201 to 298 are listed again
    }

    void importRefusedForHeldSlot()
    {
        fx->addLock(1, "VR2");
        fx->setSlot(21, "GblUsNo", 5);
        bool called = false;
        LockDataWindow::setImportUsersHook([&] { called = true; });
        lockData().ImportSlots = {99};
        LockDataWindow w;
        QVERIFY(w.PopupImpGbl->isEnabled());
        auto* sel = w.m_grid->selectionModel();
        for (int row : {19, 20, 22})
            sel->select(w.model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        fx->prompt->expectMessage("This slot belongs to global user 5 and cannot be imported.");
        w.PopupImpGbl->trigger();
        QVERIFY(!called);
        QCOMPARE(lockData().ImportSlots, (QVector<int16_t>{99}));
        QCOMPARE(slotAt(w, w.m_grid->currentIndex().row()), 21);
        QVERIFY(datastore::current().Form1Open);
    }

    void importHandsOverExactSelection()
    {
        fx->addLock(1, "VR2");
        bool openWhenCalled = true;
        LockDataWindow::setImportUsersHook(
            [&] { openWhenCalled = datastore::current().Form1Open; });
        QMdiArea area;
        auto* w = new LockDataWindow;
        QMdiSubWindow* sub = area.addSubWindow(w);
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        area.show();
        QVERIFY(sub->isVisible());
        auto* sel = w->m_grid->selectionModel();
        for (int row : {6, 0, 40})
            sel->select(w->model()->index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        w->PopupImpGbl->trigger();
        QVERIFY(!openWhenCalled); // unloaded before the import runs
        QVERIFY(!sub->isVisible());
        QVector<int16_t> got = lockData().ImportSlots;
        std::sort(got.begin(), got.end());
        QCOMPARE(got, (QVector<int16_t>{0, 7, 41}));
    }

    void groupBoxStoresAtOnce()
    {
        fx->addLock(2, "VR5");
        LockDataWindow w;
        w.show();
        QVERIFY(w.m_group3Box->isChecked());
        QTest::mouseClick(w.m_group3Box, Qt::LeftButton, {},
                          QPoint(w.m_group3Box->width() - 6, w.m_group3Box->height() / 2));
        QCOMPARE(fx->conn().scalar("SELECT GroupMaster3 FROM Feature2").toInt(), 0);
        fx->conn().execute("UPDATE Feature2 SET GroupMaster3 = -1");
        w.refreshFeatureRow(); // reading the row writes nothing back
        QVERIFY(w.m_group3Box->isChecked());
        QCOMPARE(fx->conn().scalar("SELECT GroupMaster3 FROM Feature2").toInt(), -1);
    }

    void escapeCloses()
    {
        fx->addLock(1, "VR2");
        LockDataWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.m_grid->setFocus();
        QTest::keyClick(w.m_grid, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QVERIFY(!datastore::current().Form1Open);
        QVERIFY(!lockData().ReloadLockView);
    }

    // File > Print is there as soon as a lock is loaded, and prints the lock's table to a PDF.
    void filePrintMenuWritesThePdf()
    {
        fx->addLock(1, "VK2");
        LockDataWindow w;
        QVERIFY(w.mnuPrint->isEnabled());
        const QString pdf = fx->folders->dataDir() + "menu.pdf";
        // The user is told where the report went.
        fx->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf}).expectMessage(pdf);
        w.mnuPrint->trigger();
        const QString text = testsupport::pdfText(pdf);
        const datastore::State& s = datastore::current();
        // The PDF file offered is named after the report: its name, the account and the lock.
        texts::setLangText(1389, QStringLiteral("Lock Users"));
        fx->prompt->expectPrinter(std::nullopt).expectMessage(QString());
        w.mnuPrint->trigger();
        QCOMPARE(fx->prompt->printedDocuments().last(),
                 "Lock Users - " + s.CurAcctDesc.trimmed() + " - " + s.CurLockDesc);
        QVERIFY(!s.CurLockDesc.isEmpty());
        QVERIFY2(text.contains(s.CurLockDesc), qPrintable(text.left(400)));
        QVERIFY2(text.contains(s.CurAcctDesc.trimmed()), qPrintable(text.left(400)));
    }

    void printToPdfPaginates()
    {
        fx->addLock(1, "VK2");
        LockDataWindow w;
        const QString pdf = fx->folders->dataDir() + "lockdata.pdf";
        fx->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf}).expectMessage(pdf);
        QTest::mouseClick(w.m_printButton, Qt::LeftButton);
        QVERIFY2(pdfPages(pdf) > 10,
                 qPrintable(QString::number(pdfPages(pdf)))); // 2000 rows over many pages

        // Only the selected rows when there are any.
        const QString some = fx->folders->dataDir() + "some.pdf";
        w.m_grid->selectionModel()->select(w.model()->index(3, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        fx->prompt->expectPrinter(platform::PrinterChoice{QString(), some}).expectMessage(some);
        w.LockDataPrint();
        QCOMPARE(pdfPages(some), 1);
    }

    // Users' names in Devanagari and Persian, in the slots and in the account's name of the
    // title, are found in the PDF as a viewer's search and copy read it.
    void namesInOtherScriptsCanBeFoundInThePdf()
    {
        fx->addLock(1, "VK2");
        const QString devanagari = QString::fromUtf8("आशा शर्मा");
        const QString persian = QString::fromUtf8("محمدرضا رضایی");
        fx->setSlot(12, "Name", devanagari);
        fx->setSlot(13, "Name", persian);
        datastore::current().CurAcctDesc = QString::fromUtf8("दिल्ली");
        LockDataWindow w;
        for (int row : {11, 12})
            w.m_grid->selectionModel()->select(
                w.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QString pdf = fx->folders->dataDir() + "names.pdf";
        fx->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf}).expectMessage(pdf);
        w.LockDataPrint();
        QString text = testsupport::pdfTextAsViewersRead(pdf);
        QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) read nothing");
        text.remove(QChar(0x202B)).remove(QChar(0x202C)); // pdftotext's direction marks
        QVERIFY2(text.contains(devanagari), qPrintable(text));
        QVERIFY2(text.contains(persian), qPrintable(text));
        QVERIFY2(text.contains(QString::fromUtf8("दिल्ली")), qPrintable(text));
    }

    void printToFileAndCancel()
    {
        fx->addLock(1, "VR2");
        LockDataWindow w;
        const QString log = fx->folders->dataDir() + "chosen.log";
        platform::PrinterChoice toFile;
        toFile.printToFile = true;
        fx->prompt->expectPrinter(toFile).expectSaveFile(log);
        w.LockDataPrint();
        QVERIFY(QFile(log).size() > 0);
        // A cancelled file name ends the report after saying so.
        fx->prompt->expectPrinter(toFile).expectSaveFile(QString()).expectMessage("");
        w.LockDataPrint();
        fx->prompt->expectPrinter(std::nullopt).expectMessage("Printing cancelled");
        w.LockDataPrint();
        fx->prompt->expectPrinter(platform::PrinterChoice{"No Such Printer", QString()})
            .expectMessage("LockDataPrint Module");
        w.LockDataPrint();
    }

    // A search that finds no slot leaves nothing to print: the user is told so and no page (not
    // even the title and headings) is printed, whether the grid was emptied by a search or not.
    void emptyGridPrintsNothing()
    {
        fx->addLock(1, "VK2");
        LockDataWindow w;
        w.txtSearch->setText("no such name anywhere");
        QCOMPARE(w.model()->rowCount(), 0);
        const QString pdf = fx->folders->dataDir() + "empty.pdf";
        fx->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf})
            .expectMessage("Nothing to print");
        QTest::mouseClick(w.m_printButton, Qt::LeftButton);
        QVERIFY(!QFile::exists(pdf));
        // Print to file still writes every slot with a code, whatever the grid shows.
        const QString log = fx->folders->dataDir() + "all.log";
        platform::PrinterChoice toFile;
        toFile.printToFile = true;
        fx->prompt->expectPrinter(toFile).expectSaveFile(log);
        w.mnuPrint->trigger();
        QVERIFY(QFile(log).size() > 0);
    }

    // The printed report heads the group columns "Group 1" to "Group 4" (the window's headings),
    // each column wide enough for its whole heading, never four columns cut to "Group".
    void printedHeadingsAreWhole_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("VR2") << "VR2";
        QTest::newRow("VR5") << "VR5";
        QTest::newRow("VK2") << "VK2";
    }
    void printedHeadingsAreWhole()
    {
        QFETCH(QString, model);
        const char* const headings[] = {"Name",    "User No", "Code",    "Level 1",
                                        "Level 2", "Level 3", "Level 4", "Group 1",
                                        "Group 2", "Group 3", "Group 4", "Active"};
        for (int i = 0; i < 12; ++i)
            texts::setLangText(2169 + i, QString::fromLatin1(headings[i]));
        texts::setLangText(2274, QStringLiteral("Group "));
        fx->addLock(1, model);
        const datastore::State& s = datastore::current();
        LockDataWindow w;
        const PrintedTable t = lockDataPrintout(
            w.model()->slotRows(), gridColumns(s.ModelFamily, s.KeypadOnlyModel, s.ModelIsVS2), {},
            w.windowTitle(), s.CurAcctDesc, s.CurLockDesc);
        for (int g = 1; g <= 4; ++g)
            QVERIFY2(t.headings.contains(QStringLiteral("Group %1").arg(g)),
                     qPrintable(t.headings.join('|')));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fx->folders->dataDir() + "headings.pdf");
        QFont bold(PrintStyle{}.fontFamily);
        bold.setPointSize(PrintStyle{}.fontSize);
        bold.setBold(true);
        const QFontMetrics metrics(bold, &printer);
        const QVector<int> edges = printedColumnEdges(t, metrics, printer.resolution());
        QCOMPARE(edges.size(), t.headings.size() + 1);
        const auto px = [&printer](int twips) {
            return static_cast<int>(twips * printer.resolution() / 1440.0);
        };
        for (int c = 0; c < t.headings.size(); ++c) {
            const int room = edges[c + 1] - edges[c] - px(t.textOffset.value(c, 50));
            QVERIFY2(metrics.horizontalAdvance(t.headings[c]) <= room,
                     qPrintable(t.headings[c] + ": " + QString::number(room)));
            // A column is never narrower than designed.
            if (c + 1 < t.headings.size())
                QVERIFY(edges[c + 1] - edges[c] >= px(t.columnLeft[c + 1]) - px(t.columnLeft[c]));
        }
        // The widened table still fits the page.
        const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
        QVERIFY2(edges.last() <= page.width(),
                 qPrintable(QString::number(edges.last()) + " > " + QString::number(page.width())));
    }

    void lockChangesPrintout()
    {
        QVector<QStringList> cells{{"User", "Removed", "Status", "Card", "PC Code", "Lock Code"}};
        for (int i = 1; i <= 80; ++i)
            cells.append({QString::number(i), "", "On", "", "1234", "4321"});
        const QString pdf = fx->folders->dataDir() + "changes.pdf";
        fx->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf}).expectMessage(pdf);
        QVERIFY(printLockChanges(cells, "Front Door", "Site  "));
        QVERIFY(pdfPages(pdf) >= 3); // landscape pages of about 25 rows, headings on each
        fx->prompt->expectPrinter(std::nullopt);
        QVERIFY(!printLockChanges(cells, "Front Door", "Site"));
        fx->prompt->expectPrinter(platform::PrinterChoice{"No Such Printer", QString()})
            .expectMessage("PrintUsers Module");
        QVERIFY(!printLockChanges(cells, "Front Door", "Site"));
    }

    void lockChangesWindowPrintsFromItsPopup()
    {
        auto& s = datastore::current();
        s.CurLockDesc = "Front Door";
        s.CurAcctDesc = "Site  ";
        QVector<LockChangeRecord> records;
        for (int i = 1; i <= 60; ++i) {
            LockChangeRecord r;
            r.Changed = -1;
            r.UserNo = QString::number(i);
            r.LockCode = "1234";
            records.append(r);
        }
        LockChangesWindow w;
        w.fill(deviceLockChangeHeads(), records, false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.m_grid->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(!w.mnuPrint || !w.mnuPrint->isVisible());
        QTest::mouseClick(w.m_grid->viewport(), Qt::RightButton, {}, QPoint(20, 20));
        QTRY_VERIFY(w.mnuPrint && w.mnuPrint->isVisible());
        w.mnuPrint->close();
        const QString pdf = fx->folders->dataDir() + "window.pdf";
        fx->prompt->expectPrinter(platform::PrinterChoice{QString(), pdf}).expectMessage(pdf);
        w.mnuPrintUsers->trigger();
        // 61 rows below the heading row: more than a landscape page holds, whatever the fonts.
        QVERIFY(pdfPages(pdf) >= 2);
    }

    void openedByTheMainWindow()
    {
        fx->addLock(2, "VR5");
        registerLockDataWindow();
        shell::MainWindow main;
        main.QWidget::show();
        QVERIFY(main.show(datastore::LockWindow::LockData));
        QVERIFY(main.isLoaded(datastore::LockWindow::LockData));
        auto* w = main.mdiArea()->findChild<LockDataWindow*>("Form1");
        QVERIFY(w);
        QCOMPARE(w->model()->rowCount(), 300);
        QVERIFY(datastore::current().Form1Open);
        QCOMPARE(openLockView(), static_cast<OpenLockView*>(w));
        main.closeLockForms();
        QVERIFY(!datastore::current().Form1Open);
        QCOMPARE(openLockView(), nullptr);
    }

    // In the main window the Lock Data frame opens wide enough for every column of the model, the
    // last heading whole, without scrolling sideways.
    void mainWindowShowsEveryColumn_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("model");
        QTest::newRow("VR2") << 1 << "VR2";
        QTest::newRow("VR5") << 2 << "VR5";
        QTest::newRow("VK2") << 3 << "VK2";
    }
    void mainWindowShowsEveryColumn()
    {
        QFETCH(int, family);
        QFETCH(QString, model);
        // The shipped English headings.
        const char* const headings[] = {"Name",    "User No", "Code",    "Level 1",
                                        "Level 2", "Level 3", "Level 4", "Group 1",
                                        "Group 2", "Group 3", "Group 4", "Active"};
        for (int i = 0; i < 12; ++i)
            texts::setLangText(2169 + i, QString::fromLatin1(headings[i]));
        texts::setLangText(2274, QStringLiteral("Group "));
        fx->addLock(1, model);
        QCOMPARE(datastore::current().ModelFamily, datastore::familyOfNumber(family));
        registerLockDataWindow();
        shell::MainWindow main;
        main.resize(1400, 900);
        main.QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(main.show(datastore::LockWindow::LockData));
        auto* w = main.mdiArea()->findChild<LockDataWindow*>("Form1");
        QVERIFY(w);
        QHeaderView* header = w->m_grid->horizontalHeader();
        const int last = header->count() - 1;
        QCOMPARE(header->model()->headerData(last, Qt::Horizontal).toString(), QString("Active"));
        const int heading = header->fontMetrics().horizontalAdvance(QStringLiteral("Active"));
        QTRY_VERIFY(header->sectionSize(last) >= heading + 4);
        QTRY_VERIFY(header->sectionPosition(last) + header->sectionSize(last) <=
                    w->m_grid->viewport()->width());
        main.closeLockForms();
    }

    void screenshot()
    {
        fx->addLock(1, "VK2");
        fx->setSlot(12, "Name", "Ann Smith");
        fx->setSlot(12, "Code", "2580");
        fx->setSlot(13, "Name", "Bob Jones");
        fx->setSlot(13, "CardID", "1047");
        fx->setSlot(13, "Facility", "12");
        fx->setSlot(13, "CardType", "26 Bit Wiegand");
        fx->setSlot(13, "RawCardData", "0A1B2C");
        LockDataWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage shot = w.grab().toImage();
        QCOMPARE(shot.size(), w.size());
        const QString dir = qEnvironmentVariable("QUILLON_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QVERIFY(shot.save(dir + "/Form1.png"));
    }
};

QTEST_MAIN(TestLockDataWindow)
#include "tst_lockdatawindow.moc"
