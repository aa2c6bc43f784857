#include "stepper.h"

#include <cmath>

namespace unit {

namespace {

// A stop this close to a whole step is that step: "12.3s" and step 123 are one time.
const double kSameTime = 1e-9;

} // namespace

void Stepper::runTo(double until, Areas areas)
{
    while (!(hooks_.halted && hooks_.halted())) {
        // A division, not a sum of tenths: step 123 is 12.3 exactly as "12.3" reads.
        const double whole = double(steps_ + 1) / kStepsPerSecond;
        const double stop = hooks_.nextStop ? hooks_.nextStop() : INFINITY;
        const bool atStop = stop <= whole + kSameTime;
        const bool onWhole = !atStop || std::fabs(stop - whole) <= kSameTime;
        const double end = onWhole ? whole : stop;
        if (end > until + kSameTime)
            return;
        if (end > model_.time()) {
            if (hooks_.beforeStep)
                hooks_.beforeStep(end);
            model_.advance(end - model_.time(), areas);
            if (hooks_.afterStep)
                hooks_.afterStep();
        }
        if (onWhole)
            ++steps_;
        if (atStop && hooks_.atStop)
            hooks_.atStop(end);
    }
}

} // namespace unit
