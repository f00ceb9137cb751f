/*
 * Builds a small frameless dialog whose Cancel button stays hidden until offerCancel. The prompt's
 * busy state goes on at the end of the constructor and off in the destructor, so the window's
 * lifetime decides how long it lasts. Once Cancel is offered, a request only sets a flag, and the
 * borrower has to poll it.
 */
#include "texts/ui/ProgressWindow.h"

#include "platform/Prompt.h"
#include "texts/ui/TranslateForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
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
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cmdCancel"));
    tagWidget(m_cancelButton, 1130);
    // Otherwise the dialog could make Cancel its default button, and Enter would press it.
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->hide();
    connect(m_cancelButton, &QPushButton::clicked, this, &ProgressWindow::requestCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_messageLabel);
    layout->addWidget(m_progressBar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    TranslateForm(this);
    // Measured after TranslateForm, so a longer translation or larger font can widen the window
    // beyond 254 by 77.
    resize(QSize(254, 77).expandedTo(sizeHint()));
    platform::prompt().setBusy(true);
}

ProgressWindow::~ProgressWindow()
{
    platform::prompt().setBusy(false);
}

void ProgressWindow::offerCancel()
{
    m_cancelButton->show();
    resize(size().expandedTo(sizeHint()));
}

void ProgressWindow::requestCancel()
{
    m_cancelRequested = true;
    m_cancelButton->setEnabled(false);
}

void ProgressWindow::reject()
{
    // A disabled button is still visible, so Escape after a first request does not close the
    // window either.
    if (m_cancelButton->isVisible())
        requestCancel();
    else
        QDialog::reject();
}

} // namespace texts
