// quorvane-host: stands in for the host application. It loads a Quorvane library by
// path, owns the settings record and the register areas, and runs the host's loop on a
// serial line (a real port, or a pseudo-terminal it creates): gather the received
// bytes, hand them to DataCom after each read, send what ComCommunication returns.

#include "interface/host_records.h"
#include "tools/words/command_line.h"
#include "tools/console/console.h"
#include "tools/console/control_input.h"
#include "tools/library/driver_library.h"
#include "tools/words/help_words.h"
#include "tools/line/line.h"
#include "tools/line/port_list.h"
#include "tools/words/messages.h"
#include "tools/registers/presets.h"
#include "tools/console/slot.h"
#include "tools/console/stop_signals.h"
#include "tools/host/gatherer.h"
#include "tools/host/simulation.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <map>
#include <memory>

using namespace quorvane;
using tools::Fault;
using tools::Registers;

namespace {

const char *const kProgram = "quorvane-host";
// How often --reconnect tries the lost port again.
const int kReconnectMs = 250;

// Said on a CR without its LF and on an LF without its CR (each at most every
// --cr-note-every seconds): terminal programs send CR, some LF, for Enter.
const char *const kLoneCrNote =
    "a CR without LF: requests end in CR LF (picocom --omap crcrlf; pyserial's miniterm sends "
    "CR LF by default; in minicom, screen or cu press Ctrl-J after Enter; see the tools' manual, Terminals)";
const char *const kLoneLfNote =
    "an LF without CR: requests end in CR LF (picocom --omap crcrlf, not crlf; miniterm --eol CRLF, "
    "its default; printf 'RTV1\\r\\n' rather than echo; see the tools' manual, Terminals)";

// Why no request will be answered while bit 100 is not 1; nothing when it is.
QString gateNote(int gate)
{
    return gate == 1 ? QString() : QString("closed: the driver answers no request until bit 100 is exactly 1");
}

// "1 frame", "2 frames".
QString counted(int n, const char *what)
{
    return QString("%1 %2%3").arg(n).arg(what).arg(n == 1 ? "" : "s");
}

// Registered with the driver, which stores it and must never call it.
void unexpectedCallback()
{
    tools::printError(kProgram, "the driver called the host's callback");
}

struct Settings {
    bool quiet = false;
    bool hex = false;
    bool keepMarks = false;
    qint64 crNoteEveryMs = host::kCrNoteEverySeconds * 1000;
};

// The host's side of the link: set-up in the host's order, then one exchange per frame.
class Host {
public:
    Host(tools::DriverLibrary &lib, Registers &regs, tools::Line &line, Settings settings)
        : lib_(lib), regs_(regs), line_(line), settings_(settings), gatherer_(settings.crNoteEveryMs),
          quiet_([this] { say(gatherer_.quiet(clock_.elapsed())); })
    {
        clock_.start();
        lib_.api().SetComInfo(&comInfo_);
        lib_.api().RegistCallBackFuncIntf(reinterpret_cast<void *>(&unexpectedCallback), this);
        lib_.api().FlashLocalRegister(regs_.bits.data(), regs_.words.data(), tools::kWordCount);
        line_.onReadable = [this] { received(); };
        line_.onDrained = [this] { drained(); };
    }

    // Called once when the library breaks the host's contract; the host stops.
    std::function<void(const QString &)> onLibraryFault;
    // --simulate: the unit brought up to date before each read, told of each frame
    // after it (a note for the exchange line), and its state for 'show'.
    std::function<void()> beforeExchange;
    std::function<QString()> afterFrame;
    std::function<QString()> unitState;

    // Control lines from stdin: "word N=V", "bit N=V", "gate open|closed", "show".
    void control(const QString &text)
    {
        const QString command = text.section(' ', 0, 0);
        const QString argument = text.section(' ', 1).trimmed();
        if (text.trimmed() == "show")
            return show();
        try {
            QString what;
            if (command == "word")
                what = tools::setPreset(regs_, WordArea, argument);
            else if (command == "bit")
                what = tools::setPreset(regs_, BitArea, argument);
            else if (command == "gate")
                what = tools::setGate(regs_, argument);
            else
                throw Fault{"use 'word N=V', 'bit N=V', 'gate open|closed' or 'show'"};
            const QString note = gateNote(regs_.bits[kGateBit]);
            if (what.startsWith(tools::registerLabel(BitArea, kGateBit) + " = ") && !note.isEmpty())
                what += "; " + note;
            tools::printLine(QString("%1  set %2").arg(tools::timeOfDay(), what));
        } catch (const Fault &fault) {
            tools::printError(kProgram, QString("ignored '%1': %2").arg(tools::quoted(text), fault.message));
        }
    }

    // The line went: what was gathered belongs to no frame any more.
    void lineLost()
    {
        gatherer_.clear();
        quiet_.stop();
        stalled_ = false;
        line_.pauseReading(false);
    }

    void printSummary() const
    {
        tools::printLine(QString("stopped after %1 (%2 answered, %3 silent), %4")
                             .arg(counted(frames_, "frame")).arg(answered_).arg(frames_ - answered_)
                             .arg(counted(dropped_, "dropped buffer")));
        for (const auto &w : written_) {
            const QString line = "written: " + writeText(w.first, w.second.last);
            tools::printLine(line + QString(" (%1 time%2)").arg(w.second.count).arg(w.second.count > 1 ? "s" : ""));
        }
    }

private:
    using Register = std::pair<int, int>;  // (area, index)

    // The unit's state, when simulated, and every named register.
    void show() const
    {
        tools::printLine(tools::timeOfDay() + "  " + (unitState ? unitState() : QString("registers")));
        for (const QString &line : tools::registerLines(regs_))
            tools::printLine(line);
    }

    // "bit 22 RTV1 handled" for a bit set to 1, else "label = value" (a word's in its unit).
    static QString writeText(const Register &r, int value)
    {
        const auto area = RegisterArea(r.first);
        QString text = tools::registerLabel(area, r.second);
        if (area == WordArea)
            text += " = " + tools::wordValueText(r.second, quint16(value));
        else if (value != 1)
            text += QString(" = %1").arg(value);
        return text;
    }

    void received()
    {
        if (stalled_ || broken_)
            return;
        const QByteArray arrived = line_.read();
        if (arrived.isEmpty())
            return;
        quiet_.stop();
        say(gatherer_.add(arrived, clock_.elapsed()));
        const QByteArray &gathered = gatherer_.bytes();
        if (gathered.isEmpty())
            return;  // all given up: nothing for the driver

        if (beforeExchange)
            beforeExchange();
        const Registers before = regs_;
        const auto *result = static_cast<const ResultRecord *>(lib_.api().DataCom(&gathered, gathered.size()));
        if (!result) {
            broken_ = true;
            line_.pauseReading(true);
            if (onLibraryFault)
                onLibraryFault(QString("%1: DataCom returned a null result for \"%2\"; stopping")
                                   .arg(tools::quotedPath(lib_.path()), tools::quoted(tools::escaped(gathered))));
            return;
        }
        const bool done = result->frameDone == 1;
        const auto *frame = static_cast<const FrameRecord *>(lib_.api().ComCommunication());
        QByteArray reply;
        if (frame) {
            reply = frame->data.left(qBound(0, frame->length, frame->data.size()));
            line_.write(reply);
        }
        // A reply the line has no room for goes out whole when it has; meanwhile the
        // host reads nothing more, as a host blocked in its write would.
        if (line_.pending() > 0) {
            stalled_ = true;
            line_.pauseReading(true);
            tools::printLine(QString("%1  line full: %2 bytes of the reply wait; reading paused")
                                 .arg(tools::timeOfDay()).arg(line_.pending()));
        }
        noteWrites(before);

        if (done || frame) {
            ++frames_;
            answered_ += frame ? 1 : 0;
            report(gathered, frame ? &reply : nullptr, frame ? QString() : silence(before, gathered),
                   afterFrame ? afterFrame() : QString());
            gatherer_.clear();
        } else {
            say(gatherer_.unframed(clock_.elapsed()));
        }
        // A CR last may be a terminal's Enter: a moment's quiet tells.
        if (gatherer_.endsInCr())
            quiet_.start(host::kLoneCrQuietMs);
    }

    // What the host can tell of a complete frame left unanswered from the registers the
    // driver read: the gate, or else a frame the driver has no command for.
    static QString silence(const Registers &before, const QByteArray &frame)
    {
        const int gate = before.bits[kGateBit];
        if (gate != 1)
            return QString("-> no reply (gate closed: bit 100 = %1, not 1)").arg(gate);
        const int requests = frame.count("\r\n");
        if (requests > 1)
            return QString("-> no reply (%1 requests in one call: the driver takes one frame per call, as under a "
                           "real host, so a master must wait for each reply)").arg(requests);
        return "-> no reply (the driver has no command of this keyword and size)";
    }

    // The notes on how requests end, then the bytes given up with the reason.
    void say(const host::GatherStep &step)
    {
        for (host::Note note : step.notes) {
            if (note == host::Note::LoneCrAgain) {
                if (!settings_.quiet)
                    tools::printLine(QString("%1  %2 waits: a CR without LF (requests end in CR LF; Ctrl-J sends the LF)")
                                         .arg(tools::timeOfDay(), bytesText(gatherer_.bytes())));
            } else {
                tools::printLine(QString("%1  %2").arg(tools::timeOfDay(),
                                                       note == host::Note::LoneLf ? kLoneLfNote : kLoneCrNote));
            }
        }
        for (const host::Drop &drop : step.drops) {
            ++dropped_;
            report(drop.bytes, nullptr, "dropped: " + dropReason(drop));
        }
    }

    static QString dropReason(const host::Drop &drop)
    {
        switch (drop.why) {
        case host::DropReason::LoneCr:
            return "a CR not followed by LF (requests end in CR LF)";
        case host::DropReason::LoneLf:
            return "an LF without a CR before it (requests end in CR LF)";
        case host::DropReason::Erase:
            return QString("the terminal sent Backspace (0x%1) as a byte: a request cannot be edited; type it again")
                .arg(uint(uchar(drop.bytes.at(drop.bytes.size() - 1))), 2, 16, QChar('0'));
        case host::DropReason::NoFrame:
            return "it ends in CR LF, but the driver took no frame";
        case host::DropReason::TooLong:
        case host::DropReason::None:
            break;
        }
        return QString("%1 bytes without a frame end").arg(drop.bytes.size());
    }

    void drained()
    {
        if (!stalled_)
            return;
        stalled_ = false;
        tools::printLine(QString("%1  line drained: reading again").arg(tools::timeOfDay()));
        line_.pauseReading(false);
        received();  // what arrived meanwhile
    }

    void noteWrites(const Registers &before)
    {
        for (int i = 0; i < tools::kBitCount; ++i) {
            if (regs_.bits[i] != before.bits[i])
                writes_[{BitArea, i}] = regs_.bits[i];
        }
        for (int i = 0; i < tools::kWordCount; ++i) {
            if (regs_.words[i] != before.words[i])
                writes_[{WordArea, i}] = regs_.words[i];
        }
    }

    // At most as long as a message quotes input, cut between bytes and the rest
    // counted, so that bytes gathered over a stall do not make a line of megabytes.
    QString bytesText(const QByteArray &bytes) const
    {
        QString text;
        int i = 0;
        for (; i < bytes.size(); ++i) {
            const QByteArray byte = bytes.mid(i, 1);
            const QString one = settings_.hex ? (i > 0 ? " " : "") + tools::hexBytes(byte) : tools::escaped(byte);
            if (text.size() + one.size() > tools::kQuotedLimit)
                break;
            text += one;
        }
        if (i < bytes.size())
            text += QString("... (%1 bytes)").arg(bytes.size());
        return settings_.hex ? text : '"' + text + '"';
    }

    // One line for the exchange; then the marks and requests are taken, as a host whose
    // logic acts on them would, so that the next frame shows its own writes.
    void report(const QByteArray &bytes, const QByteArray *reply, const QString &outcome,
                const QString &unitNote = QString())
    {
        QStringList writes;
        for (const auto &w : writes_) {
            writes << writeText(w.first, w.second);
            Count &c = written_[w.first];
            ++c.count;
            c.last = w.second;
        }
        if (!settings_.quiet) {
            QString text = tools::timeOfDay() + "  " + bytesText(bytes) + " ";
            text += reply ? "-> " + bytesText(*reply) : outcome;
            if (!writes.isEmpty())
                text += "  " + writes.join(", ");
            if (!unitNote.isEmpty())
                text += "  " + unitNote;
            tools::printLine(text);
        }
        if (!settings_.keepMarks) {
            for (const auto &r : kRegisterMap) {
                if (r.access == SetToOneAccess)
                    regs_.bits[r.index] = 0;
            }
        }
        writes_.clear();
    }

    struct Count {
        int count = 0;
        int last = 0;
    };

    tools::DriverLibrary &lib_;
    Registers &regs_;
    tools::Line &line_;
    const Settings settings_;
    ComInfo comInfo_{};
    host::Gatherer gatherer_;
    QElapsedTimer clock_;
    tools::Timer quiet_;  // a CR last, and nothing read since
    bool stalled_ = false;
    bool broken_ = false;
    std::map<Register, int> writes_;  // the value written, this frame
    std::map<Register, Count> written_;  // over the run
    int frames_ = 0;
    int answered_ = 0;
    int dropped_ = 0;
};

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
        {"stdin", nullptr, nullptr, "Read register changes and 'show' from standard input while running."},
        {"simulate", nullptr, nullptr, "Simulate the unit: start, stop and set value move the registers ([unit] in the preset file)."},
        {"speed", nullptr, "N", "With --simulate: run the unit's time N times faster (default 1)."},
        {"seed", nullptr, "N", "With --simulate: seed of the unit's noise, to repeat a run (default: a random one, printed)."},
        {"keep-marks", nullptr, nullptr, "Leave the marks and requests set (default: cleared after each frame)."},
        {"quiet", nullptr, nullptr, "Print no line per exchange."},
        {"hex", nullptr, nullptr, "Print requests and replies as hex bytes."},
        {"cr-note-every", nullptr, "SECONDS", "Repeat the note on a CR without LF at most every SECONDS (default 60; 0: at each)."},
    };
    options.insert(options.end(), more.begin(), more.end());
    return tools::CommandLine(
        kProgram,
        QString("quorvane-host --port %1 [--reconnect] [line options] [presets] [--library PATH] [--simulate ...]")
                .arg(words.portValue)
            + (words.hostPty ? "\nquorvane-host --pty [presets] [--library PATH] [--simulate [--speed N] [--seed N]]" : "")
            + "\nquorvane-host --list-ports",
        "Stands in for the host application: runs a Quorvane library on a serial line.", options,
        QString("Exit status:\n"
                "  0  stopped by %1\n").arg(words.stoppedBy) +
        "  1  the line was lost (without --reconnect)\n"
        "  2  bad command line, preset, library or port: nothing was served\n"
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tools::CommandLine options = commandLine();

    try {
        options.parse(tools::programArguments(argc, argv));
        if (options.printedInformation() || tools::listPortsIfAsked(options))
            return 0;
        tools::requireEventLoop();
        if (!options.positional().isEmpty())
            throw Fault{QString("unexpected argument '%1'").arg(tools::quoted(options.positional().first()))};
        if (options.isSet("port") == options.isSet("pty"))
            throw Fault{"give either --port DEVICE or --pty"};
        if (options.isSet("reconnect") && !options.isSet("port"))
            throw Fault{"--reconnect goes with --port: a pseudo-terminal of the host's own is never lost"};
        const tools::LineSettings lineSettings = tools::lineSettings(options);
        const QString device = options.value("port");
        if (options.isSet("port") && device.isEmpty())
            throw Fault{"bad --port '': the name of a serial device"};

        Registers regs;
        unit::Parameters parameters;
        const host::SimulationSettings simulation = host::simulationSettings(options);
        applyPresets(regs, options, host::unitSection(parameters, simulation.on));
        if (simulation.on && !parameters.inconsistency().empty())
            throw Fault{QString("[unit]: %1").arg(QString::fromStdString(parameters.inconsistency()))};

        tools::DriverLibrary lib(tools::libraryPath(options.isSet("library"), options.value("library")));
        std::unique_ptr<tools::Line> line =
            options.isSet("pty") ? tools::openPseudoTerminal() : tools::openSerialLine(device, lineSettings);

        Settings settings;
        settings.quiet = options.isSet("quiet");
        settings.hex = options.isSet("hex");
        settings.keepMarks = options.isSet("keep-marks");
        settings.crNoteEveryMs = crNoteEveryMs(options);
        Host host(lib, regs, *line, settings);
        std::unique_ptr<host::Simulation> unit;
        if (simulation.on) {
            unit = std::make_unique<host::Simulation>(regs, parameters, simulation.seed, simulation.speed, settings.quiet);
            host.beforeExchange = [&] { unit->catchUp(); };
            host.afterFrame = [&] { return unit->exchangeNote(); };
            host.unitState = [&] { return unit->stateLine(); };
        }
        std::unique_ptr<tools::ControlInput> control;
        if (options.isSet("stdin"))
            control = std::make_unique<tools::ControlInput>([&](const QString &text) { host.control(text); });

        int status = 0;
        host.onLibraryFault = [&](const QString &message) {
            tools::printError(kProgram, message);
            status = 3;
            app.quit();
        };

        // Without --reconnect a lost line ends the run; with it, the port is tried
        // again every kReconnectMs until it opens.
        tools::Timer retry([&] {
            QString reason;
            if (!line->reopen(&reason))
                return;
            tools::printLine(QString("%1  back on %2").arg(tools::timeOfDay(), tools::quotedPath(line->name())));
            retry.stop();
        });
        line->onLost = [&](const QString &reason) {
            host.lineLost();
            const QString what = QString("lost %1: %2").arg(tools::quotedPath(line->name()), reason);
            if (options.isSet("reconnect")) {
                tools::printLine(QString("%1  %2; waiting for it to return").arg(tools::timeOfDay(), what));
                retry.start(kReconnectMs, true);
                return;
            }
            tools::printError(kProgram, what);
            status = 1;
            app.quit();
        };
        int stoppedBy = -1;
        tools::StopSignals stop([&](int signo) {
            stoppedBy = signo;
            app.quit();
        });

        tools::printLine("library " + tools::quotedPath(lib.path()));
        if (unit)
            tools::printLine(unit->startLine());
        const QString gate = gateNote(regs.bits[kGateBit]);
        if (!gate.isEmpty())
            tools::printLine(QString("note: %1 = %2; %3 (--gate open, or 'gate open' with --stdin)")
                                 .arg(tools::registerLabel(BitArea, kGateBit)).arg(regs.bits[kGateBit]).arg(gate));
        tools::printLine("listening on " + tools::quotedPath(line->name()));
        app.exec();
        if (stoppedBy >= 0)
            tools::endInterruptedLine(stoppedBy);
        host.printSummary();
        return status;
    } catch (const Fault &fault) {
        tools::printError(kProgram, fault.message);
        return fault.status;
    }
}
