// The simulated unit's parameters: one table (name, the registers it bears on, unit,
// default, range) from which the preset file's [unit] section is read and the README's
// table is written.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace unit {

enum ParameterId {
    Ambient,
    TimeConstant,
    AmbientTimeConstant,
    Rti1Offset,
    RunningFlow,
    RunningPressure,
    PumpTimeConstant,
    SetLow,
    SetHigh,
    Noise,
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
    bool alarmBit;          // an index among the alarm bits the driver reads
    const char *meaning;
};

// In ParameterId order.
const std::array<Parameter, kParameterCount> &parameters();
const Parameter *findParameter(const std::string &name);

class Parameters {
public:
    Parameters();  // every parameter at its default

    double operator[](ParameterId id) const { return values_[std::size_t(id)]; }
    // The value if it is in the parameter's range (an alarm bit: one the driver reads);
    // else the reason, and the value stays.
    std::string set(ParameterId id, double value);
    // What no single value shows: set_low above set_high. Empty when they agree.
    std::string inconsistency() const;

private:
    std::array<double, kParameterCount> values_;
};

} // namespace unit
