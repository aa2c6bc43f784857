// A QtCore4.dll the library cannot bind, for the cases where the host's Qt is not one
// it knows. Its exports are the names of tests/fake_qtcore_*.def, all aliases of the
// two symbols below; nothing here is ever meant to be called.

extern "C" {
__declspec(dllexport) int fakeQtData[16] = {1};
__declspec(dllexport) void fakeQtFunction() {}
}
