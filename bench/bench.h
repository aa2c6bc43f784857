// What the benchmarks share: the list of what each one measures, the loop that
// counts allocations around the timed calls, and the registration of each side.
#pragma once

#include "allocation_counter.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

// What a benchmark measures, for the summary and the targets.
enum class Path {
    Incomplete,      // DataCom on bytes that end no frame
    Silent,          // a complete frame answered with silence
    Reply,           // DataCom, then ComCommunication and the reply read in place
    ReplyWithWrite,  // the same, the reply then written to /dev/null
    PeerWithWrite,   // libmodbus's modbus_reply, which writes to /dev/null
    WriteAlone,      // the write(2) both of the above make, and nothing else
    Paired,          // ReplyWithWrite and PeerWithWrite in alternating runs
    CopyingHost,     // a host that keeps a copy of every reply: must allocate
    PlainIdiom,      // a fresh record and byte array per reply, appended to a list
    ComputeOnly,     // every path and libmodbus, write(2) made free, alternating
};

struct Entry {
    std::string name;
    std::string meaning;  // one line for the summary table
    Path path;
};

// Every registered benchmark, in the order of registration.
const std::vector<Entry> &entries();

// Registers `run` under `name`, in nanoseconds, and lists it.
void add(const std::string &name, const std::string &meaning, Path path,
         std::function<void(benchmark::State &)> run);

// Name of the counter every benchmark reports.
const char kAllocsPerCall[] = "allocs/call";

// Counters of the paired run: nanoseconds per request on each side, and their ratio.
const char kQuorvaneNs[] = "quorvane_ns";
const char kModbusNs[] = "libmodbus_ns";
const char kRatio[] = "ratio";

// Runs the timed loop and reports the heap allocations made inside it, per call.
template <typename Body>
void measure(benchmark::State &state, Body &&body)
{
    const std::uint64_t before = allocationCount();
    for (auto _ : state)
        body();
    const std::uint64_t made = allocationCount() - before;
    state.counters[kAllocsPerCall] = benchmark::Counter(double(made), benchmark::Counter::kAvgIterations);
}

// One path of the compute-only comparison, where write(2) costs nothing for both
// sides (free_write.h). `run(n)` makes n requests and returns how many did not
// answer as they should; one call per run keeps the loop itself out of the figure.
struct ComputePath {
    std::string key;      // prefix of its counters
    std::string meaning;  // one line for the summary table
    Path path;            // Incomplete, Silent, Reply, or PeerWithWrite for libmodbus
    std::function<long(int)> run;
};

// Makes `n` calls of `request`, counting those that did not do what they should.
template <typename Request>
std::function<long(int)> repeated(Request request)
{
    return [request](int n) {
        long failures = 0;
        for (int i = 0; i < n; ++i)
            failures += !request();
        return failures;
    };
}

// Counters of the compute-only run, per path: nanoseconds per request (wall clock),
// heap allocations per request, and the ratio to libmodbus's request.
inline std::string computeCounter(const std::string &key, const char *what)
{
    return key + "|" + what;
}
const char kComputeOnlyName[] = "compute/alternating";
// Requests per run of one path: long enough that reading the clock (some 20 ns) is
// lost in a run of the cheapest path, short enough that the machine does not drift
// within a round of all of them.
const int kComputeRun = 512;
const char kComputeNs[] = "ns";
const char kComputeAllocs[] = "allocs";
const char kComputeRatio[] = "ratio";

// Every path of the compute-only comparison, in table order, libmodbus's last.
// Filled by addComputeOnly.
const std::vector<ComputePath> &computePaths();

// Each side loads and checks what it needs, then registers its benchmarks; false
// with a reason when it cannot run.
bool addQuorvanePaths(std::string *error);
bool addModbusPeer(std::string *error);

// libmodbus answering its one-register read into /dev/null; false when it failed.
// Valid once addModbusPeer has succeeded.
bool modbusReplyWithWrite();

// libmodbus answering the same read, its write() taken by the free descriptor.
bool modbusReplyFreeWrite();

// The two answered requests with their writes, timed in alternating runs so that
// both see the same state of the machine. Needs both sides added.
void addPairedRun();

// The library's paths with the reply handed to a free write(); checked once each
// before they are returned. Empty, with a reason, when one does not answer as the
// protocol says.
std::vector<ComputePath> quorvaneComputePaths(std::string *error);

// Every compute-only path and libmodbus's read in alternating runs of one loop.
// Needs both sides added; false with a reason when a path fails its check.
bool addComputeOnly(std::string *error);

} // namespace bench
