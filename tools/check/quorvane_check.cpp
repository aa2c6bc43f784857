// quorvane-check: for the integrator's machine. Put beside the host's QtCore4.dll, it
// loads the Quorvane.dll next to it the way the host does and runs a short table of
// cases through the entry points, one line per case.
//   quorvane-check [LIBRARY]     (default: Quorvane.dll / Quorvane.so beside the program)
// Exit status 0 when every case holds, 1 otherwise.
//
// Against Qt 4 it links no Qt, as the library does not: it loads the QtCore4.dll beside
// it as the host's process holds it, binds it at run time by either compiler's names
// (qt_binding_qt4.cpp over qt4/), says which kind of Qt it found, and builds the host's
// values at the level of Qt 4's layout. So it starts beside a MinGW or an MSVC build of
// Qt 4.8, and wherever the library can work. Before loading the library it names what
// the library needs and cannot find (prerequisites_win32.cpp).

#include "cases.h"
#include "prerequisites.h"
#include "qt_binding.h"

#include "driver/records.h"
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

const quorvane::FrameRecord *queued(const Api &api)
{
    return static_cast<const quorvane::FrameRecord *>(api.ComCommunication());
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
    const std::string path = argc > 1 ? loader::pathArgument(argv[1]) : loader::besideProgram(loader::kLibraryFile);
    const std::string name = fileNameOf(path);
    int failed = 0, cases = 0;
    auto line = [&](const std::string &caseName, const std::string &outcome) {
        ++cases;
        const bool ok = outcome.compare(0, kFail.size(), kFail) != 0;
        if (!ok)
            ++failed;
        std::printf("%-4s %-16s %s\n", ok ? "ok" : "FAIL", caseName.c_str(),
                    ok ? outcome.c_str() : outcome.c_str() + kFail.size());
    };

    // The host's Qt first: the library binds the same one.
    const std::string qt = bindHostQt();
    line("qt", qt);
    if (qt.compare(0, kFail.size(), kFail) == 0)
        return 1;
    const std::string missing = libraryNotLoadable(path);
    if (!missing.empty()) {
        line("load", kFail + missing);
        std::fflush(stdout);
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
        const quorvane::FrameRecord *frame = queued(api);
        const Bytes kept = frame ? frame->data : Bytes();  // shares the reply's bytes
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
        const int frameDone =
            static_cast<const quorvane::ResultRecord *>(again.api.DataCom(hostBytes(&partial), 2))->frameDone;
        line("reload", queued(again.api) == nullptr && frameDone == 0 ? "loaded again: nothing queued, frameDone 0"
                                                                      : kFail + "the reloaded library is not fresh");
        again.library->close();
    }

    std::printf("quorvane-check: %d of %d cases hold\n", cases - failed, cases);
    return failed == 0 ? 0 : 1;
}
