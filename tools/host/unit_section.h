// The preset file's [unit] section: the simulated unit's parameters, each checked as it
// is read and all of them together, with the set value at start, at the file's end.
#pragma once

#include "tools/registers/presets.h"
#include "tools/unit/parameters.h"

#include <QString>
#include <QStringList>

namespace host {

// What in the parameters and the set value at start does not go together (word 21 as
// preset, else the ambient temperature), with the keys involved ("unit/set_low",
// "words/rts1_temperature"); empty when all agree.
QString startConflict(const unit::Parameters &parameters, const tools::Registers &regs, QStringList *keys = nullptr);

// The preset file's [unit] section into `parameters`, checked as a whole at the file's
// end; when not simulating, the section is refused with a word on --simulate.
tools::PresetSection unitSection(unit::Parameters &parameters, bool simulating);

} // namespace host
