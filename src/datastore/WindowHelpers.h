#pragma once

#include <QString>

namespace datastore {

// Asks for the text file a report is written to; the default name is the report's ("LockData.Log",
// ...). Empty after telling the user (text 1681) when the dialog was cancelled.
QString AskSaveFileName(const QString& defaultName);

} // namespace datastore
