// The host-contract fuzz target (fuzz/host_contract_fuzz.cpp) as a plain test: the same
// target fed pseudo-random inputs from fixed seeds instead of libFuzzer's, so that every
// build runs it. A broken rule aborts with the step, as under the fuzzer.
//   host_contract_rerun [INPUTS [SEED]]
//
// The heap is held to a little more than the process has, as the fuzzer's sanitizer
// options hold it to 64 MiB: a large GetRegisterData count then meets memory running
// out at once instead of filling gigabytes.

#include "support/sanitizers.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

const long kRoom = 256L << 20;

// The process's address space now, from /proc/self/statm (pages).
long addressSpace()
{
    std::ifstream statm("/proc/self/statm");
    long pages = -1;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

} // namespace

int main(int argc, char **argv)
{
    const long inputs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 4000;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 32;
    LLVMFuzzerInitialize(&argc, &argv);
    // AddressSanitizer reserves terabytes of shadow; its own option limits the heap there.
    if (!harness::kAddressSanitizer) {
        const long now = addressSpace();
        const rlimit limit = {rlim_t(now + kRoom), rlim_t(now + kRoom)};
        if (now <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
            std::fprintf(stderr, "host_contract_rerun: cannot limit the address space\n");
            return 2;
        }
    }
    std::mt19937 random(seed);
    std::vector<std::uint8_t> input;
    for (long n = 0; n < inputs; ++n) {
        // Up to 600 bytes, short inputs as often as long ones.
        input.resize(std::uniform_int_distribution<std::size_t>(0, 600)(random) >> (n % 4));
        for (std::uint8_t &b : input)
            b = std::uint8_t(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("host_contract_rerun: %ld random inputs from seed %lu, the host's contract held at every step\n",
                inputs, seed);
    return 0;
}
