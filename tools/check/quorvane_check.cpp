// quorvane-check: for the integrator's machine. Put beside the host's QtCore4.dll, it
// loads the Quorvane.dll next to it the way the host does and runs a short table of
// cases through the entry points, one line per case.
//   quorvane-check [LIBRARY]     (default: Quorvane.dll / Quorvane.so beside the program;
//                                 on Linux, else the one built with it)
//   quorvane-check --help | --version
// Exit status 0 when every case holds, 1 otherwise, 2 for a bad command line.
//
// Against Qt 4 it links no Qt, as the library does not: it loads the QtCore4.dll beside
// it (a debug build's QtCored4.dll where that is all there is) as the host's process
// holds it, binds it at run time by either compiler's names (qt_binding_qt4.cpp over
// qt4/), says which Qt it found, and builds the host's values at the level of Qt 4's
// layout. So it starts beside a MinGW or an MSVC build of Qt 4.8, and wherever the
// library can work. Before loading the library it names what the library needs and
// cannot find (prerequisites_win32.cpp). Its first line names the library: its path,
// and on Windows the version and commit its version resource carries, or what kind of
// file it is when it is no 32-bit DLL.

#include "cases.h"
#include "console_text.h"
#include "prerequisites.h"
#include "qt_binding.h"

#include "tools/loader/loader.h"

#include <cstdio>
#include <memory>

using namespace check;

namespace {

// The library loaded, with the constructor resolved beside the entry points.
struct Loaded {
    std::unique_ptr<loader::Library> library;
    Api api;
    std::vector<std::string> missing;
};

Loaded load(const std::string &path)
{
    Loaded l;
    l.library.reset(new loader::Library(path));
    if (!l.library->loaded())
        return l;
    static_cast<loader::EntryPoints &>(l.api) = l.library->api;
    l.api.construct = reinterpret_cast<loader::ConstructorFn>(l.library->symbol(loader::kConstructorName));
    l.missing = l.library->missing();
    if (!l.api.construct)
        l.missing.push_back(loader::kConstructorName);
    return l;
}

// What --help prints: the usage, what it does, where it looks, the exit statuses.
void printHelp(const std::string &program)
{
    std::printf("Usage: %s [LIBRARY]\n"
                "       %s --help | --version\n"
                "\n"
                "Loads the Quorvane library as the host does and runs a short table of cases\n"
                "through its entry points, one line per case. Its first line names the\n"
                "library it checks (on Windows with its version and commit), the next the\n"
                "host's Qt it found. On Windows, run it in the host's folder, beside the\n"
                "host's QtCore4.dll (a host built in debug mode has QtCored4.dll); on a bench\n"
                "without the host, in the package's bench folder, as README.txt says.\n"
                "\n"
                "LIBRARY  the library to check (default: the %s beside this\n"
                "         program%s)\n"
                "\n"
                "Exit status: 0 every case holds; 1 a case fails, or the Qt or the library\n"
                "cannot be loaded (the line says why); 2 bad command line.\n",
                program.c_str(), program.c_str(), loader::kLibraryFile, defaultLibraryFallback());
}

// The library is not at `path`: where it was looked for and what to do.
std::string notThere(const std::string &path, bool given)
{
    if (given)
        return "there is no file " + path + ": give the path of a " + loader::kLibraryFile;
    return notBesideProgram(path);
}

// One argument at most: an option, or the library's path. Returns the exit status when
// the program ends here (-1 to go on), with the library's path in `path`.
int readCommandLine(const std::vector<std::string> &argv, std::string &path)
{
    const int argc = int(argv.size());
    const std::string program = fileNameOf(argc > 0 ? argv[0] : "quorvane-check");
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        printHelp(program);
        return 0;
    }
    if (first == "--version") {
        std::printf("quorvane-check %s\n", QUORVANE_VERSION);
        return 0;
    }
    if (argc > 2 || (first.size() > 1 && first[0] == '-')) {
        std::fprintf(stderr, "%s: %s; usage: %s [LIBRARY], or --help\n", program.c_str(),
                     argc > 2 ? "one library at most" : ("unknown option " + first).c_str(), program.c_str());
        return 2;
    }
    path = argc > 1 ? argv[1] : defaultLibrary();
    return -1;
}

const void *queued(const Api &api)
{
    return api.ComCommunication();
}

} // namespace

namespace check {

std::string fileNameOf(const std::string &path)
{
    return path.substr(path.find_last_of("\\/") + 1);
}

std::string directoryOf(const std::string &path)
{
    return path.substr(0, path.find_last_of("\\/") + 1);
}

} // namespace check

int main(int argc, char **argv)
{
    const std::vector<std::string> args = arguments(argc, argv);
    std::string path;
    const int status = readCommandLine(args, path);
    if (status >= 0)
        return status;
    const std::string name = fileNameOf(path);
    int failed = 0, cases = 0;
    auto line = [&](const std::string &caseName, const std::string &outcome) {
        ++cases;
        const bool ok = outcome.compare(0, kFail.size(), kFail) != 0;
        if (!ok)
            ++failed;
        char head[32];
        std::snprintf(head, sizeof head, "%-4s %-16s ", ok ? "ok" : "FAIL", caseName.c_str());
        writeText(stdout, head + (ok ? outcome : outcome.substr(kFail.size())) + "\n");
    };

    // Which library first, so that a report names the build it is about; then the
    // host's Qt, which the library binds too.
    if (!fileExists(path)) {
        line("library", kFail + notThere(path, args.size() > 1));
        return 1;
    }
    const std::string wrong = libraryWrongKind(path);
    if (!wrong.empty()) {
        line("library", kFail + wrong);
        return 1;
    }
    const std::string version = libraryVersion(path);
    line("library", path + (version.empty() ? std::string() : ": " + version));
    const std::string qt = bindHostQt();
    line("qt", qt);
    if (qt.compare(0, kFail.size(), kFail) == 0)
        return 1;
    // What the library imports is tried once the Qt it may need is in the process.
    const std::string missing = libraryNotLoadable(path);
    if (!missing.empty()) {
        line("load", kFail + missing);
        return 1;
    }
    Loaded lib = load(path);
    if (!lib.library->loaded()) {
        line("load", kFail + name + ": " + lib.library->error());
        return 1;
    }
    if (!lib.missing.empty()) {
        line("load", kFail + name + " has no entry point " + lib.missing.front());
        return 1;
    }
    line("load", path + ": 13 entry points and the constructor");

    const Api &api = lib.api;
    // Nothing queued before the first request.
    line("fresh", api.ComCommunication() == nullptr ? "no reply before the first request"
                                                     : kFail + "a reply before any request");
    for (const Command &c : commands()) {
        std::string keyword(c.request, 4);
        if (c.setsValue)
            keyword += c.request[5] == '-' ? " negative" : " positive";
        line(keyword, commandCase(api, c));
    }
    line("gate closed", silentCase(api, "STR1\r\n", 6, 0, 1));
    line("gate 2", silentCase(api, "RTV1\r\n", 6, 2, 1));
    line("incomplete", silentCase(api, "RTV1\r", 5, 1, 0));
    line("unknown keyword", silentCase(api, "XYZ1\r\n", 6, 1, 1));
    line("records", recordCase(api));
    line("entry points", otherEntryPointsCase(api));
    line("constructor", constructorCase(api));

    // A reply the host holds outlives the library; the library really goes, and comes
    // back fresh.
    {
        ExampleRegisters regs;
        api.FlashLocalRegister(regs.bits, regs.words, 64);
        const Bytes request = bytesOf("RTV1\r\n");
        api.DataCom(hostBytes(&request), request.size());
        const void *frame = queued(api);
        const Bytes kept = frame ? replyDataOf(frame) : Bytes();  // shares the reply's bytes
        lib.library->close();
        const bool gone = !loader::isLoaded(path);
        if (!frame)
            line("unload", kFail + "no reply to keep");
        else if (!gone)
            line("unload", kFail + name + " is still loaded after unloading");
        else if (textOf(kept) != "+25.3 C$\r\n")
            line("unload", kFail + "the kept reply changed to \"" + printable(textOf(kept)) + "\"");
        else
            line("unload", "unloaded; the reply the host kept still reads \"" + printable(textOf(kept)) + "\"");
    }
    Loaded again = load(path);
    if (!again.library->loaded() || !again.missing.empty()) {
        line("reload", kFail + "cannot load again: " + again.library->error());
    } else {
        const Bytes partial = bytesOf("RT");
        const int frameDone = frameDoneOf(again.api.DataCom(hostBytes(&partial), 2));
        line("reload", queued(again.api) == nullptr && frameDone == 0 ? "loaded again: nothing queued, frameDone 0"
                                                                      : kFail + "the reloaded library is not fresh");
        again.library->close();
    }

    writeText(stdout, "quorvane-check: " + std::to_string(cases - failed) + " of " + std::to_string(cases)
                          + " cases hold\n");
    return failed == 0 ? 0 : 1;
}
