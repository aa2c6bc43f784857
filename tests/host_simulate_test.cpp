// quorvane-host --simulate against the master tool over a pseudo-terminal: the unit
// starts, takes a set value, and its temperature follows with the lag the model
// predicts; a refused set value and a high temperature show in "RAM1" and "ERR1";
// --poll --csv writes a row per reading; --stdin's show prints the state. The times
// checked are the unit's own, which the host prints on each exchange line, so a busy
// machine slows nothing that is checked.

#include "tool_support/child_process.h"
#include "tool_support/host_output.h"
#include "tool_support/host_process.h"
#include "tool_support/scratch_file.h"
#include "support/host_library.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

using harness::ChildProcess;
using harness::kHost;
using harness::kMaster;
using harness::lines;
using harness::Outcome;
using harness::ScratchFile;
using namespace std::string_literals;
using namespace std::chrono_literals;

namespace {

// What the host's line for an answered exchange says: the request and reply as
// escaped, and the unit's time, state and events (after the writes, when there are any).
struct Exchange {
    std::string frame, reply;
    double time = -1;
    std::string state, events;
};

class SimulatedUnit {
public:
    SimulatedUnit(const std::string &ini, std::vector<std::string> more = {}) : ini_(ini), host(options(more))
    {
        for (const std::string &line : host.startLines) {
            if (line.rfind("unit simulated: ", 0) == 0)
                startLine = line;
            if (line.rfind("note: ", 0) == 0)
                startNotes.push_back(line);
        }
        path = host.path;
    }

    Outcome master(std::vector<std::string> args) { return host.master(args); }

    // The master's answer, and the host's line for the exchange.
    std::string ask(const std::vector<std::string> &args, Exchange *seen = nullptr)
    {
        const Outcome r = master(args);
        EXPECT_EQ(r.status, 0) << r.err;
        const Exchange e = next();
        if (seen)
            *seen = e;
        return r.out.empty() ? r.out : r.out.substr(0, r.out.size() - 1);
    }

    Exchange next()
    {
        static const std::regex exchange(
            "^\"([^\"]*)\" -> \"([^\"]*)\"(?:  .*)?  unit at ([0-9]+\\.[0-9]) s, (running|stopped)(?:: (.*))?$");
        const std::string line = host.nextLine();
        std::smatch m;
        if (!std::regex_match(line, m, exchange)) {
            ADD_FAILURE() << "not an exchange line of a simulated unit: " << line;
            return {};
        }
        return {m[1], m[2], std::stod(m[3]), m[4], m[5]};
    }

    ScratchFile ini_;
    harness::HostProcess host;
    std::string path;
    std::vector<std::string> startNotes;  // the start lines that begin "note: "
    std::string startLine;

private:
    std::vector<std::string> options(const std::vector<std::string> &more) const
    {
        std::vector<std::string> o = {"--simulate", "--preset", ini_.path()};
        o.insert(o.end(), more.begin(), more.end());
        return o;
    }
};

// "RTV1 temperature 49.3 °C" -> 49.3
double valueIn(const std::string &answer)
{
    static const std::regex number(" (-?[0-9]+\\.[0-9]) ");
    std::smatch m;
    if (!std::regex_search(answer, m, number)) {
        ADD_FAILURE() << "no value in '" << answer << "'";
        return NAN;
    }
    return std::stod(m[1]);
}

// The run the issue describes: start, set 50.0, read it back, the temperature past
// 49.0 when the lag says, flow while running, and no flow after a stop.
TEST(HostSimulate, StartSetValueLagAndStop)
{
    // The set value taken is 20.0 at first, the ambient: running, the unit holds 20.0
    // until the new set value, so the lag starts from there.
    const double kNoise = 0.2, kTau = 30, kFrom = 20, kTo = 50, kPast = 49.0;
    SimulatedUnit unit("[words]\nrts1_temperature=20.0\n[unit]\nnoise=0.2\n", {"--speed", "100", "--seed", "7"});
    ASSERT_FALSE(unit.path.empty()) << unit.host.process->stderrText();
    EXPECT_EQ(unit.startLine, "unit simulated: seed 7, speed 100, stopped at 20.0 °C");
    EXPECT_EQ(unit.startNotes, std::vector<std::string>());

    Exchange e;
    EXPECT_EQ(unit.ask({"STR1"}, &e), "STR1 acknowledged");
    EXPECT_EQ(e.state, "running");
    EXPECT_EQ(e.events, "start request taken");
    const double startAt = e.time;
    EXPECT_EQ(unit.ask({"SET1", "50.0"}, &e), "SET1 50.0 acknowledged");
    EXPECT_EQ(e.events, "set value 50.0 taken");
    const double setAt = e.time;
    EXPECT_EQ(unit.ask({"RTS1"}), "RTS1 temperature 50.0 °C");

    // At full flow T(t) = 50 - 30 e^(-t/30). A reading carries up to the noise and half
    // a tenth of rounding, so it passes 49.0 no sooner than the true value reaches 48.75,
    // and a reading at or below 49.0 has the true value at most at 49.25. The pump
    // started at the start request: at the set value it is short of its flow by the
    // share d = e^(-(set - start)/2), which holds the lag back by 2 d (1 - e^(-t/2)) s.
    const double kPumpTau = 2;
    const double d = std::exp(-(setAt - startAt) / kPumpTau);
    const double fullFlowEarliest = kTau * std::log((kTo - kFrom) / (kTo - kPast + kNoise + 0.05));
    const double earliest = fullFlowEarliest + kPumpTau * d * (1 - std::exp(-fullFlowEarliest / kPumpTau));
    const double latest = kTau * std::log((kTo - kFrom) / (kTo - kPast - kNoise - 0.05)) + kPumpTau * d;
    double before = setAt, value = kFrom;
    const auto giveUp = std::chrono::steady_clock::now() + 120s;  // a hung run only
    // The unit's clock runs 100 times the host's: between two exchanges its time moved
    // by 100 times what passed between them, which lies between what passed from the
    // end of the first ask to the start of the second and from start to end.
    using Clock = std::chrono::steady_clock;
    Clock::time_point firstAsked{}, firstAnswered{}, lastAsked{}, lastAnswered{};
    double firstTime = -1;
    for (;;) {
        lastAsked = Clock::now();
        const std::string answer = unit.ask({"RTV1"}, &e);
        lastAnswered = Clock::now();
        if (firstTime < 0) {
            firstTime = e.time;
            firstAsked = lastAsked;
            firstAnswered = lastAnswered;
        }
        value = valueIn(answer);
        ASSERT_EQ(e.frame, "RTV1\\r\\n");
        ASSERT_EQ(e.state, "running");
        if (!(value <= kPast) || e.time - setAt > 10 * latest || std::chrono::steady_clock::now() > giveUp)
            break;
        before = e.time;
    }
    EXPECT_GT(value, kPast);
    EXPECT_GE(e.time - setAt, earliest) << "past 49.0 sooner than the lag allows";
    EXPECT_LE(before - setAt, latest) << "still at or below 49.0 later than the lag allows";
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    EXPECT_GE(e.time - firstTime, 100 * seconds(lastAsked - firstAnswered) - 0.1);
    EXPECT_LE(e.time - firstTime, 100 * seconds(lastAnswered - firstAsked) + 0.1);

    // One poll cycle, written to a table: a row per reading, as printed.
    ScratchFile csv;
    const Outcome poll = unit.master({"--poll", "0", "--cycles", "1", "--csv", csv.path()});
    EXPECT_EQ(poll.status, 0) << poll.err;
    const auto answers = lines(poll.out);
    const auto rows = lines(csv.text());
    ASSERT_EQ(answers.size(), 7u) << poll.out;
    ASSERT_EQ(rows.size(), answers.size() + 1) << csv.text();
    EXPECT_EQ(rows[0], "time,command,value");
    static const std::regex row("^([0-9]{10})\\.[0-9]{3},([A-Z0-9]{4}),(.*)$");
    const long now = long(std::time(nullptr));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(rows[i + 1], m, row)) << rows[i + 1];
        EXPECT_LE(std::abs(std::stol(m[1]) - now), 600) << rows[i + 1];
        EXPECT_EQ(answers[i].rfind(m[2].str() + " ", 0), 0u) << rows[i + 1] << " for " << answers[i];
        const std::string value = " " + m[3].str();
        const std::size_t at = answers[i].find(value);
        EXPECT_TRUE(at != std::string::npos && at + value.size() < answers[i].size() &&
                    (answers[i][at + value.size()] == ' ' || answers[i][at + value.size()] == ':'))
            << rows[i + 1] << " for " << answers[i];
        EXPECT_EQ(unit.next().frame, m[2].str() + "\\r\\n");
    }
    EXPECT_GT(valueIn(answers[3]), 0.0) << answers[3];  // RFV1: running flow
    EXPECT_EQ(rows[4].substr(rows[4].rfind(',') + 1), "12.5");
    EXPECT_GT(valueIn(answers[4]), 0.0) << answers[4];  // RPV1

    EXPECT_EQ(unit.ask({"STP1"}, &e), "STP1 acknowledged");
    EXPECT_EQ(e.state, "stopped");
    EXPECT_EQ(e.events, "stop request taken");
    const double stoppedAt = e.time;
    double flow = 12.5;
    for (;;) {
        const double now = valueIn(unit.ask({"RFV1"}, &e));
        EXPECT_LE(now, flow) << "the flow rose after the stop";
        flow = now;
        if (flow == 0.0 || e.time - stoppedAt > 600 || std::chrono::steady_clock::now() > giveUp + 120s)
            break;
    }
    EXPECT_EQ(flow, 0.0);
    EXPECT_EQ(e.state, "stopped");
}

// A set value beyond the limits is refused: word 21 stays, the alarm bit the
// parameters name is set and "RAM1" and "ERR1" show it, until a value is taken.
TEST(HostSimulate, RefusedSetValueRaisesItsAlarm)
{
    SimulatedUnit unit("[words]\nrts1_temperature=25.0\n[unit]\nset_high=60\nrefused_set_alarm=7\n");
    ASSERT_FALSE(unit.path.empty()) << unit.host.process->stderrText();
    Exchange e;
    EXPECT_EQ(unit.ask({"ERR1"}), "ERR1 status $ (no alarm)");
    EXPECT_EQ(unit.ask({"SET1", "60.1"}, &e), "SET1 60.1 acknowledged");
    EXPECT_EQ(e.events, "set value 60.1 refused (outside 0.0..60.0), bit 7 alarm 7 set (refused set value)");
    EXPECT_EQ(unit.ask({"RTS1"}), "RTS1 temperature 25.0 °C");
    EXPECT_EQ(unit.ask({"RAM1"}), "RAM1 alarm code AM0800: code bits for alarm 7");
    EXPECT_EQ(unit.ask({"ERR1"}), "ERR1 status ! (an alarm is set)");
    EXPECT_EQ(unit.ask({"SET1", "-0.1"}, &e), "SET1 -0.1 acknowledged");
    EXPECT_EQ(e.events, "set value -0.1 refused (outside 0.0..60.0)");
    EXPECT_EQ(unit.ask({"SET1", "60.0"}, &e), "SET1 60.0 acknowledged");
    EXPECT_EQ(e.events, "set value 60.0 taken, bit 7 alarm 7 cleared");
    EXPECT_EQ(unit.ask({"RTS1"}), "RTS1 temperature 60.0 °C");
    EXPECT_EQ(unit.ask({"ERR1"}), "ERR1 status $ (no alarm)");
    EXPECT_EQ(e.state, "stopped");
}

// A temperature past its threshold raises the alarm between exchanges: the host says
// so on a line of its own, and "RAM1" reads it.
TEST(HostSimulate, HighTemperatureRaisesItsAlarm)
{
    SimulatedUnit unit("[words]\nrts1_temperature=50.0\n[unit]\nhigh_temperature=30\n", {"--speed", "100"});
    ASSERT_FALSE(unit.path.empty()) << unit.host.process->stderrText();
    EXPECT_EQ(unit.ask({"STR1"}), "STR1 acknowledged");
    static const std::regex raised("^unit at ([0-9]+\\.[0-9]) s, running: bit 1 alarm 1 set \\(high temperature\\)$");
    std::string line;
    for (int i = 0; i < 10 && !std::regex_match(line, raised) && line.rfind("(host", 0) != 0; ++i)
        line = unit.host.nextLine();
    EXPECT_TRUE(std::regex_match(line, raised)) << line;
    EXPECT_EQ(unit.ask({"RAM1"}), "RAM1 alarm code AM0008: code bits for alarm 1");
    EXPECT_EQ(unit.ask({"ERR1"}), "ERR1 status ! (an alarm is set)");
}

// show: the unit's state in one line, then every named register; the alarm bits the
// unit does not own keep their presets.
TEST(HostSimulate, ShowPrintsStateAndRegisters)
{
    SimulatedUnit unit("[words]\nrts1_temperature=42.0\n[bits]\nalarm_6=1\n[unit]\nambient=18.5\n");
    ASSERT_FALSE(unit.path.empty()) << unit.host.process->stderrText();
    unit.host.process->writeStdin("show\n");
    const std::string state = unit.host.nextLine();
    EXPECT_TRUE(std::regex_match(state, std::regex("^unit at [0-9]+\\.[0-9] s, stopped: set value 42\\.0 \\(takes "
                                                   "0\\.0\\.\\.80\\.0\\), temperature 18\\.5 °C, flow 0\\.0 L/min, "
                                                   "pressure 0\\.0 bar, alarms: none; alarm bits 1 = 0 \\(the model's: "
                                                   "high temperature\\), 2 = 0 \\(the model's: low flow\\), 3 = 0 "
                                                   "\\(the model's: refused set value\\), 6 = 1 \\(preset\\), 7 = 0 "
                                                   "\\(preset\\), 8 = 0 \\(preset\\)$")))
        << state;
    const std::vector<std::string> expected = {
        "  bit 1 alarm 1 = 0", "  bit 2 alarm 2 = 0", "  bit 3 alarm 3 = 0", "  bit 6 alarm 6 = 1",
        "  bit 7 alarm 7 = 0", "  bit 8 alarm 8 = 0", "  bit 20 STR1 handled = 0", "  bit 21 STP1 handled = 0",
        "  bit 22 RTV1 handled = 0", "  bit 23 RTI1 handled = 0", "  bit 24 RFV1 handled (also STR1) = 0",
        "  bit 25 RPV1 handled (also STP1) = 0", "  bit 26 SET1 handled = 0", "  bit 27 RTS1 handled = 0",
        "  bit 28 RAM1 handled = 0", "  bit 29 ERR1 handled = 0", "  bit 40 start request = 0",
        "  bit 41 stop request = 0", "  bit 100 responder gate = 1", "  word 0 RTI1 temperature = 18.0",
        "  word 2 RTV1 temperature = 18.5", "  word 4 RPV1 pressure = 0.0", "  word 6 RFV1 flow = 0.0",
        "  word 20 set value = 0.0", "  word 21 RTS1 temperature = 42.0"};
    for (const std::string &want : expected)
        EXPECT_EQ(unit.host.process->readLine().value_or("(no line)"), want);
}

// The host clears the marks and requests after each frame, the unit does not: with
// --keep-marks the start request stays set, and the unit takes it once, so a second
// "STR1" is no new request; without, the bit is 0 again and the second is told.
TEST(HostSimulate, KeepMarksKeepsTheRequests)
{
    struct Case {
        std::vector<std::string> options;
        std::string bitAfter;
        std::string secondEvents;
    };
    const Case cases[] = {
        {{"--keep-marks"}, "  bit 40 start request = 1", ""},
        {{}, "  bit 40 start request = 0", "start request: already running"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options.empty() ? "marks cleared" : "--keep-marks");
        SimulatedUnit unit("[unit]\nnoise=0\n", c.options);
        ASSERT_FALSE(unit.path.empty()) << unit.host.process->stderrText();
        Exchange e;
        EXPECT_EQ(unit.ask({"STR1"}, &e), "STR1 acknowledged");
        EXPECT_EQ(e.events, "start request taken");
        unit.host.process->writeStdin("show\n");
        unit.host.nextLine();  // the unit's state
        std::string bit;
        for (int i = 0; i < 30 && bit.rfind("  bit 40 ", 0) != 0; ++i)
            bit = unit.host.process->readLine().value_or("(no line)");
        EXPECT_EQ(bit, c.bitAfter);
        // The rest of show, up to its last line.
        for (int i = 0; i < 30 && bit.rfind("  word 21 ", 0) != 0; ++i)
            bit = unit.host.process->readLine().value_or("(no line)");
        EXPECT_EQ(unit.ask({"STR1"}, &e), "STR1 acknowledged");
        EXPECT_EQ(e.state, "running");
        EXPECT_EQ(e.events, c.secondEvents);
    }
}

// The register image shipped for a unit (alarm bits 1 and 7 set) under --simulate:
// the start says which of them the model holds and which stay, and show, "ERR1" and
// "RAM1" agree from the first request. Without a set value preset, the unit's is the
// ambient temperature.
TEST(HostSimulate, PresetAlarmBitsToldAndShown)
{
    SimulatedUnit unit("[words]\nrtv1_temperature=25.3\n[bits]\nalarm_1=1\nalarm_7=1\ngate=1\n[unit]\nambient=18.5\n");
    ASSERT_FALSE(unit.path.empty()) << unit.host.process->stderrText();
    EXPECT_EQ(unit.startLine.substr(unit.startLine.find(", stopped")), ", stopped at 18.5 °C");
    EXPECT_EQ(unit.startNotes,
              (std::vector<std::string>{"note: bit 1 alarm 1 = 1 from the presets is the unit's high temperature alarm "
                                        "bit: the model holds it (0 while no alarm holds)",
                                        "note: bit 7 alarm 7 = 1 from the presets stays: \"ERR1\" answers \"!\" while it is set"}));
    EXPECT_EQ(unit.ask({"ERR1"}), "ERR1 status ! (an alarm is set)");
    EXPECT_EQ(unit.ask({"RAM1"}), "RAM1 alarm code AM0800: code bits for alarm 7");
    EXPECT_EQ(unit.ask({"RTS1"}), "RTS1 temperature 18.5 °C");
    unit.host.process->writeStdin("show\n");
    const std::string state = unit.host.nextLine();
    const std::string bits = state.substr(state.find("; alarm bits ") + 2);
    EXPECT_EQ(bits, "alarm bits 1 = 0 (the model's: high temperature), 2 = 0 (the model's: low flow), 3 = 0 (the "
                    "model's: refused set value), 6 = 0 (preset), 7 = 1 (preset), 8 = 0 (preset)")
        << state;
    // Forced, a bit is the bench's, over what held it; released, it is that again.
    for (const char *line : {"force alarm_1 1", "force alarm_7 0"}) {
        unit.host.process->writeStdin(std::string(line) + "\n");
        for (int i = 0; i < 40 && unit.host.nextLine().find(" forced to ") == std::string::npos; ++i) {
        }
    }
    unit.host.process->writeStdin("show\n");
    std::string forced;
    for (int i = 0; i < 40 && forced.find("; alarm bits ") == std::string::npos; ++i)
        forced = unit.host.nextLine();
    EXPECT_EQ(forced.substr(forced.find("; alarm bits ") + 2),
              "alarm bits 1 = 1 (forced, over the model's: high temperature), 2 = 0 (the model's: low flow), 3 = 0 "
              "(the model's: refused set value), 6 = 0 (preset), 7 = 0 (forced, over the preset), 8 = 0 (preset)")
        << forced;
}

// Without --simulate, show lists the registers as they stand.
TEST(HostSimulate, ShowWithoutSimulate)
{
    ChildProcess host({kHost, "--pty", "--stdin", "--library", harness::libraryPath(), "--word", "rtv1_temperature=25.3"},
                      true);
    ASSERT_FALSE(harness::listeningPath(host).empty()) << host.stderrText();
    host.writeStdin("show\n");
    EXPECT_EQ(harness::unstamped(host), "registers");
    std::vector<std::string> shown;
    for (int i = 0; i < 25; ++i)
        shown.push_back(host.readLine().value_or("(no line)"));
    EXPECT_EQ(shown[20], "  word 2 RTV1 temperature = 25.3");
    EXPECT_EQ(shown[19], "  word 0 RTI1 temperature = 0.0");
    EXPECT_EQ(shown[24], "  word 21 RTS1 temperature = 0.0");
}

} // namespace
