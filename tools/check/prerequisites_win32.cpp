// Against the QtCore4.dll beside the program: it is loaded with the DLLs it needs
// found beside it, and the library's import table is walked and every import tried
// with LoadLibrary/GetProcAddress.

#include "prerequisites.h"

#include "pe_file_win32.h"
#include "tools/loader/loader.h"

#include <windows.h>

namespace check {

namespace {

// The first import that the DLLs found from this program's folder cannot satisfy, as
// one sentence, with a count of the others; empty when all are there.
std::string firstMissing(const std::string &who, const std::vector<Import> &imports)
{
    std::string first;
    int more = 0;
    for (const Import &i : imports) {
        std::string problem;
        HMODULE module = LoadLibraryA(i.dll.c_str());
        if (!module) {
            problem = who + " needs " + i.dll + ", which cannot be loaded from here (error "
                    + std::to_string(GetLastError()) + ")";
        } else {
            const bool ordinal = i.function[0] == '#';
            const FARPROC found = ordinal
                ? GetProcAddress(module, MAKEINTRESOURCEA(std::stoi(i.function.substr(1))))
                : GetProcAddress(module, i.function.c_str());
            if (!found)
                problem = who + " imports " + i.function + " from " + i.dll + ", which that " + i.dll
                        + " does not export";
            FreeLibrary(module);
        }
        if (problem.empty())
            continue;
        if (first.empty())
            first = problem;
        else
            ++more;
    }
    if (more > 0)
        first += " (and " + std::to_string(more) + " more missing imports)";
    return first;
}

} // namespace

std::string qtCoreNotLoadable()
{
    const std::string folder = directoryOf(loader::programPath());
    loader::Failure failure;
    if (loader::open(folder + "QtCore4.dll", loader::BesideLibraryLoad, &failure))
        return std::string();
    if (GetFileAttributesA((folder + "QtCored4.dll").c_str()) != INVALID_FILE_ATTRIBUTES)
        return "only QtCored4.dll, a debug Qt, is here; the host needs a release QtCore4.dll";
    return "QtCore4.dll cannot be loaded from here (error " + std::to_string(failure.code) + ")";
}

std::string libraryNotLoadable(const std::string &path)
{
    const PeFile dll(path);
    if (!dll.valid())
        return fileNameOf(path) + " is not a 32-bit Windows DLL";
    if (dll.machine() != 0x14C)
        return fileNameOf(path) + " is not built for 32-bit x86";
    return firstMissing(fileNameOf(path), dll.imports());
}

} // namespace check
