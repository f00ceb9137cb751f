/*
 * Builds the modal password prompt: a masked field with OK and Cancel, which end exec() as
 * accepted or rejected. The caller reads password() only after acceptance, so a cancel stays
 * distinct from an empty password.
 */
#include "upgrade/ui/PasswordDialog.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace upgrade::ui {

PasswordDialog::PasswordDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPass"));
    setWindowTitle(QStringLiteral("Password"));
    QFont bold = font();
    bold.setBold(true);

    auto* label = new QLabel(QStringLiteral("Enter &Password"), this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setFont(bold);
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("Text1"));
    m_passwordEdit->setFont(bold);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setMaxLength(12);
    m_passwordEdit->setMinimumWidth(90);
    // The "&" in the label makes Alt+P a shortcut, and the buddy is the field it moves to.
    label->setBuddy(m_passwordEdit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_passwordEdit, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Starts at 259 x 74, or larger where the font needs it.
    resize(QSize(259, 74).expandedTo(sizeHint()));
}

QString PasswordDialog::password() const
{
    // Blanks typed at either end count toward the 12 characters but are not returned.
    return m_passwordEdit->text().trimmed();
}

} // namespace upgrade::ui
