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

std::string timeText(double seconds, int decimals)
{
    const long long ms = std::llround(seconds * 1000);
    const long long whole = ms / 1000, part = (ms < 0 ? -ms : ms) % 1000;
    std::string text = (ms < 0 && whole == 0 ? "-" : "") + std::to_string(whole) + ".";
    std::string digits = std::to_string(1000 + part).substr(1);
    while (int(digits.size()) > decimals && digits.back() == '0')
        digits.pop_back();
    return text + digits;
}

} // namespace unit
