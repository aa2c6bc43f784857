/*
 * Parses a control line and, when given a model, carries it out. unitControl() splits the line
 * into words and hands them to the handler for the first one. Each handler checks the wording
 * before it touches the model, so the same code serves to check a line ahead of a run. A handler
 * returns the reason for a refusal, or empty text after filling in what was done. Failures and
 * forced bits go into the model's overrides, followed by a refresh so that the registers show them
 * at once.
 */
#include "unit_controls.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace unit {

namespace {

std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

bool parseNumber(const std::string &text, double *value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The whole text has to be consumed, so "12x" is refused, and so are "inf" and "nan", which
    // strtod accepts. The output may have been written even when the result is false.
    return *end == '\0' && std::isfinite(*value);
}

std::string number(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

using Words = std::vector<std::string>;
// One handler per first word: checks the words, and acts when given a model.
using Handler = std::string (*)(const Words &w, Model *model, Areas *areas, std::string *done);

std::string force(const Words &w, Model *model, Areas *areas, std::string *done)
{
    // A wrong word count gives -1, and the test below then stops before reading w[2], which may
    // not exist.
    const int bit = w.size() == 3 ? alarmBitNamed(w[1]) : -1;
    if (bit < 0 || (w[2] != "0" && w[2] != "1"))
        return "use 'force ALARM 0|1', ALARM alarm_1, alarm_2, alarm_3, alarm_6, alarm_7 or alarm_8";
    if (model) {
        // The bits are passed before the refresh, so what is remembered for release is the bit as
        // it stood until now.
        model->overrides().force(bit, w[2] == "1", areas->bits);
        model->refresh(*areas);
    }
    *done = "alarm_" + std::to_string(bit) + " forced to " + w[2];
    return {};
}

std::string release(const Words &w, Model *model, Areas *areas, std::string *done)
{
    const int bit = w.size() == 2 ? alarmBitNamed(w[1]) : -1;
    if (bit < 0)
        return "use 'release ALARM', ALARM alarm_1, alarm_2, alarm_3, alarm_6, alarm_7 or alarm_8";
    if (model) {
        // Asked only with a model: a line checked beforehand cannot know what will be forced when
        // it runs.
        if (!model->overrides().forced(bit))
            return "alarm_" + std::to_string(bit) + " is not forced";
        // The old value is put back first because the refresh rewrites only the bits the model
        // itself drives; another bit would stay at its forced value.
        areas->bits[bit] = std::uint8_t(model->overrides().release(bit));
        model->refresh(*areas);
    }
    *done = "alarm_" + std::to_string(bit) + " released";
    return {};
}

std::string sensor(const Words &w, Model *model, Areas *areas, std::string *done)
{
    const std::string usage = "use 'sensor SENSOR stuck|open|ok', 'sensor SENSOR noise AMPLITUDE', each but ok "
                              "with 'for TIME' (SENSOR rtv1, rti1, rfv1 or rpv1; TIME as 10s, 500ms, 2min)";
    SensorId id = Rtv1Sensor;
    if (w.size() < 3 || !findSensor(w[1], &id))
        return usage;
    int failure = 0;
    // The position in the name table doubles as the Failure value; running off the end means the
    // word is unknown.
    while (failure < kFailureCount && w[2] != kFailureNames[failure])
        ++failure;
    if (failure == kFailureCount)
        return usage;
    // Index of the first word after the failure and its amplitude. In "sensor rtv1 noise 0.5 for
    // 10s" it becomes 4, and the six words equal at + 2, so a duration is expected there.
    std::size_t at = 3;
    double amplitude = 0;
    if (failure == SensorNoise) {
        if (w.size() < 4 || !parseNumber(w[3], &amplitude) || amplitude <= 0 || amplitude > 100)
            return "a noise burst's amplitude is a number above 0 and at most 100, in the sensor's unit";
        at = 4;
    }
    double seconds = kForever;
    // "ok" takes no duration, so "sensor rtv1 ok for 10s" falls through to the usage text.
    if (w.size() == at + 2 && failure != SensorOk && w[at] == "for") {
        if (!parseDuration(w[at + 1], &seconds) || seconds <= 0)
            return "bad time '" + w[at + 1] + "': a number above 0 with s, ms or min";
    } else if (w.size() != at) {
        return usage;
    }
    if (model) {
        if (failure == SensorOk)
            model->overrides().restore(id);
        else
            model->overrides().fail(id, Failure(failure), model->time(), seconds, amplitude, areas->words);
        model->refresh(*areas);
    }
    *done = w[1] + (failure == SensorOk ? " restored" : std::string(" ") + kFailureNames[failure]);
    if (failure == SensorNoise)
        *done += " +-" + number(amplitude) + " " + kSensors[id].unit;
    if (seconds != kForever)
        *done += " for " + number(seconds) + " s";
    return {};
}

std::string parameter(const Words &w, Model *model, Areas *areas, std::string *done)
{
    const std::size_t eq = w.size() == 2 ? w[1].find('=') : std::string::npos;
    const Parameter *p = eq == std::string::npos ? nullptr : findParameter(w[1].substr(0, eq));
    double value = 0;
    if (!p || !parseNumber(w[1].substr(eq + 1), &value))
        return "use 'unit PARAMETER=VALUE', a parameter of [unit] (the manual lists them)";
    // The bit an alarm was on would keep the value it had: the model writes only its own.
    if (p->alarmBit)
        return std::string(p->name) + " names an alarm bit: it is set in [unit], before the run";
    // Tried on a copy first: a value refused leaves the unit as it was.
    Parameters check = model ? model->parameters() : Parameters();
    // Range and decimals are judged here, then the value is judged together with the others below.
    const std::string why = check.set(p->id, value);
    if (!why.empty())
        return std::string(p->name) + " " + why;
    // A running unit is judged by the set value in its registers: with 60 °C in force, "unit
    // set_high=40" is refused. In a check without registers, ambient stands in for it over the
    // default parameters.
    const double inForce = areas ? Model::setValue(areas->words) : check[Ambient];
    const std::string conflict = check.conflict(&inForce).message;
    if (!conflict.empty())
        return conflict;
    if (model && areas)
        model->setParameter(p->id, value, *areas);
    *done = std::string(p->name) + " = " + number(value);
    return {};
}

const struct {
    const char *word;
    Handler handler;
} kControls[] = {
    {"force", force},
    {"release", release},
    {"sensor", sensor},
    {"unit", parameter},
};

} // namespace

// A model must come with its areas, since the force, release and sensor handlers dereference them
// whenever a model is given.
ControlOutcome unitControl(const std::string &line, Model *model, Areas *areas)
{
    ControlOutcome out;
    const Words w = words(line);
    for (const auto &c : kControls) {
        if (!w.empty() && w[0] == c.word) {
            out.known = true;
            out.error = c.handler(w, model, areas, &out.done);
            return out;
        }
    }
    // An empty or unrecognised line returns with known false and no error text, so callers must
    // look at known before taking an empty error as success.
    return out;
}

bool parseDuration(const std::string &text, double *seconds)
{
    // "ms" has to come before "s": "10ms" also ends in "s", and the remaining "10m" would be
    // refused as a number.
    const struct {
        const char *suffix;
        double times, per;  // divided, so that "12300ms" is 12.3 exactly
    } kUnits[] = {{"ms", 1, 1000}, {"min", 60, 1}, {"s", 1, 1}};
    for (const auto &u : kUnits) {
        const std::string suffix = u.suffix;
        // The text must be longer than the suffix, so a bare "s" is not a duration. "1.5min"
        // leaves "1.5", which gives 1.5 * 60 / 1 = 90 seconds.
        if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
            double v = 0;
            // Zero passes here; the sensor control refuses it itself. On failure the caller's
            // value is left untouched.
            if (!parseNumber(text.substr(0, text.size() - suffix.size()), &v) || v < 0)
                return false;
            *seconds = v * u.times / u.per;
            return true;
        }
    }
    return false;
}

} // namespace unit
