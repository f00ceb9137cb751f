/*
 * Shows a small frameless window with a label and a progress bar, and holds the program's busy
 * state from construction to destruction.
 */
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
    // Only the lower end is set here; the bar starts with Qt's own maximum of 100.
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
    // Hiding or closing the window does not end the busy state; only destroying the object does.
    platform::prompt().setBusy(false);
}

} // namespace shell
