// What the page shows, kept for the server's threads: the main thread hands in copies
// (registers, log lines, plot samples, the unit's state), the server reads them out as
// JSON. Nothing here touches the host's registers; every member is behind one lock.
// The log and the samples are rings, so that a page open for hours costs no more
// memory than one open for a minute.
#pragma once

#include "tools/registers/presets.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace web {

// The curves of the simulated unit, in the order of Sample::values.
enum Series { Rtv1Temperature, Rti1Temperature, SetValue, Flow, Pressure, kSeriesCount };

// One point of the plots: the unit's time, the values in their units, the alarm bits.
struct Sample {
    double time = 0;
    double values[kSeriesCount] = {};
    std::uint8_t alarms = 0;  // bit i: the i-th alarm register of quorvane::kAlarmBits
};

// How a log line reads on the page; the text is the terminal's.
enum class LineKind { Exchange, Silence, Dropped, Fault, Control, Note };

// Ten minutes of unit time, at most one sample per kSampleSpacing seconds of it.
const double kHistorySeconds = 600;
const double kSampleSpacing = 0.5;
const std::size_t kMaxSamples = std::size_t(kHistorySeconds / kSampleSpacing) + 8;
const std::size_t kMaxLines = 400;

class Store {
public:
    // Main thread.
    void setRegisters(const tools::Registers &regs);
    void setUnitState(const std::string &state, bool simulated);
    // What else acts on the run ("faults: drop@10%"), for the page's header.
    void setStatus(const std::string &status);
    void addLine(LineKind kind, const std::string &text);
    // Kept when the unit's time has moved kSampleSpacing past the last kept sample.
    void addSample(const Sample &sample);

    // Server threads: the state as one JSON object, with the lines and samples after
    // the sequence numbers the page has already.
    std::string json(std::uint64_t linesAfter, std::uint64_t samplesAfter) const;

    // For the tests and the benchmark: how much is held.
    std::size_t lineCount() const;
    std::size_t sampleCount() const;

private:
    struct Line {
        std::uint64_t seq;
        LineKind kind;
        std::string text;
    };
    struct Kept {
        std::uint64_t seq;
        Sample sample;
    };

    mutable std::mutex mutex_;
    tools::Registers regs_;
    std::string state_;
    std::string status_;
    bool simulated_ = false;
    std::deque<Line> lines_;
    std::deque<Kept> samples_;
    std::uint64_t lineSeq_ = 0;
    std::uint64_t sampleSeq_ = 0;
};

// A JSON string literal of UTF-8 text.
std::string jsonString(const std::string &text);

// The text as UTF-8 bytes (Qt 4's QString has no toStdString of UTF-8).
std::string utf8(const QString &text);

} // namespace web
