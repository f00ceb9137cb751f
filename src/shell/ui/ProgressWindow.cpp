#include "shell/ui/ProgressWindow.h"

#include "platform/Prompt.h"
#include "shell/ui/TranslateForm.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form17"));
    Label1 = new QLabel(QStringLiteral("Loading Files..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    tagWidget(Label1, 2202);
    Progpanel1 = new QProgressBar(this);
    Progpanel1->setObjectName(QStringLiteral("Progpanel1"));
    Progpanel1->setMinimum(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Progpanel1);
    TranslateForm(this);
    setFixedSize(254, 77);
    platform::prompt().setBusy(true);
}

ProgressWindow::~ProgressWindow()
{
    platform::prompt().setBusy(false);
}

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
