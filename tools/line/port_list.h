// The serial ports this machine has, by the names --port takes: on Windows the
// registry's map of serial ports (HARDWARE\DEVICEMAP\SERIALCOMM), on Linux
// /dev/serial/by-id, ttyUSB*, ttyACM* and the ttyS* with a UART behind them. Listed by
// --list-ports, and named when --port gives a port the machine does not have.
#pragma once

#include "tools/words/command_line.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tools {

struct SerialPort {
    QString name;    // as --port takes it: "COM3", "/dev/ttyUSB0"
    QString detail;  // what else names it ("\Device\VCP0", a /dev/serial/by-id link), or empty
};

// In the order a user reads them (COM2 before COM10).
std::vector<SerialPort> serialPorts();
// Where serialPorts() looks, for a list that came out empty.
QString portListSources();

// Whether `device`, as --port gives it, names a port of this machine; `where` is how it
// was looked for ("/dev/ttyUSB3" for "ttyUSB3"), for the message when not.
bool portExists(const QString &device, QString *where);

// Linux: serialPorts() under another root (its dev/ and sys/class/tty/), for the tests.
std::vector<SerialPort> serialPortsUnder(const QString &root);

// --list-ports, for a tool's option table.
OptionSpec listPortsOption();
// With --list-ports: the ports, one a line (or a line saying there is none and where
// it looked), printed; true then, and the tool stops.
bool listPortsIfAsked(const CommandLine &options);

// Where the line is opened, before it is: a Fault "no such port COM7 (this machine
// has COM1, COM3)" when the machine has no such port. A port that exists but does not
// open is the line's to explain.
void requirePort(const QString &device);

} // namespace tools
