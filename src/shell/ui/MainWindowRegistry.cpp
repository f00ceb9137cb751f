/*
 * Keeps the table of window factories and creates, finds, shows and closes the windows made from
 * it. Other subsystems register a factory by name; showChild puts that name on the window as its
 * object name, and from then on childWindow finds it in the MDI area by the same name. The
 * overrides for LockWindowHost translate their enum through nameOf and then use these same
 * methods. Messages to an open window go by slot name through invokeIfPresent, so this code needs
 * no knowledge of the window's class.
 */
#include "shell/ui/MainWindow.h"

#include "datastore/State.h"
#include "shell/ui/WindowPlacement.h"
#include "texts/ui/Twips.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>

// The main window's registry of other subsystems' windows and the child windows it shows.
namespace shell {

namespace {

// A static inside a function is created at the first call, so registerWindow works even from the
// initialisers of other static objects, in whatever order they run.
QHash<QString, MainWindow::WindowFactory>& factories()
{
    static QHash<QString, MainWindow::WindowFactory> f;
    return f;
}

QString nameOf(datastore::LockWindow w)
{
    switch (w) {
    case datastore::LockWindow::LockData:
        return QStringLiteral("Form1");
    case datastore::LockWindow::Features:
        return QStringLiteral("Form18");
    case datastore::LockWindow::ScheduleView:
        return QStringLiteral("Form20");
    case datastore::LockWindow::EventLog:
        return QStringLiteral("Form19");
    case datastore::LockWindow::TimeZones:
        return QStringLiteral("SchedTime");
    }
    return QString();
}

// Calls a slot without arguments that a window of another subsystem may offer.
void invokeIfPresent(QObject* target, const char* slot)
{
    // Only the form without parameters counts: "refreshGrid" is looked up as "refreshGrid()". The
    // direct connection means the slot has finished when this returns.
    const QByteArray signature = QByteArray(slot) + "()";
    if (target->metaObject()->indexOfMethod(signature.constData()) >= 0)
        QMetaObject::invokeMethod(target, slot, Qt::DirectConnection);
}

} // namespace

void MainWindow::registerWindow(const QString& name, WindowFactory factory)
{
    // A second registration under the same name replaces the first. Windows already open are not
    // affected.
    factories().insert(name, std::move(factory));
}

bool MainWindow::windowAvailable(const QString& name)
{
    return factories().contains(name);
}

bool MainWindow::showMaintenance()
{
    if (!windowAvailable(QStringLiteral("DBMant")))
        return false;
    // Owned here and deleted on return, so the factory's window must not delete itself on close.
    // exec() waits until the dialog is closed; false from this method means only that no factory
    // is registered.
    std::unique_ptr<QWidget> w(factories().value(QStringLiteral("DBMant"))(this));
    if (auto* dialog = qobject_cast<QDialog*>(w.get()))
        dialog->exec();
    return true;
}

QWidget* MainWindow::childWindow(const QString& name) const
{
    // Modal dialogs and windows from showModeless are not in the MDI area and are not found here.
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->widget() && sub->widget()->objectName() == name)
            return sub->widget();
    return nullptr;
}

QWidget* MainWindow::showChild(const QString& name)
{
    QWidget* w = childWindow(name);
    QMdiSubWindow* created = nullptr;
    if (!w) {
        auto it = factories().find(name);
        if (it == factories().end())
            return nullptr;
        w = (*it)(this);
        if (!w)
            return nullptr;
        w->setObjectName(name);
        // A dialog runs modally and has deleted itself by the time exec() returns, so there is no
        // pointer to give back. Null therefore does not prove that nothing was shown.
        if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->exec();
            return nullptr;
        }
        w->setAttribute(Qt::WA_DeleteOnClose);
        created = m_mdi->addSubWindow(w);
    }
    w->show();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
        sub->show();
        // Only a new window is placed; one that was already open keeps the position the user gave
        // it.
        if (sub == created)
            placeNewSubWindow(sub);
        m_mdi->setActiveSubWindow(sub);
        sub->raise();
    }
    return w;
}

QWidget* MainWindow::showModeless(const QString& name)
{
    auto it = factories().find(name);
    if (it == factories().end())
        return nullptr;
    // Makes a new window on each call without looking for an open one, so callers have to check
    // for that themselves.
    QWidget* w = (*it)(this);
    if (!w)
        return nullptr;
    w->setObjectName(name);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    w->raise();
    return w;
}

void MainWindow::unloadChild(const QString& name)
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        if (sub->widget() && sub->widget()->objectName() == name) {
            // Unloaded now, not at the next event loop pass. A window that refuses its close (a
            // transfer of its own still running) has hidden itself and goes once it may.
            QWidget* child = sub->widget();
            // Set before close() so that the window's close handling can already see it, and taken
            // back after a refusal so that a later close by the user is not mistaken for the
            // program's.
            child->setProperty(ProgramCloseProperty, true);
            // Without the immediate delete, a showChild of the same name right afterwards could
            // find the closing window and reuse it.
            if (sub->close())
                delete sub;
            else
                child->setProperty(ProgramCloseProperty, false);
        }
    }
}

void MainWindow::unloadChildren(const QStringList& names)
{
    for (const QString& n : names)
        unloadChild(n);
}

bool MainWindow::isLoaded(datastore::LockWindow w) const
{
    return childWindow(nameOf(w)) != nullptr;
}

bool MainWindow::isAvailable(datastore::LockWindow w) const
{
    return windowAvailable(nameOf(w));
}

bool MainWindow::show(datastore::LockWindow w)
{
    return showChild(nameOf(w)) != nullptr;
}

void MainWindow::bringToFront(datastore::LockWindow w)
{
    if (QWidget* child = childWindow(nameOf(w)))
        if (auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget()))
            m_mdi->setActiveSubWindow(sub);
}

void MainWindow::closeLockForms()
{
    // Works by exclusion: whatever is in the MDI area goes except Form21 and GblUsers, whereas
    // closeLockWindows goes through a fixed list that includes Form21.
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        const QString name = sub->widget() ? sub->widget()->objectName() : QString();
        if (name == QStringLiteral("Form21") || name == QStringLiteral("GblUsers"))
            continue;
        // As unloadChild: a window still running a command of its own (the memory tool) refuses
        // the close, hides itself and goes once the command has returned.
        if (sub->widget())
            sub->widget()->setProperty(ProgramCloseProperty, true);
        if (sub->close())
            delete sub;
        else if (sub->widget())
            sub->widget()->setProperty(ProgramCloseProperty, false);
    }
}

bool MainWindow::globalUsersLoaded() const
{
    return childWindow(QStringLiteral("GblUsers")) != nullptr;
}

void MainWindow::unloadGlobalUsers()
{
    unloadChild(QStringLiteral("GblUsers"));
}

void MainWindow::closeLockWindows(bool includeGlobalUsers)
{
    unloadChildren({QStringLiteral("Form21"), QStringLiteral("SchedTime"), QStringLiteral("Form18"),
                    QStringLiteral("Form19"), QStringLiteral("Form20"), QStringLiteral("Form1")});
    if (includeGlobalUsers)
        unloadChild(QStringLiteral("GblUsers"));
}

void MainWindow::closeWindowsForNewLock()
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList()) {
        const QString name = sub->widget() ? sub->widget()->objectName() : QString();
        // These two stay open. Among the others, a window that refuses its close is kept too, as
        // the delete follows only an accepted close.
        if (name == QStringLiteral("Form8") || name == QStringLiteral("DBMant"))
            continue;
        if (sub->close())
            delete sub;
    }
}

void MainWindow::showLockData()
{
    showChild(QStringLiteral("Form1"));
}

void MainWindow::refreshDeviceGrid()
{
    // The device window refreshes itself through its own slot when it is open.
    if (QWidget* w = childWindow(QStringLiteral("Form21")))
        invokeIfPresent(w, "refreshGrid");
}

void MainWindow::commitLockDataEdit()
{
    // The Lock Data window commits its pending grid edit through its own slot when it is open.
    if (QWidget* w = childWindow(QStringLiteral("Form1")))
        invokeIfPresent(w, "commitEdit");
}

void MainWindow::notifyOptionsChanged()
{
    for (const QString& name :
         {QStringLiteral("Form20"), QStringLiteral("Form1"), QStringLiteral("Form21")})
        if (QWidget* w = childWindow(name))
            invokeIfPresent(w, "optionsChanged");
}

void MainWindow::CascadeChildren(QWidget* caller)
{
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->isMinimized())
            sub->showNormal();
    if (datastore::current().ScreenRes != QStringLiteral("640x480")) {
        m_mdi->cascadeSubWindows();
        return;
    }
    // At 640x480 the windows move down only and keep to the left edge, with the caller last and on
    // top. With two other windows and a step of d = px(300), those two land at 0 and d and the
    // caller at 2d. Creation order keeps the result the same whichever window was active last.
    int y = 0;
    QMdiSubWindow* callerSub =
        caller ? qobject_cast<QMdiSubWindow*>(caller->parentWidget()) : nullptr;
    for (QMdiSubWindow* sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (sub == callerSub)
            continue;
        sub->move(0, y);
        sub->raise();
        y += texts::px(300);
    }
    if (callerSub) {
        callerSub->move(0, y);
        callerSub->raise();
    }
}

} // namespace shell
