#pragma once

#include <QString>

class QWidget;
class QAction;

namespace texts {

// Controls carry their text number in the dynamic property "tag" (menu items and toolbar actions
// in "textNo"); TranslateForm gives each the text of its number, or keeps the English default
// when the language database was not found. The window's own "tag" gives its caption, and text
// 1371 its font size (8 points without a language database).
void TranslateForm(QWidget* window);

// Tags an action with its text number and English default and sets its caption.
void tagAction(QAction* action, int textNo, const QString& englishDefault);
// Tags a control (label, button, check box, group box) or a window.
void tagWidget(QWidget* widget, int textNo);

} // namespace texts
