// quorvane-host --scenario, --record and the unit's own operations, run as the process
// it is: scenarios refused before the host serves, an expect that fails ending the run
// with status 1, steps and the model's events at exact unit times whatever the speed,
// a "show" step printing the state at its time, a record whose rows follow the model's
// equations, and a forced alarm and a failed sensor as a master reads them.

#include "tool_support/child_process.h"
#include "tool_support/host_output.h"
#include "tool_support/host_process.h"
#include "tool_support/scratch_file.h"
#include "support/host_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

using harness::ChildProcess;
using harness::kHost;
using harness::kMaster;
using harness::lines;
using harness::Outcome;
using harness::ScratchFile;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> simulating(const std::string &scenario, std::vector<std::string> more = {})
{
    std::vector<std::string> argv = {kHost, "--pty", "--library", harness::libraryPath(), "--simulate",
                                      "--seed", "7", "--scenario", scenario};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

// The unit's lines of a run, without their time of day: what a seed and a scenario fix.
std::vector<std::string> unitLines(const std::string &out)
{
    std::vector<std::string> found;
    static const std::regex unitLine("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}  (unit at .*)$");
    for (const std::string &line : lines(out)) {
        std::smatch m;
        if (std::regex_match(line, m, unitLine))
            found.push_back(m[1]);
    }
    return found;
}

// Refused with its file and line before anything is served: exit status 2, one line.
TEST(HostScenario, RefusedBeforeServing)
{
    const struct {
        const char *text;
        const char *error;  // after "quorvane-host: FILE:"
    } kRefused[] = {
        {"5s launch", "1: use 'word N=V', 'bit N=V', 'gate open|closed', 'show', 'fault KIND[=VALUE][@WHEN]|off', 'force ALARM 0|1', 'release ALARM', "
                      "'sensor SENSOR stuck|open|noise A|ok [for TIME]' or 'unit PARAMETER=VALUE'"},
        {"# set-up\n0s word set_value=50\n\n1s bit set1_mark=x", "4: bit value 'x' is not a whole number"},
        {"1s gate ajar", "1: gate 'ajar': open or closed"},
        {"1s show now", "1: use 'word N=V', 'bit N=V', 'gate open|closed', 'show', 'fault KIND[=VALUE][@WHEN]|off', 'force ALARM 0|1', "
                        "'release ALARM', 'sensor SENSOR stuck|open|noise A|ok [for TIME]' or 'unit PARAMETER=VALUE'"},
        {"1s fault late=5", "1: '5' needs its unit, ms or s"},
        {"1s fault", "1: give a fault (KIND[=VALUE][@WHEN], e.g. drop@10%) or off"},
        {"1s force alarm_4 1", "1: use 'force ALARM 0|1', ALARM alarm_1, alarm_2, alarm_3, alarm_6, alarm_7 or alarm_8"},
        {"1s sensor rtv1 noise 0", "1: a noise burst's amplitude is a number above 0 and at most 100, in the sensor's unit"},
        {"1s unit set_high=-5", "1: set_low 0.0 is above set_high -5.0"},
        {"2s gate open\n1s end", "2: 1s is before the time of the line above"},
        {"1s end\n2s gate open", "2: a step after 'end'"},
        {"1s ambient 20 -> 35 over", "1: a ramp is 'PARAMETER A -> B over DURATION', as 'ambient 20 -> 35 over 60s'"},
        {"1 end", "1: bad time '1': a number with s, ms or min (10s, 250ms, 1.5min)"},
        {"1s expect rtv1_temperature warm", "1: value 'warm' for rtv1_temperature is not a number with at most one decimal"},
    };
    for (const auto &r : kRefused) {
        const ScratchFile scenario(r.text);
        const std::string &file = scenario.path();
        const Outcome o = harness::run(simulating(file));
        EXPECT_EQ(o.status, 2) << r.text;
        EXPECT_EQ(o.err, "quorvane-host: " + file + ":" + r.error + "\n") << r.text;
        EXPECT_EQ(o.out.find("listening on"), std::string::npos) << r.text;
    }
    const ScratchFile scenario("1s end\n");
    Outcome o = harness::run({kHost, "--pty", "--library", harness::libraryPath(), "--scenario", scenario.path()});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "quorvane-host: --scenario goes with --simulate: its times are the unit's\n");
    const std::string none = scenario.path() + ".none";  // no other test's: the scratch name is ours
    o = harness::run(simulating(none));
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err.rfind("quorvane-host: cannot read scenario " + none + ": ", 0), 0u) << o.err;
}

// Every expect held: 0; one did not: 1, with a line for it; the run ends at `end` on
// its own, no signal needed.
TEST(HostScenario, EndGivesTheExpectsStatus)
{
    const struct {
        const char *name;
        const char *expects;
        int status;
        const char *err;
        const char *end;
    } kRuns[] = {
        {"held", "30s expect rtv1_temperature 38.1..38.3\n30s expect alarm_1 0\n", 0, "",
         "unit at 31.0 s, running: scenario: end: every expect held"},
        {"failed", "30s expect rtv1_temperature 40.0\n30s expect alarm_1 0\n30s expect rfv1_flow 12.5\n", 1,
         "quorvane-host: expect failed: FILE:5: at 30.0 s rtv1_temperature read 38.2, expected 40.0\n",
         "unit at 31.0 s, running: scenario: end: 1 of 3 expects failed"},
    };
    for (const auto &r : kRuns) {
        const ScratchFile scenario(std::string("0s bit start_request=1\n0s word set_value=50\n"
                                               "0s bit set1_mark=1\n# the flow carried 350 L by 30 s: 50 - 30 e^(-350/375) = 38.20\n") +
                                   r.expects + "31s end\n");
        const Outcome o = harness::run(simulating(scenario.path(), {"--speed", "200"}), 60s);
        EXPECT_EQ(o.status, r.status) << r.name << "\n" << o.out << o.err;
        EXPECT_EQ(o.err, std::regex_replace(r.err, std::regex("FILE"), scenario.path())) << r.name;
        const auto unit = unitLines(o.out);
        ASSERT_FALSE(unit.empty()) << r.name;
        EXPECT_EQ(unit.back(), r.end) << r.name;
    }
}

// A "show" step prints the unit's state and the registers as they are at its own time,
// after the line of its stop, as on --stdin.
TEST(HostScenario, ShowPrintsTheStateAtItsTime)
{
    const ScratchFile scenario("0s bit start_request=1\n0s word set_value=50\n0s bit set1_mark=1\n"
                               "5s show\n6s end\n");
    const Outcome o = harness::run(simulating(scenario.path(), {"--speed", "200"}), 60s);
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    const auto unit = unitLines(o.out);
    const auto step = std::find(unit.begin(), unit.end(), "unit at 5.0 s, running: scenario: show");
    ASSERT_NE(step, unit.end()) << o.out;
    ASSERT_NE(step + 1, unit.end()) << o.out;
    EXPECT_EQ(step[1].rfind("unit at 5.0 s, running for 5.0 s: set value 50.0 (takes 0.0..80.0), temperature ", 0), 0u)
        << step[1];
    EXPECT_NE(o.out.find("\n  bit 40 start request = 0\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\n  word 20 set value = 50.0\n"), std::string::npos) << o.out;
}

// The scenario's steps at their exact unit times, and the model's own events (an
// alarm past its threshold, noise from the seed) at the steps of a tenth where they
// fall: the same lines, word for word, at two speeds.
TEST(HostScenario, SameUnitTimeEventsAtEverySpeed)
{
    const ScratchFile preset("[unit]\nnoise=0.3\nhigh_temperature=40\nhysteresis=2\n");
    const ScratchFile scenario("0s bit start_request=1\n"
                               "0s word set_value=60\n"
                               "0s bit set1_mark=1\n"
                               "12.25s sensor rti1 noise 3 for 5s\n"
                               "+2.5s expect rti1_temperature 20.0..60.0\n"
                               "40s bit stop_request=1\n"
                               "40s force alarm_6 1\n"
                               "45s ambient 20 -> 10 over 30s\n"
                               "60s release alarm_6\n"
                               "90s expect rtv1_temperature 36.3..37.2\n"
                               "90s end\n");
    std::vector<std::vector<std::string>> runs;
    for (const char *speed : {"40", "400"}) {
        const Outcome o = harness::run(simulating(scenario.path(), {"--speed", speed, "--preset", preset.path()}), 60s);
        EXPECT_EQ(o.status, 0) << speed << "\n" << o.out << o.err;
        runs.push_back(unitLines(o.out));
    }
    EXPECT_EQ(runs[0], runs[1]);
    const std::vector<std::string> &seen = runs[0];
    const std::vector<std::string> steps = {
        "unit at 0.0 s, running: scenario: bit start_request=1, scenario: word set_value=60, scenario: bit "
        "set1_mark=1, start request taken, set value 60.0 taken",
        "unit at 12.25 s, running: scenario: sensor rti1 noise 3 for 5s",
        "unit at 17.3 s, running: rti1 noise ended",  // at the first step past 17.25 s
        "unit at 40.0 s, stopped: scenario: bit stop_request=1, scenario: force alarm_6 1, stop request taken, bit 6 "
        "alarm 6 set (forced)",
        "unit at 45.0 s, stopped: scenario: ambient 20 -> 10 over 30s",
        "unit at 60.0 s, stopped: scenario: release alarm_6, bit 6 alarm 6 cleared",
    };
    for (const std::string &step : steps)
        EXPECT_NE(std::find(seen.begin(), seen.end(), step), seen.end()) << step << "\nin:\n" << ::testing::PrintToString(seen);
    // Stopped at 40 s at 48.73, toward an ambient of 20, then one falling to 10 over
    // 45..75 s, with 120 s: 36.74 at 90 s, read within the noise of 0.3.
    static const std::regex end("^unit at 90\\.0 s, stopped: scenario: expect held: rtv1_temperature read "
                                "3[67]\\.[0-9], expected 36\\.3\\.\\.37\\.2, scenario: end: every expect held$");
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::regex_match(seen.back(), end)) << seen.back();
    // With the flow's integral Q = 12.5 t - 25 (1 - e^(-t/2)), T = 60 - 40 e^(-Q/375). The
    // alarm judges the reading, T and noise within 0.3 in tenths: it reads above 40 once
    // T + n reaches 40.05, which T at 39.75 (22.42 s) may and T at 40.35 (23.32 s) must.
    // Raised once, at a step of a tenth in between.
    static const std::regex raised("^unit at (22\\.[4-9]|23\\.[0-3]) s, running: bit 1 alarm 1 set \\(high temperature\\)$");
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string &l) { return std::regex_match(l, raised); }), 1);
}

struct Row {
    double time;
    int running;
    double temperature, setValue, flow, pressure, ambient, rtv1, rti1, rfv1, rpv1;
    int alarms[6];
    std::string faults;
};

std::vector<Row> rowsOf(const std::string &csv)
{
    std::vector<Row> rows;
    const auto all = lines(csv);
    EXPECT_FALSE(all.empty());
    if (all.empty())
        return rows;
    EXPECT_EQ(all[0], "time_s,running,temperature_c,set_value_c,flow_l_min,pressure_bar,ambient_c,rtv1_c,rti1_c,"
                      "rfv1_l_min,rpv1_bar,alarm_1,alarm_2,alarm_3,alarm_6,alarm_7,alarm_8,faults");
    for (std::size_t i = 1; i < all.size(); ++i) {
        Row r;
        char faults[200] = "";
        const int n = std::sscanf(all[i].c_str(), "%lf,%d,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%d,%d,%d,%d,%d,%d,%199[^\n]",
                                  &r.time, &r.running, &r.temperature, &r.setValue, &r.flow, &r.pressure, &r.ambient,
                                  &r.rtv1, &r.rti1, &r.rfv1, &r.rpv1, &r.alarms[0], &r.alarms[1], &r.alarms[2],
                                  &r.alarms[3], &r.alarms[4], &r.alarms[5], faults);
        EXPECT_GE(n, 17) << all[i];
        r.faults = faults;
        rows.push_back(r);
    }
    return rows;
}

// The noise the record's runs are given, as their preset file's [unit] section says.
const double kNoise = 0.2, kFlowNoise = 0.3, kPressureNoise = 0.1;

// Each row from the one before by the model's exact step over the time between them,
// with the running state, set value and ambient of the step (the later row's): the
// defaults, time constants 30 s at the rated flow of 12.5 L/min running, 120 s
// stopped, 2 s for the pump. Running, the flow carries the heat: over dt the flow's
// integral is Q = 12.5 dt + (F - 12.5) 2 (1 - e^(-dt/2)) from the row before's F, and T
// goes toward S by 1 - e^(-Q/(12.5 x 30)). The readings are the model's values with
// their noise, in tenths, flow and pressure never below 0.0; and the noise is there.
void checkEquations(const std::vector<Row> &rows, const char *speed)
{
    const auto lag = [](double from, double to, double dt, double tau) { return to + (from - to) * std::exp(-dt / tau); };
    const double tenth = 0.05 + 1e-6;  // a reading's rounding
    const auto within = [tenth](double read, double value, double amplitude) {
        return read >= std::max(0.0, value - amplitude) - tenth && read <= value + amplitude + tenth;
    };
    int flowNoisy = 0, pressureNoisy = 0, temperatureNoisy = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const Row &a = rows[i - 1], &b = rows[i];
        const double dt = b.time - a.time;
        ASSERT_GT(dt, 0) << speed << " row " << i;
        ASSERT_LE(dt, 0.1 + 1e-9) << speed << " row " << i;
        const double carried = 12.5 * dt + (a.flow - 12.5) * 2 * (1 - std::exp(-dt / 2));
        const double temperature = b.running ? b.setValue + (a.temperature - b.setValue) * std::exp(-carried / (12.5 * 30))
                                             : lag(a.temperature, b.ambient, dt, 120);
        EXPECT_NEAR(b.temperature, temperature, 2e-6) << speed << " row " << i;
        EXPECT_NEAR(b.flow, lag(a.flow, b.running ? 12.5 : 0, dt, 2), 2e-6) << speed << " row " << i;
        EXPECT_NEAR(b.pressure, lag(a.pressure, b.running ? 2.3 : 0, dt, 2), 2e-6) << speed << " row " << i;
        EXPECT_NEAR(b.rtv1, b.temperature, kNoise + tenth) << speed << " row " << i;
        EXPECT_NEAR(b.rti1, b.temperature - 0.5, kNoise + tenth) << speed << " row " << i;
        EXPECT_TRUE(within(b.rfv1, b.flow, kFlowNoise)) << speed << " row " << i << ": " << b.rfv1 << " for " << b.flow;
        EXPECT_TRUE(within(b.rpv1, b.pressure, kPressureNoise))
            << speed << " row " << i << ": " << b.rpv1 << " for " << b.pressure;
        temperatureNoisy += std::fabs(b.rtv1 - b.temperature) > tenth;
        flowNoisy += b.flow > kFlowNoise && std::fabs(b.rfv1 - b.flow) > tenth;
        pressureNoisy += b.pressure > kPressureNoise && std::fabs(b.rpv1 - b.pressure) > tenth;
    }
    // Uniform noise past the rounding on most rows; a quarter of them is far below what
    // the seed gives and far above what noise left out would.
    const int rowsSeen = int(rows.size()) - 1;
    EXPECT_GT(temperatureNoisy, rowsSeen / 4) << speed;
    EXPECT_GT(flowNoisy, rowsSeen / 4) << speed;
    EXPECT_GT(pressureNoisy, rowsSeen / 8) << speed;
}

// The record of one scenario at two speeds: a row at every step of a tenth and at each
// step of the scenario between them, each following the equations, a ramp moving the
// ambient a step at a time, a forced bit in its column and in the faults with a fault
// on the replies while it lasts; and the two records the same.
TEST(HostRecord, RowsFollowTheModelsEquationsAtTwoSpeeds)
{
    const ScratchFile scenario("0s bit start_request=1\n"
                               "0s word set_value=50\n"
                               "0s bit set1_mark=1\n"
                               "7.25s word set_value=60\n"
                               "7.25s bit set1_mark=1\n"
                               "15s bit stop_request=1\n"
                               "16s ambient 20 -> 30 over 10s\n"
                               "20s force alarm_6 1\n"
                               "22s fault drop@every2\n"
                               "25s fault off\n"
                               "30s end\n");
    const ScratchFile preset("[unit]\nnoise=0.2\nflow_noise=0.3\npressure_noise=0.1\n");  // kNoise and the others
    std::vector<std::string> records;
    for (const char *speed : {"20", "200"}) {
        const ScratchFile record;
        const Outcome o = harness::run(
            simulating(scenario.path(), {"--speed", speed, "--record", record.path(), "--preset", preset.path()}), 60s);
        ASSERT_EQ(o.status, 0) << o.out << o.err;
        records.push_back(record.text());
        const std::vector<Row> rows = rowsOf(records.back());
        // 0.0, 0.1 .. 30.0, and 7.25.
        ASSERT_EQ(rows.size(), 302u) << speed;
        EXPECT_EQ(rows[0].time, 0);
        EXPECT_EQ(rows[0].temperature, 20);
        EXPECT_EQ(rows[73].time, 7.25);
        EXPECT_EQ(rows.back().time, 30);
        checkEquations(rows, speed);
        for (const Row &r : rows) {
            const bool between = r.time > 16 && r.time < 26;
            EXPECT_NEAR(r.ambient, r.time <= 16 ? 20 : between ? 20 + (r.time - 16) : 30, 1e-6) << r.time;
            EXPECT_EQ(r.running, r.time > 0 && r.time <= 15 ? 1 : 0) << r.time;
            if (r.time > 0) {  // at 0, whatever word 21 starts as
                EXPECT_EQ(r.setValue, r.time <= 7.25 ? 50 : 60) << r.time;
            }
            EXPECT_EQ(r.alarms[3], r.time > 20 ? 1 : 0) << r.time;
            const bool dropping = r.time > 22 && r.time <= 25;
            EXPECT_EQ(r.faults, r.time <= 20 ? "" : dropping ? "alarm_6 forced 1; drop@every2" : "alarm_6 forced 1")
                << r.time;
        }
    }
    EXPECT_EQ(records[0], records[1]);
}

// A host that serves a register image, not a unit: the named registers, a row after
// each frame and after each control line.
TEST(HostRecord, WithoutSimulateHoldsTheRegisters)
{
    const ScratchFile record;
    ChildProcess host({kHost, "--pty", "--stdin", "--library", harness::libraryPath(), "--word",
                       "rtv1_temperature=21.5", "--record", record.path()},
                      true);
    const std::string path = harness::listeningPath(host);
    ASSERT_FALSE(path.empty()) << host.stderrText();
    const Outcome asked = harness::run({kMaster, "--port", path, "--timeout", "5000", "RTV1"});
    EXPECT_EQ(asked.out, "RTV1 temperature 21.5 °C\n") << asked.err;
    EXPECT_NE(harness::unstamped(host).find("\"RTV1\\r\\n\" -> \"+21.5 C$\\r\\n\""), std::string::npos);
    host.writeStdin("word rtv1_temperature=-3.5\n");
    EXPECT_EQ(harness::unstamped(host), "set word 2 RTV1 temperature = -3.5");
    const auto rows = lines(record.text());
    ASSERT_EQ(rows.size(), 3u) << record.text();
    EXPECT_EQ(rows[0], "time_s,alarm_1,alarm_2,alarm_3,alarm_6,alarm_7,alarm_8,str1_mark,stp1_mark,rtv1_mark,rti1_mark,"
                       "rfv1_mark,rpv1_mark,set1_mark,rts1_mark,ram1_mark,err1_mark,start_request,stop_request,gate,"
                       "rti1_temperature,rtv1_temperature,rpv1_pressure,rfv1_flow,set_value,rts1_temperature,faults");
    // The frame's row has its mark set (the host clears marks after it), then the word.
    static const std::regex frame("^[0-9]+\\.[0-9]{3},0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,1,0\\.0,21\\.5,0\\.0,0\\.0,0\\.0,0\\.0,$");
    static const std::regex word("^[0-9]+\\.[0-9]{3},0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0\\.0,-3\\.5,0\\.0,0\\.0,0\\.0,0\\.0,$");
    EXPECT_TRUE(std::regex_match(rows[1], frame)) << rows[1];
    EXPECT_TRUE(std::regex_match(rows[2], word)) << rows[2];
    host.signal(SIGINT);
    EXPECT_EQ(host.finish(), 0);
}

// The scenarios README.md and the zip's README.txt show run as printed, every expect
// holding: from the first line of steps to the `end`.
TEST(HostScenario, DocumentedScenariosRunAsPrinted)
{
    for (const char *doc : {"README.md", "cmake/README.txt.in"}) {
        std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/" + doc);
        // The first run of lines that are steps or comments holding an expect.
        static const std::regex step("^ *(#.*|[0-9.]+(s|ms|min) +[a-z].*)$");
        std::string scenario, block, line;
        while (scenario.empty() && std::getline(in, line)) {
            if (std::regex_match(line, step))
                block += line + "\n";
            else if (block.find("expect") != std::string::npos)
                scenario = block;
            else
                block.clear();
        }
        ASSERT_NE(scenario.find("expect"), std::string::npos) << doc << " shows no scenario with an expect";
        const ScratchFile file(scenario);
        const Outcome o = harness::run(simulating(file.path(), {"--speed", "500"}), 60s);
        EXPECT_EQ(o.status, 0) << doc << ":\n" << scenario << o.out << o.err;
        const auto unit = unitLines(o.out);
        EXPECT_TRUE(!unit.empty() && unit.back().find("scenario: end: every expect held") != std::string::npos)
            << doc << ":\n" << o.out;
    }
}

// The master's answer, and the host's exchange line for it (a line of the unit's
// between them skipped): the unit's time that line gives, in `unitTime`.
std::string ask(harness::HostProcess &host, const std::string &command, double *unitTime)
{
    const Outcome r = host.master({command});
    EXPECT_EQ(r.status, 0) << r.err;
    static const std::regex exchange("^\".*  unit at ([0-9]+\\.[0-9]) s, (running|stopped).*$");
    for (int i = 0; i < 20; ++i) {
        const std::string line = host.nextLine();
        std::smatch m;
        if (std::regex_match(line, m, exchange)) {
            *unitTime = std::stod(m[1]);
            break;
        }
        if (line.rfind("unit at ", 0) != 0) {
            ADD_FAILURE() << "not a line of the unit's: " << line;
            break;
        }
    }
    return r.out.empty() ? r.out : r.out.substr(0, r.out.size() - 1);
}

// A control line on --stdin, and the host's line for it.
std::string control(harness::HostProcess &host, const std::string &line)
{
    host.process->writeStdin(line + "\n");
    return host.nextLine();
}

// A forced alarm holds over exchanges and the unit's steps until it is released; a
// sensor that fails open reads the largest value its reply shows, until it is ok.
TEST(HostUnitOperations, ForcedAlarmAndFailedSensorAsTheMasterReadsThem)
{
    harness::HostProcess b({"--simulate", "--speed", "50"});
    ASSERT_FALSE(b.path.empty()) << b.process->stderrText();
    double unitTime = -1;
    const std::string none = "RAM1 alarm code AM0000: no alarm bit in the code";
    EXPECT_EQ(ask(b, "RAM1", &unitTime), none);
    static const std::regex forced("^unit at [0-9]+\\.[0-9] s, stopped: alarm_1 forced to 1$");
    const std::string said = control(b, "force alarm_1 1");
    EXPECT_TRUE(std::regex_match(said, forced)) << said;
    EXPECT_EQ(ask(b, "RAM1", &unitTime), "RAM1 alarm code AM0008: code bits for alarm 1");
    const double from = unitTime;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;  // a hung run only
    while (unitTime - from < 3 && std::chrono::steady_clock::now() < giveUp)
        ASSERT_EQ(ask(b, "ERR1", &unitTime), "ERR1 status ! (an alarm is set)") << "at " << unitTime << " s";
    EXPECT_GE(unitTime - from, 3);
    EXPECT_TRUE(std::regex_match(control(b, "release alarm_1"),
                                 std::regex("^unit at [0-9]+\\.[0-9] s, stopped: alarm_1 released$")));
    EXPECT_EQ(ask(b, "RAM1", &unitTime), none);

    EXPECT_TRUE(std::regex_match(control(b, "sensor rtv1 open"),
                                 std::regex("^unit at [0-9]+\\.[0-9] s, stopped: rtv1 open$")));
    EXPECT_EQ(ask(b, "RTV1", &unitTime), "RTV1 temperature 99.9 °C");
    EXPECT_EQ(ask(b, "RTI1", &unitTime), "RTI1 temperature 19.5 °C");
    EXPECT_TRUE(std::regex_match(control(b, "sensor rtv1 ok"),
                                 std::regex("^unit at [0-9]+\\.[0-9] s, stopped: rtv1 restored$")));
    EXPECT_EQ(ask(b, "RTV1", &unitTime), "RTV1 temperature 20.0 °C");

    b.process->writeStdin("force alarm_4 1\n");
    EXPECT_EQ(b.process->readStderrLine().value_or("(none)"),
              "quorvane-host: ignored 'force alarm_4 1': use 'force ALARM 0|1', ALARM alarm_1, alarm_2, alarm_3, "
              "alarm_6, alarm_7 or alarm_8");
    b.process->signal(SIGINT);
    EXPECT_EQ(b.process->finish(), 0);
}

} // namespace
