/*
 * Declares the program's options and turns the parsed ones into a Plan. commandLine() has to come
 * first, since plan() asks for options by the names registered there. plan() checks one option
 * after another and throws a Fault at the first that does not fit, so later mistakes are not
 * reported together with it. One of three branches fills the requests, from the poll table, raw
 * text or a command; repeat is read last and goes with the latter two.
 */
#include "plan.h"

#include "tools/line/port_list.h"
#include "tools/words/help_words.h"
#include "tools/words/messages.h"

using tools::Fault;

namespace master {

namespace {

// Also serves options that may be 0, since low is the smallest value accepted: 1 for --timeout and
// --repeat, 0 for --cycles. Text that is not a whole int, such as 1.5, clears ok, and the Fault
// quotes the text as given.
int positiveNumber(const tools::CommandLine &options, const QString &name, const QString &what, int low)
{
    bool ok = false;
    const int n = options.value(name).toInt(&ok);
    if (!ok || n < low)
        throw Fault{QString("bad --%1 '%2': %3").arg(name, tools::quoted(options.value(name)), what)};
    return n;
}

} // namespace

tools::CommandLine commandLine()
{
    const tools::HelpWords &words = tools::helpWords();
    std::vector<tools::OptionSpec> options = {
        {"port", nullptr, words.portValue, words.masterPort},
        tools::listPortsOption(),
    };
    for (const auto &o : tools::lineOptions())
        options.push_back(o);
    // Kept as a separate list so that the options from lineOptions() come between the port options
    // and these.
    const std::vector<tools::OptionSpec> more = {
        {"timeout", nullptr, "MS", "Milliseconds to wait for a reply (default 1000)."},
        {"poll", nullptr, "SECONDS", "Cycle through the reading commands every SECONDS until stopped."},
        {"cycles", nullptr, "N", "With --poll: stop after N cycles (default 0: until stopped)."},
        {"repeat", nullptr, "N", "Send the request N times, one after the other; print replies per second and the round trip."},
        {"csv", nullptr, "FILE", "Append a row per answered request to FILE: time (seconds since 1970), command, value."},
        {"raw", nullptr, "TEXT", "Send TEXT as it is (escapes \\r \\n \\t \\\\ \\\" \\xNN) instead of a command."},
        {"verbose", "v", nullptr, "Also print the bytes sent and received."},
    };
    options.insert(options.end(), more.begin(), more.end());
    return tools::CommandLine(
        kProgram,
        QString("quorvane-master --port %1 [line options] [--timeout MS] [-v] COMMAND [VALUE]\n"
                "quorvane-master --port %1 --raw TEXT\n"
                "quorvane-master --port %1 --poll SECONDS [--cycles N] [--csv FILE]\n"
                "quorvane-master --port %1 --repeat N COMMAND [VALUE]\n"
                "quorvane-master --list-ports").arg(words.portValue),
        "Plays the master: sends a request frame and prints the decoded answer.\n"
        "Commands: " + commandSummary() + ".",
        options,
        "Exit status:\n"
        "  0  every request answered as expected\n"
        "  1  a request got no complete reply\n"
        "  2  bad command line, or the port cannot be opened or is busy\n"
        "  3  a reply that does not fit its command\n"
        "  4  the line was lost");
}

Plan plan(const tools::CommandLine &options)
{
    Plan p;
    if (!options.isSet("port"))
        throw Fault{"--port DEVICE is required"};
    p.port = options.value("port");
    // --port can be given with an empty text, which isSet() alone lets through.
    if (p.port.isEmpty())
        throw Fault{"bad --port '': the name of a serial device"};
    if (options.isSet("timeout"))
        p.timeoutMs = positiveNumber(options, "timeout", "a positive number of milliseconds", 1);
    p.line = tools::lineSettings(options);
    p.verbose = options.isSet("verbose");
    const QStringList args = options.positional();

    p.poll = options.isSet("poll");
    if (p.poll) {
        bool ok = false;
        // 0 is accepted and starts the next cycle without a pause. The upper bound keeps the
        // milliseconds that Session computes from it within an int: 86400 * 1000 = 86400000.
        p.pollSeconds = options.value("poll").toDouble(&ok);
        if (!ok || p.pollSeconds < 0 || p.pollSeconds > 86400)
            throw Fault{QString("bad --poll '%1': seconds between cycles").arg(tools::quoted(options.value("poll")))};
        if (options.isSet("cycles"))
            p.cycles = positiveNumber(options, "cycles", "a number of cycles, 0 for no end", 0);
        if (!args.isEmpty() || options.isSet("raw"))
            throw Fault{"--poll takes no command: it cycles through the reading commands"};
        if (options.isSet("repeat"))
            throw Fault{"give either --poll or --repeat"};
        p.requests = readingRequests();
    } else if (options.isSet("cycles")) {
        throw Fault{"--cycles goes with --poll"};
    } else if (options.isSet("raw")) {
        if (!args.isEmpty())
            throw Fault{"give either a command or --raw TEXT"};
        if (options.value("raw").isEmpty())
            throw Fault{"bad --raw '': the bytes to send, e.g. --raw 'RTV1\\r\\n'"};
        p.requests.push_back(rawRequest(options.value("raw")));
    } else {
        if (args.isEmpty())
            throw Fault{"no command given (" + commandList() + ")"};
        if (args.size() > 2)
            throw Fault{QString("unexpected argument '%1'").arg(tools::quoted(args[2]))};
        // value(1) gives an empty string when there is no second argument, where args[1] would be
        // out of range; request() then decides whether the command can go without a value.
        p.requests.push_back(request(args[0], args.value(1)));
    }
    if (options.isSet("csv")) {
        p.csv = options.value("csv");
        if (p.csv.isEmpty())
            throw Fault{"bad --csv '': the file to append the readings to"};
    }
    // With --poll this stays false, as that branch has already refused --repeat. So a load run has
    // exactly one request, which Session::loadSummary() relies on when it takes the label of
    // requests[0].
    p.load = options.isSet("repeat");
    if (p.load)
        p.repeat = positiveNumber(options, "repeat", "a number of requests, 1 or more", 1);
    return p;
}

} // namespace master
