#include "users/ui/RuleLineEdit.h"

#include "datastore/Descriptions.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"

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
    const PasteOutcome paste =
        pasteByRules(m_rule, m_maxLength, text(), static_cast<int>(selectedText().size()), typed);
    if (!paste.kept.isEmpty())
        insert(paste.kept);
    if (paste.leftOut.isEmpty())
        return;
    // What the box did not take is named, its invisible characters shown, so that nothing of
    // a paste goes missing unseen.
    constexpr int kMostShown = 40;
    QString shown = datastore::withHiddenCharactersShown(paste.leftOut);
    if (shown.size() > kMostShown)
        shown = datastore::cutAtCharacter(shown, kMostShown) + QChar(0x2026);
    platform::tell(texts::LangText(3583).arg(shown), platform::MsgIcon::Exclamation);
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
    const bool typesText = !typed.isEmpty() && typeable(typed.toUcs4().value(0)) &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (typesText) {
        // A key goes in whole, or not at all (a character of two units never by half).
        const PasteOutcome key = pasteByRules(m_rule, m_maxLength, text(),
                                              static_cast<int>(selectedText().size()), typed);
        if (key.leftOut.isEmpty())
            QLineEdit::keyPressEvent(event);
        else
            event->accept();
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
