/*
 * Keeps the latest registers, state and status, plus two bounded queues of log lines and samples,
 * and writes them out as JSON. Each line and sample gets a rising sequence number, so json() can
 * send just what a client lacks. The setters and json() take the same mutex, so a reader sees no
 * half-written value.
 */
#include "store.h"

#include "tools/words/messages.h"

#include <cstdio>
#include <vector>

using namespace quorvane;

namespace web {

namespace {

// Indexed by int(kind) in json(), so the order must follow LineKind; a new kind needs its name at
// the same position.
const char *const kKindNames[] = {"exchange", "silence", "dropped", "fault", "control", "note"};

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

} // namespace

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The size is passed along, so a zero character inside the text does not cut it short.
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    // Unsigned, because the bytes of a non-ASCII character could be negative as plain char and
    // would then be escaped as control characters. They pass through unchanged instead.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            // A newline, code 10, becomes a backslash followed by u000a: six characters and the
            // end mark, which fit the eight.
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + '"';
}

void Store::setRegisters(const tools::Registers &regs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    regs_ = regs;
}

void Store::setUnitState(const std::string &state, bool simulated)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
    simulated_ = simulated;
}

void Store::setStatus(const std::string &status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
}

void Store::addLine(LineKind kind, const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbers start at 1, so asking for lines after 0 returns all that are held. They go on rising
    // when old lines are dropped: the 401st line pushes out number 1 and keeps its own number.
    lines_.push_back({++lineSeq_, kind, text});
    if (lines_.size() > kMaxLines)
        lines_.pop_front();
}

void Store::addSample(const Sample &sample)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // With the last kept sample at 10.0, one at 10.4 is dropped and one at 10.5 is kept. A time
    // earlier than the last one is dropped too.
    if (!samples_.empty() && sample.time < samples_.back().sample.time + kSampleSpacing)
        return;
    // Old samples then leave at the front: one at 700.0 removes those before 100.0, though age
    // alone never leaves fewer than two. The count limit is 600 / 0.5 + 8 = 1208.
    samples_.push_back({++sampleSeq_, sample});
    // The window is the unit's time; the count bounds it whatever the steps.
    while (samples_.size() > kMaxSamples ||
           (samples_.size() > 2 && samples_.front().sample.time < sample.time - kHistorySeconds))
        samples_.pop_front();
}

std::size_t Store::lineCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
}

std::size_t Store::sampleCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_.size();
}

std::string Store::json(std::uint64_t linesAfter, std::uint64_t samplesAfter) const
{
    // Copied under the lock, written out after it: the main thread waits for no JSON.
    tools::Registers regs;
    std::string state, status;
    bool simulated;
    std::vector<Line> lines;
    std::vector<Kept> samples;
    std::uint64_t lineSeq, sampleSeq;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        regs = regs_;
        state = state_;
        status = status_;
        simulated = simulated_;
        for (const Line &l : lines_) {
            if (l.seq > linesAfter)
                lines.push_back(l);
        }
        for (const Kept &k : samples_) {
            if (k.seq > samplesAfter)
                samples.push_back(k);
        }
        // Read under the same lock as the copies, so a client that sends these numbers back next
        // time gets nothing twice and misses nothing that is still held.
        lineSeq = lineSeq_;
        sampleSeq = sampleSeq_;
    }

    std::string out = "{\"simulated\":" + std::string(simulated ? "true" : "false");
    out += ",\"state\":" + jsonString(state);
    out += ",\"status\":" + jsonString(status);
    out += ",\"registers\":[";
    bool first = true;
    for (const RegisterInfo &r : kRegisterMap) {
        // The area decides which array the index belongs to. Words are formatted by wordValueText,
        // bits are written as their plain number; both end up as JSON strings.
        const int raw = r.area == WordArea ? regs.words[std::size_t(r.index)] : regs.bits[std::size_t(r.index)];
        const std::string value = r.area == WordArea ? utf8(tools::wordValueText(r.index, quint16(raw)))
                                                     : std::to_string(raw);
        out += first ? "" : ",";
        first = false;
        out += "[" + jsonString(r.name) + "," + jsonString(utf8(tools::registerLabel(r.area, r.index))) + "," +
               jsonString(value) + "]";
    }
    out += "],\"lines\":[";
    first = true;
    for (const Line &l : lines) {
        out += first ? "" : ",";
        first = false;
        out += "[" + std::to_string(l.seq) + "," + jsonString(kKindNames[int(l.kind)]) + "," + jsonString(l.text) + "]";
    }
    out += "],\"lineSeq\":" + std::to_string(lineSeq);
    out += ",\"samples\":[";
    first = true;
    // Each sample is a flat array of seven numbers: the time, the five values in the order of
    // Series, then the alarm bits as one integer.
    for (const Kept &k : samples) {
        out += first ? "[" : ",[";
        first = false;
        out += number(k.sample.time);
        for (double v : k.sample.values)
            out += "," + number(v);
        out += "," + std::to_string(k.sample.alarms) + "]";
    }
    out += "],\"sampleSeq\":" + std::to_string(sampleSeq) + "}";
    return out;
}

} // namespace web
