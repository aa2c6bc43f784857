// quorvane-host --simulate: the unit's model (tools/unit/) on the host's registers,
// stepped in tenths of its own time up to what the clock says (checked every 100 ms,
// `speed` times faster, and before each exchange), told of each frame after it, and
// shown on request. Each step and what it changed goes to the observers, at the step's
// own time, so that a run's unit-time events do not depend on when the timer fired.
#pragma once

#include "tools/words/command_line.h"
#include "tools/registers/presets.h"
#include "tools/console/slot.h"
#include "tools/unit/model.h"
#include "tools/unit/stepper.h"
#include "tools/host/unit.h"

#include <QMutex>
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

// What rides on the unit's steps (a scenario): asked when it next needs the unit
// stopped, told before each step and at each stop, and able to end the run.
class StepRider {
public:
    virtual ~StepRider() = default;
    virtual double nextStop() const = 0;
    virtual void beforeStep(double end) = 0;
    virtual void atStop(double at) = 0;
    virtual bool halted() const = 0;
};

class Simulation : public Unit {
public:
    Simulation(tools::Registers &regs, const unit::Parameters &parameters, std::uint32_t seed, double speed,
               Observer &observers, const Clock &clock, QMutex &registers);

    // "unit simulated: ...", and a note on each alarm bit the presets set, for the start
    // lines.
    QStringList startLines() const;

    void catchUp() override;
    UnitChange frameDone(const Stamp &at) override;
    void marksCleared() override { model_.requestsCleared(); }
    double time() const override { return model_.time(); }
    bool running() const { return model_.running(); }
    QString stateLine() const override;

    void setRider(StepRider *rider) { rider_ = rider; }
    // The requests taken, and what changed since the last look or step: the change to
    // publish, stamped `at` on the unit's time.
    UnitChange look(const Stamp &at);
    // The request bits cleared as the host clears them after a frame.
    void clearRequests();
    // A control line of the unit's own (unit_controls.h) run now: what it did; a
    // tools::Fault when it is refused.
    QString control(const QString &line);
    // A parameter changed while running: empty, or why not.
    QString setParameter(unit::ParameterId id, double value);
    const unit::Parameters &parameters() const { return model_.parameters(); }

private:
    unit::Areas areas();
    QStringList events(const unit::Taken &taken);
    unit::Stepper::Hooks hooks();
    void stepped();
    int alarmBit(int alarm) const;  // the bit an alarm condition's parameter names
    bool modelsBit(int bit) const;  // some alarm condition's bit

    tools::Registers &regs_;
    unit::Model model_;
    const std::uint32_t seed_;
    const double speed_;
    Observer &observers_;
    const Clock &clock_;
    StepRider *rider_ = nullptr;
    unit::Stepper stepper_;
    const std::chrono::steady_clock::time_point start_;
    std::uint8_t told_[9] = {};  // the alarm bits 1..8 as last told
    bool wasForced_[9] = {};     // and whether each was forced then
    unit::Failure failed_[unit::kSensorCount] = {};  // each sensor's failure as last told
    QStringList presetNotes_;
    tools::Timer timer_;
};

} // namespace host
