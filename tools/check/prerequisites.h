// What must be in place before the library can load, asked before the loader sees it,
// so that what is missing or wrong gets named rather than reported as a bare error
// code. The platform's: prerequisites_win32.cpp, prerequisites_posix.cpp. Paths are
// UTF-8.
#pragma once

#include <string>

namespace check {

// The host's QtCore4.dll brought into the process as the host's process holds it, or
// why it cannot be; empty when it is there.
std::string qtCoreNotLoadable();

// The folder the host's Qt Core is taken from, as this program names it; empty where
// the program links it.
std::string qtCoreFolder();

// What the file at `path` is when it cannot be the library (a folder, an empty file,
// no DLL at all, a 64-bit one), with what to do; empty when it may be.
std::string libraryWrongKind(const std::string &path);

// Why the library at `path` cannot load beside this program (an import it needs that
// is not there), or empty.
std::string libraryNotLoadable(const std::string &path);

// The library's version and the commit it was built from, as its version resource
// says; empty where libraries carry none.
std::string libraryVersion(const std::string &path);

// The library checked when none is given: the one beside the program, else (on Linux,
// as the other tools) the one built with it; and those last words for --help, or "".
std::string defaultLibrary();
const char *defaultLibraryFallback();
// What to say when the default library `path` is not there: every place looked in.
std::string notBesideProgram(const std::string &path);

// Whether a file is at `path`.
bool fileExists(const std::string &path);

// "Quorvane.dll" of ".../Quorvane.dll", and the folder with its final separator.
std::string fileNameOf(const std::string &path);
std::string directoryOf(const std::string &path);

} // namespace check
