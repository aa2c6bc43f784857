#include "commands.h"

#include "tools/words/messages.h"

#include <QStringList>

#include <regex>
#include <string>

using namespace quorvane;
using tools::Fault;

namespace master {

namespace {

const char *const kValueRange = "-99.9..99.9";

// "SET1 dd.d" CR LF (11 bytes) for a value of 0 or more, "SET1 -dd.d" CR LF (12 bytes)
// for a value of 0 or less: the responder takes the sign from the size and the digits
// from fixed positions, so the frame carries exactly two digits, a point and one more.
QByteArray valueFrame(const QString &keyword, const QString &text)
{
    static const std::regex pattern("^([+-]?)([0-9]+)(?:\\.([0-9]+))?$");
    const std::string value = text.toStdString();
    std::smatch match;
    if (!std::regex_match(value, match, pattern))
        throw Fault{QString("%1 value '%2' is not a number").arg(keyword, tools::quoted(text))};
    if (match[3].length() > 1)
        throw Fault{QString("%1 value '%2' has more than one decimal").arg(keyword, tools::quoted(text))};
    const std::string whole = match[2];
    const int tenths = whole.size() > 4 ? 100000 : std::stoi(whole) * 10 + (match[3].length() ? std::stoi(match[3]) : 0);
    if (tenths > 999)
        throw Fault{QString("%1 value '%2' is beyond the frame's range %3").arg(keyword, tools::quoted(text), kValueRange)};
    const QByteArray digits = QString("%1%2.%3")
                                  .arg(tenths / 100)
                                  .arg(tenths / 10 % 10)
                                  .arg(tenths % 10)
                                  .toLatin1();
    return keyword.toLatin1() + " " + QByteArray(match[1] == "-" ? "-" : "") + digits + "\r\n";
}

int hexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c - 'A' + 10;
}

int number(const std::ssub_match &m)
{
    return std::stoi(m.str());
}

// "AM" x y "0" z, each digit the low four bits of a sum of alarm bytes' values:
// x = byte 8 + 2 * byte 6, y = 8 * byte 7, z = 8 * byte 1 + 2 * byte 2 + 4 * byte 3.
// For bytes of 0 and 1 each digit bit is one alarm; other values carry into the
// neighbouring bits or out of the digit (a byte of 2 at 7 gives y = 0), so the answer
// names the code's bits, not the bytes.
QString alarms(int x, int y, int z)
{
    const std::pair<bool, int> alarms[] = {{bool(z & 8), kAlarm1Bit}, {bool(z & 2), kAlarm2Bit},
                                           {bool(z & 4), kAlarm3Bit}, {bool(x & 2), kAlarm6Bit},
                                           {bool(y & 8), kAlarm7Bit}, {bool(x & 1), kAlarm8Bit}};
    QStringList set;
    for (const auto &a : alarms) {
        if (a.first)
            set << QString::fromLatin1(tools::findRegister(BitArea, a.second)->meaning);
    }
    QString text = set.isEmpty() ? QString("no alarm bit in the code") : "code bits for " + set.join(", ");
    // x reaches 4 only when byte 6 or byte 8 holds more than 1.
    if (x & 12)
        text += QString("; %1 in the first digit: alarm byte 6 or 8 is above 1").arg(QLatin1Char("048C"[(x & 12) / 4]));
    return text;
}

} // namespace

const std::vector<Command> &commands()
{
    // Reading commands first: the help text lists them in this order.
    static const std::vector<Command> table = {
        {"RTV1", Reply::Temperature, "temperature", true, nullptr},
        {"RTI1", Reply::Temperature, "temperature", true, nullptr},
        {"RTS1", Reply::Temperature, "temperature", true, nullptr},
        {"RFV1", Reply::Flow, "flow", true, nullptr},
        {"RPV1", Reply::Pressure, "pressure", true, nullptr},
        {"RAM1", Reply::AlarmCode, "alarm code", true, nullptr},
        {"ERR1", Reply::Status, "status", true, nullptr},
        {"STR1", Reply::Acknowledgement, "start", false, nullptr},
        {"STP1", Reply::Acknowledgement, "stop", false, nullptr},
        {"SET1", Reply::Acknowledgement, "set value", false, kValueRange},
    };
    return table;
}

Request request(const QString &keyword, const QString &value)
{
    for (const Command &c : commands()) {
        if (keyword != QLatin1String(c.keyword))
            continue;
        if (c.valueRange) {
            if (value.isEmpty())
                throw Fault{QString("%1 needs a value, e.g. %1 -25.0").arg(keyword)};
            return {keyword + " " + value, c.reply, c.what, valueFrame(keyword, value)};
        }
        if (!value.isEmpty())
            throw Fault{QString("%1 takes no value").arg(keyword)};
        return {keyword, c.reply, c.what, keyword.toLatin1() + "\r\n"};
    }
    // The responder matches keywords byte for byte: "rtv1" is not "RTV1".
    const QString upper = keyword.toUpper();
    for (const Command &c : commands()) {
        if (upper != keyword && upper == QLatin1String(c.keyword))
            throw Fault{QString("unknown command '%1': keywords are upper case (%2)").arg(tools::quoted(keyword), upper)};
    }
    throw Fault{QString("unknown command '%1' (send other bytes with --raw)").arg(tools::quoted(keyword))};
}

Request rawRequest(const QString &text)
{
    return {tools::quoted(text, 200), Reply::Raw, "", tools::unescaped(text)};
}

std::vector<Request> readingRequests()
{
    std::vector<Request> out;
    for (const Command &c : commands()) {
        if (c.reading)
            out.push_back(request(c.keyword, QString()));
    }
    return out;
}

QString decode(const Request &r, const QByteArray &bytes, QString *value)
{
    QString ignored;
    QString &carried = value ? *value : ignored;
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
        carried = tools::tenthsText(m[1] == "-" ? -tenths : tenths);
        // UTF-8 said so: Qt 4 takes a plain char string as Latin-1.
        return head + carried + QString::fromUtf8(" °C");
    }
    case Reply::Flow:
        if (!fits("([0-9][0-9])\\.([0-9]) L/min\\$"))
            return {};
        carried = tools::tenthsText(number(m[1]) * 10 + number(m[2]));
        return head + carried + " L/min";
    case Reply::Pressure:
        if (!fits("([0-9])\\.([0-9]) Bar\\$"))
            return {};
        carried = tools::tenthsText(number(m[1]) * 10 + number(m[2]));
        return head + carried + " Bar";
    case Reply::AlarmCode: {
        if (!fits("AM([0-9A-F])([0-9A-F])0([0-9A-F])\\$"))
            return {};
        const int x = hexDigit(m[1].str()[0]), y = hexDigit(m[2].str()[0]), z = hexDigit(m[3].str()[0]);
        // y is 8 * byte 7 and z a sum of even terms, kept to four bits: any x, but y 0
        // or 8 and z even.
        if ((y & ~8) || (z & 1))
            return {};
        carried = QString::fromLatin1(bytes.left(6));
        return head + carried + ": " + alarms(x, y, z);
    }
    case Reply::Status:
        if (fits("!")) {
            carried = "!";
            return head + "! (an alarm is set)";
        }
        if (fits("\\$")) {
            carried = "$";
            return head + "$ (no alarm)";
        }
        return {};
    case Reply::Acknowledgement:
        carried = "$";
        return fits("\\$") ? r.label + " acknowledged" : QString();
    case Reply::Raw:
        carried = tools::escaped(bytes);
        return r.label + " reply \"" + carried + '"';
    }
    return {};
}

QString commandSummary()
{
    QStringList plain, valued;
    for (const Command &c : commands()) {
        if (c.valueRange)
            valued << QString("%1 VALUE (%2)").arg(c.keyword, c.valueRange);
        else
            plain << c.keyword;
    }
    QString text = plain.join(" ");
    if (!valued.isEmpty())
        text += ", " + valued.join(", ");
    return text;
}

QString commandList()
{
    QStringList out;
    for (const Command &c : commands())
        out << (c.valueRange ? QString("%1 VALUE").arg(c.keyword) : QString(c.keyword));
    return out.join(", ");
}

} // namespace master
