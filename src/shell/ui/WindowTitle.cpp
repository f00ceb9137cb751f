/*
 * Strips mnemonic marks in a single left-to-right pass.
 */
#include "shell/ui/WindowTitle.h"

namespace shell {

QString withoutMnemonics(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // Both marks are consumed together, so "&&&File" gives "&File"; a lone "&" at the end
            // is dropped.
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

} // namespace shell
