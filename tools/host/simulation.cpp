/*
 * Runs a model of the unit in wall time multiplied by the speed, on the same registers the host
 * serves. catchUp() drives the stepper, which calls back into stepped() after a step and into the
 * rider at its stops. look() then lets the model take the requests in the registers, and events()
 * words what changed since it last ran. Callers of catchUp() must hold the registers' lock, as the
 * timer does. told_, wasForced_ and failed_ remember what was last seen, so that a change is told
 * once.
 */
#include "simulation.h"

#include "tools/host/printer.h"
#include "tools/unit/state.h"
#include "tools/unit/unit_controls.h"
#include "tools/words/messages.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <random>

using namespace quorvane;
using tools::Fault;

namespace host {

namespace {

// How often the unit catches up with the clock; exchanges catch it up besides.
const int kStepMs = 100;

// Gives one decimal, 25.34 as "25.3"; flow, pressure and seconds go through it too.
QString degrees(double v)
{
    return QString::number(v, 'f', 1);
}

} // namespace

// The mutex is captured by reference and has to outlive the unit. The first step is published
// before the constructor returns, so an observer that needs it should be added earlier.
Simulation::Simulation(tools::Registers &regs, const unit::Parameters &parameters, std::uint32_t seed,
                       double speed, Observer &observers, const Clock &clock, QMutex &registers)
    : regs_(regs), model_(parameters, seed), seed_(seed), speed_(speed), observers_(observers), clock_(clock),
      stepper_(model_, hooks()), start_(std::chrono::steady_clock::now()), timer_([this, &registers] {
          // Its clock's steps touch the registers: between exchanges.
          QMutexLocker lock(&registers);
          catchUp();
      })
{
    // The presets of the model's own alarm bits give way to it; the others stay as set.
    QList<int> noted;  // a bit two conditions share is told once
    for (int i = 0; i < unit::kAlarmCount; ++i) {
        const int bit = alarmBit(i);
        if (regs_.bits[bit] == 0 || noted.contains(bit))
            continue;
        noted << bit;
        presetNotes_ << QString("note: %1 = %2 from the presets is the unit's %3 alarm bit: the model holds it "
                                    "(0 while no alarm holds)")
                                .arg(tools::registerLabel(BitArea, bit)).arg(regs_.bits[bit]).arg(unit::kAlarmKinds[i].name);
    }
    for (int bit : kAlarmBits) {
        if (regs_.bits[bit] != 0 && !modelsBit(bit))
            presetNotes_ << QString("note: %1 = %2 from the presets stays: \"ERR1\" answers \"!\" while it is set")
                                .arg(tools::registerLabel(BitArea, bit)).arg(regs_.bits[bit]);
    }
    // This follows the notes, which quote the presets as given: from here the model holds its
    // bits. The flag tells it whether a preset set the temperature word.
    model_.begin(areas(), regs_.presetWords.test(kRts1TemperatureWord));
    // Bits 0 to 8 as they stand count as told, so that the first events() reports changes and not
    // the starting state.
    std::copy(regs_.bits.begin(), regs_.bits.begin() + 9, told_);
    // The state at 0, the first row of a record.
    UnitStep first;
    first.at = {clock_.ms(), 0};
    first.state = unit::stateOf(model_, areas());
    observers_.unitStepped(first);
    timer_.start(kStepMs, true);
}

unit::Stepper::Hooks Simulation::hooks()
{
    // The lambdas read rider_ when they are called, so a rider set after construction takes
    // effect. With none, the next stop is infinitely far and the halted hook answers false.
    unit::Stepper::Hooks h;
    h.nextStop = [this] { return rider_ ? rider_->nextStop() : INFINITY; };
    h.beforeStep = [this](double end) {
        if (rider_)
            rider_->beforeStep(end);
    };
    h.afterStep = [this] { stepped(); };
    h.atStop = [this](double at) {
        if (rider_)
            rider_->atStop(at);
    };
    h.halted = [this] { return rider_ && rider_->halted(); };
    return h;
}

bool Simulation::modelsBit(int bit) const
{
    for (int i = 0; i < unit::kAlarmCount; ++i) {
        if (alarmBit(i) == bit)
            return true;
    }
    return false;
}

int Simulation::alarmBit(int alarm) const
{
    // An alarm's bit is itself a parameter of the model, so it is looked up at each use:
    // setParameter() may move it, and two alarms may share one.
    return int(model_.parameters()[unit::kAlarmKinds[alarm].bit]);
}

unit::Areas Simulation::areas()
{
    return {regs_.bits.data(), regs_.words.data()};
}

QStringList Simulation::startLines() const
{
    return QStringList() << QString("unit simulated: seed %1, speed %2, stopped at %3 %4")
                                .arg(seed_).arg(speed_).arg(degrees(model_.temperature()), QString::fromUtf8("°C"))
                         << presetNotes_;
}

void Simulation::catchUp()
{
    // The time is counted from the start and not added up tick by tick, so a late timer loses
    // none: 2.5 s after the start at speed 10, the stepper runs to 25 s. The steady clock ignores
    // changes to the system time.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    stepper_.runTo(wall * speed_, areas());
    // Requests that came another way than an exchange (--stdin).
    const UnitChange change = look({clock_.ms(), model_.time()});
    if (!change.events.isEmpty())
        observers_.unitChanged(change);
}

// Each step to the observers, and its alarm changes as a change at its time.
void Simulation::stepped()
{
    UnitStep step;
    step.at = {clock_.ms(), model_.time()};
    step.state = unit::stateOf(model_, areas());
    observers_.unitStepped(step);
    UnitChange change;
    change.at = step.at;
    change.running = model_.running();
    // An empty Taken leaves the requests to look(), so just alarm bits are told here.
    change.events = events(unit::Taken());
    // A failure given a time ends on its own.
    for (int i = 0; i < unit::kSensorCount; ++i) {
        // The end is told on the way back to SensorOk, with the name of the failure that was
        // there; failed_ is therefore updated after the comparison.
        const unit::Failure now = model_.overrides().failure(unit::SensorId(i), model_.time());
        if (now == unit::SensorOk && failed_[i] != unit::SensorOk)
            change.events << QString("%1 %2 ended").arg(unit::kSensors[i].name, unit::kFailureNames[failed_[i]]);
        failed_[i] = now;
    }
    if (!change.events.isEmpty())
        observers_.unitChanged(change);
}

UnitChange Simulation::frameDone(const Stamp &at)
{
    UnitChange change = look(at);
    change.inExchange = true;
    return change;
}

UnitChange Simulation::look(const Stamp &at)
{
    UnitChange change;
    // take() comes first, so that running already shows a start or stop taken here. The caller's
    // unitTime is replaced by the model's.
    change.events = events(model_.take(areas()));
    change.at = at;
    change.at.unitTime = model_.time();
    change.running = model_.running();
    return change;
}

void Simulation::clearRequests()
{
    // To be called after look(): a request zeroed earlier would not be there for the model to
    // take.
    for (int bit : {kStartRequestBit, kStopRequestBit, kSet1MarkBit})
        regs_.bits[bit] = 0;
    model_.requestsCleared();
}

QString Simulation::control(const QString &line)
{
    unit::Areas a = areas();
    const unit::ControlOutcome out = unit::unitControl(line.toStdString(), &model_, &a);
    if (!out.error.empty())
        throw Fault{QString::fromStdString(out.error)};
    // A failure ended by this line is answered by the line itself; with failed_ brought up to
    // date, the next stepped() does not tell it as ended too.
    for (int i = 0; i < unit::kSensorCount; ++i)
        failed_[i] = model_.overrides().failure(unit::SensorId(i), model_.time());
    return QString::fromStdString(out.done);
}

QString Simulation::setParameter(unit::ParameterId id, double value)
{
    return QString::fromStdString(model_.setParameter(id, value, areas()));
}

// What changed since the last look: requests taken, a set value taken or refused,
// alarm bits set or cleared (with the conditions that hold, or "forced"). The bits told
// are the model's own and those forced or released.
QStringList Simulation::events(const unit::Taken &taken)
{
    QStringList events;
    if (taken.run == unit::Taken::Start)
        events << (taken.wasRunning ? "start request: already running" : "start request taken");
    if (taken.run == unit::Taken::Stop)
        events << (taken.wasRunning ? "stop request taken" : "stop request: already stopped");
    if (taken.setValue) {
        const unit::Parameters &p = model_.parameters();
        events << (taken.accepted ? QString("set value %1 taken").arg(degrees(taken.value))
                                  : QString("set value %1 refused (outside %2..%3)")
                                        .arg(degrees(taken.value), degrees(p[unit::SetLow]), degrees(p[unit::SetHigh])));
    }
    // Bit 0 is left out. A bit is owned if an alarm condition uses it, if it is forced, or if it
    // was forced at the last call; other bits change untold.
    for (int bit = 1; bit < 9; ++bit) {
        const bool forced = model_.overrides().forced(bit);
        // wasForced_ catches the release: a bit that no condition uses, forced to 1 and released
        // to 0, is told as cleared once, and after that it is no longer owned.
        bool owned = forced || wasForced_[bit];
        QStringList causes;
        for (int j = 0; j < unit::kAlarmCount; ++j) {
            if (alarmBit(j) != bit)
                continue;
            owned = true;
            if (model_.alarms().holds[j])
                causes << unit::kAlarmKinds[j].name;
        }
        const std::uint8_t now = regs_.bits[bit];
        if (owned && now != told_[bit]) {
            QString text = tools::registerLabel(BitArea, bit) + (now ? " set" : " cleared");
            if (forced)
                causes = QStringList("forced");
            if (now && !causes.isEmpty())
                text += " (" + causes.join(", ") + ")";
            events << text;
        }
        // Kept for bits that are not owned too, so that an old change to one is not told when it
        // is forced later.
        told_[bit] = now;
        wasForced_[bit] = forced;
    }
    return events;
}

QString Simulation::stateLine() const
{
    const unit::Parameters &p = model_.parameters();
    QStringList alarms;
    for (int i = 0; i < unit::kAlarmCount; ++i) {
        if (model_.alarms().holds[i])
            alarms << unit::kAlarmKinds[i].name;
    }
    // Every bit the driver reads, and who holds it: a forced bit the bench, over the
    // model or the preset it hides.
    QStringList bits;
    for (int bit : kAlarmBits) {
        QStringList conditions;
        for (int i = 0; i < unit::kAlarmCount; ++i) {
            if (alarmBit(i) == bit)
                conditions << unit::kAlarmKinds[i].name;
        }
        // A bit with no condition reads "preset", and when forced "forced, over the preset"; one
        // with conditions reads "forced, over the model's: " and their names.
        QString holder = conditions.isEmpty() ? QString("preset") : "the model's: " + conditions.join(", ");
        if (model_.overrides().forced(bit))
            holder = "forced, over " + (conditions.isEmpty() ? QString("the preset") : holder);
        bits << QString("%1 = %2 (%3)").arg(bit).arg(regs_.bits[bit]).arg(holder);
    }
    QString text = unitHead(model_.time(), model_.running());
    if (model_.running())
        text += QString(" for %1 s").arg(degrees(model_.runningFor()));
    return text + QString(": set value %1 (takes %2..%3), temperature %4 %5, flow %6 L/min, pressure %7 bar, "
                          "alarms: %8; alarm bits %9")
                      .arg(degrees(unit::Model::setValue(regs_.words.data())),
                           degrees(p[unit::SetLow]), degrees(p[unit::SetHigh]), degrees(model_.temperature()),
                           QString::fromUtf8("°C"), degrees(model_.flow()), degrees(model_.pressure()),
                           alarms.isEmpty() ? QString("none") : alarms.join(", "), bits.join(", "));
}

SimulationSettings simulationSettings(const tools::CommandLine &options)
{
    SimulationSettings s;
    s.on = options.isSet("simulate");
    if (options.isSet("speed") && !s.on)
        throw Fault{"--speed goes with --simulate"};
    // The faults draw from the seed too, also those --stdin may start.
    if (options.isSet("seed") && !s.on && !options.isSet("fault") && !options.isSet("stdin"))
        throw Fault{"--seed goes with --simulate, --fault or --stdin"};
    if (options.isSet("speed")) {
        bool ok = false;
        s.speed = options.value("speed").toDouble(&ok);
        if (!ok || !(s.speed > 0) || s.speed > 10000)
            throw Fault{QString("bad --speed '%1': how many times faster than the clock, above 0 and at most 10000")
                            .arg(tools::quoted(options.value("speed")))};
    }
    if (options.isSet("seed")) {
        bool ok = false;
        // toUInt reports "-1" and "4294967296" as not ok, so no seed wraps round.
        s.seed = options.value("seed").toUInt(&ok);
        if (!ok)
            throw Fault{QString("bad --seed '%1': a whole number 0..4294967295").arg(tools::quoted(options.value("seed")))};
    } else {
        // startLines() shows the seed drawn here, so a simulated run can be given the same one
        // with --seed.
        s.seed = std::random_device()();
    }
    return s;
}

} // namespace host
