// quorvane-master: the master's side of the line. Sends one request frame (or cycles
// through the reading commands) and prints the decoded answer, or "no reply".
//
// Exit status: 0 every request answered as expected, 1 a request got no (complete)
// reply, 2 bad command line or port, 3 a reply that does not fit its command.

#include "tool_support.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quorvane;
using tools::Fault;

namespace {

// Selects the grammar decode() applies to a reply. Raw has none: whatever arrives up to the first
// CR LF counts as its answer.
enum class Reply { Temperature, Flow, Pressure, AlarmCode, Status, Acknowledgement, Raw };

// `reply` chooses the decoding and `what` is the word printed between label and value.
// Acknowledgements print the label alone, so their `what` never reaches the output.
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
// Must equal the number of entries ahead of STR1: RTV1 through ERR1 make seven. One more and
// --poll would send STR1 to the device in every cycle, so a new reading command needs both a place
// above STR1 and a higher count here.
const int kReadingCommands = 7;

// Holds all that Master needs to send, decode and report one exchange, so the command table is not
// consulted again after request() has built it. `what` points at a string literal and stays valid
// in copies.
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
    // Group 1 is the sign, group 2 the whole digits, group 3 the decimals. Digits are required on
    // both sides of a point, so ".5" and "5." are refused.
    static const QRegularExpression pattern("^([+-]?)([0-9]+)(?:\\.([0-9]+))?$");
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        throw Fault{QString("SET1 value '%1' is not a number").arg(text)};
    if (match.captured(3).size() > 1)
        throw Fault{QString("SET1 value '%1' has more than one decimal").arg(text)};
    const QString whole = match.captured(2);
    const int tenths = whole.size() > 4 ? 100000 : whole.toInt() * 10 + match.captured(3).toInt();
    if (tenths > 999)
        throw Fault{QString("SET1 value '%1' is beyond the frame's range -99.9..99.9").arg(text)};
    // Taking the digits one by one supplies the leading zeros: 250 becomes "25.0" and 5 becomes
    // "00.5".
    const QByteArray digits = QString("%1%2.%3")
                                  .arg(tenths / 100)
                                  .arg(tenths / 10 % 10)
                                  .arg(tenths % 10)
                                  .toLatin1();
    // The sign comes from the text, not from the number, so "-0" still produces the 12-byte "SET1
    // -00.0" frame while "0" produces the 11-byte one. A typed "+" is dropped.
    return "SET1 " + QByteArray(match.captured(1) == "-" ? "-" : "") + digits + "\r\n";
}

// Matches the keyword exactly, case included, and throws a Fault for an unknown one, which main()
// turns into exit status 2. An empty `value` means that none was given.
Request request(const QString &keyword, const QString &value)
{
    for (const Command &c : kCommands) {
        if (keyword != QLatin1String(c.keyword))
            continue;
        if (keyword == "SET1") {
            if (value.isEmpty())
                throw Fault{"SET1 needs a value, e.g. SET1 -25.0"};
            // The label keeps the value as typed while the frame carries the fixed layout: "SET1
            // 7" is the label for the frame "SET1 07.0".
            return {"SET1 " + value, c.reply, c.what, set1Frame(value)};
        }
        if (!value.isEmpty())
            throw Fault{QString("%1 takes no value").arg(keyword)};
        return {keyword, c.reply, c.what, keyword.toLatin1() + "\r\n"};
    }
    throw Fault{QString("unknown command '%1' (send other bytes with --raw)").arg(keyword)};
}

// Valid for 0-9 and upper-case A-F only, which the alarm pattern in decode() ensures. 'C' gives 67
// - 65 + 10 = 12.
int hexDigit(QChar c)
{
    return c.isDigit() ? c.digitValue() : c.unicode() - 'A' + 10;
}

// The decoded answer, or nothing when the reply does not fit the command.
QString decode(const Request &r, const QByteArray &bytes)
{
    // Latin-1 maps every byte to exactly one character, so line noise reaches the patterns as it
    // came and makes them fail.
    const QString text = QString::fromLatin1(bytes);
    // Anchored at both ends with CR LF included: a stray byte ahead of an otherwise good reply
    // makes it unfit. The "\\$" in the patterns below is the literal dollar sign that closes a
    // reply, not an anchor.
    const auto fits = [&](const char *pattern) {
        return QRegularExpression(QString("^%1\\r\\n$").arg(pattern)).match(text);
    };
    const QString head = r.label + " " + r.what + " ";
    switch (r.reply) {
    case Reply::Temperature: {
        const auto m = fits("([+-])([0-9][0-9])\\.([0-9]) C\\$");
        if (!m.hasMatch())
            return {};
        // Working in whole tenths avoids floating-point rounding: "-25.0 C$" gives 25 * 10 + 0 =
        // 250, negated to -250 and printed as "-25.0".
        const int tenths = m.captured(2).toInt() * 10 + m.captured(3).toInt();
        return head + tools::tenthsText(m.captured(1) == "-" ? -tenths : tenths) + " °C";
    }
    case Reply::Flow: {
        const auto m = fits("([0-9][0-9])\\.([0-9]) L/min\\$");
        if (!m.hasMatch())
            return {};
        // The leading zero disappears on the way through tenths: "03.2 L/min$" becomes 32 and
        // prints as "3.2 L/min".
        return head + tools::tenthsText(m.captured(1).toInt() * 10 + m.captured(2).toInt()) + " L/min";
    }
    case Reply::Pressure: {
        const auto m = fits("([0-9])\\.([0-9]) Bar\\$");
        if (!m.hasMatch())
            return {};
        return head + tools::tenthsText(m.captured(1).toInt() * 10 + m.captured(2).toInt()) + " Bar";
    }
    case Reply::AlarmCode: {
        // "AM" x y "0" z: x = bit 8 + 2 * bit 6, y = 8 * bit 7, z = 8 * bit 1 + 2 * bit 2 + 4 * bit 3.
        const auto m = fits("AM([0-9A-F])([0-9A-F])0([0-9A-F])\\$");
        if (!m.hasMatch())
            return {};
        const int x = hexDigit(m.captured(1)[0]), y = hexDigit(m.captured(2)[0]), z = hexDigit(m.captured(3)[0]);
        // Refuses digits with bits outside the layout above: x may be 0 to 3, y 0 or 8, z an even
        // value. "AM1804$" passes with x = 1, y = 8, z = 4 and reports alarm bits 3, 7 and 8.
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
        // The first six characters are "AM" and its four digits, so the raw code is printed beside
        // its meaning without the closing "$" CR LF.
        return head + text.left(6) + ": " + (set.isEmpty() ? QString("no alarm") : set.join(", "));
    }
    case Reply::Status:
        if (fits("!").hasMatch())
            return head + "! (an alarm is set)";
        if (fits("\\$").hasMatch())
            return head + "$ (no alarm)";
        return {};
    case Reply::Acknowledgement:
        return fits("\\$").hasMatch() ? r.label + " acknowledged" : QString();
    // Never empty, so finish() cannot report status 3 for a raw request.
    case Reply::Raw:
        return r.label + " reply \"" + tools::escaped(bytes) + '"';
    }
    return {};
}

// One request at a time on the port: send, gather until CR LF or the timeout.
class Master {
public:
    // Holds the port by reference, so the port must outlive this object.
    Master(QSerialPort &port, int timeoutMs, bool verbose)
        : port_(port), timeoutMs_(timeoutMs), verbose_(verbose)
    {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { finish(); });
        QObject::connect(&port_, &QSerialPort::readyRead, [this] {
            // A reply may arrive in pieces, such as "+25" and then ".3 C$\r\n", so bytes are
            // gathered until the terminator shows up. The busy_ test keeps bytes that arrive
            // between exchanges from finishing one that is not running.
            received_ += port_.readAll();
            if (busy_ && received_.contains("\r\n"))
                finish();
        });
    }

    // `done` gets the exit status this exchange asks for: 0, 1 or 3.
    void send(const Request &r, std::function<void(int)> done)
    {
        current_ = r;
        done_ = std::move(done);
        // Drops whatever arrived since the last exchange, so it cannot be taken for the start of
        // this reply.
        received_.clear();
        busy_ = true;
        if (verbose_)
            tools::printLine("sent \"" + tools::escaped(r.frame) + '"');
        port_.write(r.frame);
        // The limit covers the whole exchange: a partial reply does not restart the timer.
        timer_.start(timeoutMs_);
    }

private:
    // Reached from the timer and from readyRead alike. The presence of CR LF in received_, not the
    // caller, decides between a timeout and a reply.
    void finish()
    {
        timer_.stop();
        busy_ = false;
        const int end = received_.indexOf("\r\n");
        int status;
        if (end < 0) {
            tools::printLine(received_.isEmpty()
                                 ? QString("%1 no reply within %2 ms").arg(current_.label).arg(timeoutMs_)
                                 : QString("%1 incomplete reply \"%2\" within %3 ms")
                                       .arg(current_.label, tools::escaped(received_)).arg(timeoutMs_));
            status = 1;
        } else {
            // Only the bytes through the first CR LF are decoded; anything behind them is
            // discarded with the buffer below.
            const QByteArray reply = received_.left(end + 2);
            if (verbose_)
                tools::printLine("received \"" + tools::escaped(reply) + '"');
            const QString answer = decode(current_, reply);
            status = answer.isEmpty() ? 3 : 0;
            tools::printLine(!answer.isEmpty() ? answer
                                               : current_.label + " unexpected reply \"" + tools::escaped(reply) + '"');
        }
        received_.clear();
        // The callback may send the next request at once.
        auto done = std::move(done_);
        // Runs from a local variable because a send() inside the callback assigns done_, which
        // would otherwise replace the function while it is executing.
        done(status);
    }

    QSerialPort &port_;
    const int timeoutMs_;
    const bool verbose_;
    QTimer timer_;
    QByteArray received_;
    Request current_;
    bool busy_ = false;
    std::function<void(int)> done_;
};

} // namespace

// Builds the complete request list before the port is touched, so a bad command line sends
// nothing. After that the event loop drives all exchanges.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("quorvane-master");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Plays the master: sends a request frame and prints the decoded answer.\n"
        "Commands: RTV1 RTI1 RTS1 RFV1 RPV1 RAM1 ERR1 STR1 STP1, SET1 VALUE (-99.9..99.9).");
    parser.addHelpOption();
    parser.addOption({"port", "Serial device (or the host's pseudo-terminal).", "device"});
    tools::addLineOptions(parser);
    parser.addOption({"timeout", "Milliseconds to wait for a reply (default 1000).", "ms", "1000"});
    parser.addOption({"poll", "Cycle through the reading commands every SECONDS until stopped.", "seconds"});
    parser.addOption({"cycles", "With --poll: stop after N cycles (default 0: until stopped).", "n", "0"});
    parser.addOption({"raw", "Send TEXT as it is (escapes \\r \\n \\xNN) instead of a command.", "text"});
    parser.addOption({{"v", "verbose"}, "Also print the bytes sent and received."});
    parser.addPositionalArgument("command", "The request: RTV1, ..., SET1 -25.0.", "[COMMAND [VALUE]]");

    auto fail = [](const QString &message) {
        std::fprintf(stderr, "quorvane-master: %s\n", qPrintable(message));
        return 2;
    };

    try {
        // "SET1 -25.0": a negative value would read as options; take it out before parsing.
        QStringList arguments = QCoreApplication::arguments();
        QString negativeValue;
        // The search starts at 1 to skip the program name. Only a minus followed by a digit or a
        // point is taken out, so in "SET1 --port" the option stays where it is.
        const int set1 = arguments.indexOf("SET1", 1);
        if (set1 > 0 && set1 + 1 < arguments.size()
            && QRegularExpression("^-[0-9.]").match(arguments[set1 + 1]).hasMatch())
            negativeValue = arguments.takeAt(set1 + 1);
        // parse() leaves errors to this function, which ends with status 2; process() would exit
        // by itself with status 1.
        if (!parser.parse(arguments))
            return fail(parser.errorText());
        if (parser.isSet("help"))
            parser.showHelp(0);
        if (!parser.isSet("port"))
            return fail("--port DEVICE is required");

        bool ok = false;
        const int timeoutMs = parser.value("timeout").toInt(&ok);
        if (!ok || timeoutMs <= 0)
            return fail(QString("bad --timeout '%1': a positive number of milliseconds").arg(parser.value("timeout")));
        QStringList args = parser.positionalArguments();
        if (!negativeValue.isEmpty())
            args.insert(args.indexOf("SET1") + 1, negativeValue);

        std::vector<Request> requests;
        double pollSeconds = 0;
        int cycles = 0;
        if (parser.isSet("poll")) {
            pollSeconds = parser.value("poll").toDouble(&ok);
            if (!ok || pollSeconds < 0)
                return fail(QString("bad --poll '%1': seconds between cycles").arg(parser.value("poll")));
            cycles = parser.value("cycles").toInt(&ok);
            if (!ok || cycles < 0)
                return fail(QString("bad --cycles '%1'").arg(parser.value("cycles")));
            if (!args.isEmpty() || parser.isSet("raw"))
                return fail("--poll takes no command: it cycles through the reading commands");
            for (int i = 0; i < kReadingCommands; ++i)
                requests.push_back(request(kCommands[i].keyword, QString()));
        } else if (parser.isSet("cycles")) {
            return fail("--cycles goes with --poll");
        } else if (parser.isSet("raw")) {
            if (!args.isEmpty())
                return fail("give either a command or --raw TEXT");
            // No CR LF is appended: the text must spell it out, as in "RTV1\r\n", if the device is
            // to see a terminated frame.
            requests.push_back({parser.value("raw"), Reply::Raw, "", tools::unescaped(parser.value("raw"))});
        } else {
            if (args.isEmpty())
                return fail("no command given (RTV1, RTI1, RTS1, RFV1, RPV1, RAM1, ERR1, STR1, STP1, SET1 VALUE)");
            if (args.size() > 2)
                return fail(QString("unexpected argument '%1'").arg(args[2]));
            // value(1) is an empty string when only the keyword was given, which request() reads
            // as "no value".
            requests.push_back(request(args[0], args.value(1)));
        }

        QSerialPort port;
        tools::applyLineOptions(parser, port);
        tools::openPort(port, parser.value("port"));
        port.clear();  // a late reply to an earlier master is not ours

        Master master(port, timeoutMs, parser.isSet("verbose"));
        // The highest status of the run becomes the exit status, so one unexpected reply (3)
        // outranks any number of timeouts (1).
        int worst = 0;
        int cycle = 0;
        std::size_t next = 0;
        QTimer pause;
        pause.setSingleShot(true);
        // A named std::function, so that the completion callback can call it again. It captures
        // these locals by reference, which holds because app.exec() below keeps them in scope.
        std::function<void()> sendNext = [&] {
            master.send(requests[next], [&](int status) {
                worst = std::max(worst, status);
                // With the seven reading commands, `next` values 1 to 6 send the following request
                // at once; 7 ends the cycle and wraps to 0.
                if (++next < requests.size())
                    return sendNext();
                next = 0;
                // Cycles are counted only when a limit is set. With --cycles 2 the first pass
                // makes the count 1 and pauses, the second makes it 2 and quits without a further
                // pause.
                if (!parser.isSet("poll") || (cycles > 0 && ++cycle >= cycles))
                    return app.quit();
                // The pause runs from the end of a cycle, not from its start: --poll 0.5 waits 500
                // ms after the last answer.
                pause.start(int(pollSeconds * 1000));
            });
        };
        QObject::connect(&pause, &QTimer::timeout, sendNext);
        // A signal abandons the exchange in progress; the exit status is then the worst one
        // recorded so far.
        tools::StopSignals stop([&](int) { app.quit(); });
        // Queued so that the first request goes out once the event loop is running.
        QTimer::singleShot(0, sendNext);
        app.exec();
        port.close();
        return worst;
    } catch (const Fault &fault) {
        return fail(fault.message);
    }
}
