// Against the QtCore4.dll beside the program: it is loaded with the DLLs it needs
// found beside it, and the library's import table is walked and every import tried
// with LoadLibrary/GetProcAddress. A DLL that does not load is walked the same way in
// turn, so that the message names the DLL that is really missing (QtCore4.dll's
// libgcc_s_dw2-1.dll, say) rather than the one that needs it.

#include "prerequisites.h"

#include "pe_file_win32.h"
#include "tools/loader/loader.h"

#include <windows.h>

#include <set>

namespace check {

namespace {

std::string lowered(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

std::string firstMissing(const std::string &who, const std::vector<Import> &imports, std::set<std::string> &walked);

// Why `dll`, which LoadLibrary refused, does not load: the first of its own imports
// that cannot be had from here, found by walking its file's import table; empty when
// the file is not found along the search path, is walked already, or has all it
// imports (then it fails for a reason of its own).
std::string missingBeneath(const std::string &dll, std::set<std::string> &walked)
{
    if (!walked.insert(lowered(dll)).second)
        return std::string();
    char path[MAX_PATH];
    const DWORD n = SearchPathA(nullptr, dll.c_str(), nullptr, MAX_PATH, path, nullptr);
    if (n == 0 || n >= MAX_PATH)
        return std::string();
    const PeFile file(path);
    if (!file.valid())
        return std::string();
    return firstMissing(dll, file.imports(), walked);
}

// The first import that the DLLs found from this program's folder cannot satisfy, as
// one sentence, with a count of the others; empty when all are there. A DLL that does
// not load counts once, however many functions come from it.
std::string firstMissing(const std::string &who, const std::vector<Import> &imports, std::set<std::string> &walked)
{
    std::string first;
    int more = 0;
    std::set<std::string> unloadable;
    for (const Import &i : imports) {
        if (unloadable.count(lowered(i.dll)))
            continue;
        std::string problem;
        HMODULE module = LoadLibraryA(i.dll.c_str());
        if (!module) {
            const DWORD error = GetLastError();
            unloadable.insert(lowered(i.dll));
            problem = missingBeneath(i.dll, walked);
            if (problem.empty())
                problem = who + " needs " + i.dll + ", which cannot be loaded from here (error " + std::to_string(error) + ")";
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
    // Here but refused: what it needs itself (the compiler's runtime beside it).
    const PeFile qtCore(folder + "QtCore4.dll");
    if (qtCore.valid()) {
        std::set<std::string> walked = {"qtcore4.dll"};
        const std::string missing = firstMissing("QtCore4.dll", qtCore.imports(), walked);
        if (!missing.empty())
            return missing;
    }
    return "QtCore4.dll cannot be loaded from here (error " + std::to_string(failure.code) + ")";
}

std::string libraryNotLoadable(const std::string &path)
{
    const PeFile dll(path);
    if (!dll.valid())
        return fileNameOf(path) + " is not a 32-bit Windows DLL";
    if (dll.machine() != 0x14C)
        return fileNameOf(path) + " is not built for 32-bit x86";
    std::set<std::string> walked = {lowered(fileNameOf(path))};
    return firstMissing(fileNameOf(path), dll.imports(), walked);
}

} // namespace check
