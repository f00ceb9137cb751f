// Every landed window at the desktop's default font with the shipped English texts: none cuts a
// caption, value or heading, none shows a mnemonic mark in its title, and those with a grid or
// list grow it when the window grows.

#include "TransferFixture.h"

#include "accounts/ui/DefaultModeDialog.h"
#include "accounts/ui/NewAccountDialog.h"
#include "accounts/ui/NewLockDialog.h"
#include "accounts/ui/OpenLockDialog.h"
#include "device/ui/DeviceWindow.h"
#include "features/ui/FeaturesWindow.h"
#include "shell/ui/AboutBox.h"
#include "shell/ui/ChangePasswordDialog.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/OptionsWindow.h"
#include "shell/ui/PasswordPrompt.h"
#include "shell/ui/SplashScreen.h"
#include "shell/ui/TimedNotice.h"
#include "shell/ui/TranslationEditor.h"
#include "support/CopyFiles.h"
#include "support/DesktopFont.h"
#include "texts/ui/ProgressWindow.h"
#include "texts/ui/WindowTitle.h"
#include "users/ui/GlobalUsersWindow.h"
#include "users/ui/LockChangesWindow.h"
#include "users/ui/LockDataWindow.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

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
