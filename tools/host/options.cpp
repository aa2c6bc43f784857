#include "tools/host/options.h"

#include "tools/host/gatherer.h"
#include "tools/line/line.h"
#include "tools/line/port_list.h"
#include "tools/words/help_words.h"
#include "tools/words/messages.h"

#include <utility>
#include <vector>

using namespace quorvane;
using tools::Fault;
using tools::Registers;

namespace host {

namespace {

const char *const kProgram = "quorvane-host";

} // namespace

tools::CommandLine commandLine()
{
    const tools::HelpWords &words = tools::helpWords();
    std::vector<tools::OptionSpec> options = {
        {"port", nullptr, words.portValue, words.hostPort},
        {"pty", nullptr, nullptr, words.hostPty},  // where there is none, refused in words
        {"reconnect", nullptr, nullptr, "With --port: when the line is lost, wait for it to return and serve on."},
        tools::listPortsOption(),
    };
    for (const auto &o : tools::lineOptions())
        options.push_back(o);
    const std::vector<tools::OptionSpec> more = {
        {"library", nullptr, "PATH", "Quorvane library to load (default: the one beside this program, else the one built with it)."},
        {"word", nullptr, "N=V", "Preset a word: index=raw value, or name=value in its unit. Repeatable."},
        {"bit", nullptr, "N=V", "Preset a bit: index=value or name=value. Repeatable."},
        {"gate", nullptr, "STATE", "Responder gate (bit 100): open (default) or closed."},
        {"preset", nullptr, "FILE", "INI file of presets: [bits] and [words] keyed by register name."},
        {"stdin", nullptr, nullptr, "Read register changes, 'show' and 'fault SPEC' / 'fault off' from standard input while running."},
        {"web", nullptr, "[ADDRESS:]PORT", "Serve a live page of the run (registers, exchanges, the unit's curves, the controls) on PORT of ADDRESS (default 127.0.0.1; port 0: any free one)."},
        {"simulate", nullptr, nullptr, "Simulate the unit: start, stop and set value move the registers ([unit] in the preset file)."},
        {"speed", nullptr, "N", "With --simulate: run the unit's time N times faster (default 1)."},
        {"seed", nullptr, "N", "Seed of the unit's noise and of the faults, to repeat a run (default: a random one, printed)."},
        {"fault", nullptr, "SPEC", "Misbehave on purpose: KIND[=VALUE][@WHEN], e.g. drop@5%, late=200ms, hang=5s@after100 (see Faults on demand in the manual). Repeatable."},
        {"scenario", nullptr, "FILE", "With --simulate: timed steps in the unit's time (see Scenarios in the manual); its end stops the run."},
        {"record", nullptr, "FILE", "Write the unit's state at each of its steps as CSV (without --simulate: the named registers)."},
        {"keep-marks", nullptr, nullptr, "Leave the marks and requests set (default: cleared after each frame)."},
        {"quiet", nullptr, nullptr, "Print no line per exchange."},
        {"hex", nullptr, nullptr, "Print requests and replies as hex bytes."},
        {"cr-note-every", nullptr, "SECONDS", "Repeat each note on how requests end (a CR without LF, an LF without CR) at most every SECONDS (default 60; 0: at each)."},
    };
    options.insert(options.end(), more.begin(), more.end());
    return tools::CommandLine(
        kProgram,
        QString("quorvane-host --port %1 [--reconnect] [line options] [presets] [--library PATH] [--simulate ...] "
                "[--fault SPEC ...] [--web PORT]")
                .arg(words.portValue)
            + (words.hostPty ? "\nquorvane-host --pty [presets] [--library PATH] [--simulate [--speed N]] [--fault SPEC ...] "
                               "[--seed N]"
                             : "")
            + "\nquorvane-host --list-ports",
        "Stands in for the host application: runs a Quorvane library on a serial line.", options,
        QString("Exit status:\n"
                "  0  stopped by %1\n").arg(words.stoppedBy) +
        "  1  the line was lost (without --reconnect), or an expect of --scenario did not hold\n"
        "  2  bad command line, preset, scenario, library, port or page address: nothing was served\n"
        "  3  the library returned a null result from DataCom");
}

void applyPresets(Registers &regs, const tools::CommandLine &options, const tools::PresetSection &unit)
{
    regs.bits[kGateBit] = 1;
    if (options.isSet("preset"))
        tools::loadPresetFile(regs, options.value("preset"), &unit);
    const std::pair<const char *, RegisterArea> kinds[] = {{"word", WordArea}, {"bit", BitArea}};
    for (const auto &kind : kinds) {
        for (const QString &preset : options.values(kind.first)) {
            try {
                tools::setPreset(regs, kind.second, preset);
            } catch (const Fault &fault) {
                throw Fault{QString("--%1 %2: %3").arg(kind.first, tools::quoted(preset), fault.message)};
            }
        }
    }
    if (options.isSet("gate")) {
        try {
            tools::setGate(regs, options.value("gate"));
        } catch (const Fault &fault) {
            throw Fault{"--" + fault.message};
        }
    }
}

// --cr-note-every: whole seconds, up to a day.
qint64 crNoteEveryMs(const tools::CommandLine &options)
{
    const QString text = options.value("cr-note-every", QString::number(host::kCrNoteEverySeconds));
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 0 || seconds > 86400)
        throw Fault{QString("bad --cr-note-every '%1': whole seconds, 0..86400").arg(tools::quoted(text))};
    return qint64(seconds) * 1000;
}

} // namespace host
