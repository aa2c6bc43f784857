// Against the QtCore4.dll beside the program: it is loaded with the DLLs it needs
// found beside it, and the library's import table is walked and every import tried
// with LoadLibrary/GetProcAddress. A DLL that does not load is walked the same way in
// turn, so that the message names the DLL that is really missing (QtCore4.dll's
// libgcc_s_dw2-1.dll, say) rather than the one that needs it, and counts each missing
// DLL once however many others need it. A file that is no 32-bit DLL is named for what
// it is. Every path goes through the wide API.

#include "prerequisites.h"

#include "pe_file_win32.h"
#include "qt4/qt4_names.h"
#include "tools/loader/loader.h"
#include "wide_win32.h"

#include <set>
#include <vector>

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

// Windows' words for `error`, with its number.
std::string systemMessage(unsigned long error)
{
    wchar_t *text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                       | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring words = n && text ? std::wstring(text, n) : std::wstring();
    if (text)
        LocalFree(text);
    while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' '
                              || words.back() == L'.'))
        words.pop_back();
    return (words.empty() ? std::string("error") : utf8(words)) + " (error " + std::to_string(error) + ")";
}

// What to do about a file that is no 32-bit DLL, after "is <kind>".
std::string whatToDo(FileKind kind, const std::string &file)
{
    switch (kind) {
    case FileKind::Folder: return ": put the file " + file + " there in its place";
    case FileKind::Empty: return ", a copy that did not finish: copy " + file + " there again";
    case FileKind::NotPe: return ": copy the real " + file + " there (a download saved as a web page looks like this)";
    case FileKind::Pe64:
        return ": the host is a 32-bit program and loads only 32-bit DLLs; take the " + file
             + " built for 32-bit Windows";
    case FileKind::OtherMachine: return ": take the " + file + " built for 32-bit Windows";
    case FileKind::Program: return ": copy the DLL " + file + " there, not a program renamed";
    default: return ": copy " + file + " there again";
    }
}

// "C:\bench\Quorvane.dll is a 64-bit DLL: ...", or empty for a 32-bit DLL.
std::string wrongFile(const PeFile &pe, const std::string &path)
{
    if (pe.kind() == FileKind::Dll32)
        return std::string();
    const std::string file = fileNameOf(path);
    if (pe.kind() == FileKind::NotPe)
        return path + " is not a DLL at all (it starts \"" + pe.head() + "\")" + whatToDo(pe.kind(), file);
    return path + " is " + kindWords(pe.kind(), pe.machine()) + whatToDo(pe.kind(), file);
}

// What stands in the way of the DLLs a file imports: each problem once, by the DLL at
// its root.
struct Walk {
    std::string folder;  // where the program, and so the first place searched, is
    std::set<std::string> walked;
    std::set<std::string> refused;  // DLLs already found not to load, and reported
    std::vector<std::string> problems;
};

bool walkImports(const std::string &who, const std::vector<Import> &imports, Walk &w);

// The file LoadLibrary takes for the bare name `dll`, as this process searches.
std::string searched(const std::string &dll)
{
    std::vector<wchar_t> found(MAX_PATH);
    DWORD n = SearchPathW(nullptr, wide(dll).c_str(), nullptr, DWORD(found.size()), found.data(), nullptr);
    if (n >= found.size()) {
        found.resize(n + 1);
        n = SearchPathW(nullptr, wide(dll).c_str(), nullptr, DWORD(found.size()), found.data(), nullptr);
    }
    return n > 0 && n < found.size() ? utf8(std::wstring(found.data(), n)) : std::string();
}

// `dll`, which `who` imports, did not load with `error`: why, at the root.
void refused(const std::string &who, const std::string &dll, unsigned long error, Walk &w)
{
    const std::string path = searched(dll);
    if (path.empty()) {
        w.problems.push_back(who + " needs " + dll + ", which is neither in " + w.folder
                             + " nor in Windows' own folders: put it beside " + who);
        return;
    }
    const PeFile file(path);
    const std::string wrong = wrongFile(file, path);
    if (!wrong.empty()) {
        w.problems.push_back(who + " needs " + dll + ", and " + wrong);
        return;
    }
    // A DLL that is there but fails through one already named is no second problem.
    const bool beneath = !w.walked.insert(lowered(dll)).second || walkImports(dll, file.imports(), w);
    if (!beneath)
        w.problems.push_back(who + " needs " + path + ", which does not load: " + systemMessage(error));
}

// True when something `who` imports does not load or lacks a function.
bool walkImports(const std::string &who, const std::vector<Import> &imports, Walk &w)
{
    bool stopped = false;
    for (const Import &i : imports) {
        const std::string key = lowered(i.dll);
        if (w.refused.count(key)) {
            stopped = true;
            continue;
        }
        HMODULE module = LoadLibraryW(wide(i.dll).c_str());
        if (!module) {
            const DWORD error = GetLastError();
            w.refused.insert(key);
            refused(who, i.dll, error, w);
            stopped = true;
            continue;
        }
        const bool ordinal = i.function[0] == '#';
        const FARPROC found = ordinal ? GetProcAddress(module, MAKEINTRESOURCEA(std::stoi(i.function.substr(1))))
                                      : GetProcAddress(module, i.function.c_str());
        if (!found) {
            w.problems.push_back(who + " imports " + i.function + " from " + i.dll + ", which that " + i.dll
                                 + " does not export");
            stopped = true;
        }
        FreeLibrary(module);
    }
    return stopped;
}

// The first problem as one sentence, with the others counted.
std::string summary(const Walk &w)
{
    if (w.problems.empty())
        return std::string();
    const std::size_t more = w.problems.size() - 1;
    if (more == 0)
        return w.problems.front();
    return w.problems.front() + " (and " + std::to_string(more) + " more missing import" + (more > 1 ? "s" : "")
         + ")";
}

std::string importsMissing(const std::string &who, const PeFile &file)
{
    // No dialog box for a DLL that is not there: the check reports it.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    Walk w;
    w.folder = directoryOf(loader::programPath());
    w.walked.insert(lowered(who));
    walkImports(who, file.imports(), w);
    SetErrorMode(oldMode);
    return summary(w);
}

// Why the Qt Core file in `folder` does not load: what it is, else what it needs
// itself (the compiler's runtime beside it), else the loader's words; the folder named.
std::string qtCoreRefused(const std::string &folder, const std::string &file, unsigned long error)
{
    const PeFile qtCore(folder + file);
    const std::string wrong = wrongFile(qtCore, folder + file);
    if (!wrong.empty())
        return wrong;
    const std::string missing = importsMissing(file, qtCore);
    if (!missing.empty())
        return missing;
    return file + " in " + folder + " does not load: " + systemMessage(error);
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
        loader::Failure failure;  // BesideLibraryLoad shows no dialog box of its own
        const bool opened = loader::open(folder + file, loader::BesideLibraryLoad, &failure) != nullptr;
        return opened ? std::string() : qtCoreRefused(folder, file, failure.code);
    }
    return "there is no QtCore4.dll in " + folder + ": run " + fileNameOf(loader::programPath())
         + " in the host's folder, beside its QtCore4.dll (on a bench without the host, in the package's bench\\"
           " folder, as README.txt says)";
}

std::string qtCoreFolder()
{
    return directoryOf(loader::programPath());
}

std::string defaultLibrary()
{
    return loader::besideProgram(loader::kLibraryFile);
}

const char *defaultLibraryFallback()
{
    return "";
}

std::string notBesideProgram(const std::string &)
{
    const std::string program = fileNameOf(loader::programPath());
    return std::string("there is no ") + loader::kLibraryFile + " in " + directoryOf(loader::programPath())
         + ", beside " + program + ": put it there, or give its path (" + program + " PATH)";
}

bool fileExists(const std::string &path)
{
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string libraryWrongKind(const std::string &path)
{
    return wrongFile(PeFile(path), path);
}

std::string libraryNotLoadable(const std::string &path)
{
    return importsMissing(fileNameOf(path), PeFile(path));
}

// The version resource's ProductVersion: "0.1.0+g<commit>", with ".modified" when the
// tree it was built from had changes not committed; a DLL from before the commit was
// carried has the version alone.
std::string libraryVersion(const std::string &path)
{
    const PeFile dll(path);
    const auto strings = dll.versionStrings();
    const auto product = strings.find("ProductVersion");
    if (product == strings.end())
        return "no version resource (not a Quorvane.dll of a release)";
    const std::string &v = product->second;
    const std::size_t plus = v.find("+g");
    if (plus == std::string::npos)
        return "version " + v + ", no commit (built before the version carried one)";
    std::string commit = v.substr(plus + 2);
    const std::size_t dot = commit.find('.');
    const bool modified = dot != std::string::npos && commit.substr(dot) == ".modified";
    if (dot != std::string::npos)
        commit.resize(dot);
    return "version " + v.substr(0, plus) + ", commit " + commit + (modified ? " with changes not committed" : "");
}

} // namespace check
