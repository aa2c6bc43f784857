// libFuzzer target over the host's whole contract: every entry point and the exported
// constructor, in the order the input chooses, with the host's own values (null
// addresses, counts across the whole int range, areas of any size from the minimum up,
// records replaced and freed, the library unloaded and loaded again, copies of the
// reply kept and the reply record written into). host_contract.h holds the host,
// expected_answer.h what README.md says each request does. A broken rule prints the
// step and aborts, which libFuzzer reports as a crash.

#include "host_contract.h"

#include <cstdio>
#include <cstdlib>

namespace {

contract::Host *host = nullptr;

// Inputs are a run of host steps; more than this adds nothing a second input would not.
const int kMaxSteps = 96;

} // namespace

// A heap that refuses blocks past 64 MiB (libFuzzer itself asks for 20), as a 32-bit host's refuses 2 GB: a large
// GetRegisterData count then meets memory running out, quickly. Null rather than a
// report, as malloc outside the sanitizer.
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    host = new contract::Host();
    if (!host->start())
        std::exit(2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    host->beginInput(data, size);
    for (int i = 0; i < kMaxSteps && !host->atEnd(); ++i)
        host->step();
    host->endInput();
    return 0;
}
