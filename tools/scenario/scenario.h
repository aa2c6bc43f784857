// A scenario: timed steps in the unit's time, one a line, read whole and checked
// before the run starts. A line is TIME STEP, TIME as 12s, 1.5min, 250ms (or +5s, after
// the line above); '#' starts a comment.
//   TIME word N=V | bit N=V | gate open|closed     a register, as --stdin sets it
//   TIME force ... | release ... | sensor ... | unit PARAMETER=VALUE
//   TIME fault ...                                 any other control line the host runs
//   TIME PARAMETER A -> B over DURATION            a ramp of a parameter of [unit]
//   TIME expect REGISTER VALUE | LOW..HIGH         a register read then, in its unit
//   TIME end                                       the run ends: 0 if every expect held
#pragma once

#include "interface/register_map.h"
#include "tools/unit/parameters.h"

#include <QString>

#include <functional>
#include <vector>

namespace scenario {

struct Step {
    enum Kind { Control, Ramp, Expect, End };
    Kind kind = Control;
    int line = 0;
    double at = 0;  // unit seconds
    QString text;   // the step as written, after its time: a Control's line to run

    // Ramp: the parameter from `from` at `at` to `to` at `at + over`.
    unit::ParameterId parameter = unit::Ambient;
    double from = 0, to = 0, over = 0;

    // Expect: the register and the values it may read, raw (a signed word's as signed).
    quorvane::RegisterArea area = quorvane::WordArea;
    int index = 0;
    int low = 0, high = 0;
};

struct Scenario {
    QString file;
    std::vector<Step> steps;  // in time order, as written at one time
};

// Why a control line cannot be run, or empty when it can: the host's controls decide.
using ControlCheck = std::function<QString(const QString &line)>;

// The text of `file`; a tools::Fault "FILE:LINE: why" for the first bad line.
Scenario parseScenario(const QString &file, const QString &text, const ControlCheck &check);
// The file read and parsed; a Fault if it cannot be read.
Scenario readScenario(const QString &path, const ControlCheck &check);

// A raw register value as its unit shows it ("25.3", "1").
QString registerValueText(quorvane::RegisterArea area, int index, int raw);

} // namespace scenario
