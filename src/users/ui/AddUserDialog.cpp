#include "users/ui/AddUserDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace users {

namespace {

constexpr int px(int twips)
{
    return twips / 15;
}

} // namespace

AddUserDialog::AddUserDialog(const QString& caption, const QString& prompt,
                             const QStringList& entries, QWidget* parent)
    : QDialog(parent)
{
    // A title and nothing else: no close, minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setObjectName(QStringLiteral("AddUser"));
    setWindowTitle(caption);
    setModal(true);
    m_promptLabel = new QLabel(prompt, this);
    m_promptLabel->setObjectName(QStringLiteral("Label1"));
    m_promptLabel->setAlignment(Qt::AlignCenter);
    m_promptLabel->setWordWrap(true);
    m_entriesBox = new QComboBox(this);
    m_entriesBox->setObjectName(QStringLiteral("cbUserNo"));
    m_entriesBox->setEditable(false);
    m_entriesBox->addItems(entries);
    m_entriesBox->setCurrentIndex(entries.isEmpty() ? -1 : 0);
    m_entriesBox->setMaxVisibleItems(20);
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
    // Neither button is the default one: Enter does nothing of its own.
    for (QPushButton* b : {m_okButton, m_cancelButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(px(1215));
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_promptLabel, 1);
    layout->addWidget(m_entriesBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_okButton);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    layout->addLayout(buttons);
    setTabOrder(m_entriesBox, m_okButton);
    setTabOrder(m_okButton, m_cancelButton);

    connect(m_okButton, &QPushButton::clicked, this, [this] {
        m_answered = true;
        accept();
    });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        m_answered = true;
        reject();
    });
    resize(qMax(sizeHint().width(), px(3345)), qMax(sizeHint().height(), px(1980)));
}

std::optional<int> AddUserDialog::choose(const QString& caption, const QString& prompt,
                                         const QStringList& entries, QWidget* parent)
{
    AddUserDialog dialog(caption, prompt, entries, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const int index = dialog.m_entriesBox->currentIndex();
    if (index < 0)
        return std::nullopt;
    return index;
}

void AddUserDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc have no effect of their own here.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void AddUserDialog::closeEvent(QCloseEvent* event)
{
    // Only the two buttons end the dialog.
    if (!m_answered)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace users
