// The simulated unit's parameters: one table (name, the registers it bears on, unit,
// default, range) from which the preset file's [unit] section is read and the README's
// table is written.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace unit {

enum ParameterId {
    Ambient,
    TimeConstant,
    RatedFlow,
    AmbientTimeConstant,
    Rti1Offset,
    RunningFlow,
    RunningPressure,
    PumpTimeConstant,
    SetLow,
    SetHigh,
    Noise,
    FlowNoise,
    PressureNoise,
    HighTemperature,
    Hysteresis,
    HighTemperatureAlarm,
    LowFlow,
    LowFlowDelay,
    LowFlowAlarm,
    RefusedSetAlarm,
    kParameterCount
};

struct Parameter {
    ParameterId id;
    const char *name;       // the key in [unit]
    const char *registers;  // "word 2, word 0": what it bears on
    const char *unit;       // "°C", "s", "" for an alarm bit's index
    double defaultValue;
    double low, high;
    bool alarmBit;          // an index among the alarm bits the driver reads; else one decimal at most
    const char *meaning;
};

// Parameters that do not go together, and the names of those involved (parameters, and
// rts1_temperature for a preset set value).
struct Conflict {
    std::string message;
    std::vector<std::string> names;
};

// In ParameterId order.
const std::array<Parameter, kParameterCount> &parameters();
const Parameter *findParameter(const std::string &name);

class Parameters {
public:
    Parameters();  // every parameter at its default

    double operator[](ParameterId id) const { return values_[std::size_t(id)]; }
    // The value if it is in the parameter's range with at most one decimal (an alarm
    // bit: one the driver reads); else the reason, and the value stays. AnyValue lets
    // a value between tenths in, for a ramp's steps between its typed ends.
    enum Decimals { OneDecimal, AnyValue };
    std::string set(ParameterId id, double value, Decimals decimals = OneDecimal);
    // What no single value shows, given the set value at start (`presetSetValue`, or
    // with none preset the ambient temperature): set_low above set_high, a start set
    // value outside them, or readings that could pass what a reply shows (two digits
    // and a tenth for a temperature, "dd.d L/min", "d.d Bar"). Empty when they agree.
    Conflict conflict(const double *presetSetValue) const;

private:
    std::array<double, kParameterCount> values_;
};

} // namespace unit
