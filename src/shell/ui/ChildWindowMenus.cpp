/*
 * Fills a child window's menu bar with the shared menus. Local lambdas create and tag the entries,
 * and withMain wraps an operation so that it runs on the main window found at the moment of the
 * click. The connections use the child as their context, so they end when it is destroyed. Nothing
 * is remembered between calls: a second call on the same bar would add the menus again.
 */
#include "shell/ui/ChildWindowMenus.h"

#include "shell/ui/MainWindow.h"
#include "shell/ui/TranslateForm.h"

#include <QMenu>
#include <QMenuBar>
#include <QWhatsThis>

namespace shell {

void addStandardChildMenus(QMenuBar* bar, QWidget* child)
{
    // Names and tags an item but connects nothing; the caller connects the returned action or
    // leaves it idle, as with the web item.
    auto action = [](QMenu* menu, const char* name, int textNo, const QString& english) {
        QAction* a = menu->addAction(english);
        a->setObjectName(QString::fromLatin1(name));
        tagAction(a, textNo, english);
        return a;
    };
    // A menu's caption belongs to its menuAction, so the tag goes there, while the object name
    // goes on the menu itself.
    auto menu = [bar](const char* name, int textNo, const QString& english) {
        QMenu* m = bar->addMenu(english);
        m->setObjectName(QString::fromLatin1(name));
        tagAction(m->menuAction(), textNo, english);
        return m;
    };
    // The main window is looked up when an item is chosen: the child may be moved into it later.
    auto withMain = [child](auto call) {
        // Copies child and call into the handler, because the locals of this function are gone
        // when an item is chosen. The cast gives null when the top-level window is no MainWindow,
        // and the choice then does nothing.
        return [child, call]() {
            if (auto* m = qobject_cast<MainWindow*>(child->window()))
                call(m);
        };
    };

    QMenu* opt = menu("MnuOpt", 1017, QStringLiteral("&Options"));
    QAction* port = action(opt, "MnuCom", 1018, QStringLiteral("Comm &Port"));
    // Asked once, while the menu is built, so Form9 has to be registered before this call for the
    // item to be usable.
    port->setEnabled(MainWindow::windowAvailable(QStringLiteral("Form9")));
    QObject::connect(port, &QAction::triggered, child,
                     withMain([](MainWindow* m) { m->ShowCommPortDialog(); }));
    QMenu* pass = opt->addMenu(QStringLiteral("Password &Setup"));
    pass->setObjectName(QStringLiteral("MnuPass"));
    tagAction(pass->menuAction(), 1020, QStringLiteral("Password &Setup"));
    // The argument becomes PasswordMode, which decides what the change window changes: 0 here, 1
    // for the supervisor item below.
    QObject::connect(action(pass, "MnuQuillonPass", 1021, QStringLiteral("Quillon Password")),
                     &QAction::triggered, child,
                     withMain([](MainWindow* m) { m->ShowPasswordChange(0); }));
    QObject::connect(action(pass, "MnuSuperPass", 1022, QStringLiteral("Supervisor Password")),
                     &QAction::triggered, child,
                     withMain([](MainWindow* m) { m->ShowPasswordChange(1); }));

    QMenu* win = menu("Mnuwin", 1030, QStringLiteral("&Window"));
    QObject::connect(action(win, "mnuCascade", 1031, QStringLiteral("&Cascade")),
                     &QAction::triggered, child,
                     withMain([child](MainWindow* m) { m->CascadeChildren(child); }));

    QMenu* help = menu("MnuHelp", 1039, QStringLiteral("&Help"));
    QObject::connect(action(help, "MnuHelpCont", 1040, QStringLiteral("&Contents")),
                     &QAction::triggered, child,
                     withMain([](MainWindow* m) { m->showHelpTab(0); }));
    QAction* index = action(help, "MnuHelpIndex", 1041, QStringLiteral("&Index"));
    index->setShortcut(Qt::Key_F2);
    // Narrows the key from the default window-wide reach to the widget carrying the action and its
    // children; F3 below is treated alike.
    index->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(index, &QAction::triggered, child,
                     withMain([](MainWindow* m) { m->showHelpTab(-2); }));
    QAction* find = action(help, "MnuHelpFind", 1042, QStringLiteral("&Find"));
    find->setShortcut(Qt::Key_F3);
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(find, &QAction::triggered, child,
                     withMain([](MainWindow* m) { m->showHelpTab(-1); }));
    QObject::connect(action(help, "MnuHelpWhats", 1044, QStringLiteral("&Whats This Help")),
                     &QAction::triggered, child, [] { QWhatsThis::enterWhatsThisMode(); });
    help->addSeparator()->setObjectName(QStringLiteral("mnuFileBar1"));
    const struct {
        const char* name;
        int text;
        const char* english;
        const char* series;
    } models[] = {{"MnuVR2Help", 1045, "VR2 Lock", "VR2"},
                  {"MnuVR5Help", 1046, "VR5 Lock", "VR5"},
                  {"MnuVK2", 1047, "VK2 Lock", "VK2"}};
    // The second row gives item MnuVR5Help with text 1046, and choosing it calls showModelHelp
    // with VR5. The handler captures series as its own QString, since the loop's locals do not
    // outlive the pass.
    for (const auto& m : models) {
        const QString series = QString::fromLatin1(m.series);
        QObject::connect(action(help, m.name, m.text, QString::fromLatin1(m.english)),
                         &QAction::triggered, child,
                         withMain([series](MainWindow* w) { w->showModelHelp(series); }));
    }
    help->addSeparator()->setObjectName(QStringLiteral("mnuFileBar2"));
    action(help, "MnuHelpWeb", 1069, QStringLiteral("On The Web"))->setEnabled(false);
    QObject::connect(action(help, "MnuHelponHelp", 1048, QStringLiteral("&Help on Help")),
                     &QAction::triggered, child,
                     withMain([](MainWindow* m) { m->showHelpOnHelp(); }));
    QObject::connect(action(help, "MnuAbout", 1049, QStringLiteral("&About")), &QAction::triggered,
                     child, withMain([](MainWindow* m) { m->ShowAboutBox(); }));
}

} // namespace shell
