#pragma once

#include "platform/DbError.h"

#include <QString>

namespace texts {

// Whether the procedure's error name is followed by " Module" (most procedures) or stands alone
// (the Global Users window's "Load Global" and "Global Update").
enum class ErrorName { WithModule, Alone };

// The standard error box of a procedure that trapped an error: text 1488, the number, text 1489,
// the procedure's error name and " Module", a line break and the description, titled text 1303.
// numberLead goes between text 1488 and the number (some procedures put a blank there).
void ShowErrorBox(int number, const QString& moduleName, const QString& description,
                  ErrorName form = ErrorName::WithModule, const QString& numberLead = {});
void ShowErrorBox(const platform::DbError& error, const QString& moduleName,
                  ErrorName form = ErrorName::WithModule);

// The box shown when opening or creating a database fails: the engine's description alone, OK,
// titled text 1303.
void ShowDbFailure(const platform::DbError& error);

// The program's title for message boxes that have none of their own.
inline const QString ProgramTitle = QStringLiteral("Quillon");

} // namespace texts
