#include "qt_binding.h"

#include "cases.h"
#include "prerequisites.h"
#include "qt4/qt4_runtime.h"

#include <cctype>

namespace check {

std::string bindHostQt()
{
    using namespace quorvane::qt4;
    const std::string notLoadable = qtCoreNotLoadable();
    if (!notLoadable.empty())
        return kFail + notLoadable;
    const Binding &b = binding();
    if (!b.bound)
        return kFail + b.failure;
    // A debug build's Qt Core is named so: an integrator who expected the release one
    // learns which the host has.
    std::string file = fileNameOf(b.qtCore);
    for (char &c : file)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool debug = file == "qtcored4.dll";
    // The loader's path of it is in the ANSI code page; the folder this program took it
    // from is its own, in UTF-8, where there is one.
    const std::string folder = qtCoreFolder();
    const std::string where = folder.empty() ? std::string(b.qtCore) : folder + fileNameOf(b.qtCore);
    return where + " " + runtime.qVersion() + ": "
         + (b.names == MsvcNames ? "MSVC names" : "Itanium names (GCC, MinGW)") + ", C runtime " + b.cRuntime
         + (debug ? "; a debug Qt, as a host built in debug mode has" : "");
}

} // namespace check
