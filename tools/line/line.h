// The serial line, as both tools use it: bytes in when they arrive, whole writes out,
// and one call when the line is lost. Each kind of line is a file of its own:
// serial_line_qt.cpp (a port through QtSerialPort), pty_line_posix.cpp (a
// pseudo-terminal the host makes), serial_line_win32.cpp (a COM port, read and written
// by a thread of the line's own). The event loop is Qt's; callbacks run from it, but
// for onArrived, which runs where the bytes are read.
#pragma once

#include "tools/words/command_line.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tools {

struct LineSettings {
    enum Parity { NoParity, EvenParity, OddParity, SpaceParity, MarkParity };
    enum StopBits { OneStop, OneAndHalfStop, TwoStop };
    int baud = 9600;
    Parity parity = NoParity;
    int dataBits = 8;
    StopBits stopBits = OneStop;
};

// --baud, --parity, --data, --stop, for a tool's option table.
std::vector<OptionSpec> lineOptions();
// The settings the command line asks for; a Fault for a value no line can take.
LineSettings lineSettings(const CommandLine &options);

class Line {
public:
    virtual ~Line() = default;

    // The line's name as the user gave it ("/dev/ttyUSB0", "/dev/pts/4").
    virtual QString name() const = 0;

    // Every byte received since the last call (nothing when none); at most the few
    // kilobytes the line holds for its reader.
    virtual QByteArray read() = 0;
    // Queues `bytes` whole; they go out as the line takes them, in order, never cut.
    // From the loop or from onArrived; from onArrived they go out before it returns,
    // as far as the line takes them.
    virtual void write(const QByteArray &bytes) = 0;
    // Bytes written that the line had no room for and holds to write: the line is full.
    virtual qint64 pending() const = 0;
    // While paused, onReadable is not called and the line takes no more than a few
    // kilobytes: its buffers fill and the other end's writes wait.
    virtual void pauseReading(bool paused) = 0;

    // Reopens the same line after a loss (the adapter came back): false while it
    // cannot be opened, with the reason.
    virtual bool reopen(QString *reason) = 0;

    // True when onArrived runs in the event loop's thread (a line the loop waits on);
    // false when in the line's own thread, whose reads block.
    virtual bool arrivesInLoop() const { return true; }

    // Bytes arrived. onArrived, when set, is called where they are read, at once, and
    // may call read(), write(), pending() and pauseReading() from there (nothing of Qt's
    // that belongs to a thread); otherwise onReadable is called from the loop.
    std::function<void()> onArrived;
    std::function<void()> onReadable;
    std::function<void()> onDrained;      // pending() fell to 0
    std::function<void(const QString &)> onLost;  // once per loss, the line is closed

protected:
    // A line the loop waits on: its bytes are read in the loop, both callbacks run there.
    void arrived()
    {
        if (onArrived)
            onArrived();
        else if (onReadable)
            onReadable();
    }
};

// A serial port by device name, opened read-write, settings applied, input cleared.
// A Fault names the device, where it was looked for and why it did not open.
std::unique_ptr<Line> openSerialLine(const QString &device, const LineSettings &settings);

// A pseudo-terminal pair made by the host: name() is the path a master opens.
// Throws a Fault where there is none (not on Windows).
std::unique_ptr<Line> openPseudoTerminal();

} // namespace tools
