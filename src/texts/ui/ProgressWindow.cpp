#include "texts/ui/ProgressWindow.h"

#include "platform/Prompt.h"
#include "texts/ui/TranslateForm.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace texts {

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form17"));
    m_messageLabel = new QLabel(QStringLiteral("Loading Files..."), this);
    m_messageLabel->setObjectName(QStringLiteral("Label1"));
    tagWidget(m_messageLabel, 2202);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("Progpanel1"));
    m_progressBar->setMinimum(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_progressBar);
    TranslateForm(this);
    resize(QSize(254, 77).expandedTo(sizeHint()));
    platform::prompt().setBusy(true);
}

ProgressWindow::~ProgressWindow()
{
    platform::prompt().setBusy(false);
}

} // namespace texts
