// Linux's serial ports: the adapters (ttyUSB*, ttyACM*, and whatever else has a
// /dev/serial/by-id link, which names the adapter and outlives replugging), and the
// ttyS* whose UART the kernel found. Every ttyS0..ttyS31 exists whether or not there
// is a UART behind it; sysfs gives its type, 0 for none, without opening the port.

#include "tools/line/port_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace tools {

namespace {

// "ttyS10" after "ttyS9": the name's digits compared as a number.
bool readingOrder(const QString &a, const QString &b)
{
    const auto split = [](const QString &s) {
        int i = s.size();
        while (i > 0 && s[i - 1].isDigit())
            --i;
        return std::make_pair(s.left(i), s.mid(i).toLongLong());
    };
    return split(a) < split(b);
}

bool hasUart(const QString &sysTty, const QString &name)
{
    QFile type(sysTty + "/" + name + "/type");
    if (!type.open(QIODevice::ReadOnly))
        return false;
    bool ok = false;
    return type.readAll().trimmed().toInt(&ok) != 0 && ok;
}

} // namespace

std::vector<SerialPort> serialPortsUnder(const QString &root)
{
    const QString dev = root + "/dev";
    const QString sysTty = root + "/sys/class/tty";
    std::map<QString, QString> ports;  // path -> its by-id link
    for (const QFileInfo &link : QDir(dev + "/serial/by-id").entryInfoList(QDir::System | QDir::Files)) {
        const QString target = link.canonicalFilePath();
        if (!target.isEmpty())
            ports[target] = "/dev/serial/by-id/" + link.fileName();
    }
    const QDir devDir(dev);
    for (const QString &name : devDir.entryList({"ttyUSB*", "ttyACM*"}, QDir::System | QDir::Files))
        ports.insert({devDir.canonicalPath() + "/" + name, QString()});
    for (const QString &name : devDir.entryList({"ttyS*"}, QDir::System | QDir::Files)) {
        if (hasUart(sysTty, name))
            ports.insert({devDir.canonicalPath() + "/" + name, QString()});
    }
    // Named as under the real /dev, whatever root they were found under.
    const QString prefix = devDir.canonicalPath() + "/";
    std::vector<SerialPort> out;
    for (const auto &p : ports) {
        const QString name = p.first.startsWith(prefix) ? "/dev/" + p.first.mid(prefix.size()) : p.first;
        out.push_back({name, p.second});
    }
    std::sort(out.begin(), out.end(),
              [](const SerialPort &a, const SerialPort &b) { return readingOrder(a.name, b.name); });
    return out;
}

std::vector<SerialPort> serialPorts()
{
    return serialPortsUnder(QString());
}

QString portListSources()
{
    return "/dev/serial/by-id, /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*";
}

bool portExists(const QString &device, QString *where)
{
    // As QtSerialPort opens a name: a path as it is, a bare name under /dev.
    const bool bare = !device.startsWith('/') && !device.startsWith("./") && !device.startsWith("../");
    const QString location = bare ? "/dev/" + device : device;
    if (bare)
        *where = "looked for " + location;
    return QFileInfo(location).exists();
}

} // namespace tools
