// The simulated unit's model on its own, with time stepped by the test: each case a
// run of requests, set values and steps from a fresh unit, then the registers the
// driver would read. The expected values are the model's equations worked by hand
// (ambient 20.0, time constant 30 s, pump 2 s, running flow 12.5, pressure 2.3 by
// default).

#include "interface/register_map.h"
#include "tools/unit/model.h"

#include <gtest/gtest.h>

#include <array>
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

const Case kCases[] = {
    // Stopped it stays at ambient; RTI1 reads 0.5 below.
    {"stopped_at_ambient", {}, {advance(10)}, {200, 195, 0, 0, 0, false, {}}},
    // 50 - 30 e^-1 = 38.96 after one time constant; flow and pressure are up by then.
    {"lag_one_time_constant", {}, {kStart, set(50), advance(30)}, {390, 385, 125, 23, 500, true, {}}},
    // The same thirty steps of a second land where one of thirty seconds does.
    {"lag_in_short_steps", {}, {kStart, set(50), advance(1, 30)}, {390, 385, 125, 23, 500, true, {}}},
    // 50 - 30 e^-3 = 48.51.
    {"lag_three_time_constants", {}, {kStart, set(50), advance(90)}, {485, 480, 125, 23, 500, true, {}}},
    {"lag_of_another_time_constant", {{unit::TimeConstant, 60}}, {kStart, set(50), advance(60)},
     {390, 385, 125, 23, 500, true, {}}},
    // Two seconds, one pump time constant: 12.5 (1 - e^-1) = 7.90, 2.3 (1 - e^-1) = 1.45;
    // the set value taken is still 0: 20 e^(-2/30) = 18.71.
    {"flow_and_pressure_rise", {}, {kStart, advance(2)}, {187, 182, 79, 15, 0, true, {}}},
    {"rti1_offset", {{unit::Rti1Offset, 2.5}}, {advance(1)}, {200, 225, 0, 0, 0, false, {}}},
    // Stopped after settling at 50: 20 + 30 e^-1 = 31.04 after one ambient time
    // constant, flow and pressure back at 0.
    {"stop_drifts_to_ambient", {}, {kStart, set(50), advance(600), kStop, advance(120)},
     {310, 305, 0, 0, 500, false, {}}},
    {"stop_wins_over_start", {}, {{Step::StartAndStop}, advance(5)}, {200, 195, 0, 0, 0, false, {}}},
    // Limits 0.0..80.0: both ends are taken.
    {"set_high_limit_taken", {}, {set(80)}, {200, 195, 0, 0, 800, false, {}}},
    {"set_low_limit_taken", {}, {set(50), set(0)}, {200, 195, 0, 0, 0, false, {}}},
    {"set_above_refused", {}, {set(50), set(80.1)}, {200, 195, 0, 0, 500, false, {kAlarm3Bit}}},
    {"set_below_refused", {}, {set(50), set(-0.1)}, {200, 195, 0, 0, 500, false, {kAlarm3Bit}}},
    {"refused_cleared_by_a_value_taken", {}, {set(95), set(10)}, {200, 195, 0, 0, 100, false, {}}},
    {"refused_on_its_own_bit", {{unit::RefusedSetAlarm, kAlarm7Bit}}, {set(95)}, {200, 195, 0, 0, 0, false, {kAlarm7Bit}}},
    {"other_limits", {{unit::SetLow, -40}, {unit::SetHigh, -10}}, {set(-25), set(-5)},
     {200, 195, 0, 0, -250, false, {kAlarm3Bit}}},
    // 99 - 79 e^-1 = 69.94 passes 60.
    {"high_temperature_raised", {{unit::SetHigh, 99}, {unit::HighTemperature, 60}}, {kStart, set(99), advance(30)},
     {699, 694, 125, 23, 990, true, {kAlarm1Bit}}},
    // Then 20 + 49.94 e^-0.25 = 58.89: below 60 but not below 60 - 5, still raised ...
    {"high_temperature_held_by_hysteresis",
     {{unit::SetHigh, 99}, {unit::HighTemperature, 60}, {unit::Hysteresis, 5}},
     {kStart, set(99), advance(30), kStop, advance(30)}, {589, 584, 0, 0, 990, false, {kAlarm1Bit}}},
    // ... and 20 + 49.94 e^-0.5 = 50.29 clears it.
    {"high_temperature_cleared", {{unit::SetHigh, 99}, {unit::HighTemperature, 60}, {unit::Hysteresis, 5}},
     {kStart, set(99), advance(30), kStop, advance(60)}, {503, 498, 0, 0, 990, false, {}}},
    {"high_temperature_on_its_own_bit",
     {{unit::SetHigh, 99}, {unit::HighTemperature, 60}, {unit::HighTemperatureAlarm, kAlarm8Bit}},
     {kStart, set(99), advance(30)}, {699, 694, 125, 23, 990, true, {kAlarm8Bit}}},
    // A flow that stays below 1.0: judged only once it has run 10 s. 0.5 (1 - e^-4.5);
    // 20 e^(-9/30) = 14.82.
    {"low_flow_not_yet_judged", {{unit::RunningFlow, 0.5}}, {kStart, advance(9)}, {148, 143, 5, 23, 0, true, {}}},
    {"low_flow_raised", {{unit::RunningFlow, 0.5}}, {kStart, advance(11)}, {139, 134, 5, 23, 0, true, {kAlarm2Bit}}},
    {"low_flow_cleared_by_stop", {{unit::RunningFlow, 0.5}}, {kStart, advance(11), kStop},
     {139, 134, 5, 23, 0, false, {}}},
    {"low_flow_not_while_stopped", {{unit::RunningFlow, 0.5}}, {advance(30)}, {200, 195, 0, 0, 0, false, {}}},
    // Two conditions on one bit: it holds while either does.
    {"two_alarms_one_bit", {{unit::RunningFlow, 0.5}, {unit::RefusedSetAlarm, kAlarm2Bit}},
     {kStart, advance(11), set(95), kStop}, {139, 134, 5, 23, 0, false, {kAlarm2Bit}}},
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
    };
    for (const auto &v : kValues) {
        unit::Parameters p;
        const std::string why = p.set(v.id, v.value);
        EXPECT_EQ(why.empty(), v.taken) << unit::parameters()[v.id].name << " " << v.value << ": " << why;
        EXPECT_EQ(p[v.id], v.taken ? v.value : unit::parameters()[v.id].defaultValue);
    }
    unit::Parameters p;
    EXPECT_EQ(p.inconsistency(), "");
    ASSERT_EQ(p.set(unit::SetLow, 85), "");
    EXPECT_EQ(p.inconsistency(), "set_low 85 is above set_high 80");
    // The table is in id order and every name is found.
    for (std::size_t i = 0; i < unit::parameters().size(); ++i) {
        EXPECT_EQ(unit::parameters()[i].id, unit::ParameterId(i));
        EXPECT_EQ(unit::findParameter(unit::parameters()[i].name), &unit::parameters()[i]);
    }
}

} // namespace
