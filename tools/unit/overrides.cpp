/*
 * Keeps the sensor failures and forced alarm bits, and works out what the registers read with them
 * laid over. fail() and force() record an override, then applySensors() and applyForced() write it
 * into the arrays the caller hands in. No timer ends a failure: failure() compares its end with
 * the time it is given, so a lapsed one simply stops being applied. The two lookups turn
 * control-line names into the indices the other methods take.
 */
#include "overrides.h"

#include "model.h"
#include "interface/register_map.h"

#include <algorithm>
#include <cmath>

using namespace quorvane;

namespace unit {

// Temperatures show "+dd.d C", flow "dd.d L/min", pressure "d.d Bar".
const Sensor kSensors[kSensorCount] = {
    {"rtv1", kRtv1TemperatureWord, true, 999, -999, "°C"},
    {"rti1", kRti1TemperatureWord, true, 999, -999, "°C"},
    {"rfv1", kRfv1FlowWord, false, 999, 0, "L/min"},
    {"rpv1", kRpv1PressureWord, false, 99, 0, "bar"},
};

// Indexed by Failure, so the order must follow that enum; the control lines are matched against
// these same words.
const char *const kFailureNames[kFailureCount] = {"ok", "stuck", "open", "noise"};

namespace {

// Each step can be undone (a shift folded in, an odd multiplier modulo 2^64), so different inputs
// never give the same result.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

} // namespace

const Sensor *findSensor(const std::string &name, SensorId *id)
{
    for (int i = 0; i < kSensorCount; ++i) {
        if (name == kSensors[i].name) {
            if (id)
                *id = SensorId(i);
            return &kSensors[i];
        }
    }
    return nullptr;
}

int alarmBitNamed(const std::string &name)
{
    // Both conditions matter: an index listed in kAlarmBits counts only for an entry of the bit
    // area.
    for (const RegisterInfo &r : kRegisterMap) {
        const bool alarm = std::find(std::begin(kAlarmBits), std::end(kAlarmBits), r.index) != std::end(kAlarmBits);
        if (r.area == BitArea && alarm && (name == r.name || name == std::to_string(r.index)))
            return r.index;
    }
    return -1;
}

void Overrides::fail(SensorId sensor, Failure failure, double now, double seconds, double amplitude,
                     const std::uint16_t *words)
{
    Failed f;
    f.failure = failure;
    f.until = now + seconds;
    f.amplitude = amplitude;
    // Taken from the word as it stands, so a sensor already reading open is then stuck at its open
    // value.
    f.held = words[kSensors[sensor].word];
    sensors_[sensor] = f;
}

Failure Overrides::failure(SensorId sensor, double now) const
{
    const Failed &f = sensors_[sensor];
    // The end is exclusive: a failure set at 5.0 for 10 s still holds at 14.9 and is over at 15.0.
    return now < f.until ? f.failure : SensorOk;
}

void Overrides::force(int bit, int value, const std::uint8_t *bits)
{
    Forced &f = bits_[bit];
    // Forcing a bit again changes only its value; otherwise release() would give back the earlier
    // forced value instead of the one before it.
    if (!f.on)
        f.before = bits[bit];
    f.on = true;
    f.value = std::uint8_t(value);
}

int Overrides::release(int bit)
{
    Forced &f = bits_[bit];
    f.on = false;
    return f.before;
}

bool Overrides::forced(int bit, int *value) const
{
    if (bit < 0 || bit >= kBits || !bits_[bit].on)
        return false;
    if (value)
        *value = bits_[bit].value;
    return true;
}

// Uniform in +-1, from the seed, the sensor and the millisecond alone: the same run
// gives the same burst whatever else draws from the model's generator, and on a
// platform whose sums of times differ in the last bit.
double Overrides::noise(SensorId sensor, double now) const
{
    const std::uint64_t t = std::uint64_t(std::llround(now * 1000));
    // The shift leaves the low byte to the sensor index, so seed and sensor cannot overlap and two
    // sensors differ within one millisecond.
    const std::uint64_t h = mix(mix((std::uint64_t(seed_) << 8) ^ std::uint64_t(sensor)) ^ t);
    return (double(h >> 11) + 0.5) / 9007199254740992.0 * 2 - 1;
}

void Overrides::applySensors(double now, std::uint16_t *words) const
{
    for (int i = 0; i < kSensorCount; ++i) {
        const Sensor &s = kSensors[i];
        std::uint16_t &word = words[s.word];
        switch (failure(SensorId(i), now)) {
        case SensorStuck:
            word = sensors_[i].held;
            break;
        case SensorOpen:
            word = std::uint16_t(s.openTenths);
            break;
        case SensorNoise: {
            // Within what the reply shows, as a real sensor's display saturates: past
            // it the reply would wrap ("+00.7 C" for 100.7).
            const long tenths = (s.isSigned ? long(std::int16_t(word)) : long(word))
                + std::lround(sensors_[i].amplitude * noise(SensorId(i), now) * 10);
            // At 99.5 °C the word is 995; noise of +1.2 makes 1007 tenths, which is held at 999. A
            // negative result goes back as its 16-bit two's complement.
            word = std::uint16_t(std::max(long(s.lowestTenths), std::min(long(s.openTenths), tenths)));
            break;
        }
        case SensorOk:
        case kFailureCount:
            break;
        }
    }
}

void Overrides::applyForced(std::uint8_t *bits) const
{
    for (int bit = 0; bit < kBits; ++bit) {
        if (bits_[bit].on)
            bits[bit] = bits_[bit].value;
    }
}

std::string Overrides::active(double now) const
{
    std::string text;
    const auto add = [&text](const std::string &one) { text += (text.empty() ? "" : ", ") + one; };
    for (int i = 0; i < kSensorCount; ++i) {
        const Failure f = failure(SensorId(i), now);
        if (f != SensorOk)
            add(std::string(kSensors[i].name) + " " + kFailureNames[f]);
    }
    for (int bit = 0; bit < kBits; ++bit) {
        if (bits_[bit].on)
            add("alarm_" + std::to_string(bit) + " forced " + std::to_string(bits_[bit].value));
    }
    return text;
}

} // namespace unit
