// The Qt Core in the process is the one the tests and the library were built against,
// found where the host's would be: beside the program on Windows, the linked file on
// Linux. The shared null values and list storage the other tests see are that Qt's.

#include "support/host_library.h"

#include <QtCore/QtGlobal>

#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#endif

namespace {

// The file the running qVersion() comes from.
std::string loadedQtCore()
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&qVersion), &module))
        return {};
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, n);
#else
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&qVersion), &info) || !info.dli_fname)
        return {};
    char real[PATH_MAX];
    return realpath(info.dli_fname, real) ? real : info.dli_fname;
#endif
}

} // namespace

TEST(QtRuntime, IsTheQtCoreBuiltAgainst)
{
    EXPECT_STREQ(qVersion(), QT_VERSION_STR);
    const std::string loaded = loadedQtCore();
    ASSERT_FALSE(loaded.empty());
#if defined(_WIN32)
    EXPECT_EQ(loaded, loader::besideProgram(QUORVANE_QTCORE_DLL));
#else
    char real[PATH_MAX];
    ASSERT_NE(realpath(QUORVANE_QTCORE_FILE, real), nullptr) << QUORVANE_QTCORE_FILE;
    // The same file, or the loader's variant of it for this processor in a subfolder
    // (Debian's i386 Qt 5 has one under sse2/).
    const std::string linked(real);
    const std::string folder = linked.substr(0, linked.rfind('/') + 1);
    EXPECT_EQ(loaded.substr(loaded.rfind('/')), linked.substr(linked.rfind('/')));
    EXPECT_EQ(loaded.compare(0, folder.size(), folder), 0) << loaded << " is not under " << folder;
#endif
}
