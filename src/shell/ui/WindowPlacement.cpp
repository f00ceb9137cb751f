#include "shell/ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>

namespace shell {
namespace {

// pos moved, and size shrunk (never below smallest), so that the rectangle lies inside area; a
// rectangle that cannot be made to fit starts at the area's top or left edge.
QRect fitted(QPoint pos, QSize size, const QRect& area, QSize smallest = {0, 0})
{
    size = size.boundedTo(area.size()).expandedTo(smallest);
    pos.setX(qMax(area.left(), qMin(pos.x(), area.left() + area.width() - size.width())));
    pos.setY(qMax(area.top(), qMin(pos.y(), area.top() + area.height() - size.height())));
    return QRect(pos, size);
}

// The smallest size at which a child window's layout still gives every control its room: a child
// window, unlike a window of its own, is not held there by its layout.
QSize smallestSize(const QMdiSubWindow* sub)
{
    QSize smallest = sub->minimumSize();
    const QSize hint = sub->minimumSizeHint();
    if (hint.isValid())
        smallest = smallest.expandedTo(hint);
    return smallest;
}

class ScreenGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
                keepOnScreen(w);
        }
        return false;
    }
};

} // namespace

void keepInsideArea(QMdiSubWindow* sub)
{
    QMdiArea* mdi = sub ? sub->mdiArea() : nullptr;
    if (!mdi || sub->isMaximized() || sub->isMinimized())
        return;
    const QRect area = mdi->viewport()->rect();
    if (area.isEmpty())
        return;
    // Shrunk no further than its layout allows: the work area scrolls to what lies beyond it.
    const QRect place = fitted(sub->pos(), sub->size(), area, smallestSize(sub));
    if (place.size() != sub->size())
        sub->resize(place.size());
    if (place.topLeft() != sub->pos())
        sub->move(place.topLeft());
}

void placeNewSubWindow(QMdiSubWindow* sub)
{
    QMdiArea* mdi = sub ? sub->mdiArea() : nullptr;
    if (!mdi || sub->isMaximized() || sub->isMinimized())
        return;
    // One title bar's height down and right from the child opened last.
    const int step = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) + 4;
    QMdiSubWindow* last = nullptr;
    for (QMdiSubWindow* other : mdi->subWindowList(QMdiArea::CreationOrder))
        if (other != sub && other->isVisible() && !other->isMinimized() && !other->isMaximized())
            last = other;
    QPoint pos(0, 0);
    if (last) {
        pos = last->pos() + QPoint(step, step);
        const QRect area = mdi->viewport()->rect();
        const QSize size = sub->size().boundedTo(area.size()).expandedTo(smallestSize(sub));
        // Past the work area's edge the steps start again at the top left.
        if (pos.x() + size.width() > area.width() || pos.y() + size.height() > area.height())
            pos = QPoint(0, 0);
    }
    sub->move(pos);
    keepInsideArea(sub);
}

void keepOnScreen(QWidget* window)
{
    if (!window || !window->isWindow() || window->isMaximized() || window->isFullScreen())
        return;
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame around the window (title bar and borders) must fit as well.
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QRect room = area.marginsRemoved(margins);
    if (room.isEmpty() || room.contains(inner))
        return;
    const QRect place = fitted(inner.topLeft(), inner.size(), room);
    window->setGeometry(place);
}

void keepWindowsOnScreen(QApplication* app)
{
    static ScreenGuard* guard = nullptr;
    if (guard || !app)
        return;
    guard = new ScreenGuard(app);
    app->installEventFilter(guard);
}

} // namespace shell
