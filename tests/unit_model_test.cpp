// The simulated unit's model on its own, with time stepped by the test: each case a
// run of requests, set values and steps from a fresh unit, then the registers the
// driver would read. The expected values are the model's equations worked by hand
// (ambient 20.0, time constant 30 s at the rated flow 12.5, pump 2 s, running flow
// 12.5, pressure 2.3 by default).

#include "interface/register_map.h"
#include "tools/unit/model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

using namespace quorvane;

namespace {

struct Step {
    enum Kind { Start, Stop, StartAndStop, Set, Advance };
    Kind kind;
    double amount = 0;  // degrees for Set, seconds for Advance
    int times = 1;      // Advance: this many steps of `amount`
};

struct Expected {
    int rtv1, rti1, flow, pressure, setTaken;  // words 2, 0, 6, 4, 21 in tenths
    bool running;
    std::set<int> alarms;  // the alarm bits that hold 1
};

struct Case {
    const char *name;
    std::vector<std::pair<unit::ParameterId, double>> parameters;
    std::vector<Step> steps;
    Expected expected;
};

const Step kStart{Step::Start};
const Step kStop{Step::Stop};
Step set(double v) { return {Step::Set, v}; }
Step advance(double seconds, int times = 1) { return {Step::Advance, seconds, times}; }

// Without a preset the set value taken at start is the ambient temperature, 20.0, so a
// start alone leaves the temperature there. The pump reaches its flow within a few of
// its 2 s time constants; "advance(20)" first lets it settle (12.5 e^-10 short of it),
// so that the lag after is the full flow's.
const Step kSettle{Step::Advance, 20};

const Case kCases[] = {
    // Stopped it stays at ambient; RTI1 reads 0.5 below.
    {"stopped_at_ambient", {}, {advance(10)}, {200, 195, 0, 0, 200, false, {}}},
    {"start_holds_at_ambient", {}, {kStart, advance(30)}, {200, 195, 125, 23, 200, true, {}}},
    // At full flow, 50 - 30 e^-1 = 38.96 after one time constant.
    {"lag_one_time_constant", {}, {kStart, kSettle, set(50), advance(30)}, {390, 385, 125, 23, 500, true, {}}},
    // The same thirty steps of a second land where one of thirty seconds does.
    {"lag_in_short_steps", {}, {kStart, kSettle, set(50), advance(1, 30)}, {390, 385, 125, 23, 500, true, {}}},
    // 50 - 30 e^-3 = 48.51.
    {"lag_three_time_constants", {}, {kStart, kSettle, set(50), advance(90)}, {485, 480, 125, 23, 500, true, {}}},
    {"lag_of_another_time_constant", {{unit::TimeConstant, 60}}, {kStart, kSettle, set(50), advance(60)},
     {390, 385, 125, 23, 500, true, {}}},
    // The flow carries the heat. From a standing pump the flow's integral over 30 s is
    // 12.5 (30 - 2 (1 - e^-15)) = 350 L/min s, 28 s of full flow: 50 - 30 e^(-28/30)
    // = 38.20; in short steps, as the flow rises between them, the same.
    {"pump_rising_carries_less", {}, {kStart, set(50), advance(30)}, {382, 377, 125, 23, 500, true, {}}},
    {"pump_rising_in_short_steps", {}, {kStart, set(50), advance(0.5, 60)}, {382, 377, 125, 23, 500, true, {}}},
    // Half the rated flow: one time constant's lag takes twice as long, 60 s.
    {"half_flow_lags_twice_as_long", {{unit::RunningFlow, 6.2}, {unit::RatedFlow, 12.4}},
     {kStart, kSettle, set(50), advance(60)}, {390, 385, 62, 23, 500, true, {}}},
    {"rated_flow_twice_the_flow", {{unit::RatedFlow, 25}}, {kStart, kSettle, set(50), advance(60)},
     {390, 385, 125, 23, 500, true, {}}},
    // A pump of 0.5 L/min hardly moves it: 50 - 30 e^(-0.5 x 30 / (12.5 x 30)) = 21.18
    // (and the low-flow alarm holds).
    {"weak_pump_hardly_follows", {{unit::RunningFlow, 0.5}}, {kStart, kSettle, set(50), advance(30)},
     {212, 207, 5, 23, 500, true, {kAlarm2Bit}}},
    // Stopped, a set value is taken but not followed.
    {"stopped_does_not_follow", {}, {set(50), advance(30)}, {200, 195, 0, 0, 500, false, {}}},
    // Two seconds, one pump time constant: 12.5 (1 - e^-1) = 7.90, 2.3 (1 - e^-1) = 1.45.
    {"flow_and_pressure_rise", {}, {kStart, advance(2)}, {200, 195, 79, 15, 200, true, {}}},
    {"rti1_offset", {{unit::Rti1Offset, 2.5}}, {advance(1)}, {200, 225, 0, 0, 200, false, {}}},
    // Stopped after settling at 50: 20 + 30 e^-1 = 31.04 after one ambient time
    // constant, flow and pressure back at 0.
    {"stop_drifts_to_ambient", {}, {kStart, kSettle, set(50), advance(600), kStop, advance(120)},
     {310, 305, 0, 0, 500, false, {}}},
    {"stop_wins_over_start", {}, {{Step::StartAndStop}, advance(5)}, {200, 195, 0, 0, 200, false, {}}},
    // Limits 0.0..80.0: both ends are taken.
    {"set_high_limit_taken", {}, {set(80)}, {200, 195, 0, 0, 800, false, {}}},
    {"set_low_limit_taken", {}, {set(50), set(0)}, {200, 195, 0, 0, 0, false, {}}},
    {"set_above_refused", {}, {set(50), set(80.1)}, {200, 195, 0, 0, 500, false, {kAlarm3Bit}}},
    {"set_below_refused", {}, {set(50), set(-0.1)}, {200, 195, 0, 0, 500, false, {kAlarm3Bit}}},
    {"refused_cleared_by_a_value_taken", {}, {set(95), set(10)}, {200, 195, 0, 0, 100, false, {}}},
    {"refused_on_its_own_bit", {{unit::RefusedSetAlarm, kAlarm7Bit}}, {set(95)},
     {200, 195, 0, 0, 200, false, {kAlarm7Bit}}},
    {"other_limits", {{unit::Ambient, -20}, {unit::SetLow, -40}, {unit::SetHigh, -10}}, {set(-25), set(-5)},
     {-200, -205, 0, 0, -250, false, {kAlarm3Bit}}},
    // 99 - 79 e^-1 = 69.94 passes 60.
    {"high_temperature_raised", {{unit::SetHigh, 99}, {unit::HighTemperature, 60}},
     {kStart, kSettle, set(99), advance(30)}, {699, 694, 125, 23, 990, true, {kAlarm1Bit}}},
    // Then 20 + 49.94 e^-0.25 = 58.89: below 60 but not below 60 - 5, still raised ...
    {"high_temperature_held_by_hysteresis",
     {{unit::SetHigh, 99}, {unit::HighTemperature, 60}, {unit::Hysteresis, 5}},
     {kStart, kSettle, set(99), advance(30), kStop, advance(30)}, {589, 584, 0, 0, 990, false, {kAlarm1Bit}}},
    // ... and 20 + 49.94 e^-0.5 = 50.29 clears it.
    {"high_temperature_cleared", {{unit::SetHigh, 99}, {unit::HighTemperature, 60}, {unit::Hysteresis, 5}},
     {kStart, kSettle, set(99), advance(30), kStop, advance(60)}, {503, 498, 0, 0, 990, false, {}}},
    {"high_temperature_on_its_own_bit",
     {{unit::SetHigh, 99}, {unit::HighTemperature, 60}, {unit::HighTemperatureAlarm, kAlarm8Bit}},
     {kStart, kSettle, set(99), advance(30)}, {699, 694, 125, 23, 990, true, {kAlarm8Bit}}},
    // A flow that stays below 1.0: judged only once it has run 10 s. 0.5 (1 - e^-4.5).
    {"low_flow_not_yet_judged", {{unit::RunningFlow, 0.5}}, {kStart, advance(9)}, {200, 195, 5, 23, 200, true, {}}},
    {"low_flow_raised", {{unit::RunningFlow, 0.5}}, {kStart, advance(11)}, {200, 195, 5, 23, 200, true, {kAlarm2Bit}}},
    {"low_flow_cleared_by_stop", {{unit::RunningFlow, 0.5}}, {kStart, advance(11), kStop},
     {200, 195, 5, 23, 200, false, {}}},
    {"low_flow_not_while_stopped", {{unit::RunningFlow, 0.5}}, {advance(30)}, {200, 195, 0, 0, 200, false, {}}},
    // Two conditions on one bit: it holds while either does.
    {"two_alarms_one_bit", {{unit::RunningFlow, 0.5}, {unit::RefusedSetAlarm, kAlarm2Bit}},
     {kStart, advance(11), set(95), kStop}, {200, 195, 5, 23, 200, false, {kAlarm2Bit}}},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class UnitModelCase : public ::testing::TestWithParam<Case> {};

struct Areas {
    std::array<std::uint8_t, 256> bits{};
    std::array<std::uint16_t, 64> words{};
    unit::Areas view() { return {bits.data(), words.data()}; }
    // As the host does after each frame, telling the model.
    void clearRequests(unit::Model &model)
    {
        bits[kStartRequestBit] = bits[kStopRequestBit] = bits[kSet1MarkBit] = 0;
        model.requestsCleared();
    }
};

TEST_P(UnitModelCase, RegistersAfterTheSteps)
{
    const Case &c = GetParam();
    unit::Parameters parameters;
    for (const auto &p : c.parameters)
        ASSERT_EQ(parameters.set(p.first, p.second), "");
    Areas areas;
    unit::Model model(parameters, 7);
    model.begin(areas.view());
    for (const Step &s : c.steps) {
        switch (s.kind) {
        case Step::Start:
            areas.bits[kStartRequestBit] = 1;
            break;
        case Step::Stop:
            areas.bits[kStopRequestBit] = 1;
            break;
        case Step::StartAndStop:
            areas.bits[kStartRequestBit] = areas.bits[kStopRequestBit] = 1;
            break;
        case Step::Set:
            areas.words[kSetValueWord] = std::uint16_t(std::int16_t(s.amount * 10 + (s.amount < 0 ? -0.5 : 0.5)));
            areas.bits[kSet1MarkBit] = 1;
            break;
        case Step::Advance:
            for (int i = 0; i < s.times; ++i)
                model.advance(s.amount, areas.view());
            continue;
        }
        const Areas requested = areas;
        model.take(areas.view());
        // The unit leaves the requests and the mark as they were; the host clears them.
        for (int bit : {kStartRequestBit, kStopRequestBit, kSet1MarkBit})
            EXPECT_EQ(areas.bits[bit], requested.bits[bit]) << "bit " << bit;
        areas.clearRequests(model);
    }
    const Expected &e = c.expected;
    EXPECT_EQ(std::int16_t(areas.words[kRtv1TemperatureWord]), e.rtv1);
    EXPECT_EQ(std::int16_t(areas.words[kRti1TemperatureWord]), e.rti1);
    EXPECT_EQ(areas.words[kRfv1FlowWord], e.flow);
    EXPECT_EQ(areas.words[kRpv1PressureWord], e.pressure);
    EXPECT_EQ(std::int16_t(areas.words[kRts1TemperatureWord]), e.setTaken);
    EXPECT_EQ(model.running(), e.running);
    for (int bit : {kAlarm1Bit, kAlarm2Bit, kAlarm3Bit, kAlarm6Bit, kAlarm7Bit, kAlarm8Bit})
        EXPECT_EQ(areas.bits[bit], e.alarms.count(bit) ? 1 : 0) << "alarm bit " << bit;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnitModelCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// What the host reports of an exchange: the request taken and whether the unit ran.
TEST(UnitModel, TakenSaysWhatHappened)
{
    Areas areas;
    unit::Model model(unit::Parameters(), 1);
    model.begin(areas.view());
    EXPECT_FALSE(model.take(areas.view()).any());
    areas.bits[kStartRequestBit] = 1;
    unit::Taken t = model.take(areas.view());
    EXPECT_EQ(t.run, unit::Taken::Start);
    EXPECT_FALSE(t.wasRunning);
    areas.clearRequests(model);
    areas.bits[kStartRequestBit] = 1;
    EXPECT_TRUE(model.take(areas.view()).wasRunning);
    areas.clearRequests(model);
    areas.words[kSetValueWord] = std::uint16_t(-250);
    areas.bits[kSet1MarkBit] = 1;
    t = model.take(areas.view());
    EXPECT_TRUE(t.setValue);
    EXPECT_FALSE(t.accepted);
    EXPECT_DOUBLE_EQ(t.value, -25.0);
    areas.clearRequests(model);
    // The running time restarts at a start from stopped, not at a second start.
    model.advance(5, areas.view());
    areas.bits[kStartRequestBit] = 1;
    model.take(areas.view());
    EXPECT_DOUBLE_EQ(model.runningFor(), 5);
    EXPECT_DOUBLE_EQ(model.time(), 5);
}

// A request left set (the host keeping its marks) is taken once, and again only after
// it was cleared and set anew.
TEST(UnitModel, ARequestLeftSetIsTakenOnce)
{
    Areas areas;
    unit::Model model(unit::Parameters(), 1);
    model.begin(areas.view());
    areas.bits[kStartRequestBit] = 1;
    EXPECT_EQ(model.take(areas.view()).run, unit::Taken::Start);
    EXPECT_EQ(model.take(areas.view()).run, unit::Taken::NoRequest);
    areas.bits[kStopRequestBit] = 1;
    EXPECT_EQ(model.take(areas.view()).run, unit::Taken::Stop);
    EXPECT_FALSE(model.running());
    EXPECT_EQ(model.take(areas.view()).run, unit::Taken::NoRequest);
    areas.clearRequests(model);
    EXPECT_EQ(model.take(areas.view()).run, unit::Taken::NoRequest);
    areas.bits[kStartRequestBit] = 1;
    EXPECT_EQ(model.take(areas.view()).run, unit::Taken::Start);
    EXPECT_TRUE(model.running());
}

// Noise stays within its amplitude around the model's temperature, and one seed gives
// one sequence: a run can be repeated.
TEST(UnitModel, NoiseIsBoundedAndSeeded)
{
    unit::Parameters parameters;
    ASSERT_EQ(parameters.set(unit::Noise, 0.5), "");
    const auto run = [&](std::uint32_t seed) {
        Areas areas;
        unit::Model model(parameters, seed);
        model.begin(areas.view());
        std::vector<int> seen;
        std::set<int> distinct;
        for (int i = 0; i < 200; ++i) {
            model.advance(1, areas.view());
            const int tenths = std::int16_t(areas.words[kRtv1TemperatureWord]);
            EXPECT_LE(std::abs(tenths - 200), 5) << "step " << i;
            seen.push_back(tenths);
            seen.push_back(std::int16_t(areas.words[kRti1TemperatureWord]));
            distinct.insert(tenths);
        }
        EXPECT_GE(distinct.size(), 8u) << "the noise should take most of its range";
        return seen;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

// Values out of range, and alarm bits the driver does not read, are refused.
TEST(UnitParameters, RangesAndAlarmBits)
{
    const struct {
        unit::ParameterId id;
        double value;
        bool taken;
    } kValues[] = {
        {unit::TimeConstant, 0.1, true},       {unit::TimeConstant, 0.0, false},
        {unit::RunningFlow, 99.9, true},       {unit::RunningFlow, 100.0, false},
        {unit::RunningPressure, 10.0, false},  {unit::Noise, -0.1, false},
        {unit::SetHigh, 99.9, true},           {unit::SetLow, -100, false},
        {unit::HighTemperatureAlarm, 6, true}, {unit::HighTemperatureAlarm, 4, false},
        {unit::LowFlowAlarm, 5, false},        {unit::RefusedSetAlarm, 8, true},
        {unit::RefusedSetAlarm, 0, false},     {unit::RefusedSetAlarm, 2.5, false},
        // One decimal, as word presets take.
        {unit::Ambient, 20.1, true},           {unit::Ambient, 20.05, false},
        {unit::TimeConstant, 0.15, false},     {unit::SetHigh, -99.9, true},
        {unit::FlowNoise, 10.0, true},         {unit::FlowNoise, 10.1, false},
        {unit::PressureNoise, 1.0, true},      {unit::PressureNoise, 1.1, false},
        {unit::RatedFlow, 0.0, false},         {unit::RatedFlow, 0.1, true},
    };
    for (const auto &v : kValues) {
        unit::Parameters p;
        const std::string why = p.set(v.id, v.value);
        EXPECT_EQ(why.empty(), v.taken) << unit::parameters()[v.id].name << " " << v.value << ": " << why;
        EXPECT_EQ(p[v.id], v.taken ? v.value : unit::parameters()[v.id].defaultValue);
    }
    EXPECT_EQ(unit::Parameters().set(unit::Ambient, 20.05), "20.05 has more than one decimal");
    // The table is in id order and every name is found.
    for (std::size_t i = 0; i < unit::parameters().size(); ++i) {
        EXPECT_EQ(unit::parameters()[i].id, unit::ParameterId(i));
        EXPECT_EQ(unit::findParameter(unit::parameters()[i].name), &unit::parameters()[i]);
    }
}

// Parameters that do not go together: each case's message and the names it gives.
// The temperature runs between the ambient and the set limits, a reading adds its
// noise (and RTI1 its offset), and a reply shows -99.9..99.9 °C, 0.0..99.9 L/min and
// 0.0..9.9 bar.
struct ConflictCase {
    const char *name;
    std::vector<std::pair<unit::ParameterId, double>> parameters;
    double presetSetValue;  // NAN: none
    std::string message;
    std::vector<std::string> names;
};

const ConflictCase kConflicts[] = {
    {"defaults", {}, NAN, "", {}},
    {"limits_crossed", {{unit::SetLow, 85}}, NAN, "set_low 85.0 is above set_high 80.0", {"set_low", "set_high"}},
    {"preset_set_value_above", {}, 95, "the set value at start, rts1_temperature 95.0, is outside set_low..set_high 0.0..80.0",
     {"rts1_temperature", "set_low", "set_high"}},
    {"preset_set_value_at_a_limit", {}, 80, "", {}},
    {"ambient_outside_without_preset", {{unit::SetLow, 30}}, NAN,
     "ambient 20.0, the set value at start without a rts1_temperature preset, is outside set_low..set_high 30.0..80.0",
     {"ambient", "set_low", "set_high"}},
    {"ambient_outside_with_preset", {{unit::SetLow, 30}}, 40, "", {}},
    {"ambient_and_noise", {{unit::Ambient, 99.9}, {unit::SetHigh, 99.9}, {unit::Noise, 10}}, NAN,
     "ambient 99.9 and noise 10.0 can read 109.9 °C on RTV1, past the -99.9..99.9 a reply shows", {"ambient", "noise"}},
    {"set_high_and_noise", {{unit::SetHigh, 99.4}, {unit::Noise, 0.5}}, NAN, "", {}},
    {"set_high_and_more_noise", {{unit::SetHigh, 99.5}, {unit::Noise, 0.6}}, NAN,
     "set_high 99.5 and noise 0.6 can read 100.1 °C on RTV1, past the -99.9..99.9 a reply shows", {"set_high", "noise"}},
    {"set_low_and_noise", {{unit::SetLow, -99}, {unit::Ambient, -50}, {unit::Noise, 1}}, NAN,
     "set_low -99.0 and noise 1.0 can read -100.0 °C on RTV1, past the -99.9..99.9 a reply shows", {"set_low", "noise"}},
    // RTV1 fits; RTI1 adds its offset.
    {"rti1_offset_past", {{unit::SetHigh, 99.9}, {unit::Rti1Offset, 0.5}}, NAN,
     "set_high 99.9 with rti1_offset 0.5 and noise 0.0 can read 100.4 °C on RTI1, past the -99.9..99.9 a reply shows",
     {"set_high", "rti1_offset", "noise"}},
    {"rti1_offset_below", {{unit::Ambient, -99.5}, {unit::SetLow, -99.5}}, NAN,
     "ambient -99.5 with rti1_offset -0.5 and noise 0.0 can read -100.0 °C on RTI1, past the -99.9..99.9 a reply shows",
     {"ambient", "rti1_offset", "noise"}},
    {"flow_and_noise", {{unit::RunningFlow, 95}, {unit::FlowNoise, 5}}, NAN,
     "running_flow 95.0 and flow_noise 5.0 can read 100.0 L/min, past the 99.9 a reply shows", {"running_flow", "flow_noise"}},
    {"flow_and_noise_fit", {{unit::RunningFlow, 94.9}, {unit::FlowNoise, 5}}, NAN, "", {}},
    {"pressure_and_noise", {{unit::RunningPressure, 9.5}, {unit::PressureNoise, 0.5}}, NAN,
     "running_pressure 9.5 and pressure_noise 0.5 can read 10.0 bar, past the 9.9 a reply shows",
     {"running_pressure", "pressure_noise"}},
};

class UnitConflict : public ::testing::TestWithParam<ConflictCase> {};

TEST_P(UnitConflict, NamedWithItsParameters)
{
    const ConflictCase &c = GetParam();
    unit::Parameters p;
    for (const auto &v : c.parameters)
        ASSERT_EQ(p.set(v.first, v.second), "") << unit::parameters()[v.first].name;
    const double preset = c.presetSetValue;
    const unit::Conflict conflict = p.conflict(std::isnan(preset) ? nullptr : &preset);
    EXPECT_EQ(conflict.message, c.message);
    EXPECT_EQ(conflict.names, c.names);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnitConflict, ::testing::ValuesIn(kConflicts),
                         [](const ::testing::TestParamInfo<ConflictCase> &info) { return std::string(info.param.name); });

// Flow and pressure carry noise of their own: within its amplitude of the running
// values, never below 0.0 when stopped, and drawn anew each step.
TEST(UnitModel, FlowAndPressureNoise)
{
    unit::Parameters parameters;
    ASSERT_EQ(parameters.set(unit::FlowNoise, 0.5), "");
    ASSERT_EQ(parameters.set(unit::PressureNoise, 0.2), "");
    Areas areas;
    unit::Model model(parameters, 7);
    model.begin(areas.view());
    std::set<int> flows, pressures, stoppedFlows;
    for (int i = 0; i < 100; ++i) {
        model.advance(1, areas.view());
        stoppedFlows.insert(areas.words[kRfv1FlowWord]);
    }
    areas.bits[kStartRequestBit] = 1;
    model.take(areas.view());
    model.advance(30, areas.view());  // the pump at its flow
    for (int i = 0; i < 200; ++i) {
        model.advance(1, areas.view());
        EXPECT_LE(std::abs(int(areas.words[kRfv1FlowWord]) - 125), 5) << "step " << i;
        EXPECT_LE(std::abs(int(areas.words[kRpv1PressureWord]) - 23), 2) << "step " << i;
        flows.insert(areas.words[kRfv1FlowWord]);
        pressures.insert(areas.words[kRpv1PressureWord]);
    }
    EXPECT_GE(flows.size(), 8u);
    EXPECT_GE(pressures.size(), 4u);
    // At rest the noise shows above 0.0 and is cut there.
    EXPECT_GE(stoppedFlows.size(), 4u);
    EXPECT_LE(*stoppedFlows.rbegin(), 5);
    EXPECT_EQ(*stoppedFlows.begin(), 0);
}

// The alarms judge the readings the master sees, not the model's own values: with the
// temperature settled at the threshold and the flow at its limit, only the noise moves
// the readings across, and each alarm bit follows them step by step.
TEST(UnitModel, AlarmsFollowTheReadings)
{
    unit::Parameters parameters;
    for (const auto &v : std::vector<std::pair<unit::ParameterId, double>>{
             {unit::HighTemperature, 50}, {unit::Hysteresis, 0}, {unit::Noise, 0.5}, {unit::RunningFlow, 1.0},
             {unit::RatedFlow, 1.0}, {unit::LowFlow, 1.0}, {unit::FlowNoise, 0.3}})
        ASSERT_EQ(parameters.set(v.first, v.second), "");
    Areas areas;
    unit::Model model(parameters, 7);
    model.begin(areas.view());
    areas.bits[kStartRequestBit] = 1;
    model.take(areas.view());
    areas.clearRequests(model);
    areas.words[kSetValueWord] = 500;
    areas.bits[kSet1MarkBit] = 1;
    model.take(areas.view());
    areas.clearRequests(model);
    model.advance(3600, areas.view());  // settled at 50.0 and 1.0
    ASSERT_NEAR(model.temperature(), 50.0, 1e-9);
    ASSERT_NEAR(model.flow(), 1.0, 1e-9);
    int high = areas.bits[kAlarm1Bit];
    int raised = 0, cleared = 0, lowFlow = 0;
    for (int i = 0; i < 300; ++i) {
        model.advance(1, areas.view());
        const int rtv1 = std::int16_t(areas.words[kRtv1TemperatureWord]);
        if (rtv1 > 500)
            high = 1;
        else if (rtv1 < 500)
            high = 0;
        EXPECT_EQ(areas.bits[kAlarm1Bit], high) << "step " << i << ": RTV1 reads " << rtv1;
        raised += high;
        cleared += 1 - high;
        const int flow = areas.words[kRfv1FlowWord];
        EXPECT_EQ(areas.bits[kAlarm2Bit], flow < 10 ? 1 : 0) << "step " << i << ": RFV1 reads " << flow;
        lowFlow += areas.bits[kAlarm2Bit];
    }
    EXPECT_GT(raised, 50);
    EXPECT_GT(cleared, 50);
    EXPECT_GT(lowFlow, 50);
    EXPECT_LT(lowFlow, 250);
}

// Without a preset the set value at start is the ambient temperature; a preset stays.
TEST(UnitModel, SetValueAtStart)
{
    unit::Parameters parameters;
    ASSERT_EQ(parameters.set(unit::Ambient, 18.5), "");
    Areas fresh;
    unit::Model(parameters, 1).begin(fresh.view());
    EXPECT_EQ(std::int16_t(fresh.words[kRts1TemperatureWord]), 185);
    Areas preset;
    preset.words[kRts1TemperatureWord] = 420;
    unit::Model(parameters, 1).begin(preset.view(), true);
    EXPECT_EQ(std::int16_t(preset.words[kRts1TemperatureWord]), 420);
}

} // namespace
