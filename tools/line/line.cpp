#include "tools/line/line.h"

#include "tools/words/messages.h"

namespace tools {

std::vector<OptionSpec> lineOptions()
{
    return {
        {"baud", nullptr, "RATE", "Baud rate (default 9600)."},
        {"parity", nullptr, "PARITY", "none, even, odd, space or mark (default none)."},
        {"data", nullptr, "BITS", "Data bits: 5 to 8 (default 8)."},
        {"stop", nullptr, "BITS", "Stop bits: 1, 1.5 or 2 (default 1)."},
    };
}

LineSettings lineSettings(const CommandLine &options)
{
    LineSettings s;
    const QString baud = options.value("baud", "9600");
    bool ok = false;
    s.baud = baud.toInt(&ok);
    if (!ok || s.baud <= 0)
        throw Fault{QString("bad --baud '%1': a positive number of bits per second").arg(quoted(baud))};

    const QString parity = options.value("parity", "none");
    if (parity == "none") s.parity = LineSettings::NoParity;
    else if (parity == "even") s.parity = LineSettings::EvenParity;
    else if (parity == "odd") s.parity = LineSettings::OddParity;
    else if (parity == "space") s.parity = LineSettings::SpaceParity;
    else if (parity == "mark") s.parity = LineSettings::MarkParity;
    else throw Fault{QString("bad --parity '%1': none, even, odd, space or mark").arg(quoted(parity))};

    const QString data = options.value("data", "8");
    if (data == "5" || data == "6" || data == "7" || data == "8")
        s.dataBits = data.toInt();
    else
        throw Fault{QString("bad --data '%1': 5, 6, 7 or 8").arg(quoted(data))};

    const QString stop = options.value("stop", "1");
    if (stop == "1") s.stopBits = LineSettings::OneStop;
    else if (stop == "1.5") s.stopBits = LineSettings::OneAndHalfStop;
    else if (stop == "2") s.stopBits = LineSettings::TwoStop;
    else throw Fault{QString("bad --stop '%1': 1, 1.5 or 2").arg(quoted(stop))};
    return s;
}

} // namespace tools
