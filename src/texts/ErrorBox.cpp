/*
 * Composes error boxes from numbered texts and shows them through platform::prompt(). The DbError
 * overload only unpacks the error for the overload that builds the text.
 */
#include "texts/ErrorBox.h"

#include "platform/Prompt.h"
#include "texts/TextTable.h"

namespace texts {

void ShowErrorBox(int number, const QString& moduleName, const QString& description, ErrorName form,
                  const QString& numberLead)
{
    const QString suffix = form == ErrorName::WithModule ? QStringLiteral(" Module") : QString();
    // The box is read when something went wrong: its words never go missing with a text.
    const QString text = MessageText(1488) + numberLead + QString::number(number) +
                         MessageText(1489) + moduleName + suffix + QStringLiteral("\r\n") +
                         description;
    platform::prompt().message(text, platform::MsgButtons::Ok, platform::MsgIcon::Critical,
                               MessageText(1303));
}

void ShowErrorBox(const platform::DbError& error, const QString& moduleName, ErrorName form)
{
    // No numberLead is passed, so the number follows text 1488 directly.
    ShowErrorBox(error.number(), moduleName, error.description(), form);
}

void ShowDbFailure(const platform::DbError& error)
{
    // The title comes from MessageText, not LangText, so it is there even when no language has
    // been loaded, for instance because opening that database failed.
    platform::prompt().message(error.description(), platform::MsgButtons::Ok,
                               platform::MsgIcon::None, MessageText(1303));
}

} // namespace texts
