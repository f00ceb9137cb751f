#pragma once

#include <QString>

namespace platform {

// The program folder (ending in '/'): the folder of the running executable, where the settings
// file, the language database and the help folder live. Tests point it at a folder of their own.
QString programFolder();
void setProgramFolder(const QString& folder); // empty goes back to the executable's folder

// A folder path with exactly one trailing '/'.
QString withTrailingSlash(const QString& folder);

// path made absolute (from the current folder) and clean: no "." or ".." parts, no doubled or
// trailing '/'. Links are not followed: it names a place, not the file there.
QString cleanAbsolutePath(const QString& path);

} // namespace platform
