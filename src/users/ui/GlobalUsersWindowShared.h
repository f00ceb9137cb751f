#pragma once

#include "texts/TextTable.h"
#include "texts/ui/Twips.h"

#include <QColor>
#include <QStringList>

// What the Global Users window's source files share (GlobalUsersWindow, GlobalUsersWindowRecord,
// GlobalUsersWindowNames); nothing else includes it.
namespace users::globalusers {

using texts::px;

inline const QColor kNoLock(225, 225, 225);
inline const QColor kNotIn(255, 255, 255);
inline const QColor kEnabled(0, 255, 0);
inline const QColor kDisabled(255, 0, 0);

// The names list's headings, the same in every list mode and in the user's language.
inline QStringList namesHeadings()
{
    return {texts::LangText(2339), texts::LangText(2340), texts::LangText(2341)};
}

} // namespace users::globalusers
