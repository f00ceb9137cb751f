#pragma once

#include "platform/Database.h"

#include <QString>

namespace testsupport {

// A new empty database keyed with password, as platform::Database::create makes it, but made as a
// copy of the first one this test program made with that password. All the databases a fixture
// makes this way share one salt per password, so the program derives their key once per password,
// in this process and in a child process working on them. An empty password makes a plain database
// as platform::Database::create does.
platform::Database createKeyedDatabase(const QString& path, const QString& password);

} // namespace testsupport
