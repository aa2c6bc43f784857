#include "quorvane.h"

#include "driver.h"

#include <new>

namespace {

// Runs before any member is built, so that they take Qt's null values.
ComInfo *bindingQtFirst()
{
    quorvane::bindOnFirstCall();
    return 0;
}

} // namespace

Quorvane::Quorvane()
    : comInfo(bindingQtFirst()), result()
{
    sendQueue.clear();
}

Quorvane::Quorvane(AtLoad)
    : comInfo(0), result()
{
}

#if defined(_WIN32) && defined(__i386__)
// The constructor under Visual C++'s name too, for a host built with MSVC whose import
// table names it: without it such a host could not load the library at all. MSVC's
// constructors take `this` in ECX, as GCC's do, and also return it. The export
// gives it that name (cmake/Quorvane.def).
extern "C" void *__attribute__((thiscall)) quorvaneMsvcConstructor(void *self)
{
    return new (self) Quorvane();
}
#endif
