#include "texts/ui/WindowTitle.h"

#include <QFontMetrics>
#include <QWidget>

namespace texts {

QString withoutMnemonics(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

int titleBarWidth(const QWidget* window)
{
    // The title bar's font is the window manager's; the application font in bold stands in for
    // it, with room for the title bar's icon and buttons.
    QFont font = window->font();
    font.setBold(true);
    constexpr int kTitleBarButtons = 120;
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kTitleBarButtons;
}

void makeRoomForTitle(QWidget* window)
{
    const int wanted = titleBarWidth(window);
    if (window->minimumWidth() < wanted)
        window->setMinimumWidth(wanted);
}

} // namespace texts
