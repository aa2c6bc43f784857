/*
 * Plays a scenario file on the simulated unit. The constructor reads it, with Controls::check
 * judging its control lines, and gives the player access to the controls, the unit and the
 * registers. At a stop the steps run, the unit takes their requests, one change is published, and
 * then the callbacks are called.
 */
#include "tools/host/scenario_run.h"

#include "tools/words/messages.h"

using namespace quorvane;

namespace host {

ScenarioRun::ScenarioRun(const QString &path, Controls &controls, Simulation &unit, const tools::Registers &regs,
                         Observer &observers, const Clock &clock, bool keepMarks)
    : controls_(controls), unit_(unit), observers_(observers), clock_(clock), keepMarks_(keepMarks)
{
    const scenario::Scenario scenario =
        scenario::readScenario(path, [&controls](const QString &line) { return controls.check(line); });
    scenario::Host host;
    host.control = [this](const QString &line) {
        const Controls::Outcome outcome = controls_.run(line);
        if (outcome.tells)
            told_ += outcome.lines;
        // The player gets an empty string for success and the reason for a refusal.
        return outcome.done ? QString() : outcome.why;
    };
    host.setParameter = [this](unit::ParameterId id, double value) { return unit_.setParameter(id, value); };
    host.parameter = [this](unit::ParameterId id) { return unit_.parameters()[id]; };
    host.read = [&regs](RegisterArea area, int index) { return tools::driverValue(regs, *tools::findRegister(area, index)); };
    host.say = [this](double, const QString &what) { said_ << "scenario: " + what; };
    player_ = std::make_unique<scenario::Player>(scenario, host);
}

// The steps due run, the unit looks at what they changed, and the lot is one change
// of the unit at this time.
void ScenarioRun::atStop(double at)
{
    said_.clear();
    told_.clear();
    player_->at(at);
    // look() has to come before clearRequests(), or the requests would be gone before the unit
    // took them.
    UnitChange change = unit_.look(Stamp{clock_.ms(), at});
    if (!keepMarks_)
        unit_.clearRequests();
    // The steps' own lines go ahead of what they caused.
    change.events = said_ + change.events;
    observers_.unitChanged(change);
    if (!told_.isEmpty() && onTold)
        onTold(told_);
    if (player_->ended() && onEnd)
        onEnd(status());
}

} // namespace host
