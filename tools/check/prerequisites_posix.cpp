#include "prerequisites.h"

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

} // namespace check
