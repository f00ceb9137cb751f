#include "users/ui/AddUserDialog.h"

#include "texts/TextTable.h"
#include "texts/ui/Twips.h"
#include "texts/ui/WindowTitle.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace users {

using texts::px;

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
    // Return presses OK; Esc does nothing of its own (only the two buttons end the dialog).
    for (QPushButton* b : {m_okButton, m_cancelButton}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(px(1215));
    }
    m_okButton->setDefault(true);
    // Digits typed on the list choose the entry of that number (a slot of up to 2000).
    m_entriesBox->installEventFilter(this);
    m_entriesBox->setToolTip(texts::LangText(3180));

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
    // The caller's caption ("Select User Number") whole in the title bar.
    texts::makeRoomForTitle(this);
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
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        m_okButton->click();
        return;
    case Qt::Key_Escape:
        // No close box and no Esc: only the two buttons end the dialog.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

int AddUserDialog::entryNumber(int index) const
{
    static const QRegularExpression leading(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch m = leading.match(m_entriesBox->itemText(index));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool AddUserDialog::chooseTypedNumber(const QString& digits)
{
    // The entry of exactly that number, else the first whose number starts with those digits.
    bool ok = false;
    const int wanted = digits.toInt(&ok);
    if (!ok)
        return false;
    int startsWith = -1;
    for (int i = 0; i < m_entriesBox->count(); ++i) {
        const int n = entryNumber(i);
        if (n < 0)
            continue;
        if (n == wanted) {
            m_entriesBox->setCurrentIndex(i);
            return true;
        }
        if (startsWith < 0 && QString::number(n).startsWith(digits))
            startsWith = i;
    }
    if (startsWith < 0)
        return false;
    m_entriesBox->setCurrentIndex(startsWith);
    return true;
}

bool AddUserDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_entriesBox) {
        if (event->type() == QEvent::FocusOut) {
            m_typed.clear();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            if (key->key() == Qt::Key_Backspace) {
                m_typed.chop(1);
                if (!m_typed.isEmpty())
                    chooseTypedNumber(m_typed);
                return true;
            }
            if (text.size() == 1 && text.at(0).isDigit()) {
                // The digits typed so far make the number; a digit that no entry continues starts
                // a new number.
                if (!chooseTypedNumber(m_typed + text)) {
                    m_typed.clear();
                    if (chooseTypedNumber(text))
                        m_typed = text;
                } else {
                    m_typed += text;
                }
                return true;
            }
            if (!text.isEmpty() || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
                m_typed.clear();
        }
    }
    return QDialog::eventFilter(watched, event);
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
