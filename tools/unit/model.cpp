/*
 * Simulates the unit by moving an internal state and writing it into the caller's registers. begin
 * writes the first readings, take turns request bits into state changes, and advance moves the
 * state through time. They all end in publish, which rebuilds readings, alarms and forced bits
 * from the state, so it can be repeated without time passing. The set value in force is not kept
 * in the model: it lives in its register and is read from there when needed.
 */
#include "model.h"

#include "interface/register_map.h"

#include <algorithm>
#include <cmath>

using namespace quorvane;

namespace unit {

namespace {

// Toward `target` over dt with time constant tau: the exact first-order step.
double lag(double value, double target, double dt, double tau)
{
    // With dt equal to tau, 20 moves toward 30 as far as about 26.3; two steps of half that length
    // land on the same value.
    return target + (value - target) * std::exp(-dt / tau);
}

std::uint16_t tenths(double value, bool isSigned)
{
    // Rounded to the nearest tenth, then clamped, because a bare cast would wrap: an unsigned -0.3
    // becomes 0 and not 65533.
    const long t = std::lround(value * 10);
    return std::uint16_t(isSigned ? std::clamp<long>(t, -32768, 32767) : std::clamp<long>(t, 0, 65535));
}

} // namespace

// The order must follow AlarmId: publish uses one index for both this table and the conditions.
const AlarmKind kAlarmKinds[kAlarmCount] = {
    {HighTemperatureAlarm, "high temperature"},
    {LowFlowAlarm, "low flow"},
    {RefusedSetAlarm, "refused set value"},
};

Model::Model(const Parameters &parameters, std::uint32_t seed) : overrides_(seed), parameters_(parameters), random_(seed)
{
    temperature_ = parameters_[Ambient];
}

void Model::begin(Areas areas, bool setValuePreset)
{
    if (!setValuePreset)
        areas.words[kRts1TemperatureWord] = tenths(parameters_[Ambient], true);
    // Not judged, so no alarm is raised before the first request or step.
    publish(areas, false);
}

double Model::setValue(const std::uint16_t *words)
{
    return std::int16_t(words[kRts1TemperatureWord]) / 10.0;
}

Taken Model::take(Areas areas)
{
    // A request is its bit going to 1: one left set is not a second request.
    const int bits[3] = {kStartRequestBit, kStopRequestBit, kSet1MarkBit};
    bool raised[3];
    for (int i = 0; i < 3; ++i) {
        // A bit seen set on two looks in a row raises one request; it must be seen at 0, or
        // requestsCleared called, before it counts again.
        raised[i] = areas.bits[bits[i]] && !seen_[i];
        seen_[i] = areas.bits[bits[i]];
    }
    Taken taken;
    taken.wasRunning = running_;
    if (raised[1]) {
        taken.run = Taken::Stop;
        running_ = false;
    } else if (raised[0]) {
        taken.run = Taken::Start;
        // A start while already running keeps the elapsed time, so the low flow delay does not
        // begin anew.
        if (!running_)
            runningFor_ = 0;
        running_ = true;
    }
    if (raised[2]) {
        const std::uint16_t offered = areas.words[kSetValueWord];
        taken.setValue = true;
        taken.value = std::int16_t(offered) / 10.0;
        taken.accepted = taken.value >= parameters_[SetLow] && taken.value <= parameters_[SetHigh];
        // The offered word is copied as it came, so the value in force is exactly what was
        // written, with no rounding on the way.
        if (taken.accepted)
            areas.words[kRts1TemperatureWord] = offered;
        alarms_.holds[RefusedSetCondition] = !taken.accepted;
    }
    publish(areas);
    return taken;
}

void Model::requestsCleared()
{
    // If a bit is cleared and set again between two looks, take sees 1 both times; forgetting the
    // old state lets the second count.
    for (std::uint8_t &seen : seen_)
        seen = 0;
}

void Model::advance(double seconds, Areas areas)
{
    // A negative time counts as none, so the model never runs backward.
    const double dt = std::max(0.0, seconds);
    const double tauPump = parameters_[PumpTimeConstant];
    const double pumpTarget = running_ ? parameters_[RunningFlow] : 0.0;
    if (running_) {
        // The flow's integral over the step, the flow lagging toward its target.
        const double carried = pumpTarget * dt + (flow_ - pumpTarget) * tauPump * (1 - std::exp(-dt / tauPump));
        const double s = setValue(areas.words);
        temperature_ = s + (temperature_ - s) * std::exp(-carried / (parameters_[RatedFlow] * parameters_[TimeConstant]));
    } else {
        temperature_ = lag(temperature_, parameters_[Ambient], dt, parameters_[AmbientTimeConstant]);
    }
    // Must follow the temperature, whose integral above starts from the flow at the beginning of
    // the step.
    flow_ = lag(flow_, pumpTarget, dt, tauPump);
    pressure_ = lag(pressure_, running_ ? parameters_[RunningPressure] : 0.0, dt, tauPump);
    time_ += dt;
    if (running_)
        runningFor_ += dt;
    // Drawn once a step and stored, so publishing again at the same time repeats the same
    // readings. The draws happen even at zero amplitude, and their order is part of what a seed
    // reproduces.
    noise2_ = noise(Noise);
    noise0_ = noise(Noise);
    noise6_ = noise(FlowNoise);
    noise4_ = noise(PressureNoise);
    publish(areas);
}

// Uniform in +-amplitude from the generator's own bits, so a seed gives the same
// sequence with every standard library.
double Model::noise(ParameterId amplitude)
{
    // The generator gives 32 bits; the added half keeps u strictly between 0 and 1, centred on
    // 0.5.
    const double u = (double(random_()) + 0.5) / 4294967296.0;
    return parameters_[amplitude] * (2 * u - 1);
}

void Model::judgeAlarms(const std::uint16_t *words)
{
    // With a limit of 60 and a hysteresis of 2, the alarm comes above 60.0 and goes below 58.0;
    // between them it keeps its state, so noise does not make it flicker.
    const double high = parameters_[HighTemperature];
    const double t = std::int16_t(words[kRtv1TemperatureWord]) / 10.0;
    if (t > high)
        alarms_.holds[HighTemperatureCondition] = true;
    else if (t < high - parameters_[Hysteresis])
        alarms_.holds[HighTemperatureCondition] = false;
    alarms_.holds[LowFlowCondition] =
        running_ && runningFor_ >= parameters_[LowFlowDelay] && words[kRfv1FlowWord] / 10.0 < parameters_[LowFlow];
}

void Model::publish(Areas areas, bool judge)
{
    areas.words[kRtv1TemperatureWord] = tenths(temperature_ + noise2_, true);
    areas.words[kRti1TemperatureWord] = tenths(temperature_ + parameters_[Rti1Offset] + noise0_, true);
    areas.words[kRfv1FlowWord] = tenths(flow_ + noise6_, false);
    areas.words[kRpv1PressureWord] = tenths(pressure_ + noise4_, false);
    // A failed sensor is what the unit reads too: the alarms judge the words after it.
    overrides_.applySensors(time_, areas.words);
    if (judge)
        judgeAlarms(areas.words);
    // All alarm bits are cleared before any is set: where two conditions share a bit, clearing
    // inside the second loop could wipe out what the other had just set.
    for (const AlarmKind &kind : kAlarmKinds)
        areas.bits[int(parameters_[kind.bit])] = 0;
    for (int i = 0; i < kAlarmCount; ++i) {
        if (alarms_.holds[i])
            areas.bits[int(parameters_[kAlarmKinds[i].bit])] = 1;
    }
    // Last, so that a forced bit wins over what the alarms wrote.
    overrides_.applyForced(areas.bits);
}

void Model::refresh(Areas areas)
{
    publish(areas);
}

std::string Model::setParameter(ParameterId id, double value, Areas areas)
{
    const double was = parameters_[id];
    std::string why = parameters_.set(id, value, Parameters::AnyValue);
    const double inForce = setValue(areas.words);
    if (why.empty()) {
        // Conflicts are judged on the whole set with the new value in it, so the value is stored
        // first and the old one put back on refusal. No register is written here; the change shows
        // at the next publish.
        why = parameters_.conflict(&inForce).message;
        if (!why.empty())
            parameters_.set(id, was, Parameters::AnyValue);
    }
    return why;
}

} // namespace unit
