#include "commands.h"

#include "tools/common/messages.h"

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

// "AM" x y "0" z: x = bit 8 + 2 * bit 6, y = 8 * bit 7, z = 8 * bit 1 + 2 * bit 2 + 4 * bit 3.
QString alarms(int x, int y, int z)
{
    const std::pair<bool, int> alarms[] = {{bool(z & 8), kAlarm1Bit}, {bool(z & 2), kAlarm2Bit},
                                           {bool(z & 4), kAlarm3Bit}, {bool(x & 2), kAlarm6Bit},
                                           {bool(y & 8), kAlarm7Bit}, {bool(x & 1), kAlarm8Bit}};
    QStringList set;
    for (const auto &a : alarms) {
        if (a.first)
            set << QString("bit %1 %2").arg(a.second).arg(tools::findRegister(BitArea, a.second)->meaning);
    }
    return set.isEmpty() ? QString("no alarm") : set.join(", ");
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
        if (!fits("AM([0-9A-F])([0-9A-F])0([0-9A-F])\\$"))
            return {};
        const int x = hexDigit(m[1].str()[0]), y = hexDigit(m[2].str()[0]), z = hexDigit(m[3].str()[0]);
        if ((x & ~3) || (y & ~8) || (z & ~14))
            return {};
        return head + QString::fromLatin1(bytes.left(6)) + ": " + alarms(x, y, z);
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
