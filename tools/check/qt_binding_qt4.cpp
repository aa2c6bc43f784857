#include "qt_binding.h"

#include "cases.h"
#include "prerequisites.h"
#include "qt4/qt4_runtime.h"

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
    return std::string(b.qtCore) + " " + runtime.qVersion() + ": "
         + (b.names == MsvcNames ? "MSVC names" : "Itanium names (GCC, MinGW)") + ", C runtime " + b.cRuntime;
}

} // namespace check
