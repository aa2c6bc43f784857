// quorvane-host --simulate: the unit's model (tools/unit/) on the host's registers,
// stepped with the clock (every 100 ms, `speed` times faster) and before each exchange,
// told of each exchange after it, and shown on request.
#pragma once

#include "tools/words/command_line.h"
#include "tools/registers/presets.h"
#include "tools/console/slot.h"
#include "tools/unit/model.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>

namespace host {

// --simulate, --speed, --seed; a Fault for a bad value or one without --simulate.
struct SimulationSettings {
    bool on = false;
    double speed = 1;
    std::uint32_t seed = 0;  // a random one unless given
};
SimulationSettings simulationSettings(const tools::CommandLine &options);

class Simulation {
public:
    Simulation(tools::Registers &regs, const unit::Parameters &parameters, std::uint32_t seed, double speed,
               bool quiet);

    // "unit simulated: ...", for the start lines.
    QString startLine() const;

    // Up to now; before an exchange, so that the driver reads the unit as it is.
    void catchUp();
    // After an exchange: the requests and the set value taken, and a note for the
    // exchange line ("unit at 12.3 s, running: start request taken").
    QString exchangeNote();
    // The state in one line, for --stdin's show.
    QString stateLine() const;

private:
    unit::Areas areas();
    QStringList events(const unit::Taken &taken, const std::uint8_t (&alarmsBefore)[unit::kAlarmCount]) const;
    void readAlarmBits(std::uint8_t (&bits)[unit::kAlarmCount]) const;
    QString stateHead() const;
    int alarmBit(int alarm) const;  // the bit an alarm condition's parameter names

    tools::Registers &regs_;
    unit::Model model_;
    const std::uint32_t seed_;
    const double speed_;
    const bool quiet_;
    std::chrono::steady_clock::time_point last_;
    tools::Timer timer_;
};

// The preset file's [unit] section into `parameters`; when not simulating, the section
// is refused with a word on --simulate.
tools::PresetSection unitSection(unit::Parameters &parameters, bool simulating);

} // namespace host
