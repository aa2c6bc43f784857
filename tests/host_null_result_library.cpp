// A library with all thirteen entry points whose DataCom returns a null result: the
// host must say so and stop, not read through the null address.

#define STUB_ENTRY extern "C" __attribute__((visibility("default")))

STUB_ENTRY void SetComInfo(void *) {}
STUB_ENTRY void FlashLocalRegister(void *, void *, int) {}
STUB_ENTRY void RegistCallBackFuncIntf(void *, void *) {}
STUB_ENTRY void *DataCom(const void *, int) { return nullptr; }
STUB_ENTRY void *ComCommunication() { return nullptr; }
STUB_ENTRY int GetRegisterData(int, int, int, int, void *, int) { return 0; }
STUB_ENTRY int SetRegisterData() { return 0; }
STUB_ENTRY int ReCreatReadVarList(void *) { return 0; }
STUB_ENTRY int AddListReadVar() { return 0; }
STUB_ENTRY int AddListWriteVar() { return 0; }
STUB_ENTRY int AddListOnceReadVar() { return 0; }
STUB_ENTRY int PLCAddressChangeIntef() { return 0; }
STUB_ENTRY int QueryFinishFlag() { return 1; }
