// Google Benchmark's console output (the median of the repetitions), then one table
// of every path and the verdict on each target.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as Google Benchmark's own reporter does.
    SummaryReporter();

    void ReportRuns(const std::vector<Run> &runs) override;

    // Prints the table and the targets. False when a benchmark failed or the
    // allocation counter cannot be trusted, so that the figures are no figures.
    bool printSummary(std::ostream &out) const;

private:
    struct Measured {
        std::vector<double> nanoseconds;  // CPU time per call, one per repetition
        std::map<std::string, std::vector<double>> counters;  // one value per repetition
    };
    std::map<std::string, Measured> measured_;
    std::vector<std::string> failures_;
};

} // namespace bench
