/*
 * Holds the process-wide text table; a number outside 1000 to 3000 reads as an empty string and is
 * ignored when set.
 */
#include "shell/TextTable.h"

namespace shell {
namespace {
TextTableState g_table;
}

TextTableState& textTable()
{
    return g_table;
}

QString LangText(int number)
{
    if (number < 1000 || number > 3000)
        return QString();
    // Text 1000 is entry 0, text 3000 entry 2000.
    return g_table.texts[number - 1000];
}

void setLangText(int number, const QString& text)
{
    if (number >= 1000 && number <= 3000)
        g_table.texts[number - 1000] = text;
}

void resetTextTable()
{
    g_table = TextTableState();
}

} // namespace shell
