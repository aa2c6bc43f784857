/*
 * Holds the simulated unit's settings and judges them at two levels. set() checks one value
 * against its row in a shared table and stores it only if it passes. conflict() takes the stored
 * values together and returns the first disagreement it finds. set() does not call conflict(), so
 * whoever changes a value must ask for that second judgement separately. Both answer in text meant
 * for the user, and empty text means accepted.
 */
#include "parameters.h"

#include "interface/register_map.h"

#include <cmath>
#include <cstdio>

namespace unit {

namespace {

// %g drops trailing zeros, so limits read "0.1..36000" in a refusal; it keeps six significant
// digits.
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A temperature, flow or pressure as the host's lines show it.
std::string tenth(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// The largest magnitude a reply shows: "+dd.d C", "dd.d L/min", "d.d Bar".
const double kMostTemperature = 99.9;
// Compared with the running value plus its noise amplitude, not with the running value alone.
const double kMostFlow = 99.9;
const double kMostPressure = 9.9;
// Sums of one-decimal values compared as tenths.
const double kTenthSlack = 1e-6;

} // namespace

const std::array<Parameter, kParameterCount> &parameters()
{
    // Each range alone fits what a reply shows; conflict() judges them together.
    static const std::array<Parameter, kParameterCount> table = {{
        {Ambient, "ambient", "word 2, word 0", "°C", 20.0, -99.9, 99.9, false,
         "temperature at start, and the one a stopped unit drifts to"},
        {TimeConstant, "time_constant", "word 2", "s", 30.0, 0.1, 36000, false,
         "lag of the temperature toward the set value while running, at rated_flow"},
        {RatedFlow, "rated_flow", "word 2", "L/min", 12.5, 0.1, 99.9, false,
         "the flow at which the lag is time_constant: the flow carries the heat, so at half of it the lag is twice as long"},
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
        {FlowNoise, "flow_noise", "word 6", "L/min", 0.0, 0.0, 10.0, false,
         "amplitude of the noise on the flow read (never below 0.0)"},
        {PressureNoise, "pressure_noise", "word 4", "bar", 0.0, 0.0, 1.0, false,
         "amplitude of the noise on the pressure read (never below 0.0)"},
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
    // Built on the first call and shared afterwards. set() picks a row by using the id as index,
    // so a row out of place would have a value checked against another parameter's limits.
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
    // Stored directly, without set(), so a default edited in the table is not checked here against
    // its own range.
    for (const Parameter &p : parameters())
        values_[std::size_t(p.id)] = p.defaultValue;
}

std::string Parameters::set(ParameterId id, double value, Decimals decimals)
{
    const Parameter &p = parameters()[std::size_t(id)];
    if (p.alarmBit) {
        for (int bit : quorvane::kAlarmBits) {  // a bit the model raises must be one "RAM1" reads
            // An exact comparison, so 1.5 matches no bit. The low and high of an alarm-bit row are
            // not consulted: membership of the list decides.
            if (value == bit) {
                values_[std::size_t(id)] = value;
                return {};
            }
        }
        return number(value) + " is not an alarm bit the driver reads: 1, 2, 3, 6, 7 or 8";
    }
    // The finite test is needed for NaN, which compares false against both limits and would
    // otherwise pass. For 12.34 the decimal test below sees 123.4 against 123 and refuses; 12.3
    // may miss 123 by a rounding error, which the slack absorbs.
    if (!std::isfinite(value) || value < p.low || value > p.high)
        return number(value) + " out of range " + number(p.low) + ".." + number(p.high);
    // As word presets: the registers hold tenths.
    if (decimals == OneDecimal && std::fabs(value * 10 - std::round(value * 10)) > kTenthSlack)
        return number(value) + " has more than one decimal";
    // Reached only when every check has passed, so a refused value leaves the old one in force.
    values_[std::size_t(id)] = value;
    return {};
}

Conflict Parameters::conflict(const double *presetSetValue) const
{
    const Parameters &p = *this;
    // Comes first because the checks below take set_low..set_high as a proper interval.
    if (p[SetLow] > p[SetHigh])
        return {"set_low " + tenth(p[SetLow]) + " is above set_high " + tenth(p[SetHigh]), {"set_low", "set_high"}};
    const std::string limits = "set_low..set_high " + tenth(p[SetLow]) + ".." + tenth(p[SetHigh]);
    // A null pointer means no set value was preset, and the unit then starts with ambient as its
    // set value. The two cases get separate messages so that the user is pointed to the entry to
    // change.
    const double start = presetSetValue ? *presetSetValue : p[Ambient];
    if (start < p[SetLow] - kTenthSlack || start > p[SetHigh] + kTenthSlack) {
        if (presetSetValue)
            return {"the set value at start, rts1_temperature " + tenth(start) + ", is outside " + limits,
                    {"rts1_temperature", "set_low", "set_high"}};
        return {"ambient " + tenth(start) + ", the set value at start without a rts1_temperature preset, is outside " + limits,
                {"ambient", "set_low", "set_high"}};
    }
    // The temperature lags between ambient and set values within the limits.
    const bool ambientHighest = p[Ambient] >= p[SetHigh], ambientLowest = p[Ambient] <= p[SetLow];
    // Ambient can lie beyond the limits when a set value is given: with ambient 90 and limits
    // 0..80, the highest temperature is 90 and the message must blame ambient. On a tie ambient is
    // named as well.
    const double highest = ambientHighest ? p[Ambient] : p[SetHigh];
    const double lowest = ambientLowest ? p[Ambient] : p[SetLow];
    const char *highName = ambientHighest ? "ambient" : "set_high";
    const char *lowName = ambientLowest ? "ambient" : "set_low";
    const struct {
        const char *reading;
        double offset;
    } temperatures[] = {{"RTV1", 0.0}, {"RTI1", p[Rti1Offset]}};
    // RTV1 is judged first, so a combination that overflows both readings is reported for RTV1 and
    // without the offset.
    for (const auto &t : temperatures) {
        const bool offset = t.offset != 0.0;
        // The worst case at each end: noise widens the span both ways while the offset shifts it.
        // With set_high 99.5 and noise 1.0, RTV1 could reach 100.5, past 99.9, and the pair is
        // refused.
        const double high = highest + t.offset + p[Noise], low = lowest + t.offset - p[Noise];
        const bool tooHigh = high > kMostTemperature + kTenthSlack;
        if (tooHigh || low < -kMostTemperature - kTenthSlack) {
            // If both ends overflow, only the high one is reported; name, sum and reading must all
            // follow the same choice.
            const char *name = tooHigh ? highName : lowName;
            std::vector<std::string> names = {name};
            std::string sum = std::string(name) + " " + tenth(tooHigh ? highest : lowest);
            if (offset) {
                names.push_back("rti1_offset");
                sum += " with rti1_offset " + tenth(t.offset);
            }
            names.push_back("noise");
            sum += " and noise " + tenth(p[Noise]);
            return {sum + " can read " + tenth(tooHigh ? high : low) + " °C on " + t.reading + ", past the -99.9..99.9 a reply shows",
                    names};
        }
    }
    // Only the upper end needs judging, as the table gives the noisy flow a floor of 0.0. For
    // example, 99.0 with noise 1.0 makes 100.0 and is refused.
    if (p[RunningFlow] + p[FlowNoise] > kMostFlow + kTenthSlack)
        return {"running_flow " + tenth(p[RunningFlow]) + " and flow_noise " + tenth(p[FlowNoise]) + " can read "
                    + tenth(p[RunningFlow] + p[FlowNoise]) + " L/min, past the 99.9 a reply shows",
                {"running_flow", "flow_noise"}};
    // The same test for pressure, against a smaller limit: 9.5 with noise 0.5 makes 10.0 and is
    // refused, while 9.4 with 0.5 just fits.
    if (p[RunningPressure] + p[PressureNoise] > kMostPressure + kTenthSlack)
        return {"running_pressure " + tenth(p[RunningPressure]) + " and pressure_noise " + tenth(p[PressureNoise])
                    + " can read " + tenth(p[RunningPressure] + p[PressureNoise]) + " bar, past the 9.9 a reply shows",
                {"running_pressure", "pressure_noise"}};
    // An empty message is the sign of agreement that callers test for.
    return {};
}

} // namespace unit
