/*
 * Puts the texts of the language table on a window's tagged widgets and actions. The order
 * matters: the font and title come before the title's width is measured, and all captions are set
 * before their access keys are made unique. Only children that exist and are tagged at the time of
 * the call are reached.
 */
#include "texts/ui/TranslateForm.h"

#include "texts/ui/AccessKeys.h"
#include "texts/ui/WindowTitle.h"

#include "platform/Prompt.h"
#include "texts/TextTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace texts {

namespace {
const char* const kTag = "tag";
const char* const kTextNo = "textNo";
const char* const kEnglish = "englishDefault";

// An untagged object gives an invalid QVariant, which fails the conversion. n is overwritten even
// then, so use it only after true.
bool textNumber(const QVariant& v, int* n)
{
    bool ok = false;
    *n = v.toInt(&ok);
    return ok && texts::isTextNumber(*n);
}
} // namespace

void tagAction(QAction* action, int textNo, const QString& englishDefault)
{
    action->setProperty(kTextNo, textNo);
    action->setProperty(kEnglish, englishDefault);
    action->setText(englishDefault);
}

// Stores no English default, unlike tagAction: without a language database the widget keeps the
// caption it was built with.
void tagWidget(QWidget* widget, int textNo)
{
    widget->setProperty(kTag, textNo);
}

void TranslateForm(QWidget* window)
{
    platform::BusyPointer busy;
    const bool noLanguage = texts::textTable().noLanguage;
    int n = 0;
    if (!noLanguage && textNumber(window->property(kTag), &n))
        window->setWindowTitle(withoutMnemonics(texts::LangText(n)));

    // The language's font size (text 1371) where it asks for a larger one than the desktop's;
    // never a smaller one, which would cut captions laid out for the desktop's font.
    QFont font = window->font();
    bool sizeOk = false;
    // An empty or non-numeric text leaves sizeOk false and the font unchanged.
    const int size = texts::LangText(1371).trimmed().toInt(&sizeOk);
    if (sizeOk && size > font.pointSize()) {
        font.setPointSize(size);
        window->setFont(font);
    }

    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (noLanguage || !textNumber(w->property(kTag), &n))
            continue;
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(texts::LangText(n));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(texts::LangText(n));
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(texts::LangText(n));
    }
    for (QAction* a : window->findChildren<QAction*>()) {
        if (!textNumber(a->property(kTextNo), &n))
            continue;
        a->setText(noLanguage ? a->property(kEnglish).toString() : texts::LangText(n));
    }
    // A widget embedded in another has no title bar to make room for.
    if (window->isWindow())
        makeRoomForTitle(window);
    // The language's captions may give two controls the same access key.
    uniqueAccessKeys(window);
}

} // namespace texts
