#include "memtool/ui/CommPortDialog.h"

#include "datastore/Settings.h"
#include "datastore/State.h"
#include "memtool/PortTest.h"
#include "memtool/ui/LoopbackTestWindow.h"
#include "platform/Prompt.h"
#include "shell/ShellState.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/TranslateForm.h"
#include "texts/ErrorBox.h"
#include "texts/TextTable.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace memtool::ui {

CommPortDialog::CommPortDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Comm Port"));
    shell::tagWidget(this, 2227);

    auto* title = new QLabel(QStringLiteral("Select Comm Port"), this);
    title->setObjectName(QStringLiteral("Label1"));
    shell::tagWidget(title, 2226);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    m_ports = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QStringLiteral("Com&%1").arg(i + 1), frame);
        b->setObjectName(QStringLiteral("Option1_%1").arg(i));
        shell::tagWidget(b, 1124 + i);
        m_ports->addButton(b, i);
        // Com1 and Com3 on the top row, Com2 and Com4 below.
        grid->addWidget(b, i % 2, i / 2);
    }

    m_okButton = new QPushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("Command1"));
    m_okButton->setDefault(true);
    shell::tagWidget(m_okButton, 1129);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("Command2"));
    shell::tagWidget(m_cancelButton, 1130);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);

    connect(m_ports, &QButtonGroup::idClicked, this,
            [](int id) { datastore::current().CommPortNo = id + 1; });
    connect(m_okButton, &QPushButton::clicked, this, &CommPortDialog::okClicked);
    connect(m_cancelButton, &QPushButton::clicked, this, &CommPortDialog::reject);

    shell::TranslateForm(this);
    datastore::State& s = datastore::current();
    m_oldCom = s.CommPortNo;
    if (s.CommPortNo < 1 || s.CommPortNo > 4)
        s.CommPortNo = 1;
    selectPort(s.CommPortNo);
    resize(sizeHint().expandedTo(QSize(230, 150)));
}

CommPortDialog::~CommPortDialog() = default;

void CommPortDialog::selectPort(int portNo)
{
    if (portNo >= 1 && portNo <= 4) {
        m_ports->button(portNo - 1)->setChecked(true);
        return;
    }
    // A stored number without a button (0, or above 4): no port is shown as chosen.
    m_ports->setExclusive(false);
    for (QAbstractButton* b : m_ports->buttons())
        b->setChecked(false);
    m_ports->setExclusive(true);
}

bool CommPortDialog::Comtest()
{
    const ComtestResult r =
        memtool::Comtest(m_comm1, datastore::current().CommPortNo, shell::state().CommBaud, [] {
            QCoreApplication::processEvents();
            return false;
        });
    if (r.passed)
        return true;
    if (r.modem) {
        platform::tell(texts::LangText(1333), platform::MsgIcon::Exclamation);
        return false;
    }
    switch (r.errorNumber) {
    case 8005:
        platform::tell(texts::LangText(2452), platform::MsgIcon::Exclamation);
        break;
    case 8006:
        platform::tell(texts::LangText(1533), platform::MsgIcon::Exclamation);
        break;
    case 8010:
        platform::tell(texts::LangText(1591), platform::MsgIcon::Exclamation);
        break;
    default:
        texts::ShowErrorBox(r.errorNumber, QStringLiteral("Com Test "), r.errorDescription,
                            texts::ErrorName::Alone);
        break;
    }
    return false;
}

void CommPortDialog::okClicked()
{
    if (m_checking)
        return;
    m_checking = true;
    m_okButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    const bool passed = Comtest();
    m_okButton->setEnabled(true);
    m_cancelButton->setEnabled(true);
    m_checking = false;
    datastore::State& s = datastore::current();
    if (!passed) {
        s.CommPortNo = m_oldCom;
        selectPort(m_oldCom);
        return;
    }
    bool written = false;
    {
        platform::BusyPointer busy;
        setEnabled(false);
        written = datastore::WriteSetting(QStringLiteral("Comm"), QStringLiteral("Comm Port"),
                                          QString::number(s.CommPortNo));
        setEnabled(true);
    }
    // The port stays in force for this run even when it could not be stored.
    if (!written)
        platform::tell(texts::LangText(1337), platform::MsgIcon::Exclamation);
    accept();
}

void CommPortDialog::reject()
{
    if (m_checking)
        return;
    datastore::current().CommPortNo = m_oldCom;
    QDialog::reject();
}

void registerPortDialogs()
{
    shell::MainWindow::registerWindow(QStringLiteral("Form9"), [](QWidget* parent) -> QWidget* {
        return new CommPortDialog(parent);
    });
    shell::MainWindow::registerWindow(
        QStringLiteral("ComtestForm"),
        [](QWidget* parent) -> QWidget* { return new LoopbackTestWindow(parent); });
}

} // namespace memtool::ui
