/*
 * Turns the machine's serial ports into text for the user, as the --list-ports listing or inside
 * the Fault for a missing port.
 */
#include "tools/line/port_list.h"

#include "tools/words/messages.h"


namespace tools {

namespace {

// `gap` appears only with a detail: COM3 alone stays "COM3".
QString portText(const SerialPort &port, const char *gap)
{
    return port.detail.isEmpty() ? port.name : port.name + gap + "(" + port.detail + ")";
}

} // namespace

OptionSpec listPortsOption()
{
    return {"list-ports", nullptr, nullptr, "List the serial ports this machine has, and exit."};
}

bool listPortsIfAsked(const CommandLine &options)
{
    if (!options.isSet("list-ports"))
        return false;
    const std::vector<SerialPort> ports = serialPorts();
    if (ports.empty())
        printLine("no serial ports (looked in " + portListSources() + ")");
    for (const SerialPort &port : ports)
        printLine(portText(port, "  "));
    return true;
}

void requirePort(const QString &device)
{
    QString where;
    if (portExists(device, &where))
        return;
    QStringList names;
    for (const SerialPort &port : serialPorts())
        names << portText(port, " ");
    const QString has = names.isEmpty() ? QString("this machine has no serial port, looked in %1").arg(portListSources())
                                        : "this machine has " + names.join(", ");
    // `where` is filled only for a bare Linux name, so ttyUSB3 gives "(looked for /dev/ttyUSB3;
    // this machine has ...)". One arg() call fills all three places, so a "%1" within a path is
    // not replaced again.
    throw Fault{QString("no such port %1 (%2%3)").arg(quotedPath(device), where.isEmpty() ? QString() : where + "; ", has)};
}

} // namespace tools
