// A library the loader must refuse: it needs a function that nothing in the process
// provides, bound when the library loads. quorvane-check has to name what is missing.
// On Windows the import comes from an import library for a DLL that lacks it.

#include "interface/export.h"

#if defined(QUORVANE_MISSING_IMPORT)
// The symbol as the import library defines it: another compiler's C++ name, say.
extern "C" void missingImport() __asm__("\"" QUORVANE_MISSING_IMPORT "\"");
#else
extern "C" void missingImport();
#endif

QUORVANE_ENTRY int QueryFinishFlag()
{
    missingImport();
    return 1;
}
