// The random differential of Qt 4's values (fuzz/qt4_values_fuzz.cpp) as a plain test:
// the same target, fed a fixed number of pseudo-random inputs from a fixed seed instead
// of libFuzzer's, so that every build over Qt 4's layout runs it. A broken rule aborts
// with the step and both worlds, as under the fuzzer.
//   qt4_values_random_test [INPUTS [SEED]]

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main(int argc, char **argv)
{
    const long inputs = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 3000;
    const unsigned long seed = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 24;
    LLVMFuzzerInitialize(&argc, &argv);
    std::mt19937 random(seed);
    std::vector<std::uint8_t> input;
    for (long n = 0; n < inputs; ++n) {
        // Up to 128 steps of five bytes, short inputs as often as long ones.
        input.resize(std::uniform_int_distribution<std::size_t>(0, 5 * 128)(random) >> (n % 4));
        for (std::uint8_t &b : input)
            b = std::uint8_t(random());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("qt4_values_random_test: %ld random inputs from seed %lu, both worlds alike after every step\n", inputs,
                seed);
    return 0;
}
