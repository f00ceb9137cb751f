#include "users/ui/RuleLineEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace users {

RuleLineEdit::RuleLineEdit(TypingRule rule, int maxLength, QWidget* parent)
    : QLineEdit(parent), m_rule(rule), m_maxLength(maxLength)
{
    setAcceptDrops(false); // a drop would bypass the rule
}

bool RuleLineEdit::accepts(QChar key) const
{
    return keyAccepted(m_rule, m_maxLength, text(), static_cast<int>(selectedText().size()), key);
}

void RuleLineEdit::typeByRules(const QString& typed)
{
    for (QChar c : typed) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            break; // one line only, as a paste into a single-line box
        if (c.isPrint() && accepts(c))
            insert(QString(c));
    }
}

void RuleLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Paste) {
        if (!isReadOnly())
            typeByRules(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        if (accepts(kBackspace))
            QLineEdit::keyPressEvent(event);
        else
            event->accept();
        return;
    }
    const QString typed = event->text();
    const bool typesText = !typed.isEmpty() && typed.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (typesText) {
        for (QChar c : typed)
            if (!accepts(c)) {
                event->accept();
                return;
            }
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (m_swallowOtherKeys) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void RuleLineEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String("edit-paste")) {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this,
                    [this] { typeByRules(QApplication::clipboard()->text()); });
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace users
