// quorvane-host: stands in for the host application. It loads a Quorvane library by
// path, owns the settings record and the register areas, and runs the host's loop on a
// serial line (a real port, or a pseudo-terminal it creates): gather the received
// bytes, hand them to DataCom after each read, send what ComCommunication returns.

#include "interface/host_records.h"
#include "tools/words/command_line.h"
#include "tools/words/console.h"
#include "tools/console/control_input.h"
#include "tools/library/driver_library.h"
#include "tools/words/help_words.h"
#include "tools/line/line.h"
#include "tools/line/port_list.h"
#include "tools/words/messages.h"
#include "tools/registers/presets.h"
#include "tools/console/slot.h"
#include "tools/console/stop_signals.h"
#include "tools/host/controls.h"
#include "tools/host/options.h"
#include "tools/host/host.h"
#include "tools/host/page_face.h"
#include "tools/host/printer.h"
#include "tools/host/recorder.h"
#include "tools/host/scenario_run.h"
#include "tools/host/simulation.h"
#include "tools/host/unit_operations.h"
#include "tools/host/unit_section.h"
#include "tools/faults/faults.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <memory>

using namespace quorvane;
using tools::Fault;
using tools::Registers;

namespace {

const char *const kProgram = "quorvane-host";
// How often --reconnect tries the lost port again.
const int kReconnectMs = 250;

} // namespace

// What is built later refers to the registers, the clock and the faults, which is why those are
// declared first. The result is 0, or 1 when the line is lost without --reconnect, 3 on a library
// fault, the scenario's status, or the status carried by a Fault caught at the end.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tools::CommandLine options = host::commandLine();

    try {
        options.parse(tools::programArguments(argc, argv));
        // Options that only print end the run with 0, before an event loop is asked for.
        if (options.printedInformation() || tools::listPortsIfAsked(options))
            return 0;
        tools::requireEventLoop();
        if (!options.positional().isEmpty())
            throw Fault{QString("unexpected argument '%1'").arg(tools::quoted(options.positional().first()))};
        // Equal means both given or neither, and the run needs exactly one of them to know its
        // line.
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
        host::applyPresets(regs, options, host::unitSection(parameters, simulation.on));
        // This check is what lets the scenario be built from *unit further down, which is null
        // without --simulate.
        if (options.isSet("scenario") && !simulation.on)
            throw Fault{"--scenario goes with --simulate: its times are the unit's"};
        // The file was judged as a whole; --word may have changed the set value since.
        const QString conflict = simulation.on ? host::startConflict(parameters, regs) : QString();
        if (!conflict.isEmpty())
            throw Fault{conflict};

        // The faults and the unit share one seed. It is drawn at random when --seed is absent, so
        // it is set even without --simulate.
        faults::Faults faults(simulation.seed);
        for (const QString &spec : options.values("fault")) {
            try {
                faults.add(spec);
            } catch (const Fault &fault) {
                // Thrown again with the spec in front, so that among several --fault options the
                // message shows which one was bad.
                throw Fault{QString("bad --fault '%1': %2").arg(tools::quoted(spec), fault.message)};
            }
        }

        // Opened after the checks above, so an option they refuse touches neither the library nor
        // the port.
        tools::DriverLibrary lib(tools::libraryPath(options.isSet("library"), options.value("library")));
        std::unique_ptr<tools::Line> line =
            options.isSet("pty") ? tools::openPseudoTerminal() : tools::openSerialLine(device, lineSettings);

        host::Settings settings;
        settings.keepMarks = options.isSet("keep-marks");
        settings.crNoteEveryMs = host::crNoteEveryMs(options);
        host::Clock clock;
        host::Observers observers;
        // The record hears each event before the printer: a row is written when its line is.
        std::unique_ptr<host::Recorder> recorder;
        // Added before the unit is built, because the unit's constructor already publishes its
        // state at 0, the record's first row. The callback refers to faults, which is declared
        // earlier and so destroyed later.
        if (options.isSet("record")) {
            recorder = std::make_unique<host::Recorder>(options.value("record"), simulation.on, regs);
            recorder->replyFaults = [&faults] { return faults.active(); };
            observers.add(recorder.get());
        }
        host::Printer printer(options.isSet("quiet"), options.isSet("hex"));
        observers.add(&printer);
        host::Host host(lib, regs, *line, observers, clock, settings);
        std::unique_ptr<host::Simulation> unit;
        if (simulation.on) {
            unit = std::make_unique<host::Simulation>(regs, parameters, simulation.seed, simulation.speed,
                                                      host.events(), clock, host.lock());
            host.setUnit(unit.get());
        }
        // faults is held by reference: a fault that a control line starts or ends counts from the
        // next reply shaped, with no new filter.
        host.replies().addFilter([&faults, &clock](tools::Outgoing &out) { faults.apply(out, clock.ms()); });
        host::Controls controls;
        host::addRegisterControls(controls, regs, unit.get());
        host::addFaultControls(controls, faults);
        if (unit)
            host::addUnitControls(controls, *unit);
        std::unique_ptr<host::ScenarioRun> scenario;
        if (options.isSet("scenario")) {
            scenario = std::make_unique<host::ScenarioRun>(options.value("scenario"), controls, *unit, regs,
                                                           host.events(), clock, settings.keepMarks);
            // From here the unit's stepper asks the scenario for its next stop and runs its steps
            // there.
            unit->setRider(scenario.get());
        }
        std::unique_ptr<host::PageFace> page;
        if (options.isSet("web")) {
            page = std::make_unique<host::PageFace>(host.lock(), web::parseAddress(options.value("web")), options.isSet("hex"),
                                                    regs, unit.get(), controls, clock, [&faults] {
                                                        return faults.active().isEmpty()
                                                                   ? QString("no faults")
                                                                   : host::faultsLine(faults);
                                                    });
            observers.add(page.get());
        }
        std::unique_ptr<tools::ControlInput> control;
        if (options.isSet("stdin")) {
            control = std::make_unique<tools::ControlInput>([&](const QString &text) {
                // Held for the whole operation, so a control line changes the registers between
                // two exchanges and not in the middle of one.
                QMutexLocker lock(&host.lock());
                const host::Controls::Outcome outcome = controls.run(text);
                // A refused line writes no row. With a simulated unit controlled() writes none
                // either, as the unit's steps do that.
                if (outcome.done && recorder)
                    recorder->controlled(host.stamp());
                // Printed after the exchanges before it.
                host.afterEvents([outcome] {
                    // outcome is captured by value because this callback may run after the handler
                    // has returned.
                    for (const QString &line : outcome.lines)
                        outcome.done ? tools::printLine(line) : tools::printError(kProgram, line);
                });
            });
        }

        // Set by the callbacks below through their references and read once the loop has ended; 0
        // stands for an ordinary stop.
        int status = 0;
        // The scenario's steps at 0 s run once the loop does, so that an end there ends it.
        tools::Timer begin([&] {
            QMutexLocker lock(&host.lock());
            unit->catchUp();
        });
        if (scenario) {
            // Its steps run where the unit catches up, in an exchange too.
            scenario->onEnd = [&](int ended) {
                // The scenario ends inside a catch-up, with the lock held, so the quit is put off
                // until the events before it are out. ended is copied, as the parameter may be
                // gone by then.
                host.afterEvents([&, ended] {
                    status = ended;
                    app.quit();
                });
            };
            scenario->onTold = [&host](const QStringList &lines) {
                host.afterEvents([lines] {
                    for (const QString &line : lines)
                        tools::printLine(line);
                });
            };
            // QCoreApplication::quit() does nothing before exec(), so the first steps wait for a 0
            // ms timer that fires inside the loop.
            begin.start(0);
        }
        host.onLibraryFault = [&](const QString &message) {
            tools::printError(kProgram, message);
            status = 3;
            app.quit();
        };

        // Without --reconnect a lost line ends the run; with it, the port is tried
        // again every kReconnectMs until it opens.
        tools::Timer retry([&] {
            QString reason;
            // A failed try leaves the timer running, so the next one follows 250 ms later; the
            // lock is taken just after a success.
            if (!line->reopen(&reason))
                return;
            QMutexLocker lock(&host.lock());
            host::Note back;
            back.at = host.stamp();
            back.kind = host::Note::Back;
            back.text = line->name();
            host.events().note(back);
            // The timer repeats until stopped; a later loss starts it again in onLost.
            retry.stop();
        });
        line->onLost = [&](const QString &reason) {
            host.lineLost();
            const QString what = QString("lost %1: %2").arg(tools::quotedPath(line->name()), reason);
            // The early return keeps the loop running, and with it a simulated unit's timer, while
            // the port is away. Without --reconnect the run ends with status 1.
            if (options.isSet("reconnect")) {
                QMutexLocker lock(&host.lock());
                host::Note lost;
                lost.at = host.stamp();
                lost.kind = host::Note::Lost;
                lost.text = what;
                host.events().note(lost);
                retry.start(kReconnectMs, true);
                return;
            }
            tools::printError(kProgram, what);
            status = 1;
            app.quit();
        };
        // -1 means that no signal came. A signal leaves status alone, so such a stop returns 0 or
        // the scenario's status.
        int stoppedBy = -1;
        tools::StopSignals stop([&](int signo) {
            stoppedBy = signo;
            app.quit();
        });

        tools::printLine("library " + tools::quotedPath(lib.path()));
        if (unit)
            for (const QString &line : unit->startLines())
                tools::printLine(line);
        if (!faults.empty())
            tools::printLine(host::faultsLine(faults));
        const QString gate = host::gateNote(regs.bits[kGateBit]);
        if (!gate.isEmpty())
            tools::printLine(QString("note: %1 = %2; %3 (--gate open, or 'gate open' with --stdin)")
                                 .arg(tools::registerLabel(BitArea, kGateBit)).arg(regs.bits[kGateBit]).arg(gate));
        if (page) {
            tools::printLine("page on " + page->page().url());
            if (page->page().reachableFromOutside())
                tools::printLine(page->page().exposureNote());
        }
        tools::printLine("listening on " + tools::quotedPath(line->name()));
        app.exec();
        // The line first, so that no exchange runs past here; then what it told.
        line.reset();
        // This comes before the summary, whose counts are made from the events: the last exchanges
        // would be missing from it otherwise.
        host.flushEvents();
        if (stoppedBy >= 0)
            tools::endInterruptedLine(stoppedBy);
        printer.printSummary();
        if (scenario) {
            for (const QString &failure : scenario->failures())
                tools::printError(kProgram, "expect failed: " + failure);
            // A status already set wins: a library fault with one failed expect returns 3. After a
            // stop by signal the status is still 0, so the same failed expect returns 1, even if
            // the scenario has not reached its end.
            status = status ? status : scenario->status();
        }
        return status;
    } catch (const Fault &fault) {
        tools::printError(kProgram, fault.message);
        return fault.status;
    }
}
