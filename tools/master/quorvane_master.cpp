// quorvane-master: the master's side of the line. Sends one request frame (or cycles
// through the reading commands, or repeats one for a load test) and prints the decoded
// answer, or "no reply".

#include "tools/common/command_line.h"
#include "tools/common/line.h"
#include "tools/common/messages.h"
#include "tools/common/slot.h"
#include "tools/common/stop_signals.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace quorvane;
using tools::Fault;

namespace {

const char *const kProgram = "quorvane-master";

// Exit statuses; the worst one of a run wins.
const int kAnswered = 0;
const int kNoReply = 1;
const int kUnexpected = 3;
const int kLineLost = 4;

enum class Reply { Temperature, Flow, Pressure, AlarmCode, Status, Acknowledgement, Raw };

struct Command {
    const char *keyword;
    Reply reply;
    const char *what;
};

// Reading commands first: --poll cycles through exactly these.
const Command kCommands[] = {
    {"RTV1", Reply::Temperature, "temperature"},
    {"RTI1", Reply::Temperature, "temperature"},
    {"RTS1", Reply::Temperature, "temperature"},
    {"RFV1", Reply::Flow, "flow"},
    {"RPV1", Reply::Pressure, "pressure"},
    {"RAM1", Reply::AlarmCode, "alarm code"},
    {"ERR1", Reply::Status, "status"},
    {"STR1", Reply::Acknowledgement, "start"},
    {"STP1", Reply::Acknowledgement, "stop"},
    {"SET1", Reply::Acknowledgement, "set value"},
};
const int kReadingCommands = 7;

struct Request {
    QString label;  // "RTV1", "SET1 -25.0", the raw text
    Reply reply;
    const char *what;
    QByteArray frame;
};

// "SET1 dd.d" CR LF (11 bytes) for a value of 0 or more, "SET1 -dd.d" CR LF (12 bytes)
// for a value of 0 or less: the responder takes the sign from the size and the digits
// from fixed positions, so the frame carries exactly two digits, a point and one more.
QByteArray set1Frame(const QString &text)
{
    static const std::regex pattern("^([+-]?)([0-9]+)(?:\\.([0-9]+))?$");
    const std::string value = text.toStdString();
    std::smatch match;
    if (!std::regex_match(value, match, pattern))
        throw Fault{QString("SET1 value '%1' is not a number").arg(tools::quoted(text))};
    if (match[3].length() > 1)
        throw Fault{QString("SET1 value '%1' has more than one decimal").arg(tools::quoted(text))};
    const std::string whole = match[2];
    const int tenths = whole.size() > 4 ? 100000 : std::stoi(whole) * 10 + (match[3].length() ? std::stoi(match[3]) : 0);
    if (tenths > 999)
        throw Fault{QString("SET1 value '%1' is beyond the frame's range -99.9..99.9").arg(tools::quoted(text))};
    const QByteArray digits = QString("%1%2.%3")
                                  .arg(tenths / 100)
                                  .arg(tenths / 10 % 10)
                                  .arg(tenths % 10)
                                  .toLatin1();
    return "SET1 " + QByteArray(match[1] == "-" ? "-" : "") + digits + "\r\n";
}

Request request(const QString &keyword, const QString &value)
{
    for (const Command &c : kCommands) {
        if (keyword != QLatin1String(c.keyword))
            continue;
        if (keyword == "SET1") {
            if (value.isEmpty())
                throw Fault{"SET1 needs a value, e.g. SET1 -25.0"};
            return {"SET1 " + value, c.reply, c.what, set1Frame(value)};
        }
        if (!value.isEmpty())
            throw Fault{QString("%1 takes no value").arg(keyword)};
        return {keyword, c.reply, c.what, keyword.toLatin1() + "\r\n"};
    }
    throw Fault{QString("unknown command '%1' (send other bytes with --raw)").arg(tools::quoted(keyword))};
}

int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c - 'A' + 10;
}

int number(const std::ssub_match &m)
{
    return std::stoi(m.str());
}

// The decoded answer, or nothing when the reply does not fit the command.
QString decode(const Request &r, const QByteArray &bytes)
{
    const std::string text(bytes.constData(), size_t(bytes.size()));
    std::smatch m;
    const auto fits = [&](const char *pattern) {
        return std::regex_match(text, m, std::regex(std::string("^") + pattern + "\\r\\n$"));
    };
    const QString head = r.label + " " + r.what + " ";
    switch (r.reply) {
    case Reply::Temperature: {
        if (!fits("([+-])([0-9][0-9])\\.([0-9]) C\\$"))
            return {};
        const int tenths = number(m[2]) * 10 + number(m[3]);
        // UTF-8 said so: Qt 4 takes a plain char string as Latin-1.
        return head + tools::tenthsText(m[1] == "-" ? -tenths : tenths) + QString::fromUtf8(" °C");
    }
    case Reply::Flow:
        if (!fits("([0-9][0-9])\\.([0-9]) L/min\\$"))
            return {};
        return head + tools::tenthsText(number(m[1]) * 10 + number(m[2])) + " L/min";
    case Reply::Pressure:
        if (!fits("([0-9])\\.([0-9]) Bar\\$"))
            return {};
        return head + tools::tenthsText(number(m[1]) * 10 + number(m[2])) + " Bar";
    case Reply::AlarmCode: {
        // "AM" x y "0" z: x = bit 8 + 2 * bit 6, y = 8 * bit 7, z = 8 * bit 1 + 2 * bit 2 + 4 * bit 3.
        if (!fits("AM([0-9A-F])([0-9A-F])0([0-9A-F])\\$"))
            return {};
        const int x = hexDigit(m[1].str()[0]), y = hexDigit(m[2].str()[0]), z = hexDigit(m[3].str()[0]);
        if ((x & ~3) || (y & ~8) || (z & ~14))
            return {};
        const std::pair<bool, int> alarms[] = {{bool(z & 8), kAlarm1Bit}, {bool(z & 2), kAlarm2Bit},
                                               {bool(z & 4), kAlarm3Bit}, {bool(x & 2), kAlarm6Bit},
                                               {bool(y & 8), kAlarm7Bit}, {bool(x & 1), kAlarm8Bit}};
        QStringList set;
        for (const auto &a : alarms) {
            if (a.first)
                set << QString("bit %1 %2").arg(a.second).arg(tools::findRegister(BitArea, a.second)->meaning);
        }
        return head + QString::fromLatin1(bytes.left(6)) + ": " + (set.isEmpty() ? QString("no alarm") : set.join(", "));
    }
    case Reply::Status:
        if (fits("!"))
            return head + "! (an alarm is set)";
        if (fits("\\$"))
            return head + "$ (no alarm)";
        return {};
    case Reply::Acknowledgement:
        return fits("\\$") ? r.label + " acknowledged" : QString();
    case Reply::Raw:
        return r.label + " reply \"" + tools::escaped(bytes) + '"';
    }
    return {};
}

// One request at a time on the line: send, gather until CR LF or the timeout.
class Master {
public:
    Master(tools::Line &line, int timeoutMs, bool verbose, bool printAnswers)
        : line_(line), timeoutMs_(timeoutMs), verbose_(verbose), printAnswers_(printAnswers),
          timer_([this] { finish(); })
    {
        line_.onReadable = [this] {
            received_ += line_.read();
            if (busy_ && received_.contains("\r\n"))
                finish();
        };
    }

    // `done` gets the exit status this exchange asks for (kAnswered, kNoReply or
    // kUnexpected) and the round trip in milliseconds.
    void send(const Request &r, std::function<void(int, double)> done)
    {
        current_ = r;
        done_ = std::move(done);
        received_.clear();
        busy_ = true;
        if (verbose_)
            tools::printLine("sent \"" + tools::escaped(r.frame) + '"');
        sentAt_ = std::chrono::steady_clock::now();
        line_.write(r.frame);
        timer_.start(timeoutMs_);
    }

    // The line is gone: no exchange is finished any more.
    void abandon()
    {
        timer_.stop();
        busy_ = false;
        done_ = nullptr;
    }

private:
    void finish()
    {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sentAt_).count();
        timer_.stop();
        busy_ = false;
        const int end = received_.indexOf("\r\n");
        int status;
        QString text;
        if (end < 0) {
            text = received_.isEmpty() ? QString("%1 no reply within %2 ms").arg(current_.label).arg(timeoutMs_)
                                       : QString("%1 incomplete reply \"%2\" within %3 ms")
                                             .arg(current_.label, tools::quoted(tools::escaped(received_), 200))
                                             .arg(timeoutMs_);
            status = kNoReply;
        } else {
            const QByteArray reply = received_.left(end + 2);
            if (verbose_)
                tools::printLine("received \"" + tools::escaped(reply) + '"');
            const QString answer = decode(current_, reply);
            status = answer.isEmpty() ? kUnexpected : kAnswered;
            text = !answer.isEmpty() ? answer
                                     : current_.label + " unexpected reply \"" + tools::escaped(reply) + '"';
        }
        if (printAnswers_ || status != kAnswered)
            tools::printLine(text);
        received_.clear();
        // The callback may send the next request at once.
        auto done = std::move(done_);
        done_ = nullptr;
        if (done)
            done(status, ms);
    }

    tools::Line &line_;
    const int timeoutMs_;
    const bool verbose_;
    const bool printAnswers_;
    tools::Timer timer_;
    QByteArray received_;
    Request current_;
    bool busy_ = false;
    std::chrono::steady_clock::time_point sentAt_;
    std::function<void(int, double)> done_;
};

// --repeat: how many replies a second, and the round trip's median and 99th percentile
// (nearest rank).
QString loadSummary(const QString &label, int sent, int answered, int unexpected, double seconds,
                    std::vector<double> roundTrips)
{
    QString text = QString("%1 x %2: %3 answered").arg(label).arg(sent).arg(answered);
    if (sent - answered - unexpected > 0)
        text += QString(", %1 no reply").arg(sent - answered - unexpected);
    if (unexpected > 0)
        text += QString(", %1 unexpected").arg(unexpected);
    if (roundTrips.empty())
        return text;
    std::sort(roundTrips.begin(), roundTrips.end());
    const auto rank = [&](double p) {
        const std::size_t k = std::size_t(std::ceil(p * double(roundTrips.size())));
        return roundTrips[std::max<std::size_t>(k, 1) - 1];
    };
    return text + QString("; %1 replies/s; round trip median %2 ms, p99 %3 ms")
                      .arg(QString::number(double(answered) / seconds, 'f', 1))
                      .arg(QString::number(rank(0.5), 'f', 3))
                      .arg(QString::number(rank(0.99), 'f', 3));
}

tools::CommandLine commandLine()
{
    std::vector<tools::OptionSpec> options = {
        {"port", nullptr, "DEVICE", "Serial device (or the host's pseudo-terminal); a bare name is looked for in /dev."},
    };
    for (const auto &o : tools::lineOptions())
        options.push_back(o);
    const std::vector<tools::OptionSpec> more = {
        {"timeout", nullptr, "MS", "Milliseconds to wait for a reply (default 1000)."},
        {"poll", nullptr, "SECONDS", "Cycle through the reading commands every SECONDS until stopped."},
        {"cycles", nullptr, "N", "With --poll: stop after N cycles (default 0: until stopped)."},
        {"repeat", nullptr, "N", "Send the request N times, one after the other; print replies per second and the round trip."},
        {"raw", nullptr, "TEXT", "Send TEXT as it is (escapes \\r \\n \\t \\\\ \\\" \\xNN) instead of a command."},
        {"verbose", "v", nullptr, "Also print the bytes sent and received."},
    };
    options.insert(options.end(), more.begin(), more.end());
    return tools::CommandLine(
        kProgram,
        "quorvane-master --port DEVICE [line options] [--timeout MS] [-v] COMMAND [VALUE]\n"
        "quorvane-master --port DEVICE --raw TEXT\n"
        "quorvane-master --port DEVICE --poll SECONDS [--cycles N]\n"
        "quorvane-master --port DEVICE --repeat N COMMAND [VALUE]",
        "Plays the master: sends a request frame and prints the decoded answer.\n"
        "Commands: RTV1 RTI1 RTS1 RFV1 RPV1 RAM1 ERR1 STR1 STP1, SET1 VALUE (-99.9..99.9).",
        options,
        "Exit status:\n"
        "  0  every request answered as expected\n"
        "  1  a request got no complete reply\n"
        "  2  bad command line, or the port cannot be opened or is busy\n"
        "  3  a reply that does not fit its command\n"
        "  4  the line was lost");
}

int positiveNumber(const tools::CommandLine &options, const QString &name, const QString &what, int low)
{
    bool ok = false;
    const int n = options.value(name).toInt(&ok);
    if (!ok || n < low)
        throw Fault{QString("bad --%1 '%2': %3").arg(name, tools::quoted(options.value(name)), what)};
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tools::CommandLine options = commandLine();

    try {
        options.parse(tools::programArguments(argc, argv));
        if (options.printedInformation())
            return 0;
        if (!options.isSet("port"))
            throw Fault{"--port DEVICE is required"};
        if (options.value("port").isEmpty())
            throw Fault{"bad --port '': the name of a serial device"};
        const int timeoutMs = options.isSet("timeout")
                                  ? positiveNumber(options, "timeout", "a positive number of milliseconds", 1)
                                  : 1000;
        const tools::LineSettings lineSettings = tools::lineSettings(options);
        const QStringList args = options.positional();

        std::vector<Request> requests;
        double pollSeconds = 0;
        int cycles = 0;
        int repeat = 1;
        const bool poll = options.isSet("poll");
        if (poll) {
            bool ok = false;
            pollSeconds = options.value("poll").toDouble(&ok);
            if (!ok || pollSeconds < 0 || pollSeconds > 86400)
                throw Fault{QString("bad --poll '%1': seconds between cycles").arg(tools::quoted(options.value("poll")))};
            if (options.isSet("cycles"))
                cycles = positiveNumber(options, "cycles", "a number of cycles, 0 for no end", 0);
            if (!args.isEmpty() || options.isSet("raw"))
                throw Fault{"--poll takes no command: it cycles through the reading commands"};
            if (options.isSet("repeat"))
                throw Fault{"give either --poll or --repeat"};
            for (int i = 0; i < kReadingCommands; ++i)
                requests.push_back(request(kCommands[i].keyword, QString()));
        } else if (options.isSet("cycles")) {
            throw Fault{"--cycles goes with --poll"};
        } else if (options.isSet("raw")) {
            if (!args.isEmpty())
                throw Fault{"give either a command or --raw TEXT"};
            const QString raw = options.value("raw");
            requests.push_back({tools::quoted(raw, 200), Reply::Raw, "", tools::unescaped(raw)});
        } else {
            if (args.isEmpty())
                throw Fault{"no command given (RTV1, RTI1, RTS1, RFV1, RPV1, RAM1, ERR1, STR1, STP1, SET1 VALUE)"};
            if (args.size() > 2)
                throw Fault{QString("unexpected argument '%1'").arg(tools::quoted(args[2]))};
            requests.push_back(request(args[0], args.value(1)));
        }
        if (options.isSet("repeat"))
            repeat = positiveNumber(options, "repeat", "a number of requests, 1 or more", 1);

        std::unique_ptr<tools::Line> line = tools::openSerialLine(options.value("port"), lineSettings);
        const bool load = options.isSet("repeat");
        Master master(*line, timeoutMs, options.isSet("verbose"), !load);

        int worst = kAnswered;
        line->onLost = [&](const QString &reason) {
            master.abandon();
            tools::printError(kProgram, QString("lost %1: %2").arg(tools::quotedPath(line->name()), reason));
            worst = kLineLost;
            app.quit();
        };

        int cycle = 0;
        int sent = 0, finished = 0, answered = 0, unexpected = 0;
        std::vector<double> roundTrips;
        std::size_t next = 0;
        const auto started = std::chrono::steady_clock::now();
        std::function<void()> sendNext;
        tools::Timer pause([&] { sendNext(); });
        sendNext = [&] {
            ++sent;
            master.send(requests[next], [&](int status, double ms) {
                ++finished;
                worst = std::max(worst, status);
                if (status == kAnswered) {
                    ++answered;
                    roundTrips.push_back(ms);
                }
                unexpected += status == kUnexpected ? 1 : 0;
                if (++next < requests.size())
                    return sendNext();
                next = 0;
                if (load && sent < repeat)
                    return sendNext();
                if (!poll || (cycles > 0 && ++cycle >= cycles))
                    return app.quit();
                pause.start(int(pollSeconds * 1000));
            });
        };
        tools::StopSignals stop([&](int) { app.quit(); });
        pause.start(0);
        app.exec();
        if (load && worst != kLineLost) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            tools::printLine(loadSummary(requests[0].label, finished, answered, unexpected, seconds, roundTrips));
        }
        return worst;
    } catch (const Fault &fault) {
        tools::printError(kProgram, fault.message);
        return fault.status;
    }
}
