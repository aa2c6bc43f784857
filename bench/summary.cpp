#include "summary.h"

#include "bench.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace bench {

namespace {

std::vector<Entry> &registry()
{
    static std::vector<Entry> all;
    return all;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string format(const char *pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string nanoseconds(double ns)
{
    return format(ns < 100 ? "%.2f" : "%.1f", ns);
}

std::string allocations(double perCall)
{
    return perCall == 0 ? "0" : format("%.3g", perCall);
}

// `text` right-aligned in a column `width` wide (or wider, when it is longer).
std::string column(const std::string &text, std::size_t width)
{
    return std::string(width - std::min(width, text.size()), ' ') + text;
}

const char *verdict(bool met)
{
    return met ? "met    " : "NOT MET";
}

} // namespace

const std::vector<Entry> &entries()
{
    return registry();
}

void add(const std::string &name, const std::string &meaning, Path path,
         std::function<void(benchmark::State &)> run)
{
    registry().push_back({name, meaning, path});
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State &state) { run(state); })
        ->Unit(benchmark::kNanosecond);
}

SummaryReporter::SummaryReporter()
    : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
{
}

void SummaryReporter::ReportRuns(const std::vector<Run> &runs)
{
    std::vector<Run> shown;
    for (const Run &run : runs) {
        // The compute-only run carries three counters per path: they go to the
        // summary's own table, not onto one console line.
        const bool ownTable = run.run_name.function_name == kComputeOnlyName;
        if (run.error_occurred) {
            const std::string failure = run.benchmark_name() + ": " + run.error_message;
            if (std::find(failures_.begin(), failures_.end(), failure) == failures_.end())
                failures_.push_back(failure);
            shown.push_back(run);
        } else if (run.run_type == Run::RT_Iteration) {
            Measured &m = measured_[run.run_name.function_name];
            m.nanoseconds.push_back(run.GetAdjustedCPUTime());
            for (const auto &counter : run.counters)
                m.counters[counter.first].push_back(double(counter.second));
            if (run.repetitions <= 1 && !ownTable)
                shown.push_back(run);
        } else if (run.aggregate_name == "median" && !ownTable) {
            shown.push_back(run);
        }
    }
    if (!shown.empty())
        ConsoleReporter::ReportRuns(shown);
}

bool SummaryReporter::printSummary(std::ostream &out) const
{
    struct Row {
        const Entry *entry;
        double ns;      // median over the repetitions
        double allocs;  // largest over the repetitions
    };
    auto counter = [&](const Entry &e, const char *name) -> std::vector<double> {
        const auto m = measured_.find(e.name);
        if (m == measured_.end())
            return {};
        const auto c = m->second.counters.find(name);
        return c == m->second.counters.end() ? std::vector<double>() : c->second;
    };
    std::vector<Row> rows;
    const Entry *paired = nullptr;
    for (const Entry &e : entries()) {
        const auto m = measured_.find(e.name);
        if (m == measured_.end() || m->second.nanoseconds.empty())
            continue;
        if (e.path == Path::Paired) {
            paired = &e;
            continue;
        }
        if (e.path == Path::ComputeOnly)
            continue;
        const std::vector<double> allocs = counter(e, kAllocsPerCall);
        rows.push_back({&e, median(m->second.nanoseconds),
                        allocs.empty() ? -1 : *std::max_element(allocs.begin(), allocs.end())});
    }
    auto first = [&](Path p) -> const Row * {
        for (const Row &r : rows)
            if (r.entry->path == p)
                return &r;
        return nullptr;
    };

    std::size_t width = 4;
    for (const Row &r : rows)
        width = std::max(width, r.entry->meaning.size());
    const std::string pad(width - 4, ' ');
    out << "\nPer call: CPU time, median of the repetitions; heap allocations, the most in any repetition.\n\n"
        << "Path" << pad << "     ns/call  allocs/call\n"
        << std::string(width, '-') << "  ----------  -----------\n";
    for (const Row &r : rows) {
        out << r.entry->meaning << std::string(width - r.entry->meaning.size(), ' ') << "  ";
        const std::string ns = nanoseconds(r.ns), al = allocations(r.allocs);
        out << column(ns, 10) << "  " << column(al, 11) << '\n';
    }

    // The compute-only run: one row per path, medians over the repetitions.
    struct ComputeRow {
        const ComputePath *path;
        double ns, ratio, allocs;  // allocations: the most in any repetition
    };
    std::vector<ComputeRow> computed;
    {
        const auto m = measured_.find(kComputeOnlyName);
        auto values = [&](const ComputePath &p, const char *what) -> std::vector<double> {
            if (m == measured_.end())
                return {};
            const auto c = m->second.counters.find(computeCounter(p.key, what));
            return c == m->second.counters.end() ? std::vector<double>() : c->second;
        };
        for (const ComputePath &p : computePaths()) {
            const std::vector<double> ns = values(p, kComputeNs), allocs = values(p, kComputeAllocs);
            if (ns.empty())
                continue;
            computed.push_back({&p, median(ns), median(values(p, kComputeRatio)),
                                *std::max_element(allocs.begin(), allocs.end())});
        }
    }
    if (!computed.empty()) {
        std::size_t cwidth = 4;
        for (const ComputeRow &r : computed)
            cwidth = std::max(cwidth, r.path->meaning.size());
        out << "\nCompute only: write(2) made free for both sides (the benchmark's own write() returns at once\n"
            << "for one descriptor). Alternating runs of " << kComputeRun << " requests of every path in one loop, "
            << "wall clock;\nmedian of the repetitions (the ratio: median of the per-repetition ratios).\n\n"
            << "Path" << std::string(cwidth - 4, ' ') << "     ns/call  x libmodbus  allocs/call\n"
            << std::string(cwidth, '-') << "  ----------  -----------  -----------\n";
        for (const ComputeRow &r : computed) {
            const std::string ns = nanoseconds(r.ns), ratio = format("%.2f", r.ratio), al = allocations(r.allocs);
            out << r.path->meaning << std::string(cwidth - r.path->meaning.size(), ' ') << "  "
                << column(ns, 10) << "  " << column(ratio, 11) << "  " << column(al, 11) << '\n';
        }
    }
    auto computedRow = [&](const std::string &key) -> const ComputeRow * {
        for (const ComputeRow &r : computed)
            if (r.path->key == key)
                return &r;
        return nullptr;
    };

    out << "\nTargets\n";
    bool trusted = true;

    // Compute only: the library's own work against libmodbus's, and its allocations.
    if (computed.empty()) {
        out << "  not run  compute only: answered request at most libmodbus's; incomplete data under 5 ns\n";
    } else {
        if (const ComputeRow *r = computedRow("reply/RTV1")) {
            out << "  " << verdict(r->ratio <= 1.0) << "  compute only: \"RTV1\" answered at most libmodbus's read: ratio "
                << format("%.2f", r->ratio) << " (aim 0.75), " << nanoseconds(r->ns) << " ns against "
                << nanoseconds(computed.back().ns) << " ns\n";
        }
        const ComputeRow *dearest = nullptr;
        const ComputeRow *slowestIncomplete = nullptr;
        const ComputeRow *mostAllocs = nullptr;
        int ours = 0;
        for (const ComputeRow &r : computed) {
            const Path p = r.path->path;
            if (p == Path::Reply && r.path->key != "reply/all_in_turn" && (!dearest || r.ratio > dearest->ratio))
                dearest = &r;
            if (p == Path::Incomplete && (!slowestIncomplete || r.ns > slowestIncomplete->ns))
                slowestIncomplete = &r;
            if (p != Path::PeerWithWrite) {
                ++ours;
                if (!mostAllocs || r.allocs > mostAllocs->allocs)
                    mostAllocs = &r;
            }
        }
        if (dearest) {
            // Not a target: the commands differ in the work their reply takes, and the
            // one comparable to libmodbus's read is "RTV1" above.
            out << "  info     compute only: the dearest command answered: ratio " << format("%.2f", dearest->ratio)
                << " (" << dearest->path->meaning << ")\n";
        }
        if (slowestIncomplete) {
            out << "  " << verdict(slowestIncomplete->ns < 5.0) << "  compute only: incomplete data under 5 ns per call: "
                << nanoseconds(slowestIncomplete->ns) << " ns at most\n";
        }
        if (mostAllocs) {
            const bool met = mostAllocs->allocs == 0;
            out << "  " << verdict(met) << "  compute only: zero heap allocations per call: "
                << (met ? "0 on all " + std::to_string(ours) + " paths"
                        : allocations(mostAllocs->allocs) + " on \"" + mostAllocs->path->meaning + "\"")
                << '\n';
        }
    }

    // Zero allocations on every path of the library, steady state.
    std::optional<const Row *> worst;
    int driverPaths = 0;
    for (const Row &r : rows) {
        const Path p = r.entry->path;
        if (p != Path::Incomplete && p != Path::Silent && p != Path::Reply && p != Path::ReplyWithWrite)
            continue;
        ++driverPaths;
        if (!worst || r.allocs > (*worst)->allocs)
            worst = &r;
    }
    if (!worst) {
        out << "  not run  zero heap allocations per call on every path\n";
    } else {
        const bool met = (*worst)->allocs == 0;
        out << "  " << verdict(met) << "  zero heap allocations per call on every path: "
            << (met ? "0 on all " + std::to_string(driverPaths) + " paths"
                    : allocations((*worst)->allocs) + " on \"" + (*worst)->entry->meaning + "\"")
            << '\n';
    }

    // The answered request with its write against libmodbus's, judged on the runs
    // that alternate between the two: separate benchmarks run seconds apart, and a
    // shared machine's speed drifts by more than the difference between them.
    const std::vector<double> ratios = paired ? counter(*paired, kRatio) : std::vector<double>();
    if (!ratios.empty()) {
        const double ratio = median(ratios);
        out << "  " << verdict(ratio <= 1.0) << "  answered request with write(2) at most libmodbus's: ratio "
            << format("%.3f", ratio) << " (Quorvane/libmodbus per request)\n"
            << "           alternating runs of 64, wall clock: Quorvane " << nanoseconds(median(counter(*paired, kQuorvaneNs)))
            << " ns, libmodbus " << nanoseconds(median(counter(*paired, kModbusNs))) << " ns per request\n";
    } else {
        out << "  not run  answered request with write(2) at most libmodbus's\n";
    }
    for (const Row &r : rows) {
        if (r.entry->path == Path::Reply && r.entry->name == "quorvane/reply/RTV1")
            out << "           the same request without the write: " << nanoseconds(r.ns) << " ns\n";
    }

    // Incomplete data.
    const Row *slowest = nullptr;
    for (const Row &r : rows)
        if (r.entry->path == Path::Incomplete && (!slowest || r.ns > slowest->ns))
            slowest = &r;
    if (slowest) {
        out << "  " << verdict(slowest->ns < 5.0) << "  incomplete data under 5 ns per call (CPU time rows): "
            << nanoseconds(slowest->ns) << " ns at most\n";
    } else {
        out << "  not run  incomplete data under 5 ns per call\n";
    }

    // The counter itself: a host that holds on to every reply forces a copy each time.
    if (const Row *copying = first(Path::CopyingHost)) {
        const std::vector<double> allocs = counter(*copying->entry, kAllocsPerCall);
        const double least = *std::min_element(allocs.begin(), allocs.end());
        const bool counts = least >= 1.0;
        trusted = trusted && counts;
        out << "  " << (counts ? "check  " : "FAILED ") << "  the counter sees the library's allocations: "
            << allocations(least) << " per reply while the host keeps a copy (at least 1 expected)\n";
    }

    for (const std::string &f : failures_)
        out << "  FAILED   " << f << '\n';
    return trusted && failures_.empty();
}

} // namespace bench
