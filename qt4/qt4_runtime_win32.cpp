// The host's Qt Core on Windows: the QtCore4.dll the host's process already holds,
// built by MinGW GCC or by MSVC, or a debug build's QtCored4.dll.

#include "qt4_runtime.h"

#include "qt4_names.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace quorvane {
namespace qt4 {

namespace {

const unsigned char *imageOf(HMODULE module)
{
    return reinterpret_cast<const unsigned char *>(module);
}

const IMAGE_DATA_DIRECTORY &directory(HMODULE module, int index)
{
    const unsigned char *base = imageOf(module);
    const IMAGE_DOS_HEADER *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const IMAGE_NT_HEADERS32 *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[index];
}

// The module among the Qt Core's imports whose `free` the Qt Core calls: its import
// address table holds that module's free. The address table is read rather than the
// names, which a mapped image need not keep.
HMODULE cRuntimeOf(HMODULE qt, char *name, std::size_t size)
{
    const IMAGE_DATA_DIRECTORY &imports = directory(qt, IMAGE_DIRECTORY_ENTRY_IMPORT);
    if (!imports.VirtualAddress)
        return 0;
    const unsigned char *base = imageOf(qt);
    for (const IMAGE_IMPORT_DESCRIPTOR *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         d->Name; ++d) {
        const char *dll = reinterpret_cast<const char *>(base + d->Name);
        HMODULE module = GetModuleHandleA(dll);
        FARPROC freeFn = module ? GetProcAddress(module, "free") : 0;
        if (!freeFn)
            continue;
        for (const IMAGE_THUNK_DATA32 *t = reinterpret_cast<const IMAGE_THUNK_DATA32 *>(base + d->FirstThunk);
             t->u1.Function; ++t) {
            if (t->u1.Function == reinterpret_cast<DWORD>(freeFn)) {
                std::snprintf(name, size, "%s", dll);
                return module;
            }
        }
    }
    return 0;
}

// An export naming QByteArray's shared null other than as `itanium` or `msvc`
// decorate it: a Qt built in a namespace puts the namespace into every name.
const char *otherSharedNull(HMODULE module, const char *itanium, const char *msvc)
{
    const IMAGE_DATA_DIRECTORY &exports = directory(module, IMAGE_DIRECTORY_ENTRY_EXPORT);
    if (!exports.VirtualAddress)
        return 0;
    const unsigned char *base = imageOf(module);
    const IMAGE_EXPORT_DIRECTORY *e = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + exports.VirtualAddress);
    const DWORD *names = reinterpret_cast<const DWORD *>(base + e->AddressOfNames);
    for (DWORD i = 0; i < e->NumberOfNames; ++i) {
        const char *name = reinterpret_cast<const char *>(base + names[i]);
        if (std::strstr(name, "QByteArray") && std::strstr(name, "shared_null") && std::strcmp(name, itanium) != 0
            && std::strcmp(name, msvc) != 0)
            return name;
    }
    return 0;
}

// Every name of one set, or the first that is missing.
const char *takeNames(HMODULE qt, NameSet set, void **found)
{
    for (int i = 0; i < kSymbolCount; ++i) {
        const char *name = set == ItaniumNames ? kSymbolNames[i].itanium : kSymbolNames[i].msvc;
        found[i] = reinterpret_cast<void *>(GetProcAddress(qt, name));
        if (!found[i])
            return name;
    }
    return 0;
}

} // namespace

bool bindPlatform(void **found, void **hostMalloc, void **hostFree, Binding &out)
{
    HMODULE qt = 0;
    const char *file = 0;
    for (const char *name : kQtCoreFiles) {
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &qt)) {
            file = name;
            break;
        }
    }
    if (!qt) {
        std::snprintf(out.failure, sizeof out.failure, "no QtCore4.dll (nor a debug QtCored4.dll) in this process");
        return false;
    }
    GetModuleFileNameA(qt, out.qtCore, sizeof out.qtCore);
    const char *missingItanium = takeNames(qt, ItaniumNames, found);
    const char *missingMsvc = missingItanium ? takeNames(qt, MsvcNames, found) : 0;
    if (missingItanium && missingMsvc) {
        const char *namespaced = otherSharedNull(qt, kSymbolNames[ByteArrayNull].itanium,
                                                 kSymbolNames[ByteArrayNull].msvc);
        if (namespaced)
            std::snprintf(out.failure, sizeof out.failure,
                          "%s is built in a namespace (it exports %s)", file, namespaced);
        else
            std::snprintf(out.failure, sizeof out.failure,
                          "%s has neither compiler's names: no %s (MinGW), no %s (MSVC)", file,
                          missingItanium, missingMsvc);
        return false;
    }
    out.names = missingItanium ? MsvcNames : ItaniumNames;
    HMODULE crt = cRuntimeOf(qt, out.cRuntime, sizeof out.cRuntime);
    *hostMalloc = crt ? reinterpret_cast<void *>(GetProcAddress(crt, "malloc")) : 0;
    *hostFree = crt ? reinterpret_cast<void *>(GetProcAddress(crt, "free")) : 0;
    if (!*hostMalloc || !*hostFree) {
        std::snprintf(out.failure, sizeof out.failure,
                      "%s imports free from no C runtime this library can find", file);
        return false;
    }
    return true;
}

} // namespace qt4
} // namespace quorvane
