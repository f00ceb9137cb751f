#include "shell/ui/TimedNotice.h"

#include "texts/ui/TranslateForm.h"
#include "texts/ui/Twips.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

namespace {
const QSize DesignSize(texts::px(3975), texts::px(1320));
} // namespace

TimedNotice::TimedNotice(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form22"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("Label1"));
    m_messageLabel->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_messageLabel);
    m_closeTimer = new QTimer(this);
    m_closeTimer->setObjectName(QStringLiteral("Timer1"));
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &QTimer::timeout, this, &QWidget::close);
    texts::TranslateForm(this);
    resize(DesignSize.expandedTo(sizeHint()));
}

TimedNotice* TimedNotice::ShowTimedMessage(const QString& text, int intervalMs, const QWidget* area)
{
    static QPointer<TimedNotice> current;
    if (!current) {
        current = new TimedNotice(QApplication::activeWindow());
        current->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Texts join their lines with carriage returns, which a label does not break at.
    current->m_messageLabel->setText(QString(text)
                                         .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                         .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    if (area && area->isVisible())
        current->placeInside(area);
    current->show();
    current->raise();
    // The new countdown replaces the old one before events run: an old countdown ending now would
    // otherwise close (and delete) the notice just shown.
    current->m_closeTimer->start(intervalMs);
    QApplication::processEvents();
    return current;
}

void TimedNotice::placeInside(const QWidget* area)
{
    // Only the part of the area that shows: a grid wider than its window is cut at the window.
    QRect shown = area->visibleRegion().boundingRect();
    if (shown.isEmpty())
        shown = area->rect();
    const QRect room(area->mapToGlobal(shown.topLeft()), shown.size());
    QLayout* box = layout();
    box->activate();
    // As wide as designed or as the text asks, but no wider than the area: the text wraps instead,
    // and the notice grows downwards as far as the wrapped text needs, never cutting it.
    const int width = qMin(DesignSize.expandedTo(sizeHint()).width(), room.width());
    int height = box->hasHeightForWidth() ? box->totalHeightForWidth(width) : sizeHint().height();
    height = qMax(height, qMin(DesignSize.height(), room.height()));
    QRect place(0, 0, width, height);
    place.moveCenter(room.center());
    setGeometry(place);
}

} // namespace shell
