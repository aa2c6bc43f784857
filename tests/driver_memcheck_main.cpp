// Load the library, drive every entry point and ten thousand mixed requests through
// it, unload it. `make valgrind` runs this under memcheck, where any invalid read or
// write and any definitely lost block fails; on its own it checks every answer.
//   driver_memcheck [FRAMES]

#include "fuzz/mixed_traffic.h"
#include "support/host_library.h"

#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int faults = 0;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        std::fprintf(stderr, "driver_memcheck: %s\n", what.c_str());
        ++faults;
    }
}

// The entry points beside DataCom, each with host values it must release or fill.
void otherEntryPoints(harness::Library &lib)
{
    ComInfo info;
    std::memset(&info, 0x77, sizeof info);
    lib.api.SetComInfo(&info);
    check(info.fieldAt40 == 0 && info.fieldAt52 == 1 && info.fieldAt68 == 1, "SetComInfo fields");

    int context = 0;
    lib.api.RegistCallBackFuncIntf(reinterpret_cast<void *>(&otherEntryPoints), &context);

    QByteArray registers("previous contents");
    check(lib.api.GetRegisterData(0, 0, 0, 0, &registers, 8) == 0, "GetRegisterData result");
    check(registers == QByteArray(16, '\0'), "GetRegisterData: 16 zero bytes");
    lib.api.GetRegisterData(0, 0, 0, 0, &registers, -3);
    check(registers.isEmpty() && !registers.isNull(), "GetRegisterData: empty, not null");

    QList<VarRecord> vars;
    for (int i = 0; i < 2; ++i) {
        VarRecord v{};
        v.hostText1 = QString("variable %1").arg(i);
        v.hostText3 = QString("unit");
        vars.append(v);
    }
    check(lib.api.ReCreatReadVarList(&vars) == 1 && vars.isEmpty(), "ReCreatReadVarList empties the list");
    check(lib.api.ReCreatReadVarList(&vars) == 0, "ReCreatReadVarList on an empty list");
    check(lib.api.QueryFinishFlag() == 1, "QueryFinishFlag");
}

} // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string path = harness::libraryPath();
    {
        harness::Library lib(path);
        if (!lib.loaded() || !lib.missing().empty()) {
            std::fprintf(stderr, "driver_memcheck: cannot load %s: %s\n", path.c_str(), lib.error().c_str());
            return 2;
        }
        harness::Registers regs;
        traffic::Host hostSide(lib, regs);
        otherEntryPoints(lib);

        traffic::Mix mix;
        for (int i = 0; i < frames && faults < 10; ++i) {
            const std::string fault = hostSide.send(mix.next());
            check(fault.empty(), "request " + std::to_string(i) + ": " + fault);
        }
        check(regs.guardsIntact(), "a guard byte around the register areas changed");
        // A reply stays queued at unload.
        const traffic::Step last = traffic::fixedSteps().front();
        const std::string fault = hostSide.send(last);
        check(fault.empty(), "last request: " + fault);
        check(lib.api.ComCommunication() != nullptr, "no reply queued at unload");
        lib.close();
    }
    check(!harness::stillLoaded(path), "the library is still loaded after unloading");

    std::printf("driver_memcheck: %d requests, %d faults\n", frames, faults);
    return faults == 0 ? 0 : 1;
}
