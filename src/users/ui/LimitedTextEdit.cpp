/*
 * Keeps typed and pasted text within a character limit by measuring the room left before the base
 * class gets the input.
 */
#include "users/ui/LimitedTextEdit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace users {

LimitedTextEdit::LimitedTextEdit(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLength(maxLength)
{
}

int LimitedTextEdit::room() const
{
    // Selected characters count as room since the input replaces them: limit 10, 10 held, 3
    // selected gives 3. Below zero when code has set a longer text.
    const QTextCursor c = textCursor();
    return m_maxLength - static_cast<int>(toPlainText().size()) +
           (c.selectionEnd() - c.selectionStart());
}

void LimitedTextEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    const bool typesText = (!typed.isEmpty() && typed.at(0).isPrint() &&
                            !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) ||
                           event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // A full box swallows the key; deleting and cursor keys still pass.
    if (typesText && room() < 1) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LimitedTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    const int r = room();
    if (r > 0)
        insertPlainText(source->text().left(r));
}

} // namespace users
