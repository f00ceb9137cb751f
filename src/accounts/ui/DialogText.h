#pragma once

#include "texts/TextTable.h"

#include <QString>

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

} // namespace accounts::ui
