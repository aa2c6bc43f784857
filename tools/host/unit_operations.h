// The operations on the simulated unit itself, rows of the host's table: force and
// release an alarm bit, fail and restore a sensor, change a parameter
// (tools/unit/unit_controls.h has their words).
#pragma once

#include "tools/host/controls.h"
#include "tools/host/simulation.h"

namespace host {

void addUnitControls(Controls &controls, Simulation &unit);

} // namespace host
