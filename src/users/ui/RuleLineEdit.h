#pragma once

#include "users/FormRules.h"

#include <QLineEdit>

#include <functional>
#include <optional>

namespace users {

// A text box whose every way in obeys one of the record form's rules. A typed key goes in only
// when the rule accepts it for the text and selection of the moment, whole or not at all. Text
// that comes any other way (a paste by key or menu, an input method's committed text, the
// desktop's selection pasted with the middle button, a drop) goes in character by character as
// typing takes it (pasteByRules, never a part of a character), and the box says what it left
// out: what the rule does not take, and what it had no room for. The character limit binds what
// comes in only: a longer value set by code is shown whole. With swallowOtherKeys, keys that
// type nothing (Delete, cursor, Home, End) do nothing either.
class RuleLineEdit : public QLineEdit {
    Q_OBJECT
public:
    RuleLineEdit(TypingRule rule, int maxLength, QWidget* parent = nullptr);

    TypingRule rule() const { return m_rule; }
    int typingLimit() const { return m_maxLength; }
    void setSwallowOtherKeys(bool on) { m_swallowOtherKeys = on; }

    // Types text character by character under the rule in place of the selection and tells what
    // it left out (what a paste does).
    void typeByRules(const QString& text);

    // Where the text of a middle-button paste comes from: the desktop's selection where it has
    // one (X11), else nothing. Tests that run without such a desktop stand in for it; an empty
    // function goes back to the desktop's.
    using SelectionSource = std::function<std::optional<QString>()>;
    static void setSelectionSource(SelectionSource source);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool accepts(QChar key) const;
    // The one gate: what of incoming the rule lets in where the box holds text with
    // selectionLength characters selected.
    PasteOutcome admit(const QString& incoming, const QString& text, int selectionLength) const;
    // Names what a paste left out, if anything.
    void tellLeftOut(const PasteOutcome& outcome);
    // The same once the event at hand has been handled: an input method or a drag is not held
    // up by the message.
    void tellLeftOutLater(const PasteOutcome& outcome);

    TypingRule m_rule;
    int m_maxLength;
    bool m_swallowOtherKeys = false;
};

} // namespace users
