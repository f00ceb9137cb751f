// Every landed window at the desktop's default font with the shipped English texts: none cuts a
// caption, value or heading, none shows a mnemonic mark in its title, and those with a grid or
// list grow it when the window grows. The program's main windows, opened as the program opens them
// on the screen the run was made for (a laptop's 1366 x 768, a large screen at a scale of 2), keep
// their layout: no control lies over another or is cut by its frame, no grid hides rows without a
// scroll bar, and what does not fit the work area or the screen can be scrolled to.

#include "TransferFixture.h"
#include "app/ProgramWindows.h"

#include "accounts/ui/DefaultModeDialog.h"
#include "accounts/ui/NewAccountDialog.h"
#include "accounts/ui/NewLockDialog.h"
#include "accounts/ui/OpenLockDialog.h"
#include "device/ui/DeviceGenerations.h"
#include "device/ui/DeviceWindow.h"
#include "eventlog/ui/EventLogWindow.h"
#include "features/ui/FeaturesWindow.h"
#include "maintenance/ui/MaintenanceDialog.h"
#include "memtool/ui/CommPortDialog.h"
#include "memtool/ui/LoopbackTestWindow.h"
#include "memtool/ui/MemoryToolWindow.h"
#include "schedules/ui/ScheduleViewWindow.h"
#include "schedules/ui/TimeZonesWindow.h"
#include "shell/ui/AboutBox.h"
#include "shell/ui/ChangePasswordDialog.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/OptionsWindow.h"
#include "shell/ui/PasswordPrompt.h"
#include "shell/ui/SplashScreen.h"
#include "shell/ui/TimedNotice.h"
#include "shell/ui/TranslationEditor.h"
#include "shell/ui/WindowPlacement.h"
#include "support/CopyFiles.h"
#include "support/DesktopFont.h"
#include "support/TestScreen.h"
#include "texts/ui/AccessKeys.h"
#include "texts/ui/ProgressWindow.h"
#include "texts/ui/WindowTitle.h"
#include "transfer/ui/SendReceiveMenu.h"
#include "users/ui/GlobalUsersWindow.h"
#include "users/ui/LockChangesWindow.h"
#include "users/ui/LockDataWindow.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <map>
#include <memory>

using namespace transfertest;

namespace {

using Factory = std::function<QWidget*()>;

const std::map<QString, Factory>& factories()
{
    static const std::map<QString, Factory> all = {
        {QStringLiteral("MainWindow"), [] { return new shell::MainWindow; }},
        {QStringLiteral("PasswordPrompt"), [] { return new shell::PasswordPrompt; }},
        {QStringLiteral("ChangePasswordDialog"), [] { return new shell::ChangePasswordDialog; }},
        {QStringLiteral("AboutBox"), [] { return new shell::AboutBox; }},
        {QStringLiteral("SplashScreen"), [] { return new shell::SplashScreen; }},
        {QStringLiteral("ProgressWindow"),
         [] {
             auto* w = new texts::ProgressWindow;
             w->m_messageLabel->setText(texts::LangText(1388));
             return w;
         }},
        {QStringLiteral("TimedNotice"),
         [] {
             auto* w = new shell::TimedNotice;
             w->m_messageLabel->setText(texts::LangText(1356));
             return w;
         }},
        {QStringLiteral("OptionsWindow"), [] { return new shell::OptionsWindow; }},
        {QStringLiteral("MaintenanceDialog"),
         [] { return new maintenance::ui::MaintenanceDialog; }},
        {QStringLiteral("CommPortDialog"), [] { return new memtool::ui::CommPortDialog; }},
        {QStringLiteral("LoopbackTestWindow"), [] { return new memtool::ui::LoopbackTestWindow; }},
        {QStringLiteral("TranslationEditor"), [] { return new shell::TranslationEditor; }},
        {QStringLiteral("NewAccountDialog"), [] { return new accounts::ui::NewAccountDialog; }},
        {QStringLiteral("NewLockDialog"),
         [] { return new accounts::ui::NewLockDialog(false, false); }},
        {QStringLiteral("OpenLockDialog"), [] { return new accounts::ui::OpenLockDialog; }},
        {QStringLiteral("DefaultModeDialog"), [] { return new accounts::ui::DefaultModeDialog; }},
        {QStringLiteral("CommunicationsWindow send"),
         [] { return new transfer::ui::CommunicationsWindow(transfer::Direction::Send); }},
        {QStringLiteral("CommunicationsWindow receive"),
         [] { return new transfer::ui::CommunicationsWindow(transfer::Direction::Receive); }},
        {QStringLiteral("LockDataWindow"), [] { return new users::LockDataWindow; }},
        {QStringLiteral("GlobalUsersWindow"), [] { return new users::GlobalUsersWindow; }},
        {QStringLiteral("FeaturesWindow"), [] { return new features::ui::FeaturesWindow; }},
        {QStringLiteral("DeviceWindow"), [] { return new device::ui::DeviceWindow; }},
        {QStringLiteral("LockChangesWindow"),
         [] {
             auto* w = new users::LockChangesWindow;
             users::LockChangeRecord r;
             r.Changed = -1;
             r.Removed = -1;
             r.UserNo = QStringLiteral("1999");
             r.UserStatus = users::ChangeDisabled;
             r.LockCode = QStringLiteral("123456");
             r.PcCode = QStringLiteral("654321");
             r.ProxCard = users::CardMismatch;
             r.Group = {users::ChangeAdded, users::ChangeRemoved, users::ChangeAdded,
                        users::ChangeRemoved};
             r.Level = r.Group;
             w->fill(users::deviceLockChangeHeads(), {r}, false);
             return w;
         }},
    };
    return all;
}

// What a control needs to show its whole text, next to what it has; empty when it fits.
// Word-wrapped labels are checked too unless wrappedToo is false: a window shrunk by hand may cut
// the last lines of a wrapped text (a window's minimum height does not follow the height a
// wrapped text needs), but never a caption that does not wrap.
QStringList clippedControls(QWidget* window, bool wrappedToo = true)
{
    QStringList out;
    auto where = [](const QWidget* w) {
        return QStringLiteral("%1 (%2)").arg(w->objectName(),
                                             QString::fromLatin1(w->metaObject()->className()));
    };
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        if (label->wordWrap()) {
            if (wrappedToo && label->height() < label->heightForWidth(label->width()))
                out << where(label) + QStringLiteral(": wrapped text taller than the label");
        } else if (label->width() < label->minimumSizeHint().width()) {
            out << where(label) + QStringLiteral(": %1 < %2 \"%3\"")
                                      .arg(label->width())
                                      .arg(label->minimumSizeHint().width())
                                      .arg(label->text());
        }
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        const QSize need = button->minimumSizeHint();
        if (button->width() < need.width() || button->height() < need.height())
            out << where(button) + QStringLiteral(": %1x%2 < %3x%4 \"%5\"")
                                       .arg(button->width())
                                       .arg(button->height())
                                       .arg(need.width())
                                       .arg(need.height())
                                       .arg(button->text());
    }
    for (QHeaderView* header : window->findChildren<QHeaderView*>()) {
        if (!header->isVisible() || header->orientation() != Qt::Horizontal || !header->model())
            continue;
        const bool wraps = header->defaultAlignment() & Qt::TextWordWrap;
        const QFontMetrics metrics(header->font());
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const QString text = header->model()->headerData(c, Qt::Horizontal).toString();
            int need = 0;
            for (const QString& part : wraps ? text.split(QLatin1Char(' ')) : QStringList{text})
                need = std::max(need, metrics.horizontalAdvance(part));
            if (header->sectionSize(c) < need + 4)
                out << where(header) + QStringLiteral(": section %1 %2 < %3 \"%4\"")
                                           .arg(c)
                                           .arg(header->sectionSize(c))
                                           .arg(need + 4)
                                           .arg(text);
        }
    }
    // Grids whose first row holds the headings: every cell fits its column.
    for (QTableWidget* grid : window->findChildren<QTableWidget*>()) {
        if (!grid->isVisible())
            continue;
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < grid->columnCount(); ++c) {
                const QTableWidgetItem* item = grid->item(r, c);
                if (!item || item->text().isEmpty())
                    continue;
                const int need = QFontMetrics(item->font()).horizontalAdvance(item->text()) + 6;
                if (grid->columnWidth(c) < need)
                    out << where(grid) + QStringLiteral(": cell %1,%2 %3 < %4 \"%5\"")
                                             .arg(r)
                                             .arg(c)
                                             .arg(grid->columnWidth(c))
                                             .arg(need)
                                             .arg(item->text());
            }
        }
    }
    return out;
}

// The controls a user reads and works in a window: its buttons, boxes, labels, lists and grids,
// each taken whole (a combo box's line edit or a grid's scroll bars are part of it).
bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QProgressBar*>(w) || qobject_cast<const QTabBar*>(w) ||
           w->inherits("Tagwell");
}

QList<QWidget*> controlsOf(QWidget* window)
{
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !isControl(w) || w->isWindow())
            continue;
        bool inside = false; // part of another control, or of a window of its own
        for (QWidget* p = w->parentWidget(); p && p != window && !inside; p = p->parentWidget())
            inside = isControl(p) || p->isWindow();
        if (!inside)
            out << w;
    }
    return out;
}

QString nameOf(const QWidget* w)
{
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    return QStringLiteral("%1 (%2%3)")
        .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()),
             text.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(text.simplified()));
}

QRect rectIn(const QWidget* w, const QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// What keeps a window from showing all of itself as it is laid out: a control over another, a
// control reaching out of the frame or box it sits in, a list or grid whose last row or column lies
// beyond its edge with no scroll bar to reach it.
QStringList layoutProblems(QWidget* window)
{
    QStringList out;
    const QList<QWidget*> controls = controlsOf(window);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QRect a = rectIn(controls[i], window);
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QRect common = a.intersected(rectIn(controls[j], window));
            if (common.width() > 1 && common.height() > 1)
                out << QStringLiteral("%1 lies over %2")
                           .arg(nameOf(controls[j]), nameOf(controls[i]));
        }
        // Cut by a box or frame it sits in, up to the window; a scrolled area's content is not.
        for (QWidget* p = controls[i]->parentWidget(); p && p != window->parentWidget();
             p = p->parentWidget()) {
            if (p->parentWidget() && qobject_cast<QAbstractScrollArea*>(p->parentWidget()) &&
                static_cast<QAbstractScrollArea*>(p->parentWidget())->viewport() == p)
                break;
            const QRect inP(controls[i]->mapTo(p, QPoint(0, 0)), controls[i]->size());
            if (!p->rect().contains(inP)) {
                out << QStringLiteral("%1 reaches out of %2").arg(nameOf(controls[i]), nameOf(p));
                break;
            }
        }
    }
    for (QWidget* c : controls) {
        auto* view = qobject_cast<QAbstractItemView*>(c);
        if (!view || !view->model() || view->model()->rowCount(view->rootIndex()) == 0)
            continue;
        QAbstractItemModel* m = view->model();
        const QModelIndex lastRow =
            m->index(m->rowCount(view->rootIndex()) - 1, 0, view->rootIndex());
        const QModelIndex lastColumn =
            m->index(0, m->columnCount(view->rootIndex()) - 1, view->rootIndex());
        const QRect area = view->viewport()->rect();
        if (view->visualRect(lastRow).bottom() > area.bottom() + 1 &&
            !view->verticalScrollBar()->isVisible())
            out << QStringLiteral("%1 hides its last rows without a scroll bar").arg(nameOf(view));
        if (view->visualRect(lastColumn).right() > area.right() + 1 &&
            !view->horizontalScrollBar()->isVisible())
            out << QStringLiteral("%1 hides its last columns without a scroll bar")
                       .arg(nameOf(view));
    }
    return out;
}

// Where a child window of the main window cannot be seen whole in the work area, the work area
// scrolls to all of it.
QString unreachablePart(QMdiSubWindow* sub)
{
    QMdiArea* area = sub->mdiArea();
    const QRect view = area->viewport()->rect();
    const QRect place = sub->geometry();
    const int right = place.right() - view.right();
    const int below = place.bottom() - view.bottom();
    QStringList out;
    if (place.left() < view.left() || place.top() < view.top())
        out << QStringLiteral("it starts left of or above the work area");
    if (right > 0 && !(area->horizontalScrollBar()->isVisible() &&
                       area->horizontalScrollBar()->maximum() >= right))
        out << QStringLiteral("%1 pixels right of the work area cannot be reached").arg(right);
    if (below > 0 &&
        !(area->verticalScrollBar()->isVisible() && area->verticalScrollBar()->maximum() >= below))
        out << QStringLiteral("%1 pixels below the work area cannot be reached").arg(below);
    // A grid that opens narrower than its columns while the work area has room for the window to
    // be that much wider: its last columns start out of sight for no reason.
    for (QTableView* grid : sub->widget()->findChildren<QTableView*>()) {
        if (!grid->isVisible() || grid->horizontalHeader()->isHidden())
            continue;
        const int hidden = grid->horizontalHeader()->length() - grid->viewport()->width();
        if (hidden > 0 && place.right() + hidden <= view.right())
            out << QStringLiteral("%1 opens %2 pixels narrower than its columns")
                       .arg(nameOf(grid))
                       .arg(hidden);
    }
    return out.join(QStringLiteral("; "));
}

} // namespace

class TestWindowLayouts : public QObject {
    Q_OBJECT
    std::unique_ptr<Fixture> f;
    QPointer<QWidget> window;

    // The shipped English texts, as an installation reads them from its program folder.
    void loadEnglish()
    {
        const QString shipped = QStringLiteral(QUILLON_LANGUAGE_DB);
        const QString installed = f->folders->programDir() + texts::LanguageDbName;
        QVERIFY2(testsupport::copyFile(shipped, installed), qPrintable(shipped));
        QFile(installed).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(texts::LoadLang(f->folders->programDir(), QStringLiteral("English")));
    }

    QWidget* show(const QString& name)
    {
        window = factories().at(name)();
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        QCoreApplication::processEvents();
        return window;
    }

    // The main window of a run with an account and a lock open, for a child window named name
    // ("Form21 2": the device window of the second generation); not yet shown.
    shell::MainWindow* newMainWindow(const QString& name)
    {
        app::registerProgramWindows();
        datastore::current().Carrel2Mode = name.endsWith(QStringLiteral(" 2"));
        auto* main = new shell::MainWindow;
        window = main;
        main->setAccountButtonsEnabled(true);
        main->setLockButtonsEnabled(true);
        return main;
    }

    static void allWindows()
    {
        QTest::addColumn<QString>("name");
        for (const auto& [name, factory] : factories())
            QTest::newRow(qPrintable(name)) << name;
    }

private slots:
    void initTestCase()
    {
        const QString font = testsupport::desktopFontProblem();
        QVERIFY2(font.isEmpty(), qPrintable(font));
        const QString screen = testsupport::testScreenProblem();
        QVERIFY2(screen.isEmpty(), qPrintable(screen));
    }
    void init()
    {
        f = std::make_unique<Fixture>(QStringLiteral("VR5"));
        loadEnglish();
    }
    void cleanup()
    {
        delete window;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isWindow() && w->isVisible())
                w->close();
        f.reset();
    }

    void nothingIsCut_data() { allWindows(); }
    void nothingIsCut()
    {
        QFETCH(QString, name);
        QWidget* w = show(name);
        QVERIFY(w);
        const QStringList cut = clippedControls(w);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        // Nor when the window is shrunk as far as it lets itself be.
        w->resize(w->minimumSizeHint());
        QCoreApplication::processEvents();
        const QStringList cutSmall = clippedControls(w, false);
        QVERIFY2(cutSmall.isEmpty(), qPrintable(cutSmall.join(QLatin1Char('\n'))));
    }

    // The program's main windows as it opens them: the main window maximized on the screen, its
    // child windows in its work area, the windows of their own on the screen. Each keeps its
    // layout, cuts no caption, and can be seen whole or scrolled to.
    void mainWindowsKeepTheirLayout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("child"); // a child window of the main window
        QTest::newRow("main window") << "" << true;
        QTest::newRow("Lock Data") << "Form1" << true;
        QTest::newRow("Global Users") << "GblUsers" << true;
        QTest::newRow("TimeZones") << "SchedTime" << true;
        QTest::newRow("Schedule View") << "Form20" << true;
        QTest::newRow("Features") << "Form18" << true;
        QTest::newRow("Event Log Viewer") << "Form19" << true;
        QTest::newRow("device, first generation") << "Form21" << true;
        QTest::newRow("device, second generation") << "Form21 2" << true;
        QTest::newRow("memory tool") << "Form15" << true;
        QTest::newRow("send to lock") << "CommunicationsWindow send" << false;
        QTest::newRow("receive from lock") << "CommunicationsWindow receive" << false;
        QTest::newRow("maintenance") << "MaintenanceDialog" << false;
        QTest::newRow("options") << "OptionsWindow" << false;
        QTest::newRow("comm port") << "CommPortDialog" << false;
        QTest::newRow("loopback test") << "LoopbackTestWindow" << false;
    }
    void mainWindowsKeepTheirLayout()
    {
        QFETCH(QString, name);
        QFETCH(bool, child);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QStringList problems;
        if (!child) {
            QWidget* w = show(name);
            QVERIFY(w);
            // As the program keeps every window of its own on the screen.
            shell::keepOnScreen(w);
            QCoreApplication::processEvents();
            if (!screen.contains(w->frameGeometry()))
                problems << QStringLiteral("the window does not fit the screen");
            problems << layoutProblems(w) << clippedControls(w);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
            return;
        }
        auto* main = newMainWindow(name);
        main->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QTRY_VERIFY(main->isMaximized());
        QCoreApplication::processEvents();
        if (!screen.contains(main->frameGeometry()))
            problems << QStringLiteral("the main window does not fit the screen");
        QWidget* shown = main;
        if (!name.isEmpty()) {
            shown = main->showChild(name.section(QLatin1Char(' '), 0, 0));
            QVERIFY(shown);
            QCoreApplication::processEvents();
            auto* sub = qobject_cast<QMdiSubWindow*>(shown->parentWidget());
            QVERIFY(sub);
            if (const QString part = unreachablePart(sub); !part.isEmpty())
                problems << part;
        }
        problems << layoutProblems(shown) << clippedControls(shown);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // No two controls of a window share an access key, nor two items of one of its menus: Alt and
    // a letter reaches one control. Every window of the list above and every main window, as the
    // program opens it.
    void accessKeysAreUnique_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("child");
        for (const auto& [name, factory] : factories())
            QTest::newRow(qPrintable(name)) << name << false;
        for (const char* child : {"Form1", "GblUsers", "SchedTime", "Form20", "Form18", "Form19",
                                  "Form21", "Form21 2", "Form15"})
            QTest::newRow(child) << QString::fromLatin1(child) << true;
    }
    void accessKeysAreUnique()
    {
        QFETCH(QString, name);
        QFETCH(bool, child);
        QWidget* w = nullptr;
        if (child) {
            auto* main = newMainWindow(name);
            main->QMainWindow::show();
            QVERIFY(QTest::qWaitForWindowExposed(main));
            w = main->showChild(name.section(QLatin1Char(' '), 0, 0));
        } else {
            w = show(name);
        }
        QVERIFY(w);
        QStringList shared;
        for (const texts::AccessKeyScope& scope : texts::accessKeyScopes(w)) {
            QMap<QChar, QStringList> byKey;
            for (qsizetype i = 0; i < scope.captions.size(); ++i)
                if (const QChar key = texts::accessKey(scope.captions[i]); !key.isNull())
                    byKey[key]
                        << QStringLiteral("%1 \"%2\"").arg(scope.owners[i], scope.captions[i]);
            for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
                if (it->size() > 1)
                    shared << QStringLiteral("%1: Alt+%2 for %3")
                                  .arg(scope.name, it.key().toUpper(),
                                       it->join(QStringLiteral(", ")));
        }
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join(QLatin1Char('\n'))));
    }

    void titleShowsNoMnemonic_data() { allWindows(); }
    void titleShowsNoMnemonic()
    {
        QFETCH(QString, name);
        QWidget* w = show(name);
        QVERIFY(w);
        const QString title = w->windowTitle();
        QCOMPARE(QString(title).remove(QStringLiteral("&&")).contains(QLatin1Char('&')), false);
    }

    void mainViewGrowsWithTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("taller");
        QTest::newRow("main window") << "MainWindow"
                                     << "mdiArea" << true;
        QTest::newRow("lock data") << "LockDataWindow"
                                   << "DBGrid1" << true;
        QTest::newRow("lock changes") << "LockChangesWindow"
                                      << "fgCUsers" << true;
        QTest::newRow("global users") << "GlobalUsersWindow"
                                      << "fgNames" << true;
        QTest::newRow("device") << "DeviceWindow"
                                << "DBGrid1" << true;
        QTest::newRow("new account") << "NewAccountDialog"
                                     << "List1" << true;
        QTest::newRow("new lock") << "NewLockDialog"
                                  << "List1" << true;
        QTest::newRow("options") << "OptionsWindow"
                                 << "Dir1" << true;
        QTest::newRow("translation") << "TranslationEditor"
                                     << "lsLang" << true;
        QTest::newRow("password") << "PasswordPrompt"
                                  << "Text1" << false;
        QTest::newRow("send") << "CommunicationsWindow send"
                              << "StatusBarUpDn" << false;
        QTest::newRow("receive") << "CommunicationsWindow receive"
                                 << "StatusBarUpDn" << false;
    }
    void mainViewGrowsWithTheWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, view);
        QFETCH(bool, taller);
        QWidget* w = show(name);
        QVERIFY(w);
        auto* v = w->findChild<QWidget*>(view);
        QVERIFY(v);
        const QSize before = v->size();
        w->resize(w->size() * 2);
        QTRY_VERIFY(v->width() > before.width() * 3 / 2);
        if (taller)
            QTRY_VERIFY(v->height() > before.height() * 3 / 2);
    }

    void lockDataShowsWholeValues_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("name");
        QTest::newRow("desktop default") << 0 << "Christopher Montgomery";
        QTest::newRow("large desktop font") << 14 << "Christopher Montgomery";
        // Capitals are wider than a font's average character.
        QTest::newRow("large font, in capitals") << 14 << "MAXIMILIAN WOLFGANG MOOR";
    }
    void lockDataShowsWholeValues()
    {
        // The longest a code can be and a full name: both whole in their cells.
        QFETCH(int, points);
        QFETCH(QString, name);
        const QFont desktop = QApplication::font();
        auto restore = qScopeGuard([desktop] { QApplication::setFont(desktop); });
        if (points > 0) {
            QFont large = desktop;
            large.setPointSize(points);
            QApplication::setFont(large);
        }
        const QString code = QStringLiteral("888888");
        f->db().execute(QStringLiteral("UPDATE ") + f->userTable() +
                            QStringLiteral(" SET [Name] = ?, [Code] = ? WHERE [User Number] = 2"),
                        {name, code});
        auto* w = qobject_cast<users::LockDataWindow*>(show(QStringLiteral("LockDataWindow")));
        QVERIFY(w);
        QTableView* grid = w->m_grid;
        bool seen = false;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                const QString text = grid->model()->index(r, c).data().toString();
                if (text != name && text != code)
                    continue;
                seen = true;
                QVERIFY2(grid->columnWidth(c) >= grid->fontMetrics().horizontalAdvance(text) + 6,
                         qPrintable(text));
            }
        }
        QVERIFY(seen);
    }

    // Every model family's Lock Data columns keep their headings whole, the last one ("Active",
    // stretched to the grid's right side) included, at the window's first size and shrunk as far
    // as it goes; a family-1 lock's four level columns leave the least room.
    void lockDataHeadingsWholeForEveryModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::newRow("VR1, family 1") << "VR1";
        QTest::newRow("VR2, family 1") << "VR2";
        QTest::newRow("VR5, family 2") << "VR5";
        QTest::newRow("VK2, family 3") << "VK2";
        QTest::newRow("VR6, family 3") << "VR6";
    }
    void lockDataHeadingsWholeForEveryModel()
    {
        QFETCH(QString, model);
        f.reset();
        f = std::make_unique<Fixture>(model);
        loadEnglish();
        auto* w = qobject_cast<users::LockDataWindow*>(show(QStringLiteral("LockDataWindow")));
        QVERIFY(w);
        QHeaderView* header = w->m_grid->horizontalHeader();
        const int last = header->count() - 1;
        QCOMPARE(header->model()->headerData(last, Qt::Horizontal).toString(),
                 QStringLiteral("Active"));
        QStringList cut = clippedControls(w);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        w->resize(w->minimumSizeHint());
        QCoreApplication::processEvents();
        cut = clippedControls(w, false);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void titlesLoseTheirMnemonics_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("marked") << "&Send to Lock"
                                << "Send to Lock";
        QTest::newRow("plain") << "Receive from Lock"
                               << "Receive from Lock";
        QTest::newRow("doubled") << "Locks && Doors"
                                 << "Locks & Doors";
        QTest::newRow("inside") << "Clo&se"
                                << "Close";
        QTest::newRow("last") << "Print&"
                              << "Print";
        QTest::newRow("empty") << ""
                               << "";
    }
    void titlesLoseTheirMnemonics()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QCOMPARE(texts::withoutMnemonics(text), title);
    }
};

QTEST_MAIN(TestWindowLayouts)
#include "tst_windowlayouts.moc"
