// The host's Qt Core on Linux: libQtCore.so.4 as the process already holds it.

#include "qt4_runtime.h"

#include "qt4_names.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quorvane {
namespace qt4 {

bool bindPlatform(void **found, void **hostMalloc, void **hostFree, Binding &out)
{
    // RTLD_NOLOAD: only a Qt the process has; the reference it takes is never given
    // back, which pins it.
    void *qt = dlopen("libQtCore.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (!qt) {
        std::snprintf(out.failure, sizeof out.failure, "no libQtCore.so.4 in this process");
        return false;
    }
    for (int i = 0; i < kSymbolCount; ++i) {
        found[i] = dlsym(qt, kSymbolNames[i].itanium);
        if (!found[i]) {
            std::snprintf(out.failure, sizeof out.failure, "libQtCore.so.4 has no %s (%s)",
                          kSymbolNames[i].itanium, kSymbolNames[i].declaration);
            return false;
        }
    }
    Dl_info info;
    if (dladdr(found[QFree], &info) && info.dli_fname)
        std::snprintf(out.qtCore, sizeof out.qtCore, "%s", info.dli_fname);
    std::snprintf(out.cRuntime, sizeof out.cRuntime, "libc.so.6");
    out.names = ItaniumNames;
    // One C library serves the whole process.
    void *(*mallocFn)(std::size_t) = std::malloc;
    void (*freeFn)(void *) = std::free;
    *hostMalloc = reinterpret_cast<void *>(reinterpret_cast<std::size_t>(mallocFn));
    *hostFree = reinterpret_cast<void *>(reinterpret_cast<std::size_t>(freeFn));
    return true;
}

} // namespace qt4
} // namespace quorvane
