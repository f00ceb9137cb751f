#pragma once

namespace datastore {

// The lowest configuration number 1..40 without Vorm rows; 0 when all are used (text 1685 shown)
// or the account database cannot be opened.
int NextVormId();
// Adds the 96 slot rows of a new configuration and returns its number, 0 when none was added.
// The device window shows it afterwards.
int AddCarrelConfig();

} // namespace datastore
