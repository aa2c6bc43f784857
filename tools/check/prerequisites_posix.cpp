#include "prerequisites.h"

#include "tools/loader/loader.h"

#include <sys/stat.h>
#include <unistd.h>

namespace check {

// The program links the host's Qt (CMakeLists.txt here), so it is in the process already.
std::string qtCoreNotLoadable()
{
    return std::string();
}

std::string qtCoreFolder()
{
    return std::string();
}

// A folder or an empty file; what dlopen refuses besides, it names itself.
std::string libraryWrongKind(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::string();
    if (S_ISDIR(st.st_mode))
        return path + " is a folder, not a file: put the file " + fileNameOf(path) + " there in its place";
    if (st.st_size == 0)
        return path + " is an empty file (0 bytes), a copy that did not finish: copy " + fileNameOf(path)
             + " there again";
    return std::string();
}

// dlopen's own message names a dependency that is not there.
std::string libraryNotLoadable(const std::string &)
{
    return std::string();
}

std::string libraryVersion(const std::string &)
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

std::string notBesideProgram(const std::string &path)
{
    const std::string program = fileNameOf(loader::programPath());
    const std::string beside = directoryOf(loader::programPath());
    std::string where = "in " + beside + ", beside " + program;
    if (directoryOf(path) != beside)
        where += ", nor the one built with it, " + path;
    return std::string("there is no ") + loader::kLibraryFile + " " + where + ": put it there, or give its path ("
         + program + " PATH)";
}

bool fileExists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

} // namespace check
