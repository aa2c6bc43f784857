// Built by `make check-windows-exports` with a 32-bit MinGW compiler into a DLL whose
// export table must hold the thirteen entry points under undecorated names and the
// constructor of class Quorvane, and nothing else. It exercises the export macro the
// library uses on Windows (interface/export.h) with stand-in signatures and bodies:
// the library's own sources need Qt 4 for Windows, which cannot be installed here.

#include "interface/export.h"

#define PROBE_ENTRY(name) QUORVANE_ENTRY int name(int a, int b) { return a + b; }

PROBE_ENTRY(SetComInfo)
PROBE_ENTRY(FlashLocalRegister)
PROBE_ENTRY(RegistCallBackFuncIntf)
PROBE_ENTRY(DataCom)
PROBE_ENTRY(ComCommunication)
PROBE_ENTRY(GetRegisterData)
PROBE_ENTRY(SetRegisterData)
PROBE_ENTRY(ReCreatReadVarList)
PROBE_ENTRY(AddListReadVar)
PROBE_ENTRY(AddListWriteVar)
PROBE_ENTRY(AddListOnceReadVar)
PROBE_ENTRY(PLCAddressChangeIntef)
PROBE_ENTRY(QueryFinishFlag)

// Not exported: everything the library does not mark stays inside the DLL.
int hiddenHelper(int a) { return a * 2; }

class Quorvane {
public:
    QUORVANE_EXPORT Quorvane();
    int member() const { return hiddenHelper(value); }

private:
    int value;
};

Quorvane::Quorvane() : value(0) {}
