// What must be in place before the library can load, asked before the loader sees it,
// so that what is missing gets named rather than reported as a bare error code. The
// platform's: prerequisites_win32.cpp, prerequisites_posix.cpp.
#pragma once

#include <string>

namespace check {

// The host's QtCore4.dll brought into the process as the host's process holds it, or
// why it cannot be; empty when it is there.
std::string qtCoreNotLoadable();

// Why the library at `path` cannot load beside this program (an import it needs that
// is not there), or empty.
std::string libraryNotLoadable(const std::string &path);

// The library checked when none is given: the one beside the program, else (on Linux,
// as the other tools) the one built with it; and those last words for --help, or "".
std::string defaultLibrary();
const char *defaultLibraryFallback();

// Whether a file is at `path` (UTF-8).
bool fileExists(const std::string &path);

// "Quorvane.dll" of ".../Quorvane.dll", and the folder with its final separator.
std::string fileNameOf(const std::string &path);
std::string directoryOf(const std::string &path);

} // namespace check
