#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace texts {

// The numbers a text may have: the design's texts 1000 to 3000 and the program's own later ones.
constexpr int FirstTextNumber = 1000;
constexpr int LastTextNumber = 3999;
inline bool isTextNumber(qint64 n)
{
    return n >= FirstTextNumber && n <= LastTextNumber;
}

// The text table: texts FirstTextNumber to LastTextNumber by number, filled from the language
// database at start-up. Text N anywhere in the program means LangText(N).
struct TextTableState {
    QVector<QString> texts = QVector<QString>(LastTextNumber - FirstTextNumber + 1);
    bool loaded = false;     // false when the language database was missing
    bool noLanguage = false; // NoLanguage: the language database was not found at start-up
    QString languageName = QStringLiteral("English"); // LanguageName: the column in use
};

TextTableState& textTable();
QString LangText(int number);
// Text number for a message the user must read, never blank: the table's text; where the table
// has none (no language database, one of an older release without that row, or a row left empty),
// the program's own English built into it; and for a number that has no English either, "Text"
// and the number.
QString MessageText(int number);
// The program's own English text of that number, as built into it; empty when it has none.
QString BuiltInEnglish(int number);

// Text number with value in the place of %1. A text without that place (a translation that lost
// it) gets value after it, after separator; no text at all gives value alone, so the value is
// always shown.
QString LangTextWith(int number, const QString& value,
                     const QString& separator = QStringLiteral(" "));
// Sets one text; the loader and tests use it.
void setLangText(int number, const QString& text);
void resetTextTable();

// The file name of the language database in the program folder.
inline const QString LanguageDbName = QStringLiteral("Language.mdb");

// Fills the table for languageName from programDir + "Language.mdb". True when every row was read.
// A missing database tells the user once and leaves every text empty (noLanguage); any other
// failure (no such language column, a text number outside the table, a damaged file) shows the
// standard error box and keeps the rows read so far.
bool LoadLang(const QString& programDir, const QString& languageName);

// What a row's cell gives as the entry: the text as stored, or "<n> Undefined" when it is Null,
// empty or only blanks.
QString textForCell(int number, const QVariant& cell);

} // namespace texts
