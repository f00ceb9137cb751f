#pragma once

#include "texts/TextTable.h"

#include <QString>

class QLineEdit;

namespace accounts::ui {

// The caption of text number n in the current language, or the English default when the language
// has none.
inline QString textOr(int number, const QString& englishDefault)
{
    const QString t = texts::LangText(number);
    return t.isEmpty() ? englishDefault : t;
}

// Keeps the characters a description may hold out of typing and pasting alike: of the codes below
// 47 only the blank, "#" and "-" pass (the quote, the full stop and the comma among those kept
// out).
QString filteredDescription(const QString& text);

// The description box of the New Account and New Lock dialogs: it keeps to filteredDescription
// and holds at most 30 characters. What an edit adds beyond 30 is cut off where it was added, as a
// box with a maximum length does, but at the end of a whole character: a pasted emoji or letter
// with its accent goes whole or not at all, never half of it.
void limitDescriptionBox(QLineEdit* box);

} // namespace accounts::ui
