#pragma once

#include <QString>
#include <QVector>

namespace shell {

// The text table: texts 1000 to 3000 by number, filled from the language database at start-up.
// Text N anywhere in the program means LangText(N).
struct TextTableState {
    QVector<QString> texts = QVector<QString>(2001);
    bool loaded = false; // false when the language database was missing
};

TextTableState& textTable();
QString LangText(int number);
// Sets one text; the loader and tests use it.
void setLangText(int number, const QString& text);
void resetTextTable();

} // namespace shell
