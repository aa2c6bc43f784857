// Against the QtCore4.dll beside the program: it is loaded with the DLLs it needs
// found beside it, and the library's import table is walked and every import tried
// with LoadLibrary/GetProcAddress. A DLL that does not load is walked the same way in
// turn, so that the message names the DLL that is really missing (QtCore4.dll's
// libgcc_s_dw2-1.dll, say) rather than the one that needs it.

#include "prerequisites.h"

#include "pe_file_win32.h"
#include "qt4/qt4_names.h"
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

// Why the Qt Core file in `folder` does not load: what it needs itself (the compiler's
// runtime beside it), else the loader's error; the folder named either way.
std::string qtCoreRefused(const std::string &folder, const std::string &file, unsigned long error)
{
    const PeFile qtCore(folder + file);
    if (qtCore.valid()) {
        std::set<std::string> walked = {lowered(file)};
        const std::string missing = firstMissing(file, qtCore.imports(), walked);
        if (!missing.empty())
            return missing;
    }
    return file + " in " + folder + " cannot be loaded (error " + std::to_string(error) + ")";
}

} // namespace

// The release build's QtCore4.dll, else a debug build's QtCored4.dll, as a host built
// in debug mode has it.
std::string qtCoreNotLoadable()
{
    const std::string folder = directoryOf(loader::programPath());
    for (const char *file : quorvane::qt4::kQtCoreFiles) {
        if (!fileExists(folder + file))
            continue;
        loader::Failure failure;
        if (loader::open(folder + file, loader::BesideLibraryLoad, &failure))
            return std::string();
        return qtCoreRefused(folder, file, failure.code);
    }
    return "there is no QtCore4.dll in " + folder + ": run " + fileNameOf(loader::programPath())
         + " in the host's folder, beside its QtCore4.dll (on a bench without the host, in the package's bench\\"
           " folder, as README.txt says)";
}

std::string defaultLibrary()
{
    return loader::besideProgram(loader::kLibraryFile);
}

const char *defaultLibraryFallback()
{
    return "";
}

bool fileExists(const std::string &path)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n : 1, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], n);
    return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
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
