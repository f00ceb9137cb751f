/*
 * Offers ports 1 to 4 or all of them, hands the choice to memtool::runLoopbackTest and shows each
 * report line as it arrives. The run happens inside the Test click and keeps the window alive by
 * processing events at its yield points. Closing during a run therefore only sets m_exitRequested,
 * which the next yield point passes on, and runTest closes the window once the run has returned.
 */
#include "memtool/ui/LoopbackTestWindow.h"

#include "datastore/State.h"
#include "memtool/PortTest.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"
#include "texts/ui/TranslateForm.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace memtool::ui {

namespace {
// Both the button id and the grid row of "Test All"; ids 0 to 3 below it are ports 1 to 4.
constexpr int TestAllChoice = 4;
}

LoopbackTestWindow::LoopbackTestWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("ComtestForm"));
    setWindowTitle(QStringLiteral("Loopback Test"));
    texts::tagWidget(this, 1128);

    auto* intro = new QLabel(this);
    intro->setObjectName(QStringLiteral("Label6"));
    intro->setWordWrap(true);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 1);
    m_choices = new QButtonGroup(this);
    for (int i = 0; i <= TestAllChoice; ++i) {
        const bool all = i == TestAllChoice;
        auto* b = new QRadioButton(
            all ? QStringLiteral("Test &All") : QStringLiteral("Com &%1").arg(i + 1), this);
        b->setObjectName(QStringLiteral("Option1_%1").arg(i));
        texts::tagWidget(b, all ? 1123 : 1124 + i);
        m_choices->addButton(b, i);
        grid->addWidget(b, i, 0);
        if (!all) {
            auto* line = new QLabel(this);
            line->setObjectName(QStringLiteral("Label1_%1").arg(i + 1));
            line->setMinimumWidth(260);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(line, i, 1);
            // Indexed by port number, as the report callback delivers it; entry 0 stays null.
            m_reports[i + 1] = line;
        }
    }
    m_choices->button(TestAllChoice)->setChecked(true);

    m_testButton = new QPushButton(QStringLiteral("&Test"), this);
    m_testButton->setObjectName(QStringLiteral("Command1"));
    m_testButton->setDefault(true);
    texts::tagWidget(m_testButton, 1122);
    m_exitButton = new QPushButton(QStringLiteral("E&xit"), this);
    m_exitButton->setObjectName(QStringLiteral("Command2"));
    texts::tagWidget(m_exitButton, 1013);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_testButton);
    buttons->addWidget(m_exitButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(m_testButton, &QPushButton::clicked, this, &LoopbackTestWindow::runTest);
    connect(m_exitButton, &QPushButton::clicked, this, &LoopbackTestWindow::exitClicked);

    texts::TranslateForm(this);
    datastore::State& s = datastore::current();
    // runLoopbackTest puts back the value it finds when no port is written, so after this
    // correction a failed run ends on port 1 and not on a number outside the range.
    if (s.CommPortNo < 1 || s.CommPortNo > 4)
        s.CommPortNo = 1;
    const QString lead = texts::LangText(1246);
    const QString more = texts::LangText(1247);
    intro->setText(lead.isEmpty() && more.isEmpty() ? QString() : lead + QLatin1Char('\n') + more);
    resize(sizeHint().expandedTo(QSize(420, 260)));
}

LoopbackTestWindow::~LoopbackTestWindow() = default;

void LoopbackTestWindow::runTest()
{
    if (m_running)
        return;
    m_running = true;
    m_testButton->setEnabled(false);
    for (int p = 1; p <= 4; ++p)
        m_reports[p]->clear();
    // Shows the cleared lines and the disabled button before the test occupies this thread.
    QCoreApplication::processEvents();
    {
        platform::BusyPointer busy;
        const int choice = m_choices->checkedId();
        // Id 0 becomes port 1 and id 3 port 4, while "Test All" becomes 0, which the run takes as
        // all ports.
        memtool::runLoopbackTest(
            m_comm1, choice == TestAllChoice ? 0 : choice + 1,
            [this](int p, const QString& text) { m_reports[p]->setText(text); },
            [this] {
                QCoreApplication::processEvents();
                return m_exitRequested;
            });
    }
    m_testButton->setEnabled(true);
    m_running = false;
    // Carries out the close that reject() put off; m_running is already false and the run has
    // closed its port.
    if (m_exitRequested)
        QDialog::reject();
}

void LoopbackTestWindow::exitClicked()
{
    reject();
}

void LoopbackTestWindow::reject()
{
    // During a run the window goes once the run has closed its port.
    if (m_running) {
        // Closing at once could let the window and its m_comm1 go while runTest is still using
        // them further up the call stack.
        m_exitRequested = true;
        return;
    }
    QDialog::reject();
}

} // namespace memtool::ui
