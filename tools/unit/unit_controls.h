// The control lines that act on the simulated unit itself, as --stdin and scenarios
// give them:
//   force ALARM 0|1                       the bit held at that value until released
//   release ALARM                         the model judges the bit again
//   sensor SENSOR stuck|open [for TIME]   a failed sensor, for TIME or until ok
//   sensor SENSOR noise AMPLITUDE [for TIME]
//   sensor SENSOR ok
//   unit PARAMETER=VALUE                  a parameter of [unit], changed while running
// ALARM is alarm_1 .. alarm_8 (or its index), SENSOR rtv1, rti1, rfv1 or rpv1, TIME a
// number with s, ms or min.
#pragma once

#include "model.h"

#include <string>

namespace unit {

struct ControlOutcome {
    bool known = false;  // the line's first word is one of the above
    std::string error;   // why it was refused; empty when taken
    std::string done;    // what it did, for the host's line ("alarm_1 forced to 1")
};

// With a model the line is carried out on it at its present time, else only checked.
ControlOutcome unitControl(const std::string &line, Model *model = nullptr, Areas *areas = nullptr);

// "10s", "250ms", "1.5min" in seconds; false for anything else.
bool parseDuration(const std::string &text, double *seconds);

} // namespace unit
