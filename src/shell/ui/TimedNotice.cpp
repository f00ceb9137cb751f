#include "shell/ui/TimedNotice.h"

#include "texts/ui/TranslateForm.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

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
    resize(QSize(265, 88).expandedTo(sizeHint()));
}

TimedNotice* TimedNotice::ShowTimedMessage(const QString& text, int intervalMs)
{
    static QPointer<TimedNotice> current;
    if (!current) {
        current = new TimedNotice(QApplication::activeWindow());
        current->setAttribute(Qt::WA_DeleteOnClose);
    }
    current->show();
    current->raise();
    // Texts join their lines with carriage returns, which a label does not break at.
    current->m_messageLabel->setText(QString(text)
                                         .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                         .replace(QLatin1Char('\r'), QLatin1Char('\n')));
    // The new countdown replaces the old one before events run: an old countdown ending now would
    // otherwise close (and delete) the notice just shown.
    current->m_closeTimer->start(intervalMs);
    QApplication::processEvents();
    return current;
}

} // namespace shell
