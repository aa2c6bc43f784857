// The responders' own work, write(2) made free for both: every path of the library
// and libmodbus's one-register read, in alternating runs of one loop, so that all of
// them see the same state of the machine.

#include "bench.h"

#include <algorithm>
#include <chrono>
#include <numeric>

namespace bench {

namespace {

std::vector<ComputePath> &paths()
{
    static std::vector<ComputePath> all;
    return all;
}

} // namespace

const std::vector<ComputePath> &computePaths()
{
    return paths();
}

bool addComputeOnly(std::string *error)
{
    std::vector<ComputePath> all = quorvaneComputePaths(error);
    if (all.empty())
        return false;
    // addModbusPeer has checked that its reply reaches the free write().
    all.push_back({"libmodbus/read_1_register", "libmodbus modbus_reply, RTU read of 1 register, reply to write()",
                   Path::PeerWithWrite, repeated(modbusReplyFreeWrite)});
    paths() = all;

    add(kComputeOnlyName, "every path and libmodbus, write(2) free, alternating runs", Path::ComputeOnly,
        [](benchmark::State &state) {
            const std::vector<ComputePath> &ps = paths();
            const int kRun = kComputeRun;
            using Clock = std::chrono::steady_clock;
            std::vector<Clock::duration> spent(ps.size(), Clock::duration::zero());
            std::vector<std::uint64_t> allocs(ps.size(), 0);
            std::vector<std::size_t> order(ps.size());
            std::iota(order.begin(), order.end(), std::size_t(0));
            long failures = 0;
            for (auto _ : state) {
                for (std::size_t i : order) {
                    const std::uint64_t allocsBefore = allocationCount();
                    const Clock::time_point start = Clock::now();
                    failures += ps[i].run(kRun);
                    spent[i] += Clock::now() - start;
                    allocs[i] += allocationCount() - allocsBefore;
                }
                // Each round starts one path later, so no path always follows the same one.
                std::rotate(order.begin(), order.begin() + 1, order.end());
            }
            if (failures) {
                state.SkipWithError("a path did not answer as it should");
                return;
            }
            const double requests = double(state.iterations()) * kRun;
            const double peerNs = std::chrono::duration<double, std::nano>(spent.back()).count() / requests;
            for (std::size_t i = 0; i < ps.size(); ++i) {
                const double ns = std::chrono::duration<double, std::nano>(spent[i]).count() / requests;
                state.counters[computeCounter(ps[i].key, kComputeNs)] = ns;
                state.counters[computeCounter(ps[i].key, kComputeAllocs)] = double(allocs[i]) / requests;
                state.counters[computeCounter(ps[i].key, kComputeRatio)] = ns / peerNs;
            }
        });
    return true;
}

} // namespace bench
