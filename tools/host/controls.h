// The operations a person (--stdin), a scenario or a page runs on the host while it
// serves, by text: "word 2=25.3", "bit 100=0", "gate closed", "show". One table: an
// operation is a row (name, usage, function), and a part of the host with operations
// of its own adds its rows.
#pragma once

#include "tools/registers/presets.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace host {

struct Control {
    QString name;   // the first word
    QString usage;  // "word N=V", for the refusal that lists them
    // Runs the operation on what follows the name (trimmed; empty for none): the lines
    // to show, each complete. A tools::Fault refuses it with its message.
    std::function<QStringList(const QString &argument)> run;
    // Whether `run` would take the argument, changing nothing: a tools::Fault if not. A
    // row without one is taken by its name alone, before a run (a scenario's check).
    std::function<void(const QString &argument)> check;
    // Whether its lines are what it is for ("show"), not a confirmation: a scenario,
    // which says what its steps did in the unit's line, prints them as well.
    bool tells = false;
};

class Controls {
public:
    void add(const Control &control) { rows_.push_back(control); }

    struct Outcome {
        bool done = false;
        QStringList lines;  // done: what to show; else the one line of refusal
        QString why;        // not done: the reason alone
        bool tells = false; // done: the lines are the operation's answer
    };
    // Runs one line: "ignored 'LINE': why" when it cannot be run.
    Outcome run(const QString &text) const;
    // Why the line could not be run, changing nothing; empty when it could.
    QString check(const QString &text) const;

    // "use 'word N=V', 'bit N=V', 'gate open|closed' or 'show'"
    QString usage() const;

private:
    std::vector<Control> rows_;
};

class Unit;
}
namespace faults {
class Faults;
}
namespace host {

// The register operations: "word N=V", "bit N=V", "gate open|closed", and "show" (the
// unit's state when `unit` is given, then every named register).
void addRegisterControls(Controls &controls, tools::Registers &regs, const Unit *unit);

// "fault KIND[=VALUE][@WHEN]" starts a fault after those active, "fault off" ends them all.
void addFaultControls(Controls &controls, faults::Faults &faults);

// "faults: drop@5%, late=200ms", and the seed when they draw from it.
QString faultsLine(const faults::Faults &faults);

// Why no request will be answered while bit 100 is not 1; nothing when it is.
QString gateNote(int gate);

} // namespace host
