// C++ exceptions in the tools on 32-bit MinGW (DWARF unwinding), linked statically
// beside a QtCore4.dll that uses the shared libgcc_s_dw2-1.dll. The program's start-up
// code hands its unwind tables to that DLL's unwinder whenever the DLL is already loaded
// (it is: QtCore4.dll imports it), while a throw in the program unwinds with the copy of
// the unwinder linked into it, which then knows no frame and ends the program. So the
// tables are registered with the linked-in unwinder too, before anything throws.

#include "tools/words/unwind_tables_win32.h"

#include <windows.h>

#include <cstring>

extern "C" void __register_frame_info(const void *begin, void *object);

namespace tools {

void registerUnwindTables()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const auto *base = reinterpret_cast<const unsigned char *>(GetModuleHandleW(nullptr));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        // ".eh_frame", cut to the eight characters an image's section name holds.
        if (std::memcmp(section->Name, ".eh_fram", 8) == 0) {
            static void *object[16];  // the unwinder's bookkeeping, larger than it needs
            __register_frame_info(base + section->VirtualAddress, object);
            return;
        }
    }
}

} // namespace tools
