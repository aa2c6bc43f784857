#include "qt4_runtime.h"

#include "qt4_names.h"
#include "qt4_values.h"

#include <cstdlib>
#include <cstring>

namespace quorvane {
namespace qt4 {

namespace {

// Stand-ins until Qt is bound. The empty values start with one reference that is
// never given back, so releasing a copy never frees them; nothing can be allocated,
// so no block of the stand-ins' ever needs freeing.
ByteArrayData byteArrayStandIn = {1, 0, 0, byteArrayStandIn.array, {0}};
StringData stringStandIn = {1, 0, 0, stringStandIn.array, 0, {0}};
ListData listStandIn = {1, 0, 0, 0, 1, {0}};

void *allocateNothing(std::size_t) { return 0; }
void *reallocateNothing(void *, std::size_t) { return 0; }
void freeNothing(void *) {}
void freeNoString(StringData *) {}
const char *noVersion() { return ""; }

} // namespace

bool bindAttempted = false;
Binding bindingOutcome;

Runtime runtime = {
    allocateNothing, reallocateNothing, freeNothing, noVersion, freeNoString,
    &byteArrayStandIn, &byteArrayStandIn, &stringStandIn, &stringStandIn, &listStandIn,
    allocateNothing, freeNothing,
};

const Binding &binding()
{
    bind();
    return bindingOutcome;
}

bool bind()
{
    if (bindAttempted)
        return bindingOutcome.bound;
    bindAttempted = true;
    void *found[kSymbolCount] = {};
    void *hostMalloc = 0;
    void *hostFree = 0;
    if (!bindPlatform(found, &hostMalloc, &hostFree, bindingOutcome))
        return false;
    // Function and object pointers share one representation on every platform this
    // library is built for; the casts go through an integer to say so.
    Runtime r;
    r.qMalloc = reinterpret_cast<void *(*)(std::size_t)>(reinterpret_cast<std::size_t>(found[QMalloc]));
    r.qRealloc = reinterpret_cast<void *(*)(void *, std::size_t)>(reinterpret_cast<std::size_t>(found[QRealloc]));
    r.qFree = reinterpret_cast<void (*)(void *)>(reinterpret_cast<std::size_t>(found[QFree]));
    r.qVersion = reinterpret_cast<const char *(*)()>(reinterpret_cast<std::size_t>(found[QVersion]));
    r.stringFree = reinterpret_cast<void (*)(StringData *)>(reinterpret_cast<std::size_t>(found[StringFree]));
    r.byteArrayNull = static_cast<ByteArrayData *>(found[ByteArrayNull]);
    r.byteArrayEmpty = static_cast<ByteArrayData *>(found[ByteArrayEmpty]);
    r.stringNull = static_cast<StringData *>(found[StringNull]);
    r.stringEmpty = static_cast<StringData *>(found[StringEmpty]);
    r.listNull = static_cast<ListData *>(found[ListNull]);
    r.hostMalloc = reinterpret_cast<void *(*)(std::size_t)>(reinterpret_cast<std::size_t>(hostMalloc));
    r.hostFree = reinterpret_cast<void (*)(void *)>(reinterpret_cast<std::size_t>(hostFree));
    runtime = r;
    bindingOutcome.bound = true;
    return true;
}

} // namespace qt4
} // namespace quorvane
