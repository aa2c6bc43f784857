// quorvane-host --scenario FILE: the file read and checked before the host serves, then
// played on the simulated unit's steps. Control lines run through the host's table of
// operations by text, as --stdin's do; what each step did goes to the observers as the
// unit's change at the step's own time; `end` stops the run with its status.
#pragma once

#include "tools/host/controls.h"
#include "tools/host/observer.h"
#include "tools/host/simulation.h"
#include "tools/scenario/player.h"

#include <functional>
#include <memory>

namespace host {

class ScenarioRun : public StepRider {
public:
    // A tools::Fault (exit status 2) for a file that cannot be read or a bad line.
    // Unless `keepMarks`, the requests a step raised are cleared once the unit took them,
    // as the host clears them after a frame.
    ScenarioRun(const QString &path, Controls &controls, Simulation &unit, const tools::Registers &regs,
                Observer &observers, const Clock &clock, bool keepMarks);

    // At the scenario's end: 0 when every expect held, else 1.
    std::function<void(int status)> onEnd;
    // The lines of a step that answers ("show"), after its stop's change went out.
    std::function<void(const QStringList &lines)> onTold;

    // 0 when every expect so far held, else 1.
    int status() const { return player_->failures().isEmpty() ? 0 : 1; }
    // One line each for the expects that did not hold.
    const QStringList &failures() const { return player_->failures(); }

    double nextStop() const override { return player_->nextStop(); }
    void beforeStep(double end) override { player_->beforeStep(end); }
    void atStop(double at) override;
    bool halted() const override { return player_->ended(); }

private:
    Controls &controls_;
    Simulation &unit_;
    Observer &observers_;
    const Clock &clock_;
    const bool keepMarks_;
    std::unique_ptr<scenario::Player> player_;
    QStringList said_;  // what the steps of this stop did
    QStringList told_;  // what the steps that answer said
};

} // namespace host
