#pragma once

#include <QLineEdit>

namespace shell {

// A masked entry box for a password of at most 12 characters, as every password window uses.
inline QLineEdit* passwordBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(12);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

} // namespace shell
