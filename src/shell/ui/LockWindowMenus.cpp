/*
 * Equips lock windows with the shared menus and sizes their MDI frames. The menus are built from
 * three layers: addMenuItem creates and tags an action, item adds a handler to it, and mainOf
 * finds the main window when that handler runs. No main window is stored, so a lock window can be
 * built before it is placed in one. The lock window is the context of the connections, which
 * therefore end with it.
 */
#include "shell/ui/LockWindowMenus.h"

#include "shell/ui/MainWindow.h"
#include "texts/ui/TranslateForm.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWhatsThis>

#include <functional>

namespace shell {

namespace {

// Climbs to the top-level window and gives null when that is no MainWindow, so callers have to
// test the result.
MainWindow* mainOf(QWidget* window)
{
    return qobject_cast<MainWindow*>(window->window());
}

QAction* item(QMenu* menu, const char* name, int textNo, const QString& english, QWidget* window,
              std::function<void(MainWindow&)> run)
{
    QAction* a = addMenuItem(menu, name, textNo, english);
    // The handler owns its copy of run, moved in from the parameter. The window pointer it
    // captures stays valid because the connection is dropped when that window is destroyed.
    QObject::connect(a, &QAction::triggered, window, [window, run = std::move(run)] {
        if (MainWindow* main = mainOf(window))
            run(*main);
    });
    return a;
}

QMenu* menu(QMenuBar* bar, const char* name, int textNo, const QString& english)
{
    QMenu* m = bar->addMenu(english);
    m->setObjectName(QString::fromLatin1(name));
    // The tag goes on the menuAction, which holds the menu's caption.
    texts::tagAction(m->menuAction(), textNo, english);
    return m;
}

} // namespace

void growToSizeHint(QWidget* window)
{
    // Works only once the window sits directly inside its sub-window; before that, or standing
    // alone, the call changes nothing.
    auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    if (!sub)
        return;
    // Takes the larger value for width and height separately, so it never shrinks: a 400x500 frame
    // with a hint of 600x300 becomes 600x500.
    sub->resize(sub->size().expandedTo(sub->sizeHint()));
}

QAction* addMenuItem(QMenu* menu, const char* name, int textNo, const QString& english)
{
    QAction* a = menu->addAction(english);
    a->setObjectName(QString::fromLatin1(name));
    // A number of 0 or less leaves the item untagged, with the given caption as its text.
    if (textNo > 0)
        texts::tagAction(a, textNo, english);
    return a;
}

void addStandardLockMenus(QMenuBar* bar, QWidget* window)
{
    QMenu* opt = menu(bar, "MnuOpt", 1017, QStringLiteral("&Options"));
    // The port dialog may not be in this build: the item waits for it to be registered.
    item(opt, "MnuCom", 1018, QStringLiteral("Comm &Port"), window, [window](MainWindow& m) {
        const QString name = window->objectName();
        // These three windows get the port dialog without being blocked by it; from other lock
        // windows it opens modally. The choice matters only for a new dialog, since one already
        // open is just brought forward.
        const bool beside = name == QStringLiteral("Form18") || name == QStringLiteral("Form19") ||
                            name == QStringLiteral("Form21");
        m.ShowCommPortDialog(beside ? MainWindow::CommPortDialogMode::Modeless
                                    : MainWindow::CommPortDialogMode::Modal);
    })->setEnabled(MainWindow::windowAvailable(QStringLiteral("Form9")));
    QMenu* pass = opt->addMenu(QStringLiteral("Password &Setup"));
    pass->setObjectName(QStringLiteral("MnuPass"));
    texts::tagAction(pass->menuAction(), 1020, QStringLiteral("Password &Setup"));
    item(pass, "MnuQuillonPass", 1021, QStringLiteral("Quillon Password"), window,
         [](MainWindow& m) { m.ShowPasswordChange(0); });
    item(pass, "MnuSuperPass", 1022, QStringLiteral("Supervisor Password"), window,
         [](MainWindow& m) { m.ShowPasswordChange(1); });

    QMenu* win = menu(bar, "MnuWin", 1030, QStringLiteral("&Window"));
    item(win, "MnuCascade", 1031, QStringLiteral("&Cascade"), window,
         [window](MainWindow& m) { m.CascadeChildren(window); });

    QMenu* help = menu(bar, "MnuHelp", 1039, QStringLiteral("Help"));
    // Opens the page belonging to this lock window, looked up by its object name, rather than a
    // general help tab.
    item(help, "MnuHelpCont", 1040, QStringLiteral("&Contents"), window,
         [window](MainWindow& m) { m.showWindowHelp(window); });
    QAction* index = item(help, "MnuHelpIndex", 1041, QStringLiteral("&Index"), window,
                          [](MainWindow& m) { m.showHelpTab(-2); });
    index->setShortcut(Qt::Key_F2);
    // Keeps the key to the widget carrying the action and its children instead of the whole
    // window; F3 below follows the same rule.
    index->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QAction* find = item(help, "MnuHelpFind", 1042, QStringLiteral("&Find"), window,
                         [](MainWindow& m) { m.showHelpTab(-1); });
    find->setShortcut(Qt::Key_F3);
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Uses addMenuItem directly because entering this mode is a plain Qt call that needs no main
    // window.
    QAction* whats = addMenuItem(help, "MnuHelpWhats", 1044, QStringLiteral("&Whats This Help"));
    QObject::connect(whats, &QAction::triggered, window, [] { QWhatsThis::enterWhatsThisMode(); });
    help->addSeparator();
    // The series name handed over selects the help page, so it must be one that modelHelpFile can
    // map.
    item(help, "MnuVR2Help", 1045, QStringLiteral("VR&2 Lock"), window,
         [](MainWindow& m) { m.showModelHelp(QStringLiteral("VR2")); });
    item(help, "MnuVR5Help", 1046, QStringLiteral("VR&5 Lock"), window,
         [](MainWindow& m) { m.showModelHelp(QStringLiteral("VR5")); });
    item(help, "MnuVK2", 1047, QStringLiteral("&VK2 Lock"), window,
         [](MainWindow& m) { m.showModelHelp(QStringLiteral("VK2")); });
    help->addSeparator();
    // The maker's web page has nothing to open from a lock window.
    addMenuItem(help, "MnuHelpWeb", 1069, QStringLiteral("On The Web"))->setEnabled(false);
    item(help, "MnuHelpHelp", 1048, QStringLiteral("&Help on Help"), window,
         [](MainWindow& m) { m.showHelpOnHelp(); });
    item(help, "MnuAbout", 1049, QStringLiteral("&About"), window,
         [](MainWindow& m) { m.ShowAboutBox(); });
}

} // namespace shell
