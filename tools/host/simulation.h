// quorvane-host --simulate: the unit's model (tools/unit/) on the host's registers,
// stepped with the clock (every 100 ms, `speed` times faster) and before each exchange,
// told of each frame after it, and shown on request. What it sees changing goes to the
// observers.
#pragma once

#include "tools/words/command_line.h"
#include "tools/registers/presets.h"
#include "tools/console/slot.h"
#include "tools/unit/model.h"
#include "tools/host/unit.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>

namespace host {

// --simulate, --speed, --seed; a Fault for a bad value or one without what it goes with.
// The seed is the faults' as well.
struct SimulationSettings {
    bool on = false;
    double speed = 1;
    std::uint32_t seed = 0;  // a random one unless given
};
SimulationSettings simulationSettings(const tools::CommandLine &options);

class Simulation : public Unit {
public:
    Simulation(tools::Registers &regs, const unit::Parameters &parameters, std::uint32_t seed, double speed,
               Observer &observers, const Clock &clock);

    // "unit simulated: ...", and a note on each alarm bit the presets set, for the start
    // lines.
    QStringList startLines() const;

    void catchUp() override;
    UnitChange frameDone(const Stamp &at) override;
    void marksCleared() override { model_.requestsCleared(); }
    double time() const override { return model_.time(); }
    QString stateLine() const override;

private:
    unit::Areas areas();
    QStringList events(const unit::Taken &taken, const std::uint8_t (&alarmsBefore)[unit::kAlarmCount],
                       std::vector<AlarmChange> *alarms) const;
    void readAlarmBits(std::uint8_t (&bits)[unit::kAlarmCount]) const;
    UnitChange look(const Stamp &at, const std::uint8_t (&alarmsBefore)[unit::kAlarmCount]);
    int alarmBit(int alarm) const;  // the bit an alarm condition's parameter names
    bool modelsBit(int bit) const;  // some alarm condition's bit

    tools::Registers &regs_;
    unit::Model model_;
    const std::uint32_t seed_;
    const double speed_;
    Observer &observers_;
    const Clock &clock_;
    QStringList presetNotes_;
    std::chrono::steady_clock::time_point last_;
    tools::Timer timer_;
};

// What in the parameters and the set value at start does not go together (word 21 as
// preset, else the ambient temperature), with the keys involved ("unit/set_low",
// "words/rts1_temperature"); empty when all agree.
QString startConflict(const unit::Parameters &parameters, const tools::Registers &regs, QStringList *keys = nullptr);

// The preset file's [unit] section into `parameters`, checked as a whole at the file's
// end; when not simulating, the section is refused with a word on --simulate.
tools::PresetSection unitSection(unit::Parameters &parameters, bool simulating);

} // namespace host
