// quorvane-host --record FILE: the unit's state as CSV, a row at every model step (a
// tenth of a second of unit time, and each scenario step), or without --simulate a row
// after each exchange and control line, of every named register.
//
// Simulated, the columns are
//   time_s          the unit's time, the one the exchange lines show
//   running         1 running, 0 stopped
//   temperature_c   the model's temperature, unrounded; set_value_c the set value
//                   taken (word 21); flow_l_min, pressure_bar likewise
//   ambient_c       the ambient the model drifts to (a ramp moves it)
//   rtv1_c rti1_c rfv1_l_min rpv1_bar
//                   the readings as the driver reads them (noise, sensor failures)
//   alarm_1 .. alarm_8
//                   the alarm bits the driver reads
//   faults          what the bench lays over the unit ("rtv1 stuck; alarm_1 forced
//                   1; drop@5%"), empty for none
// Not simulated: time_s (the host's, since it started), one column per named register
// by its name (its value in its unit), faults.
#pragma once

#include "tools/registers/presets.h"
#include "tools/unit/state.h"

#include <QFile>
#include <QString>
#include <QTextStream>

namespace record {

class Record {
public:
    // A Fault when the file cannot be written; `simulated` picks the columns.
    Record(const QString &path, bool simulated);

    // `faults`: what the bench lays over the unit and its replies, "" for nothing.
    void unitRow(const unit::State &state, const QString &faults);
    void registerRow(double seconds, const tools::Registers &regs, const QString &faults);

private:
    void end(const QString &faults);

    QFile file_;
    QTextStream out_;
};

} // namespace record
