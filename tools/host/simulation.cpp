#include "simulation.h"

#include "tools/host/printer.h"
#include "tools/words/help_words.h"
#include "tools/words/messages.h"

#include <random>

using namespace quorvane;
using tools::Fault;

namespace host {

namespace {

// The model's step with the clock; exchanges step it besides.
const int kStepMs = 100;

QString degrees(double v)
{
    return QString::number(v, 'f', 1);
}

// The alarm bits "RAM1" and "ERR1" read.
const int kAlarmBits[] = {kAlarm1Bit, kAlarm2Bit, kAlarm3Bit, kAlarm6Bit, kAlarm7Bit, kAlarm8Bit};

} // namespace

QString startConflict(const unit::Parameters &parameters, const tools::Registers &regs, QStringList *keys)
{
    const double preset = unit::Model::setValue(regs.words.data());
    const bool isPreset = regs.presetWords.test(kRts1TemperatureWord);
    const unit::Conflict c = parameters.conflict(isPreset ? &preset : nullptr);
    if (keys) {
        for (const std::string &name : c.names)
            *keys << (name == "rts1_temperature" ? "words/" : "unit/") + QString::fromStdString(name);
    }
    return QString::fromUtf8(c.message.c_str());
}

Simulation::Simulation(tools::Registers &regs, const unit::Parameters &parameters, std::uint32_t seed,
                       double speed, Observer &observers, const Clock &clock)
    : regs_(regs), model_(parameters, seed), seed_(seed), speed_(speed), observers_(observers), clock_(clock),
      last_(std::chrono::steady_clock::now()), timer_([this] { catchUp(); })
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
    model_.begin(areas(), regs_.presetWords.test(kRts1TemperatureWord));
    timer_.start(kStepMs, true);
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

void Simulation::readAlarmBits(std::uint8_t (&bits)[unit::kAlarmCount]) const
{
    for (int i = 0; i < unit::kAlarmCount; ++i)
        bits[i] = regs_.bits[alarmBit(i)];
}

void Simulation::catchUp()
{
    std::uint8_t before[unit::kAlarmCount];
    readAlarmBits(before);
    const auto now = std::chrono::steady_clock::now();
    model_.advance(std::chrono::duration<double>(now - last_).count() * speed_, areas());
    last_ = now;
    // Requests that came another way than an exchange (--stdin).
    const UnitChange change = look({clock_.ms(), model_.time()}, before);
    if (!change.events.isEmpty())
        observers_.unitChanged(change);
}

UnitChange Simulation::frameDone(const Stamp &at)
{
    std::uint8_t before[unit::kAlarmCount];
    readAlarmBits(before);
    UnitChange change = look(at, before);
    change.inExchange = true;
    return change;
}

// The requests taken, and what that and the last step changed.
UnitChange Simulation::look(const Stamp &at, const std::uint8_t (&before)[unit::kAlarmCount])
{
    UnitChange change;
    change.events = events(model_.take(areas()), before, &change.alarms);
    change.at = at;
    change.at.unitTime = model_.time();
    change.running = model_.running();
    return change;
}

// What a look at the requests changed: requests taken, a set value taken or refused,
// alarm bits set or cleared (with the conditions that hold).
QStringList Simulation::events(const unit::Taken &taken, const std::uint8_t (&before)[unit::kAlarmCount],
                               std::vector<AlarmChange> *alarms) const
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
    std::uint8_t after[unit::kAlarmCount];
    readAlarmBits(after);
    QList<int> seen;  // a bit two conditions share is told once
    for (int i = 0; i < unit::kAlarmCount; ++i) {
        const int bit = alarmBit(i);
        if (before[i] == after[i] || seen.contains(bit))
            continue;
        seen << bit;
        alarms->push_back({bit, after[i] != 0});
        QString text = tools::registerLabel(BitArea, bit) + (after[i] ? " set" : " cleared");
        QStringList causes;
        for (int j = 0; j < unit::kAlarmCount && after[i]; ++j) {
            if (alarmBit(j) == bit && model_.alarms().holds[j])
                causes << unit::kAlarmKinds[j].name;
        }
        if (!causes.isEmpty())
            text += " (" + causes.join(", ") + ")";
        events << text;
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
    // Every bit the driver reads, and who holds it.
    QStringList bits;
    for (int bit : kAlarmBits) {
        QStringList conditions;
        for (int i = 0; i < unit::kAlarmCount; ++i) {
            if (alarmBit(i) == bit)
                conditions << unit::kAlarmKinds[i].name;
        }
        bits << QString("%1 = %2 (%3)").arg(bit).arg(regs_.bits[bit])
                    .arg(conditions.isEmpty() ? QString("preset") : "the model's: " + conditions.join(", "));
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
        s.seed = options.value("seed").toUInt(&ok);
        if (!ok)
            throw Fault{QString("bad --seed '%1': a whole number 0..4294967295").arg(tools::quoted(options.value("seed")))};
    } else {
        s.seed = std::random_device()();
    }
    return s;
}

tools::PresetSection unitSection(unit::Parameters &parameters, bool simulating)
{
    tools::PresetSection section;
    section.name = "unit";
    if (!simulating)
        section.refusal = "[unit] holds the simulated unit's parameters: it is read with --simulate";
    section.set = [&parameters](const QString &key, const QString &value) {
        const unit::Parameter *p = unit::findParameter(key.toStdString());
        if (!p)
            throw Fault{QString("unknown parameter '%1' in [unit] (\"Simulating the unit\" in %2 lists them)")
                            .arg(tools::quoted(key), tools::helpWords().manual)};
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            throw Fault{QString("%1 '%2' is not a number").arg(key, tools::quoted(value))};
        const std::string why = parameters.set(p->id, v);
        if (!why.empty())
            throw Fault{QString("%1 %2").arg(key, QString::fromStdString(why))};
    };
    section.check = [&parameters](const tools::Registers &regs, QStringList *keys) {
        return startConflict(parameters, regs, keys);
    };
    return section;
}

} // namespace host
