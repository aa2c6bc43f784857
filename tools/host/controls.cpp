#include "tools/host/controls.h"

#include "tools/faults/faults.h"
#include "tools/host/unit.h"
#include "tools/words/messages.h"

using namespace quorvane;

namespace host {

namespace {

// The row of the line's first word, or a Fault; `argument` what follows it.
const Control &rowOf(const std::vector<Control> &rows, const QString &text, QString *argument, const QString &usage)
{
    const QString line = text.trimmed();
    const QString name = line.section(' ', 0, 0);
    *argument = line.section(' ', 1).trimmed();
    for (const Control &c : rows) {
        if (c.name != name)
            continue;
        // An operation whose usage is its name alone takes nothing after it.
        if (c.usage == c.name && !argument->isEmpty())
            break;
        return c;
    }
    throw tools::Fault{usage};
}

} // namespace

Controls::Outcome Controls::run(const QString &text) const
{
    Outcome outcome;
    try {
        QString argument;
        const Control &c = rowOf(rows_, text, &argument, usage());
        outcome.lines = c.run(argument);
        outcome.done = true;
        outcome.tells = c.tells;
    } catch (const tools::Fault &fault) {
        outcome.why = fault.message;
        outcome.lines = QStringList(QString("ignored '%1': %2").arg(tools::quoted(text), fault.message));
    }
    return outcome;
}

QString Controls::check(const QString &text) const
{
    try {
        QString argument;
        const Control &c = rowOf(rows_, text, &argument, usage());
        if (c.check)
            c.check(argument);
    } catch (const tools::Fault &fault) {
        return fault.message;
    }
    return {};
}

QString Controls::usage() const
{
    QStringList uses;
    for (const Control &c : rows_)
        uses << "'" + c.usage + "'";
    const QString last = uses.isEmpty() ? QString() : uses.takeLast();
    return "use " + (uses.isEmpty() ? last : uses.join(", ") + " or " + last);
}

void addFaultControls(Controls &controls, faults::Faults &faults)
{
    static const char kGiveOne[] = "give a fault (KIND[=VALUE][@WHEN], e.g. drop@10%) or off";
    controls.add({"fault", "fault KIND[=VALUE][@WHEN]|off", [&faults](const QString &spec) {
                      if (spec == "off") {
                          faults.clear();
                          return QStringList(tools::timeOfDay() + "  faults off");
                      }
                      if (spec.isEmpty())
                          throw tools::Fault{kGiveOne};
                      faults.add(spec);
                      return QStringList(tools::timeOfDay() + "  " + faultsLine(faults));
                  },
                  [](const QString &spec) {
                      if (spec.isEmpty())
                          throw tools::Fault{kGiveOne};
                      if (spec != "off")
                          faults::parse(spec);
                  }});
}

QString faultsLine(const faults::Faults &faults)
{
    const QString seed = faults.random() ? QString(" (seed %1)").arg(faults.seed()) : QString();
    return "faults: " + faults.active().join(", ") + seed;
}

QString gateNote(int gate)
{
    return gate == 1 ? QString() : QString("closed: the driver answers no request until bit 100 is exactly 1");
}

void addRegisterControls(Controls &controls, tools::Registers &regs, const Unit *unit)
{
    // "12:34:56.789  set bit 100 gate = 0; closed: ..."
    const auto set = [&regs](QString what) {
        const QString note = gateNote(regs.bits[kGateBit]);
        if (what.startsWith(tools::registerLabel(BitArea, kGateBit) + " = ") && !note.isEmpty())
            what += "; " + note;
        return QStringList(QString("%1  set %2").arg(tools::timeOfDay(), what));
    };
    // Checked on a scratch copy: the same parse, nothing changed.
    controls.add({"word", "word N=V", [&regs, set](const QString &a) { return set(tools::setPreset(regs, WordArea, a)); },
                  [](const QString &a) { tools::Registers scratch; tools::setPreset(scratch, WordArea, a); }});
    controls.add({"bit", "bit N=V", [&regs, set](const QString &a) { return set(tools::setPreset(regs, BitArea, a)); },
                  [](const QString &a) { tools::Registers scratch; tools::setPreset(scratch, BitArea, a); }});
    controls.add({"gate", "gate open|closed", [&regs, set](const QString &a) { return set(tools::setGate(regs, a)); },
                  [](const QString &a) { tools::Registers scratch; tools::setGate(scratch, a); }});
    controls.add({"show", "show", [&regs, unit](const QString &) {
                      QStringList lines(tools::timeOfDay() + "  " + (unit ? unit->stateLine() : QString("registers")));
                      return lines + tools::registerLines(regs);
                  }, nullptr, true});
}

} // namespace host
