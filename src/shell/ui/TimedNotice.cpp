#include "shell/ui/TimedNotice.h"

#include "shell/ui/TranslateForm.h"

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
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &QWidget::close);
    TranslateForm(this);
    setFixedSize(265, 88);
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
    current->Label1->setText(text);
    QApplication::processEvents();
    current->Timer1->start(intervalMs);
    return current;
}

} // namespace shell
