// A library that exports only three of the thirteen entry points: the tools must
// refuse it and name the ten that are missing.

#define STUB_ENTRY extern "C" __attribute__((visibility("default")))

STUB_ENTRY void SetComInfo(void *) {}
STUB_ENTRY void DataCom(const void *, int) {}
STUB_ENTRY int QueryFinishFlag() { return 1; }
