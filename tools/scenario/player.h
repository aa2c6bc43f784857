// A scenario played against the unit's time: the stepper asks when the next step is due,
// sets the ramps before each model step, and at each stop the steps due then are run,
// in file order. What a step does goes through the host (a control line run by text, a
// parameter, a register read); the player keeps the expects' outcomes and the end.
#pragma once

#include "tools/scenario/scenario.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace scenario {

struct Host {
    // Runs a control line: empty when done, else why it was refused.
    std::function<QString(const QString &line)> control;
    // A parameter changed by a ramp: empty when taken, else why not.
    std::function<QString(unit::ParameterId id, double value)> setParameter;
    // A parameter's value now.
    std::function<double(unit::ParameterId id)> parameter;
    // A register as the driver would read it now (a signed word's as signed).
    std::function<int(quorvane::RegisterArea area, int index)> read;
    // One line of what the scenario did, at unit time `at`.
    std::function<void(double at, const QString &what)> say;
};

class Player {
public:
    Player(const Scenario &scenario, const Host &host) : scenario_(scenario), host_(host) {}

    // The next step's time, or a ramp's end; infinity when nothing is left.
    double nextStop() const;
    // Before a model step ending at `end`: each ramp's parameter at `end`.
    void beforeStep(double end);
    // Every step due at `at` or before, run.
    void at(double at);

    bool ended() const { return ended_; }
    // "FILE:LINE: at 30.0 s rtv1_temperature read 24.3, expected 25.0", one per expect
    // that did not hold.
    const QStringList &failures() const { return failures_; }
    int expectsRun() const { return expects_; }

private:
    void run(const Step &s);
    void expect(const Step &s);

    const Scenario scenario_;
    const Host host_;
    std::size_t next_ = 0;
    std::vector<Step> ramps_;  // begun and not yet done
    bool ended_ = false;
    int expects_ = 0;
    QStringList failures_;
};

} // namespace scenario
