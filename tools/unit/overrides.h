// What the bench lays over the model's readings and alarms on purpose: a sensor that
// fails (stuck at its reading, open circuit, a burst of noise), for a while or until
// it is put right, and an alarm bit forced to a value until it is released. The model
// applies them each time it writes the registers, so they hold at every step. A failed
// sensor is what the unit itself reads, so its alarms follow it; a forced bit is laid
// over the alarms last.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace unit {

// The sensors behind the words the driver reads.
enum SensorId { Rtv1Sensor, Rti1Sensor, Rfv1Sensor, Rpv1Sensor, kSensorCount };
struct Sensor {
    const char *name;  // "rtv1", as in the control lines
    int word;
    bool isSigned;
    int openTenths;    // an open circuit: the largest value its reply shows
    int lowestTenths;  // and the smallest: a noise burst stays between the two
    const char *unit;
};
extern const Sensor kSensors[kSensorCount];
const Sensor *findSensor(const std::string &name, SensorId *id = nullptr);

enum Failure { SensorOk, SensorStuck, SensorOpen, SensorNoise, kFailureCount };
extern const char *const kFailureNames[kFailureCount];  // "ok", "stuck", "open", "noise"

const double kForever = std::numeric_limits<double>::infinity();

class Overrides {
public:
    explicit Overrides(std::uint32_t seed) : seed_(seed) {}

    // From `now` until `now + seconds` of unit time. Stuck holds the word as it reads
    // now; noise adds up to +-amplitude (in the sensor's unit) to each reading, held
    // within what its reply shows.
    void fail(SensorId sensor, Failure failure, double now, double seconds, double amplitude,
              const std::uint16_t *words);
    void restore(SensorId sensor) { sensors_[sensor] = Failed(); }
    Failure failure(SensorId sensor, double now) const;

    // An alarm bit the driver reads, held at `value` whatever the model judges. Release
    // gives back the bit's value from before it was forced (the model rewrites its own).
    void force(int bit, int value, const std::uint8_t *bits);
    int release(int bit);
    bool forced(int bit, int *value = nullptr) const;

    // Over the readings the model has just written, at unit time `now`; the model
    // judges its alarms on what comes out.
    void applySensors(double now, std::uint16_t *words) const;
    // Over the alarm bits the model has just written.
    void applyForced(std::uint8_t *bits) const;
    // "rtv1 stuck, alarm_1 forced 1", or "" when nothing is overridden.
    std::string active(double now) const;

private:
    struct Failed {
        Failure failure = SensorOk;
        double until = kForever;
        double amplitude = 0;
        std::uint16_t held = 0;
    };
    struct Forced {
        bool on = false;
        std::uint8_t value = 0, before = 0;
    };
    static const int kBits = 9;  // the alarm bits are 1..8

    double noise(SensorId sensor, double now) const;

    std::uint32_t seed_;
    Failed sensors_[kSensorCount];
    Forced bits_[kBits];
};

// The alarm bits the driver reads, by name ("alarm_1") or index ("1"); -1 if none.
int alarmBitNamed(const std::string &name);

} // namespace unit
