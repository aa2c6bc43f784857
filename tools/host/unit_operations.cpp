#include "tools/host/unit_operations.h"

#include "tools/host/printer.h"
#include "tools/unit/unit_controls.h"
#include "tools/words/messages.h"

namespace host {

void addUnitControls(Controls &controls, Simulation &unit)
{
    const struct {
        const char *name, *usage;
    } kRows[] = {
        {"force", "force ALARM 0|1"},
        {"release", "release ALARM"},
        {"sensor", "sensor SENSOR stuck|open|noise A|ok [for TIME]"},
        {"unit", "unit PARAMETER=VALUE"},
    };
    for (const auto &row : kRows) {
        const QString name = row.name;
        controls.add({name, row.usage,
                      [&unit, name](const QString &a) {
                          const QString done = unit.control(name + " " + a);
                          return QStringList(QString("%1  %2: %3")
                                                 .arg(tools::timeOfDay(), unitHead(unit.time(), unit.running()), done));
                      },
                      [name](const QString &a) {
                          const unit::ControlOutcome out = unit::unitControl((name + " " + a).toStdString());
                          if (!out.error.empty())
                              throw tools::Fault{QString::fromStdString(out.error)};
                      }});
    }
}

} // namespace host
