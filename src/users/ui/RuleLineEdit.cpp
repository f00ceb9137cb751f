/*
 * Filters what reaches a line edit through its event handlers. For text, a handler asks admit()
 * what the rule takes, given the box's text and selection, and then inserts the kept part or lets
 * QLineEdit handle the event as it came; Backspace is asked about through accepts(). What a paste
 * left out is told at once, what an input method or a drop left out is told through the event
 * queue. The source of the middle-button text is shared by all boxes.
 */
#include "users/ui/RuleLineEdit.h"

#include "datastore/Descriptions.h"
#include "platform/Prompt.h"
#include "texts/TextTable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>

namespace users {

namespace {

RuleLineEdit::SelectionSource& selectionSource()
{
    static RuleLineEdit::SelectionSource source;
    return source;
}

// The text a middle-button paste brings, or nothing where the desktop keeps no selection.
std::optional<QString> desktopSelection()
{
    if (selectionSource())
        return selectionSource()();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return std::nullopt;
    return clipboard->text(QClipboard::Selection);
}

// Left-out text as a message shows it: its invisible characters named, and cut short.
QString shownPart(const QString& part)
{
    constexpr int kMostShown = 40;
    QString shown = datastore::withHiddenCharactersShown(part);
    // The length is measured after hidden characters are named, since naming them can lengthen the
    // text.
    if (shown.size() > kMostShown)
        shown = datastore::cutAtCharacter(shown, kMostShown) + QChar(0x2026);
    return shown;
}

} // namespace

RuleLineEdit::RuleLineEdit(TypingRule rule, int maxLength, QWidget* parent)
    : QLineEdit(parent), m_rule(rule), m_maxLength(maxLength)
{
}

void RuleLineEdit::setSelectionSource(SelectionSource source)
{
    selectionSource() = std::move(source);
}

bool RuleLineEdit::accepts(QChar key) const
{
    return keyAccepted(m_rule, m_maxLength, text(), static_cast<int>(selectedText().size()), key);
}

PasteOutcome RuleLineEdit::admit(const QString& incoming, const QString& boxText,
                                 int selectionLength) const
{
    return pasteByRules(m_rule, m_maxLength, boxText, selectionLength, incoming);
}

void RuleLineEdit::typeByRules(const QString& typed)
{
    const PasteOutcome paste = admit(typed, text(), static_cast<int>(selectedText().size()));
    // insert() with an empty string would still delete the selection, so a paste of which nothing
    // is kept must not reach it.
    if (!paste.kept.isEmpty())
        insert(paste.kept);
    tellLeftOut(paste);
}

void RuleLineEdit::tellLeftOut(const PasteOutcome& paste)
{
    if (paste.leftOut.isEmpty())
        return;
    // What the box did not take is named, its invisible characters shown, so that nothing of a
    // paste goes missing unseen; what it had no room for is told apart from what the rule
    // refuses, with the room the box has.
    const int capacity = boxCapacity(m_rule, m_maxLength);
    QString message;
    // Without a lack of room, or without a capacity to quote, one text covers all that was left
    // out. With a capacity of 4 and only "56" left over, text 3780 gets "4" and "56"; were "x"
    // refused as well, text 3781 would get "x", "4" and "56".
    if (paste.noRoom.isEmpty() || capacity <= 0)
        message = texts::LangText(3583).arg(shownPart(paste.leftOut));
    else if (paste.refused.isEmpty())
        message = texts::LangText(3780).arg(QString::number(capacity), shownPart(paste.noRoom));
    else
        message = texts::LangText(3781).arg(shownPart(paste.refused), QString::number(capacity),
                                            shownPart(paste.noRoom));
    platform::tell(message, platform::MsgIcon::Exclamation);
}

void RuleLineEdit::tellLeftOutLater(const PasteOutcome& paste)
{
    if (paste.leftOut.isEmpty())
        return;
    // The outcome is captured by value because the caller's own is gone when the call runs. With
    // the box as context, the call is dropped if the box is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, paste] { tellLeftOut(paste); }, Qt::QueuedConnection);
}

void RuleLineEdit::keyPressEvent(QKeyEvent* event)
{
    // Caught before QLineEdit sees it, which would insert the clipboard past the rule.
    if (event == QKeySequence::Paste) {
        if (!isReadOnly())
            typeByRules(QApplication::clipboard()->text());
        event->accept();
        return;
    }
    // Backspace can carry a control character as its text, so it is settled before the test for
    // typed text.
    if (event->key() == Qt::Key_Backspace) {
        if (accepts(kBackspace))
            QLineEdit::keyPressEvent(event);
        else
            event->accept();
        return;
    }
    const QString typed = event->text();
    // toUcs4 joins two surrogate units to one code point, so such a character is judged as a
    // whole.
    const bool typesText = !typed.isEmpty() && typeable(typed.toUcs4().value(0)) &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (typesText) {
        // A key goes in whole, or not at all (a character of two units never by half).
        if (admit(typed, text(), static_cast<int>(selectedText().size())).leftOut.isEmpty())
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
            // The action's own slot would paste past the rule, so it is cut off before the
            // filtered paste is connected.
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this,
                    [this] { typeByRules(QApplication::clipboard()->text()); });
        }
    }
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void RuleLineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const QString committed = event->commitString();
    if (isReadOnly() || committed.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // The committed text lands in place of the stretch the input method replaces, else of the
    // selection.
    QString boxText = text();
    int selected = static_cast<int>(selectedText().size());
    // replacementStart counts from the cursor: with the cursor at 5, start -2 and length 2,
    // characters 3 and 4 leave the copy, and the rule judges the text without them.
    if (event->replacementLength() > 0) {
        const qsizetype from =
            std::clamp<qsizetype>(cursorPosition() + event->replacementStart(), 0, boxText.size());
        boxText.remove(from, event->replacementLength());
        selected = 0;
    }
    const PasteOutcome commit = admit(committed, boxText, selected);
    if (commit.leftOut.isEmpty()) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    // The same event with only the commit text changed. It is passed on even when nothing is kept,
    // so that the preedit text still gets updated.
    QInputMethodEvent gated(event->preeditString(), event->attributes());
    gated.setCommitString(commit.kept, event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&gated);
    event->accept();
    tellLeftOutLater(commit);
}

void RuleLineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::MiddleButton) {
        if (const std::optional<QString> selection = desktopSelection()) {
            if (!isReadOnly()) {
                deselect();
                typeByRules(*selection);
            }
            event->accept();
            return;
        }
    }
    QLineEdit::mouseReleaseEvent(event);
}

void RuleLineEdit::dropEvent(QDropEvent* event)
{
    if (isReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // The box's own selection moved within it brings in nothing it did not hold.
    if (event->source() == this && event->dropAction() == Qt::MoveAction) {
        QLineEdit::dropEvent(event);
        return;
    }
    deselect();
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    const PasteOutcome drop =
        admit(event->mimeData()->text(), text(), static_cast<int>(selectedText().size()));
    if (!drop.kept.isEmpty())
        insert(drop.kept);
    // Reported as a copy so that the source keeps its text: after a move it would delete what was
    // dragged, including the part left out here.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    tellLeftOutLater(drop);
}

} // namespace users
