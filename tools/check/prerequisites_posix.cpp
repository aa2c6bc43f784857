#include "prerequisites.h"

#include "tools/loader/loader.h"

#include <unistd.h>

namespace check {

// The program links the host's Qt (CMakeLists.txt here), so it is in the process already.
std::string qtCoreNotLoadable()
{
    return std::string();
}

// dlopen's own message names a dependency that is not there.
std::string libraryNotLoadable(const std::string &)
{
    return std::string();
}

// The build's own library when none is beside the program (build/host/ holds the
// programs, build/ the library), as quorvane-host and quorvane-master find it.
std::string defaultLibrary()
{
    const std::string beside = loader::besideProgram(loader::kLibraryFile);
    return fileExists(beside) ? beside : std::string(QUORVANE_LIBRARY_PATH);
}

const char *defaultLibraryFallback()
{
    return ", else the one built with it";
}

bool fileExists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

} // namespace check
