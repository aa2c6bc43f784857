// The library's table of exported symbols holds the thirteen entry points and the
// driver class's constructor, and nothing else.

#include "support/host_library.h"

#include <gtest/gtest.h>

#include <set>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdio>
#include <sstream>
#endif

namespace {

#if defined(_WIN32)

// The export directory of the loaded module, read in place: on Windows the module
// handle is the address at which the image is mapped.
std::set<std::string> exportedNames(const harness::Library &lib)
{
    std::set<std::string> names;
    const auto *base = static_cast<const unsigned char *>(lib.handle());
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    EXPECT_EQ(dos->e_magic, IMAGE_DOS_SIGNATURE);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    EXPECT_EQ(nt->Signature, IMAGE_NT_SIGNATURE);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0)
        return names;
    const auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    const auto *nameRvas = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char *>(base + nameRvas[i]));
    // Every function the table holds has a name: nothing is exported by ordinal alone.
    EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames);
    return names;
}

#else

std::set<std::string> exportedNames(const harness::Library &)
{
    const std::string command = std::string(QUORVANE_NM) + " -D --defined-only " + harness::libraryPath();
    std::set<std::string> names;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.insert(name);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

#endif

} // namespace

TEST(Exports, ExactlyTheEntryPointsAndTheConstructor)
{
    const harness::Library &lib = harness::sharedLibrary();
    ASSERT_TRUE(lib.loaded()) << lib.error();
    std::set<std::string> expected(harness::entryPointNames().begin(), harness::entryPointNames().end());
    // Itanium ABI (GCC, MinGW included): complete-object and base-object constructors.
    expected.insert("_ZN8QuorvaneC1Ev");
    expected.insert("_ZN8QuorvaneC2Ev");
#if defined(_WIN32)
    // And under Visual C++'s name, for a host built with MSVC.
    expected.insert("??0Quorvane@@QAE@XZ");
#endif
    EXPECT_EQ(exportedNames(lib), expected);
}
