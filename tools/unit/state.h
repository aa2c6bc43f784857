// The unit at one moment, as a plain value a record or a page can keep: the model's
// own values, the readings and alarm bits as the driver reads them, what is laid over.
#pragma once

#include "model.h"

#include <cstdint>
#include <string>

namespace unit {

struct State {
    double time = 0;
    bool running = false;
    double temperature = 0, setValue = 0, flow = 0, pressure = 0, ambient = 0;
    // Words 2, 0, 6 and 4 as read, and the alarm bits 1..8 (0 unused, 4 and 5 as well).
    std::uint16_t readings[kSensorCount] = {};
    std::uint8_t alarmBits[9] = {};
    std::string overrides;  // Overrides::active: "rtv1 stuck, alarm_1 forced 1"
};

inline State stateOf(const Model &model, Areas areas)
{
    State s;
    s.time = model.time();
    s.running = model.running();
    s.temperature = model.temperature();
    s.setValue = Model::setValue(areas.words);
    s.flow = model.flow();
    s.pressure = model.pressure();
    s.ambient = model.parameters()[Ambient];
    for (int i = 0; i < kSensorCount; ++i)
        s.readings[i] = areas.words[kSensors[i].word];
    for (int bit = 0; bit < 9; ++bit)
        s.alarmBits[bit] = areas.bits[bit];
    s.overrides = model.overrides().active(model.time());
    return s;
}

} // namespace unit
