#pragma once

#include <QString>

namespace datastore {

// Reads the settings file (ProgramDir + "Brevik.ini") into the settings variables of State, writing
// a complete default file first when none exists. Requires ProgramDir and DataDir to be set.
void LoadIniSettings();

// Writes one key of the settings file (creating file and section when missing); false on failure.
bool WriteSetting(const QString& section, const QString& key, const QString& value);
// Reads one key with the given default (for keys that windows read back themselves).
QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue,
                    int maxChars = 0);

// The device path that serial port number n stands for: the settings file's [Ports] key Com<n>
// when present, else /dev/ttyS<n-1>.
QString serialDevicePath(int portNo);

} // namespace datastore
