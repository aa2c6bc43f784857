#include "parameters.h"

#include "interface/register_map.h"

#include <cmath>
#include <cstdio>

namespace unit {

namespace {

// The alarm bits "RAM1" and "ERR1" read: a bit the model raises must be one of them.
const int kAlarmBits[] = {quorvane::kAlarm1Bit, quorvane::kAlarm2Bit, quorvane::kAlarm3Bit,
                          quorvane::kAlarm6Bit, quorvane::kAlarm7Bit, quorvane::kAlarm8Bit};

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

} // namespace

const std::array<Parameter, kParameterCount> &parameters()
{
    // Temperatures and set limits stay within what a reply shows (two digits and a
    // tenth), flow within "dd.d L/min" and pressure within "d.d Bar".
    static const std::array<Parameter, kParameterCount> table = {{
        {Ambient, "ambient", "word 2, word 0", "°C", 20.0, -99.9, 99.9, false,
         "temperature at start, and the one a stopped unit drifts to"},
        {TimeConstant, "time_constant", "word 2", "s", 30.0, 0.1, 36000, false,
         "lag of the temperature toward the set value while running"},
        {AmbientTimeConstant, "ambient_time_constant", "word 2", "s", 120.0, 0.1, 36000, false,
         "lag of the temperature toward ambient while stopped"},
        {Rti1Offset, "rti1_offset", "word 0", "°C", -0.5, -50.0, 50.0, false,
         "the RTI1 temperature is the RTV1 temperature plus this"},
        {RunningFlow, "running_flow", "word 6", "L/min", 12.5, 0.0, 99.9, false, "flow while running"},
        {RunningPressure, "running_pressure", "word 4", "bar", 2.3, 0.0, 9.9, false, "pressure while running"},
        {PumpTimeConstant, "pump_time_constant", "word 6, word 4", "s", 2.0, 0.1, 3600, false,
         "lag of flow and pressure toward their running values, and toward 0 after a stop"},
        {SetLow, "set_low", "word 21", "°C", 0.0, -99.9, 99.9, false, "lowest set value taken"},
        {SetHigh, "set_high", "word 21", "°C", 80.0, -99.9, 99.9, false, "highest set value taken"},
        {Noise, "noise", "word 2, word 0", "°C", 0.0, 0.0, 10.0, false,
         "amplitude of the noise on each temperature read, from the seeded generator"},
        {HighTemperature, "high_temperature", "word 2", "°C", 90.0, -99.9, 99.9, false,
         "the high-temperature alarm is raised above this"},
        {Hysteresis, "hysteresis", "word 2", "°C", 1.0, 0.0, 50.0, false,
         "the high-temperature alarm clears below high_temperature minus this"},
        {HighTemperatureAlarm, "high_temperature_alarm", "bit 1, 2, 3, 6, 7 or 8", "", 1, 1, 8, true,
         "alarm bit of a high temperature"},
        {LowFlow, "low_flow", "word 6", "L/min", 1.0, 0.0, 99.9, false,
         "the low-flow alarm is raised while running with a flow below this"},
        {LowFlowDelay, "low_flow_delay", "word 6", "s", 10.0, 0.0, 36000, false,
         "after a start, the flow is this long to rise before it is judged"},
        {LowFlowAlarm, "low_flow_alarm", "bit 1, 2, 3, 6, 7 or 8", "", 2, 1, 8, true, "alarm bit of a low flow"},
        {RefusedSetAlarm, "refused_set_alarm", "bit 1, 2, 3, 6, 7 or 8", "", 3, 1, 8, true,
         "alarm bit of a refused set value, cleared by the next one taken"},
    }};
    return table;
}

const Parameter *findParameter(const std::string &name)
{
    for (const Parameter &p : parameters()) {
        if (name == p.name)
            return &p;
    }
    return nullptr;
}

Parameters::Parameters()
{
    for (const Parameter &p : parameters())
        values_[std::size_t(p.id)] = p.defaultValue;
}

std::string Parameters::set(ParameterId id, double value)
{
    const Parameter &p = parameters()[std::size_t(id)];
    if (p.alarmBit) {
        for (int bit : kAlarmBits) {
            if (value == bit) {
                values_[std::size_t(id)] = value;
                return {};
            }
        }
        return number(value) + " is not an alarm bit the driver reads: 1, 2, 3, 6, 7 or 8";
    }
    if (!std::isfinite(value) || value < p.low || value > p.high)
        return number(value) + " out of range " + number(p.low) + ".." + number(p.high);
    values_[std::size_t(id)] = value;
    return {};
}

std::string Parameters::inconsistency() const
{
    if ((*this)[SetLow] > (*this)[SetHigh])
        return "set_low " + number((*this)[SetLow]) + " is above set_high " + number((*this)[SetHigh]);
    return {};
}

} // namespace unit
