// Sensor failures and forced alarm bits over the model, with time stepped by the
// test: each case a run of control lines and steps from a fresh unit, then the words
// and alarm bits the driver would read. Untouched, the unit reads ambient 20.0 (RTV1
// 200, RTI1 195), and a start alone holds it there (the set value at start is the
// ambient). Running at set value 50, the flow carries the heat: with the pump's rise the
// flow's integral over t seconds is Q = 12.5 t - 25 (1 - e^(-t/2)), and T = 50 - 30
// e^(-Q/375): 27.03 after 10 s, 38.20 after 30, 45.66 after 60, 48.40 after 90. The flow
// is 12.5 (1 - e^(-t/2)) and the pressure 2.3 (1 - e^(-t/2)).

#include "interface/register_map.h"
#include "tools/unit/stepper.h"
#include "tools/unit/unit_controls.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

struct Areas {
    std::array<std::uint8_t, 256> bits{};
    std::array<std::uint16_t, 64> words{};
    unit::Areas view() { return {bits.data(), words.data()}; }
};

// A control line, "start", "set V" or "+SECONDS" (that many one-second steps).
using Script = std::vector<std::string>;

struct Case {
    const char *name;
    std::vector<std::pair<unit::ParameterId, double>> parameters;
    Script script;
    int rtv1, rti1, flow, pressure;  // words 2, 0, 6, 4
    std::set<int> alarms;            // the alarm bits that hold 1
    const char *active;              // Overrides::active at the end
};

const Case kCases[] = {
    // Stuck at the reading it had when it failed, while the unit warms under it.
    {"stuck_holds_its_reading", {}, {"start", "set 50", "+30", "sensor rtv1 stuck", "+60"},
     382, 479, 125, 23, {}, "rtv1 stuck"},
    {"stuck_for_a_while", {}, {"start", "set 50", "+30", "sensor rtv1 stuck for 30s", "+60"},
     484, 479, 125, 23, {}, ""},
    {"stuck_until_ok", {}, {"start", "set 50", "+30", "sensor rti1 stuck", "+30", "sensor rti1 ok"},
     457, 452, 125, 23, {}, ""},
    // An open circuit reads the largest value its reply shows.
    {"open_temperature", {}, {"sensor rtv1 open", "+1"}, 999, 195, 0, 0, {kAlarm1Bit}, "rtv1 open"},
    {"open_flow_and_pressure", {}, {"sensor rfv1 open", "sensor rpv1 open", "+1"}, 200, 195, 999, 99, {},
     "rfv1 open, rpv1 open"},
    {"open_then_restored", {}, {"sensor rpv1 open for 2s", "+1", "start", "+2"}, 200, 195, 79, 15, {}, ""},
    // The unit judges its alarms on what its sensors read, as a master sees it: an
    // open RTV1 reads past high_temperature (above: 99.9 past 90) until it reads the
    // unit again, a stuck one hides the warming under it (27.0 at 10 s, while T passes
    // 40 at 22.8 s), an open RFV1 hides a weak pump and a stuck one at 0.0 shows one.
    {"open_alarm_clears_when_restored", {}, {"sensor rtv1 open", "+5", "sensor rtv1 ok", "+1"}, 200, 195, 0, 0,
     {}, ""},
    {"stuck_hides_the_heat", {{unit::HighTemperature, 40}}, {"start", "set 50", "+10", "sensor rtv1 stuck", "+80"},
     270, 479, 125, 23, {}, "rtv1 stuck"},
    {"open_flow_hides_a_low_flow", {{unit::RunningFlow, 0.5}}, {"sensor rfv1 open", "start", "+20"}, 200, 195, 999, 23,
     {}, "rfv1 open"},
    {"stuck_flow_shows_a_low_flow", {}, {"sensor rfv1 stuck", "start", "+20"}, 200, 195, 0, 23, {kAlarm2Bit},
     "rfv1 stuck"},
    // A forced bit holds against the model's judgement, both ways.
    {"forced_set_stays", {}, {"force alarm_1 1", "+100"}, 200, 195, 0, 0, {kAlarm1Bit}, "alarm_1 forced 1"},
    {"forced_by_index", {}, {"force 7 1", "+1"}, 200, 195, 0, 0, {kAlarm7Bit}, "alarm_7 forced 1"},
    {"forced_clear_stays", {}, {"set 95", "force alarm_3 0", "+10"}, 200, 195, 0, 0, {}, "alarm_3 forced 0"},
    // Released, the model's bit is judged again and a bit of no condition goes back.
    {"released_to_the_model", {}, {"set 95", "force alarm_3 0", "+1", "release alarm_3"}, 200, 195, 0, 0,
     {kAlarm3Bit}, ""},
    {"released_to_its_old_value", {}, {"force alarm_6 1", "+1", "release alarm_6", "+1"}, 200, 195, 0, 0, {}, ""},
    // A parameter changed while running: the next steps follow it.
    {"ambient_changed", {}, {"unit ambient=30", "+120"}, 263, 258, 0, 0, {}, ""},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class UnitOverridesCase : public ::testing::TestWithParam<Case> {};

void run(unit::Model &model, Areas &areas, const std::string &step)
{
    unit::Areas view = areas.view();
    if (step == "start") {
        areas.bits[kStartRequestBit] = 1;
        model.take(view);
    } else if (step.rfind("set ", 0) == 0) {
        areas.words[kSetValueWord] = std::uint16_t(std::stoi(step.substr(4)) * 10);
        areas.bits[kSet1MarkBit] = 1;
        model.take(view);
    } else if (step[0] == '+') {
        for (int i = 0; i < std::stoi(step.substr(1)); ++i)
            model.advance(1, view);
    } else {
        const unit::ControlOutcome out = unit::unitControl(step, &model, &view);
        ASSERT_TRUE(out.known) << step;
        ASSERT_EQ(out.error, "") << step;
    }
}

TEST_P(UnitOverridesCase, RegistersAfterTheSteps)
{
    const Case &c = GetParam();
    unit::Parameters parameters;
    for (const auto &p : c.parameters)
        ASSERT_EQ(parameters.set(p.first, p.second), "");
    Areas areas;
    unit::Model model(parameters, 7);
    model.begin(areas.view());
    for (const std::string &step : c.script)
        run(model, areas, step);
    EXPECT_EQ(std::int16_t(areas.words[kRtv1TemperatureWord]), c.rtv1);
    EXPECT_EQ(std::int16_t(areas.words[kRti1TemperatureWord]), c.rti1);
    EXPECT_EQ(areas.words[kRfv1FlowWord], c.flow);
    EXPECT_EQ(areas.words[kRpv1PressureWord], c.pressure);
    for (int bit : {kAlarm1Bit, kAlarm2Bit, kAlarm3Bit, kAlarm6Bit, kAlarm7Bit, kAlarm8Bit})
        EXPECT_EQ(areas.bits[bit], c.alarms.count(bit) ? 1 : 0) << "alarm bit " << bit;
    EXPECT_EQ(model.overrides().active(model.time()), c.active);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnitOverridesCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A noise burst stays within its amplitude around the reading, takes most of that
// range, leaves the other sensors alone, ends on time, and repeats with the seed.
TEST(UnitOverrides, NoiseBurstIsBoundedTimedAndSeeded)
{
    const auto run = [](std::uint32_t seed) {
        Areas areas;
        unit::Model model(unit::Parameters(), seed);
        model.begin(areas.view());
        unit::Areas view = areas.view();
        EXPECT_EQ(unit::unitControl("sensor rtv1 noise 2.5 for 50s", &model, &view).error, "");
        std::vector<int> seen;
        std::set<int> distinct;
        for (int i = 0; i < 60; ++i) {
            model.advance(1, view);
            const int tenths = std::int16_t(areas.words[kRtv1TemperatureWord]);
            EXPECT_EQ(std::int16_t(areas.words[kRti1TemperatureWord]), 195) << "step " << i;
            if (i < 49) {
                EXPECT_LE(std::abs(tenths - 200), 25) << "step " << i;
                distinct.insert(tenths);
            } else {
                EXPECT_EQ(tenths, 200) << "step " << i;
            }
            seen.push_back(tenths);
        }
        EXPECT_GE(distinct.size(), 20u) << "the burst should take most of its range";
        return seen;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

// A burst larger than the room left stays within what a reply shows, as an open
// circuit does: past 99.9 a reply would wrap. Each sensor bursts by up to 100 around
// readings of 20.0, 19.5, 0.0 and 0.0, so it meets its ends; flow and pressure never
// go below 0.0.
TEST(UnitOverrides, NoiseBurstStaysWithinWhatAReplyShows)
{
    Areas areas;
    unit::Model model(unit::Parameters(), 7);
    model.begin(areas.view());
    unit::Areas view = areas.view();
    for (const unit::Sensor &s : unit::kSensors)
        ASSERT_EQ(unit::unitControl(std::string("sensor ") + s.name + " noise 100", &model, &view).error, "");
    std::set<int> ends[unit::kSensorCount];
    for (int i = 0; i < 200; ++i) {
        model.advance(0.1, view);
        for (int k = 0; k < unit::kSensorCount; ++k) {
            const unit::Sensor &s = unit::kSensors[k];
            const int read = s.isSigned ? int(std::int16_t(areas.words[s.word])) : int(areas.words[s.word]);
            const int low = s.isSigned ? -999 : 0, high = s.word == kRpv1PressureWord ? 99 : 999;
            ASSERT_GE(read, low) << s.name << " step " << i;
            ASSERT_LE(read, high) << s.name << " step " << i;
            if (read == low || read == high)
                ends[k].insert(read);
        }
    }
    for (int k = 0; k < unit::kSensorCount; ++k)
        EXPECT_FALSE(ends[k].empty()) << unit::kSensors[k].name << " never met the end of its range";
}

// Lines refused, each with the reason; and a line of none of these words is not known,
// so the host's other controls may take it.
TEST(UnitOverrides, RefusedLines)
{
    const struct {
        const char *line;
        const char *error;  // a part of the reason
    } kRefused[] = {
        {"force alarm_4 1", "force ALARM 0|1"},   // not an alarm bit the driver reads
        {"force alarm_1 2", "force ALARM 0|1"},
        {"force alarm_1", "force ALARM 0|1"},
        {"force gate 1", "force ALARM 0|1"},
        {"release", "release ALARM"},
        {"release alarm_1 now", "release ALARM"},
        {"sensor rtv2 open", "SENSOR rtv1"},
        {"sensor rtv1 broken", "SENSOR rtv1"},
        {"sensor rtv1 noise", "amplitude"},
        {"sensor rtv1 noise -1", "amplitude"},
        {"sensor rtv1 noise 101", "amplitude"},
        {"sensor rtv1 stuck for", "SENSOR rtv1"},
        {"sensor rtv1 stuck for 10", "bad time '10'"},
        {"sensor rtv1 stuck for 0s", "bad time '0s'"},
        {"sensor rtv1 stuck for 1h", "bad time '1h'"},
        {"sensor rtv1 ok for 10s", "SENSOR rtv1"},
        {"unit ambient", "unit PARAMETER=VALUE"},
        {"unit nothing=1", "unit PARAMETER=VALUE"},
        {"unit ambient=warm", "unit PARAMETER=VALUE"},
        {"unit ambient=150", "ambient 150 out of range"},
        {"unit set_low=90", "set_low 90.0 is above set_high 80.0"},
        {"unit low_flow_alarm=6", "low_flow_alarm names an alarm bit: it is set in [unit], before the run"},
    };
    for (const auto &r : kRefused) {
        for (bool withModel : {false, true}) {
            Areas areas;
            unit::Model model(unit::Parameters(), 1);
            model.begin(areas.view());
            unit::Areas view = areas.view();
            const unit::ControlOutcome out =
                withModel ? unit::unitControl(r.line, &model, &view) : unit::unitControl(r.line);
            EXPECT_TRUE(out.known) << r.line;
            EXPECT_NE(out.error.find(r.error), std::string::npos) << r.line << ": " << out.error;
            EXPECT_EQ(model.overrides().active(0), "") << r.line;
            EXPECT_EQ(model.parameters()[unit::SetLow], 0) << r.line;
        }
    }
    // Only against the unit as it is: an alarm that is not forced.
    Areas areas;
    unit::Model model(unit::Parameters(), 1);
    unit::Areas view = areas.view();
    EXPECT_EQ(unit::unitControl("release alarm_2").error, "");
    EXPECT_EQ(unit::unitControl("release alarm_2", &model, &view).error, "alarm_2 is not forced");
    for (const char *line : {"", "word 2=5", "forced alarm_1 1", "sensors rtv1 open"})
        EXPECT_FALSE(unit::unitControl(line).known) << line;
}

TEST(UnitOverrides, Durations)
{
    const struct {
        const char *text;
        bool taken;
        double seconds;
    } kDurations[] = {{"10s", true, 10}, {"250ms", true, 0.25}, {"1.5min", true, 90}, {"0s", true, 0},
                      {"10", false, 0},  {"s", false, 0},       {"-1s", false, 0},    {"1 s", false, 0},
                      {"1h", false, 0},  {"nans", false, 0}};
    for (const auto &d : kDurations) {
        double seconds = -1;
        EXPECT_EQ(unit::parseDuration(d.text, &seconds), d.taken) << d.text;
        if (d.taken) {
            EXPECT_DOUBLE_EQ(seconds, d.seconds) << d.text;
        }
    }
}

// A unit time in the same digits on every platform, from its milliseconds: a sum of
// steps a bit off its decimal value, or a tie, is written as the time it stands for.
TEST(UnitTime, Text)
{
    const struct {
        double seconds;
        int decimals;
        const char *text;
    } kTimes[] = {{0, 1, "0.0"},          {12.3, 1, "12.3"},       {12.25, 1, "12.25"},
                  {12.2 + 0.05, 1, "12.25"}, {0.1 + 0.2, 1, "0.3"},   {90, 1, "90.0"},
                  {14.75, 1, "14.75"},    {12.3, 3, "12.300"},     {0.0004, 1, "0.0"},
                  {7.0005, 3, "7.001"},   {123456.7, 1, "123456.7"}};
    for (const auto &t : kTimes)
        EXPECT_EQ(unit::timeText(t.seconds, t.decimals), t.text) << t.seconds;
}

} // namespace
