/*
 * Reads a scenario's text into timed steps and refuses the whole of it at the first bad line,
 * before anything runs. parseScenario cuts comments and hands each remaining line to parseLine
 * with the time of the step before. That resolves the time and picks the kind of step by its first
 * word, leaving ramp or expect to fill in the rest. Helpers throw a Fault with only the reason,
 * and parseScenario adds file and line.
 */
#include "tools/scenario/scenario.h"

#include "tools/registers/presets.h"
#include "tools/unit/unit_controls.h"
#include "tools/words/messages.h"

#include <QFile>
#include <QStringList>

#include <cmath>

using namespace quorvane;
using tools::Fault;

namespace scenario {

namespace {

// A scenario of a long test is some hundred lines; anything this large is another file.
const qint64 kMaxScenarioBytes = 1024 * 1024;

double duration(const QString &text, const char *what)
{
    double seconds = 0;
    if (!unit::parseDuration(text.toStdString(), &seconds))
        throw Fault{QString("bad %1 '%2': a number with s, ms or min (10s, 250ms, 1.5min)").arg(what, tools::quoted(text))};
    return seconds;
}

double number(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw Fault{QString("'%1' is not a number").arg(tools::quoted(text))};
    return v;
}

// PARAMETER A -> B over DURATION
void ramp(Step &s, const QStringList &w)
{
    // Never null here, since parseLine comes this way only when the same lookup has succeeded.
    const unit::Parameter *p = unit::findParameter(w[0].toStdString());
    if (w.size() != 6 || w[2] != "->" || w[4] != "over")
        throw Fault{QString("a ramp is 'PARAMETER A -> B over DURATION', as 'ambient 20 -> 35 over 60s'")};
    if (p->alarmBit)
        throw Fault{QString("%1 names an alarm bit: it cannot ramp").arg(p->name)};
    s.kind = Step::Ramp;
    s.parameter = p->id;
    s.from = number(w[1]);
    s.to = number(w[3]);
    s.over = duration(w[5], "ramp time");
    if (!(s.over > 0))
        throw Fault{QString("a ramp takes a time above 0")};
    // The ends are tried on fresh Parameters, as the values in force when the ramp begins are not
    // known yet. Player::run tries both again on the host, where a conflict with other parameters
    // can still refuse the ramp.
    for (double v : {s.from, s.to}) {
        unit::Parameters check;
        const std::string why = check.set(p->id, v);
        if (!why.empty())
            throw Fault{QString("%1 %2").arg(p->name, QString::fromStdString(why))};
    }
}

// The raw value "NAME=VALUE" presets into a register, read as the driver reads it.
int rawValue(const RegisterInfo &r, const QString &value)
{
    // Going through a scratch set of registers gives an expect the same units and the same faults
    // as a preset, without touching the host's. For a signed word in tenths, "-5.0" is stored as
    // 65486 and comes back as -50.
    tools::Registers scratch;
    tools::setPreset(scratch, r.area, QString("%1=%2").arg(r.name, value));
    return tools::driverValue(scratch, r);
}

// expect REGISTER VALUE | LOW..HIGH
void expect(Step &s, const QStringList &w)
{
    // The word count is tested before w[1] is used, so a short line gets the usage message below.
    const RegisterInfo *r = w.size() == 3 ? tools::findRegister(w[1]) : nullptr;
    if (w.size() != 3)
        throw Fault{QString("use 'expect REGISTER VALUE' or 'expect REGISTER LOW..HIGH', a register by name")};
    if (!r)
        throw Fault{QString("no register named '%1'").arg(tools::quoted(w[1]))};
    s.kind = Step::Expect;
    s.area = r->area;
    s.index = r->index;
    // A single value gives one piece that serves as both ends; "24.5..25.5" on a word in tenths
    // gives 245 and 255, both included.
    const QStringList ends = w[2].split("..");
    if (ends.size() > 2 || (ends.size() == 2 && r->area == BitArea))
        throw Fault{QString("'%1': a value, or for a word LOW..HIGH").arg(tools::quoted(w[2]))};
    s.low = rawValue(*r, ends.first());
    s.high = rawValue(*r, ends.last());
    if (s.low > s.high)
        throw Fault{QString("'%1': the low end is above the high end").arg(tools::quoted(w[2]))};
}

Step parseLine(const QString &text, double previous, const ControlCheck &check)
{
    QStringList w = text.simplified().split(' ');
    Step s;
    // "+5s" after a step at 12 s means 17 s; on the first step it counts from 0.
    const bool relative = w[0].startsWith('+');
    s.at = duration(relative ? w[0].mid(1) : w[0], "time");
    if (relative)
        s.at += previous;
    else if (s.at < previous)
        throw Fault{QString("%1 is before the time of the line above").arg(w[0])};
    w.removeFirst();
    if (w.isEmpty())
        throw Fault{QString("nothing to do at %1").arg(text.trimmed())};
    // Rejoined with single spaces, which Player::expect relies on to pick the register name out of
    // the text.
    s.text = w.join(" ");
    if (w[0] == "end") {
        if (w.size() != 1)
            throw Fault{QString("'end' takes nothing after it")};
        s.kind = Step::End;
    } else if (w[0] == "expect") {
        expect(s, w);
    } else if (unit::findParameter(w[0].toStdString())) {
        ramp(s, w);
    } else {
        // Whatever is left stays a Control, the default kind, and the host's check decides whether
        // it can run.
        const QString why = check(s.text);
        if (!why.isEmpty())
            throw Fault{why};
    }
    return s;
}

} // namespace

Scenario parseScenario(const QString &file, const QString &text, const ControlCheck &check)
{
    Scenario scenario;
    scenario.file = file;
    const QStringList lines = text.split('\n');
    double previous = 0;
    bool ended = false;
    for (int i = 0; i < lines.size(); ++i) {
        // A '#' ends the line wherever it stands, so a comment may follow a step.
        const QString line = lines[i].section('#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        try {
            if (ended)
                throw Fault{"a step after 'end'"};
            Step s = parseLine(line, previous, check);
            // Skipped lines are counted as well, so the number matches the file as an editor shows
            // it.
            s.line = i + 1;
            previous = s.at;
            ended = s.kind == Step::End;
            scenario.steps.push_back(s);
        } catch (const Fault &fault) {
            throw Fault{QString("%1:%2: %3").arg(file).arg(i + 1).arg(fault.message)};
        }
    }
    return scenario;
}

Scenario readScenario(const QString &path, const ControlCheck &check)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Fault{QString("cannot read scenario %1: %2").arg(tools::quotedPath(path), f.errorString())};
    // Tested before readAll, so an oversized file is never loaded into memory.
    if (f.size() > kMaxScenarioBytes)
        throw Fault{QString("scenario %1 is over %2 bytes: not a scenario").arg(tools::quotedPath(path)).arg(kMaxScenarioBytes)};
    return parseScenario(path, QString::fromUtf8(f.readAll()), check);
}

QString registerValueText(RegisterArea area, int index, int raw)
{
    if (area == BitArea)
        return QString::number(raw);
    // The cast turns a signed reading back into the register's bits, -50 into 65486, which is the
    // form wordValueText takes.
    return tools::wordValueText(index, std::uint16_t(raw));
}

} // namespace scenario
