// quorvane_bench: the cost of each request path of the loaded Quorvane.so, and of
// libmodbus answering a register read, in one run. Google Benchmark's flags apply;
// by default each benchmark runs ten times, interleaved, and the median is reported.

#include "allocation_counter.h"
#include "bench.h"
#include "summary.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

// Qt allocates a byte array's storage with malloc from its own library; if that is
// not counted, nothing the loaded library allocates would be.
bool counterSeesQt()
{
    const std::uint64_t before = bench::allocationCount();
    QByteArray probe(64, 'x');
    benchmark::DoNotOptimize(probe.data());
    return bench::allocationCount() > before;
}

} // namespace

int main(int argc, char **argv)
{
    // Defaults first: the same flags given on the command line come later and win.
    static char repetitions[] = "--benchmark_repetitions=10";
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.1";
    std::vector<char *> args = {argv[0], repetitions, interleaved, minTime};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;

    if (!counterSeesQt()) {
        std::cerr << "quorvane_bench: the allocation counter does not see Qt's allocations\n";
        return 1;
    }
    std::string error;
    if (!bench::addQuorvanePaths(&error) || !bench::addModbusPeer(&error)) {
        std::cerr << "quorvane_bench: " << error << '\n';
        return 1;
    }
    bench::addPairedRun();
    if (!bench::addComputeOnly(&error)) {
        std::cerr << "quorvane_bench: " << error << '\n';
        return 1;
    }

    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool sound = reporter.printSummary(std::cout);
    benchmark::Shutdown();
    return sound ? 0 : 1;
}
