// The unit's time in counted steps of a tenth of a second, so that a run's states fall
// at the same unit times however the wall clock went: asked for "up to t", the model
// takes every whole step up to t, and stops besides at each time something is due in
// between (a scenario's step), stepped to that time exactly before it is applied.
#pragma once

#include "model.h"

#include <functional>
#include <string>

namespace unit {

class Stepper {
public:
    static const int kStepsPerSecond = 10;

    struct Hooks {
        // The next time something is due, in unit seconds; infinity for none.
        std::function<double()> nextStop;
        // Before a step that ends at `end`: what changes over it (a ramp) is set.
        std::function<void(double end)> beforeStep;
        // After each step, the registers written.
        std::function<void()> afterStep;
        // At a stop, after its step: what is due then is applied.
        std::function<void(double at)> atStop;
        // True when the run is over (a scenario's end): no step more.
        std::function<bool()> halted;
    };

    Stepper(Model &model, const Hooks &hooks) : model_(model), hooks_(hooks) {}

    // Every step up to unit time `until`, unless halted.
    void runTo(double until, Areas areas);

private:
    Model &model_;
    Hooks hooks_;
    long long steps_ = 0;  // whole steps taken
};

// A unit time as the lines and the record show it, from whole milliseconds so that
// every platform writes the same digits: "12.3" on a step of a tenth, "12.25" between
// them; `decimals` at least (the record's 3: "12.300").
std::string timeText(double seconds, int decimals = 1);

} // namespace unit
