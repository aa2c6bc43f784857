// A serial port through the Win32 API: serial_port_win32.cpp opens it (exclusively,
// without FILE_FLAG_OVERLAPPED) and a thread of the line's own does all its I/O
// (port_thread_win32.h). The bytes go to onArrived right where that thread read them,
// so that a host answers and writes its reply there, with no hop through the event
// loop; without onArrived they are posted to the loop, for onReadable. The drained
// line and the lost one are told from the loop; by then a lost line's thread has ended.
// A removed adapter shows as a failing read or write (Wine reports a hung-up terminal
// as ERROR_BROKEN_PIPE, or as ERROR_NOT_READY when the terminal's read fails first).
//
// Also here: --pty, which Windows has no counterpart for.

#include "tools/line/line.h"
#include "tools/line/port_list.h"

#include "tools/console/slot.h"
#include "tools/line/port_claim_win32.h"
#include "tools/line/port_thread_win32.h"
#include "tools/line/serial_port_win32.h"
#include "tools/words/messages.h"

#include <windows.h>

namespace tools {

namespace {

class Win32SerialLine : public Line {
public:
    Win32SerialLine(const QString &device, const LineSettings &settings)
        : device_(device), settings_(settings),
          // A write call moves at most about a tenth of a second of the line's bytes, so
          // that a stuck one ends within its time limit, not a multiple of it.
          chunk_(qBound(16, settings.baud / 100, 256)), start_([this] { startThread(); }),
          readable_([this] { readableInLoop(); }), drained_([this] { drainedInLoop(); }),
          lost_([this] { lostInLoop(); })
    {
        QString reason;
        if (!open(&reason))
            throw Fault{QString("cannot open %1: %2").arg(where(), reason)};
        // The thread starts from the loop, once the tool has set the callbacks it calls.
        start_.post();
    }

    ~Win32SerialLine() override { close(); }

    QString name() const override { return device_; }
    bool arrivesInLoop() const override { return false; }

    QByteArray read() override { return thread_ ? thread_->take() : QByteArray(); }

    void write(const QByteArray &bytes) override
    {
        if (thread_ && !bytes.isEmpty())
            thread_->write(bytes);
    }

    qint64 pending() const override { return thread_ ? thread_->pending() : 0; }

    void pauseReading(bool paused) override
    {
        paused_ = paused;
        if (thread_)
            thread_->pause(paused);
    }

    bool reopen(QString *reason) override
    {
        if (!open(reason))
            return false;
        startThread();
        return true;
    }

private:
    QString where() const
    {
        const QString path = devicePath(device_);
        return path == device_ ? quotedPath(device_) : QString("%1 (opened as %2)").arg(quotedPath(device_), quotedPath(path));
    }

    // The port opened and claimed, with its thread made but not started.
    bool open(QString *reason)
    {
        close();
        const QString path = devicePath(device_);
        if (!claim_.take(path, reason))
            return false;
        port_ = openSerialPort(path, settings_, reason);
        if (port_ == INVALID_HANDLE_VALUE) {
            claim_.release();
            return false;
        }
        PortThread::Calls calls;
        calls.arrived = [this] {
            if (onArrived)
                onArrived();
            else
                readable_.post();
        };
        calls.drained = [this] { drained_.post(); };
        calls.lost = [this] { lost_.post(); };
        thread_.reset(new PortThread(port_, chunk_, calls));
        thread_->pause(paused_);
        started_ = false;
        return true;
    }

    void startThread()
    {
        QString reason;
        if (!thread_ || started_)
            return;
        started_ = true;
        if (!thread_->start(&reason))
            lose(reason);
    }

    // Stops the thread, closes the port and gives up the claim.
    void close()
    {
        thread_.reset();
        if (port_ != INVALID_HANDLE_VALUE)
            CloseHandle(port_);
        port_ = INVALID_HANDLE_VALUE;
        claim_.release();
    }

    void readableInLoop()
    {
        if (thread_ && !thread_->paused() && onReadable)
            onReadable();
    }

    void drainedInLoop()
    {
        if (thread_ && thread_->pending() == 0 && onDrained)
            onDrained();
    }

    void lostInLoop()
    {
        if (thread_)
            lose(thread_->lostReason());
    }

    void lose(const QString &reason)
    {
        if (reason.isEmpty())
            return;
        close();
        if (onLost)
            onLost(reason);
    }

    const QString device_;
    const LineSettings settings_;
    const int chunk_;
    PortClaim claim_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    std::unique_ptr<PortThread> thread_;  // while the port is open
    bool started_ = false;
    bool paused_ = false;

    Slot start_, readable_, drained_, lost_;
};

} // namespace

std::unique_ptr<Line> openSerialLine(const QString &device, const LineSettings &settings)
{
    requirePort(device);
    return std::make_unique<Win32SerialLine>(device, settings);
}

std::unique_ptr<Line> openPseudoTerminal()
{
    throw Fault{"--pty is Linux-only: on Windows give --port COMn (a virtual COM port pair stands in for a cable)"};
}

} // namespace tools
