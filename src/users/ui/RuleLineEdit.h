#pragma once

#include "users/FormRules.h"

#include <QLineEdit>

namespace users {

// A text box whose typing obeys one of the record form's rules: a typed key, and each character
// of pasted text in turn (as the user sees it, never a part of one), goes in only when the rule
// accepts it for the text and selection of the moment (pasteByRules). A paste that the box does
// not take whole says what it left out. The character limit binds typing only: a longer value
// set by code is shown whole. With swallowOtherKeys, keys that type nothing (Delete, cursor,
// Home, End) do nothing either.
class RuleLineEdit : public QLineEdit {
    Q_OBJECT
public:
    RuleLineEdit(TypingRule rule, int maxLength, QWidget* parent = nullptr);

    TypingRule rule() const { return m_rule; }
    int typingLimit() const { return m_maxLength; }
    void setSwallowOtherKeys(bool on) { m_swallowOtherKeys = on; }

    // Types text character by character under the rule and tells what it left out (what a
    // paste does).
    void typeByRules(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool accepts(QChar key) const;

    TypingRule m_rule;
    int m_maxLength;
    bool m_swallowOtherKeys = false;
};

} // namespace users
