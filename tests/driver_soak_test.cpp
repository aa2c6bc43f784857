// A million mixed requests through the loaded library: every answer exact, and the
// process's resident memory after them within a small fixed bound of what it was
// before. Memory, not time, is what this asserts.

#include "fuzz/mixed_traffic.h"
#include "support/host_library.h"
#include "support/sanitizers.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <fstream>

namespace {

// Not asserted under AddressSanitizer or Valgrind (support/sanitizers.h).
using harness::kAddressSanitizer;

const int kWarmUpFrames = 100000;
const int kFrames = 1000000;
const long kGrowthBound = 1L << 20;  // 1 MiB
const int kMaxReported = 10;

long residentBytes()
{
#if defined(_WIN32)
    // The working set is what Windows keeps resident for the process.
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return long(counters.WorkingSetSize);
#else
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = -1;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
#endif
}

} // namespace

TEST(Soak, MillionMixedFramesKeepMemoryFlat)
{
    harness::Library &lib = harness::sharedLibrary();
    ASSERT_TRUE(lib.loaded()) << lib.error();
    harness::Registers regs;
    traffic::Host hostSide(lib, regs);
    traffic::Mix mix;

    int faults = 0;
    auto run = [&](int frames) {
        for (int i = 0; i < frames && faults < kMaxReported; ++i) {
            const std::string fault = hostSide.send(mix.next());
            if (!fault.empty()) {
                ADD_FAILURE() << "request " << hostSide.sent() << ": " << fault;
                ++faults;
            }
        }
    };

    run(kWarmUpFrames);
    const long before = residentBytes();
    run(kFrames);
    const long after = residentBytes();
    ASSERT_EQ(faults, 0);
    ASSERT_GT(before, 0);
    EXPECT_EQ(hostSide.sent(), std::uint64_t(kWarmUpFrames + kFrames));
    EXPECT_TRUE(regs.guardsIntact());

    const long growth = after - before;
    std::printf("resident memory: %ld KiB before, %ld KiB after %d frames (%+ld KiB)\n",
                before / 1024, after / 1024, kFrames, growth / 1024);
    if (kAddressSanitizer)
        std::printf("built with AddressSanitizer: the %ld KiB bound is not asserted\n", kGrowthBound / 1024);
    else if (harness::underValgrind())
        std::printf("under Valgrind: the %ld KiB bound is not asserted\n", kGrowthBound / 1024);
    else
        EXPECT_LE(growth, kGrowthBound) << "resident memory grew by " << growth << " bytes";
}
