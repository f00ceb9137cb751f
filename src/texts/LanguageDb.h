#pragma once

#include "platform/Database.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace texts::LanguageDb {

// The language database: table Languages with StringNo and one text column per language.
inline const QString TableName = QStringLiteral("Languages");
inline const QString NumberColumn = QStringLiteral("StringNo");
inline const QString EnglishColumn = QStringLiteral("English");
constexpr int MaxTextLength = 255;

// The language columns in table order (every column but StringNo, English included).
QStringList languages(platform::Database& db);
// The translation languages: every language but English.
QStringList translationLanguages(platform::Database& db);

// The column of that name exactly as the table spells it (names compare without regard to case),
// or nothing when there is none. Only names returned here are used as column names.
std::optional<QString> findLanguage(platform::Database& db, const QString& name);

// A name acceptable for a new language column: 1 to 30 letters, digits, blanks, '-' or '_',
// beginning with a letter.
bool isAcceptableNewName(const QString& name);

enum class AddResult { Added, AlreadyExists, BadName };
// Adds a text column (up to 255 characters) for a new language; Null in every row.
AddResult addLanguage(platform::Database& db, const QString& name);

// Removes a translation language with all its texts. English and StringNo are never removed.
// False when the name is no translation language. Throws DbError when the rebuild fails (the
// database is then unchanged).
bool removeLanguage(platform::Database& db, const QString& name);

// Stores text for text number in language (which must be a column). Throws DbError on failure;
// a text longer than MaxTextLength is refused with FieldTooSmall.
void storeText(platform::Database& db, const QString& language, int number, const QString& text);

// Creates an empty language database with StringNo and English.
void createSchema(platform::Database& db);

} // namespace texts::LanguageDb
