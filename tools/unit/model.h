// A model of the unit the protocol controls, over the host's register areas. It takes
// the start and stop requests and the set value the driver wrote, and moves the
// temperatures, the flow and the pressure with time; its alarm bits follow thresholds.
// Time is whatever the caller advances it by: the host steps it with the clock, the
// tests by hand. Plain C++, no clock and no Qt of its own.
//
// Running, with S the set value taken (word 21) and dt a step:
//   F += (running_flow - F) * (1 - exp(-dt / pump_time_constant)), and P likewise
//   T += (S - T) * (1 - exp(-Q / (rated_flow * time_constant))), Q the flow's integral
//        over the step: the flow carries the heat, so T follows S at full flow and
//        hardly at all while the pump has not started
// Stopped: T goes toward ambient (ambient_time_constant), F and P toward 0.
// Each step is the exact solution over dt, so a long step lands where many short ones do.
// Written: word 2 = T + n2, word 0 = T + rti1_offset + n0, word 6 = F + n6, word 4 =
// P + n4, in tenths (flow and pressure never below 0); each n is uniform in its
// parameter's +-amplitude, drawn anew each step. The alarms judge the words as written,
// a failed sensor's (overrides.h) among them: the readings a master sees.
#pragma once

#include "overrides.h"
#include "parameters.h"

#include <cstdint>
#include <random>

namespace unit {

struct Areas {
    std::uint8_t *bits;
    std::uint16_t *words;
};

// What one look at the requests found.
struct Taken {
    enum Run { NoRequest, Start, Stop };
    Run run = NoRequest;
    bool wasRunning = false;
    bool setValue = false;  // a "SET1" was handled ...
    bool accepted = false;  // ... and its value taken into word 21, or refused
    double value = 0;       // that value, in degrees

    bool any() const { return run != NoRequest || setValue; }
};

// The alarm conditions, each with the parameter that names its bit and its name in
// the host's lines. Two conditions may share a bit: it is set while either holds.
enum AlarmId { HighTemperatureCondition, LowFlowCondition, RefusedSetCondition, kAlarmCount };
struct AlarmKind {
    ParameterId bit;
    const char *name;
};
extern const AlarmKind kAlarmKinds[kAlarmCount];

struct Alarms {
    bool holds[kAlarmCount] = {};
};

class Model {
public:
    Model(const Parameters &parameters, std::uint32_t seed);

    // Stopped at ambient, flow and pressure 0, no alarm: written into the areas. Without
    // a preset set value (word 21), the set value at start is the ambient temperature.
    void begin(Areas areas, bool setValuePreset = false);

    // The requests set in the areas since the last look, taken: a stop request (bit 41)
    // stops the unit, a start request (bit 40) starts it (a stop wins when both are
    // set). A "SET1" (its mark, bit 26) offers word 20: within set_low..set_high it
    // goes into word 21, else word 21 stays and the refused-set alarm is raised until a
    // value is taken. The bits stay as they are: the host clears them (or, asked to,
    // keeps them), and a bit still set is not taken again.
    Taken take(Areas areas);
    // The host cleared bits 40, 41 and 26: the next 1 in any of them is a request.
    void requestsCleared();

    // `seconds` of the unit's time, then the registers written.
    void advance(double seconds, Areas areas);

    double time() const { return time_; }
    bool running() const { return running_; }
    double runningFor() const { return runningFor_; }
    double temperature() const { return temperature_; }
    double flow() const { return flow_; }
    double pressure() const { return pressure_; }
    const Alarms &alarms() const { return alarms_; }
    const Parameters &parameters() const { return parameters_; }
    // Word 21, the set value taken, in degrees.
    static double setValue(const std::uint16_t *words);

    // Sensor failures and forced alarm bits, laid over every write; after a change,
    // refresh writes the registers again at the same time.
    Overrides &overrides() { return overrides_; }
    const Overrides &overrides() const { return overrides_; }
    void refresh(Areas areas);
    // A parameter changed while the unit runs: refused, with the reason, out of its
    // range or against another, the set value in force (word 21 of `areas`) among them.
    // Any value in range is taken: a ramp passes between its ends on a straight line
    // (what is typed is held to one decimal where it is read).
    std::string setParameter(ParameterId id, double value, Areas areas);

private:
    // The alarm conditions on the readings as written.
    void judgeAlarms(const std::uint16_t *words);
    // The readings, the sensors' failures over them, the alarms judged on the result
    // (unless `judge` is false), their bits, and the forced bits over those.
    void publish(Areas areas, bool judge = true);
    double noise(ParameterId amplitude);

    Overrides overrides_;
    Parameters parameters_;
    std::mt19937 random_;
    double time_ = 0;
    bool running_ = false;
    double runningFor_ = 0;
    double temperature_ = 0;
    double flow_ = 0;
    double pressure_ = 0;
    double noise2_ = 0, noise0_ = 0, noise6_ = 0, noise4_ = 0;  // on words 2, 0, 6 and 4, this step
    Alarms alarms_;
    std::uint8_t seen_[3] = {};  // bits 40, 41 and 26 at the last look
};

} // namespace unit
