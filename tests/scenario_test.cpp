// Scenarios on their own: the lines refused before a run (each with its file, line and
// reason), the steps read from the rest, and a scenario played over the unit's model
// with time stepped by the test, where every step lands at its exact unit time.

#include "interface/register_map.h"
#include "tools/registers/presets.h"
#include "tools/scenario/player.h"
#include "tools/unit/stepper.h"
#include "tools/unit/unit_controls.h"
#include "tools/words/messages.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvane;
using scenario::Step;

namespace {

// The controls a host offers, as the host checks them: the registers' and the unit's.
QString check(const QString &line)
{
    const unit::ControlOutcome out = unit::unitControl(line.toStdString());
    if (out.known)
        return QString::fromStdString(out.error);
    tools::Registers scratch;
    try {
        const QString word = line.section(' ', 0, 0), rest = line.section(' ', 1);
        if (word == "word" || word == "bit")
            tools::setPreset(scratch, word == "bit" ? BitArea : WordArea, rest);
        else if (word == "gate")
            tools::setGate(scratch, rest);
        else
            return "use 'word N=V', 'bit N=V', 'gate open|closed', force, release, sensor or unit";
    } catch (const tools::Fault &f) {
        return f.message;
    }
    return {};
}

scenario::Scenario parse(const char *text)
{
    return scenario::parseScenario("run.txt", QString::fromUtf8(text), check);
}

TEST(Scenario, RefusedLines)
{
    const struct {
        const char *text;
        const char *message;  // the whole message, or its start when it ends in "..."
    } kRefused[] = {
        {"10 bit start_request=1", "run.txt:1: bad time '10': a number with s, ms or min (10s, 250ms, 1.5min)"},
        {"ten s end", "run.txt:1: bad time 'ten': a number with s, ms or min (10s, 250ms, 1.5min)"},
        {"-5s end", "run.txt:1: bad time '-5s': ..."},
        {"# set-up\n\n5s end\n6s end", "run.txt:4: a step after 'end'"},
        {"10s gate open\n5s gate closed", "run.txt:2: 5s is before the time of the line above"},
        {"5s", "run.txt:1: nothing to do at 5s"},
        {"5s end now", "run.txt:1: 'end' takes nothing after it"},
        {"5s launch", "run.txt:1: use 'word N=V', 'bit N=V', 'gate open|closed', force, release, sensor or unit"},
        {"1s word rtv1_temperature=hot", "run.txt:1: value 'hot' for rtv1_temperature is not a number ..."},
        {"1s bit nothing=1", "run.txt:1: no register named 'nothing'"},
        {"1s gate ajar", "run.txt:1: ..."},
        {"1s force alarm_4 1", "run.txt:1: use 'force ALARM 0|1', ..."},
        {"1s sensor rtv1 stuck for ever", "run.txt:1: bad time 'ever': ..."},
        {"1s unit ambient=200", "run.txt:1: ambient 200 out of range -99.9..99.9"},
        {"1s ambient 20 -> 35", "run.txt:1: a ramp is 'PARAMETER A -> B over DURATION', as 'ambient 20 -> 35 over 60s'"},
        {"1s ambient 20 to 35 over 60s", "run.txt:1: a ramp is ..."},
        {"1s ambient 20 -> 35 over 0s", "run.txt:1: a ramp takes a time above 0"},
        {"1s ambient 20 -> 35 over a while", "run.txt:1: a ramp is ..."},
        {"1s ambient 20 -> 135 over 60s", "run.txt:1: ambient 135 out of range -99.9..99.9"},
        {"1s ambient cold -> 35 over 60s", "run.txt:1: 'cold' is not a number"},
        {"1s low_flow_alarm 2 -> 3 over 60s", "run.txt:1: low_flow_alarm names an alarm bit: it cannot ramp"},
        {"1s expect rtv1_temperature", "run.txt:1: use 'expect REGISTER VALUE' or 'expect REGISTER LOW..HIGH', ..."},
        {"1s expect rtv2_temperature 25", "run.txt:1: no register named 'rtv2_temperature'"},
        {"1s expect rtv1_temperature 26..25", "run.txt:1: '26..25': the low end is above the high end"},
        {"1s expect rtv1_temperature 1..2..3", "run.txt:1: '1..2..3': a value, or for a word LOW..HIGH"},
        {"1s expect alarm_1 0..1", "run.txt:1: '0..1': a value, or for a word LOW..HIGH"},
        {"1s expect rfv1_flow -1", "run.txt:1: value -1 for rfv1_flow out of range 0.0..6553.5"},
    };
    for (const auto &r : kRefused) {
        std::string message;
        try {
            parse(r.text);
        } catch (const tools::Fault &f) {
            message = f.message.toStdString();
        }
        const std::string want = r.message;
        if (want.size() > 3 && want.compare(want.size() - 3, 3, "...") == 0)
            EXPECT_EQ(message.substr(0, want.size() - 3), want.substr(0, want.size() - 3)) << r.text;
        else
            EXPECT_EQ(message, want) << r.text;
    }
}

TEST(Scenario, StepsRead)
{
    const scenario::Scenario s = parse("# a warm-up\n"
                                       "0s   bit start_request=1   # go\n"
                                       "  +1.5s word set_value=50\n"
                                       "2min ambient 20 -> 35 over 60s\n"
                                       "2min expect rtv1_temperature 24.5..25.5\n"
                                       "125000ms   expect alarm_1 1\n"
                                       "+0s end\n");
    ASSERT_EQ(s.steps.size(), 6u);
    const struct {
        Step::Kind kind;
        int line;
        double at;
        const char *text;
    } kSteps[] = {
        {Step::Control, 2, 0, "bit start_request=1"},  {Step::Control, 3, 1.5, "word set_value=50"},
        {Step::Ramp, 4, 120, "ambient 20 -> 35 over 60s"}, {Step::Expect, 5, 120, "expect rtv1_temperature 24.5..25.5"},
        {Step::Expect, 6, 125, "expect alarm_1 1"},     {Step::End, 7, 125, "end"},
    };
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
        EXPECT_EQ(s.steps[i].kind, kSteps[i].kind) << i;
        EXPECT_EQ(s.steps[i].line, kSteps[i].line) << i;
        EXPECT_DOUBLE_EQ(s.steps[i].at, kSteps[i].at) << i;
        EXPECT_EQ(s.steps[i].text.toStdString(), kSteps[i].text) << i;
    }
    EXPECT_EQ(s.steps[2].parameter, unit::Ambient);
    EXPECT_EQ(s.steps[2].from, 20);
    EXPECT_EQ(s.steps[2].to, 35);
    EXPECT_EQ(s.steps[2].over, 60);
    EXPECT_EQ(s.steps[3].area, WordArea);
    EXPECT_EQ(s.steps[3].index, kRtv1TemperatureWord);
    EXPECT_EQ(s.steps[3].low, 245);
    EXPECT_EQ(s.steps[3].high, 255);
    EXPECT_EQ(s.steps[4].area, BitArea);
    EXPECT_EQ(s.steps[4].low, 1);
    EXPECT_EQ(s.steps[4].high, 1);
    EXPECT_EQ(parse("").steps.size(), 0u);
}

// The unit, the stepper and the player as the host wires them, the wall clock replaced
// by calls of runTo with whatever times the test likes.
struct Bench {
    tools::Registers regs;
    unit::Model model{unit::Parameters(), 3};
    std::vector<std::pair<double, std::string>> said;
    std::vector<double> stepEnds;
    std::unique_ptr<scenario::Player> player;
    std::unique_ptr<unit::Stepper> stepper;

    explicit Bench(const char *text)
    {
        scenario::Host host;
        host.control = [this](const QString &line) {
            unit::Areas a = areas();
            const unit::ControlOutcome out = unit::unitControl(line.toStdString(), &model, &a);
            if (out.known)
                return QString::fromStdString(out.error);
            tools::setPreset(regs, line.startsWith("bit") ? BitArea : WordArea, line.section(' ', 1));
            return QString();
        };
        host.setParameter = [this](unit::ParameterId id, double v) {
            return QString::fromStdString(model.setParameter(id, v, areas()));
        };
        host.parameter = [this](unit::ParameterId id) { return model.parameters()[id]; };
        host.read = [this](RegisterArea area, int index) {
            return area == BitArea ? int(regs.bits[index]) : int(std::int16_t(regs.words[index]));
        };
        host.say = [this](double at, const QString &what) { said.emplace_back(at, what.toStdString()); };
        player = std::make_unique<scenario::Player>(parse(text), host);
        unit::Stepper::Hooks hooks;
        hooks.nextStop = [this] { return player->nextStop(); };
        hooks.beforeStep = [this](double end) { player->beforeStep(end); };
        hooks.afterStep = [this] { stepEnds.push_back(model.time()); };
        hooks.atStop = [this](double at) {
            player->at(at);
            model.take(areas());
        };
        hooks.halted = [this] { return player->ended(); };
        stepper = std::make_unique<unit::Stepper>(model, hooks);
        model.begin(areas());
    }
    unit::Areas areas() { return {regs.bits.data(), regs.words.data()}; }
};

// Steps at their exact times, between the model's steps of a tenth; the same run in
// one call or in ragged ones gives the same steps, the same states and the same lines.
TEST(Scenario, PlayedAtExactUnitTimes)
{
    const char *text = "0s bit start_request=1\n"
                       "0s word set_value=50\n"
                       "0s bit set1_mark=1\n"
                       // The flow carries the heat: Q = 12.5 t - 25 (1 - e^(-t/2)) over t
                       // seconds with the pump's rise, T = 50 - 30 e^(-Q/375): 38.20 at 30 s.
                       "30s expect rtv1_temperature 38.2\n"
                       "30.05s sensor rtv1 stuck\n"          // at 38.22
                       "90s expect rtv1_temperature 38.2\n"   // held, while the unit is at 48.40
                       "90s expect rti1_temperature 47.9\n"
                       "90s expect rfv1_flow 10.0..12.0\n"   // 12.5: fails
                       "90s end\n";
    Bench one(text);
    one.stepper->runTo(1000, one.areas());
    Bench ragged(text);
    for (double t : {0.0, 0.037, 3.3333, 29.99, 30.02, 30.05, 55.5, 89.94, 200.0})
        ragged.stepper->runTo(t, ragged.areas());

    for (Bench *b : {&one, &ragged}) {
        EXPECT_TRUE(b->player->ended());
        EXPECT_EQ(b->player->expectsRun(), 4);
        ASSERT_EQ(b->player->failures().size(), 1);
        EXPECT_EQ(b->player->failures()[0].toStdString(),
                  "run.txt:8: at 90.0 s rfv1_flow read 12.5, expected 10.0..12.0");
        // Stopped at the end: nothing stepped past 90 s.
        EXPECT_DOUBLE_EQ(b->model.time(), 90);
        // A step of a tenth each, and one more at 30.05.
        ASSERT_EQ(b->stepEnds.size(), 901u);
        EXPECT_NEAR(b->stepEnds[300], 30.05, 1e-9);
        EXPECT_NEAR(b->stepEnds[301], 30.1, 1e-9);
    }
    EXPECT_EQ(one.stepEnds, ragged.stepEnds);
    EXPECT_EQ(one.said, ragged.said);
    ASSERT_EQ(one.said.size(), 9u);
    EXPECT_EQ(one.said[4], std::make_pair(30.05, std::string("sensor rtv1 stuck")));
    EXPECT_EQ(one.said[3].second, "expect held: rtv1_temperature read 38.2, expected 38.2");
    EXPECT_EQ(one.said[8].second, "end: 1 of 4 expects failed");
}

// A ramp moves its parameter at each model step and ends on its value; a refused
// control line is said and the run goes on.
TEST(Scenario, RampAndRefusal)
{
    Bench b("10s ambient 20 -> 30 over 10s\n"
            "15s expect rtv1_temperature 20.0..20.2\n"
            "15s release alarm_2\n"
            "25s end\n");
    b.stepper->runTo(12.5, b.areas());
    EXPECT_DOUBLE_EQ(b.model.parameters()[unit::Ambient], 22.5);
    b.stepper->runTo(100, b.areas());
    EXPECT_DOUBLE_EQ(b.model.parameters()[unit::Ambient], 30);
    EXPECT_TRUE(b.player->failures().isEmpty());
    ASSERT_EQ(b.said.size(), 4u);
    EXPECT_EQ(b.said[2].second, "release alarm_2: refused: alarm_2 is not forced");
    EXPECT_DOUBLE_EQ(b.model.time(), 25);
    // Over 10..20 s toward an ambient that rose a step at a time: below 30, above 20.
    EXPECT_GT(b.model.temperature(), 20.5);
    EXPECT_LT(b.model.temperature(), 22);
}

// A ramp is a straight line at every step, also between tenths: what is typed holds
// one decimal, the values a ramp passes through need not. 20 -> 21 over 4 s moves 0.025
// a step of a tenth.
TEST(Scenario, RampPassesBetweenTenths)
{
    Bench b("0s ambient 20 -> 21 over 4s\n10s end\n");
    for (int step = 1; step <= 40; ++step) {
        b.stepper->runTo(step / 10.0, b.areas());
        EXPECT_NEAR(b.model.parameters()[unit::Ambient], 20 + 0.025 * step, 1e-9) << "step " << step;
    }
    EXPECT_TRUE(b.said.size() == 1u && b.said[0].second == "ambient 20 -> 21 over 4s");
}

// A ramp whose end does not go with the rest is refused at its start, and the
// parameter stays: 99.5 with noise 1.0 could read 100.5, past what a reply shows.
TEST(Scenario, RampToAnEndThatDoesNotGoIsRefused)
{
    Bench b("0s unit noise=1\n1s ambient 20 -> 99.5 over 10s\n20s end\n");
    b.stepper->runTo(100, b.areas());
    ASSERT_EQ(b.said.size(), 3u);
    EXPECT_EQ(b.said[1], std::make_pair(1.0, std::string("ambient 20 -> 99.5 over 10s: refused: ambient 99.5 and noise 1.0 "
                                                         "can read 100.5 °C on RTV1, past the -99.9..99.9 a reply shows")));
    EXPECT_EQ(b.model.parameters()[unit::Ambient], 20);
    EXPECT_EQ(b.model.temperature(), 20);
}

} // namespace
