// Prints qt4/qt4_names.h's table as the library compiles it, one symbol a line:
//   index TAB declaration TAB Itanium name TAB Visual C++ name
// An entry the table leaves out prints empty fields, which match no compiler's name.

#include "qt4_names.h"

#include <cstdio>

int main()
{
    using namespace quorvane::qt4;
    for (int i = 0; i < kSymbolCount; ++i) {
        const SymbolName &name = kSymbolNames[i];
        std::printf("%d\t%s\t%s\t%s\n", i, name.declaration ? name.declaration : "",
                    name.itanium ? name.itanium : "", name.msvc ? name.msvc : "");
    }
    return 0;
}
