// A serial port through the Win32 API: CreateFile on \\.\COMn, opened exclusively and
// for overlapped I/O. Everything the line does with the port runs in the main thread,
// in the event loop's own wait, so a request is answered where its bytes are read:
//
// - With no read timeouts a read ends when its buffer is full, so a one-byte read stays
//   posted and ends the moment a byte arrives. Then the port is asked how many more it
//   holds (ClearCommError), those are read (at once: they are there), handed on, and
//   the next one-byte read is posted. No read waits for the line to go quiet.
//   (WaitCommEvent would say the same on Windows, but Wine polls the line for it every
//   millisecond and, on a port that leads to a pseudo-terminal, ends it at once with
//   ERROR_OPERATION_ABORTED; and a read of what has arrived with "MAXDWORD, MAXDWORD,
//   constant" timeouts waits there for the whole buffer.)
// - Qt's event loop cannot wait on a handle of ours, but its wait is alertable: the
//   one-byte read is a ReadFileEx, whose completion routine the system queues to the
//   main thread and the loop's wait runs. No other thread, no posted event. A write
//   the port does not take at once is watched by a thread-pool wait, which queues the
//   main thread's call the same way.
//
// A removed adapter shows as a failing read or write (Wine reports a hung-up terminal
// as ERROR_BROKEN_PIPE, or as ERROR_NOT_READY when the terminal's read fails first),
// and that is the lost line.
//
// While reading is paused the port is not read at all: the bytes wait in the port's
// driver, and once its buffer is full the master's writes wait too, as on a host that
// stopped reading its port. One turn of reading takes at most kMostHeld bytes.
//
// Also here: --pty, which Windows has no counterpart for.

#include "tools/line/line.h"
#include "tools/line/port_list.h"

#include "tools/console/slot.h"
#include "tools/words/messages.h"
#include "tools/line/port_claim_win32.h"
#include "tools/words/system_message_win32.h"
#include "tools/line/write_queue.h"

#include <QByteArray>

#include <windows.h>

namespace tools {

namespace {

// Why a wait, read or write failed, as a lost line's message gives it. The system's own
// text for these says little about a port ("Not ready.", "The request is not
// supported."): each is put in words of the line, with its code.
QString lossReason(DWORD error)
{
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        return "end of file or hang-up";
    struct Known {
        DWORD error;
        const char *words;
    };
    static const Known known[] = {
        // Wine: the terminal behind the port hung up (its read failed with EIO).
        {ERROR_NOT_READY, "the device is not ready: hung up or unplugged"},
        // Windows: what USB serial drivers answer, on a read, a write or
        // ClearCommError, once their adapter is pulled.
        {ERROR_DEVICE_REMOVED, "the device was removed"},
        {ERROR_DEVICE_NOT_CONNECTED, "the device is not connected"},
        {ERROR_ACCESS_DENIED, "the device refused the read or write, as a pulled adapter does"},
        {ERROR_BAD_COMMAND, "the device no longer knows the read or write, as a pulled adapter does"},
        {ERROR_GEN_FAILURE, "the device stopped working"},
        {ERROR_OPERATION_ABORTED, "the port's driver ended the read or write"},
        {ERROR_INVALID_HANDLE, "the port's handle is no longer valid"},
    };
    for (const Known &k : known) {
        if (k.error == error)
            return QString("the port went: %1 (error %2)").arg(QString::fromLatin1(k.words), QString::number(error));
    }
    return "the port went: " + systemMessage(error);
}

// "COM3" is opened as \\.\COM3 (the only form that reaches COM10 and above); a name
// already in the device namespace is taken as it is.
QString devicePath(const QString &name)
{
    return name.startsWith("\\\\.\\") ? name : "\\\\.\\" + name;
}

// The most one turn of reading takes off the port, as the Linux port's read buffer holds.
const int kMostHeld = 16384;
// Wake-ups in a row that find nothing to read before the line waits a little between
// them: a port that keeps signalling without bytes is not spun on.
const int kEmptyWakes = 3;
const int kEmptyPauseMs = 50;

class Win32SerialLine : public Line {
public:
    Win32SerialLine(const QString &device, const LineSettings &settings)
        : device_(device), settings_(settings), continued_([this] { serve(); }), lost_([this] { lostInMain(); }),
          rearm_([this] { waitForBytes(); })
    {
        readEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        writeEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        const HANDLE self = GetCurrentProcess();
        if (!readEvent_ || !writeEvent_
            || !DuplicateHandle(self, GetCurrentThread(), self, &mainThread_, 0, FALSE, DUPLICATE_SAME_ACCESS))
            throw Fault{"cannot create the serial line's events: " + systemMessage(GetLastError())};
        QString reason;
        if (!open(&reason))
            throw Fault{QString("cannot open %1: %2").arg(where(), reason)};
    }

    ~Win32SerialLine() override
    {
        close();
        CloseHandle(readEvent_);
        CloseHandle(writeEvent_);
        CloseHandle(mainThread_);
    }

    QString name() const override { return device_; }

    QByteArray read() override
    {
        QByteArray bytes;
        bytes.swap(received_);
        return bytes;
    }

    void write(const QByteArray &bytes) override
    {
        if (port_ == INVALID_HANDLE_VALUE || bytes.isEmpty())
            return;
        pending_.append(bytes);
        if (!writing_)
            startWrite();
    }

    qint64 pending() const override { return pending_.size(); }

    void pauseReading(bool paused) override
    {
        paused_ = paused;
        if (!paused)
            continued_.post();  // what waited in the port, read from the loop
    }

    bool reopen(QString *reason) override { return open(reason); }

private:
    QString where() const
    {
        const QString path = devicePath(device_);
        return path == device_ ? quotedPath(device_) : QString("%1 (opened as %2)").arg(quotedPath(device_), quotedPath(path));
    }

    bool open(QString *reason)
    {
        close();
        const QString path = devicePath(device_);
        if (!claim_.take(path, reason))
            return false;
        // No sharing: Windows then refuses the port to a second program.
        port_ = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (port_ == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            const QStringList inserts = QStringList() << path;
            *reason = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                          ? busyReason(systemMessage(error, inserts))
                          : systemMessage(error, inserts);
            claim_.release();
            return false;
        }
        if (!configure(reason)) {
            closePort();
            return false;
        }
        // Bytes from before we opened are not ours.
        PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
        received_.clear();
        pending_.clear();
        writing_ = false;
        waiting_ = false;
        emptyWakes_ = 0;
        lostReason_.clear();
        waitForBytes();
        return true;
    }

    bool configure(QString *reason)
    {
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(port_, &dcb)) {
            *reason = "not a serial port: " + systemMessage(GetLastError());
            return false;
        }
        dcb.BaudRate = DWORD(settings_.baud);
        dcb.ByteSize = BYTE(settings_.dataBits);
        static const BYTE parities[] = {NOPARITY, EVENPARITY, ODDPARITY, SPACEPARITY, MARKPARITY};
        dcb.Parity = parities[settings_.parity];
        dcb.fParity = settings_.parity != LineSettings::NoParity;
        static const BYTE stops[] = {ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS};
        dcb.StopBits = stops[settings_.stopBits];
        // Raw bytes, no flow control, modem lines up, no byte replaced or dropped.
        dcb.fBinary = TRUE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(port_, &dcb)) {
            *reason = "the port does not take these settings: " + systemMessage(GetLastError());
            return false;
        }
        // No timeouts: a read ends when its bytes are there. The line reads one byte to
        // wait for a request, then as many as the port holds.
        COMMTIMEOUTS timeouts = {};
        if (!SetCommTimeouts(port_, &timeouts)) {
            *reason = "cannot set the port's timeouts: " + systemMessage(GetLastError());
            return false;
        }
        return true;
    }

    // Ends the I/O in flight and closes the port.
    void close()
    {
        if (port_ == INVALID_HANDLE_VALUE)
            return;
        if (waiting_)
            CancelIoEx(port_, &firstOverlapped_);
        if (writeWait_) {
            CancelIoEx(port_, &writeOverlapped_);
            UnregisterWaitEx(writeWait_, INVALID_HANDLE_VALUE);  // its callback is done
            writeWait_ = nullptr;
            DWORD n = 0;
            GetOverlappedResult(port_, &writeOverlapped_, &n, TRUE);
        }
        writing_ = false;
        // The completion routine of the cancelled read, and any call the write's wait
        // queued, run here: they find the port closing and do nothing.
        closing_ = true;
        while (waiting_)
            SleepEx(INFINITE, TRUE);
        while (SleepEx(0, TRUE) == WAIT_IO_COMPLETION) {
        }
        closing_ = false;
        closePort();
    }

    void closePort()
    {
        if (port_ != INVALID_HANDLE_VALUE)
            CloseHandle(port_);
        port_ = INVALID_HANDLE_VALUE;
        pending_.clear();
        claim_.release();
    }

    // Posts the one-byte read that ends the moment a byte arrives.
    void waitForBytes()
    {
        if (port_ == INVALID_HANDLE_VALUE || waiting_)
            return;
        firstOverlapped_ = OVERLAPPED();
        firstOverlapped_.hEvent = reinterpret_cast<HANDLE>(this);  // not used by ReadFileEx: ours
        if (!ReadFileEx(port_, &first_, 1, &firstOverlapped_, &Win32SerialLine::firstDone)) {
            lose(GetLastError());
            return;
        }
        waiting_ = true;
    }

    static void CALLBACK firstDone(DWORD error, DWORD n, OVERLAPPED *overlapped)
    {
        reinterpret_cast<Win32SerialLine *>(overlapped->hEvent)->firstArrived(error, n);
    }

    // Main thread, in the loop's wait: the one-byte read ended.
    void firstArrived(DWORD error, DWORD n)
    {
        waiting_ = false;
        if (closing_ || port_ == INVALID_HANDLE_VALUE)
            return;
        if (error != ERROR_SUCCESS) {
            lose(error);
            return;
        }
        if (n == 1)
            received_.append(first_);
        serve();
    }

    // Main thread: takes the rest of what has arrived, hands it on and waits for the
    // next byte. Paused, it reads nothing and waits for nothing until reading resumes.
    void serve()
    {
        if (paused_ || port_ == INVALID_HANDLE_VALUE)
            return;
        bool full = false;
        if (!takeArrived(&full))
            return;
        bool rearm = !full;
        if (received_.isEmpty() && ++emptyWakes_ >= kEmptyWakes) {
            // A read that ends without a byte, which these timeouts never ask for, is a
            // driver saying the device went, or a port that keeps answering nothing.
            if (!stillThere())
                return;
            emptyWakes_ = 0;
            rearm_.start(kEmptyPauseMs);
            rearm = false;
        } else if (!received_.isEmpty()) {
            emptyWakes_ = 0;
        }
        // The bytes are handed on before the next one-byte read is posted: posting it
        // takes the system a few calls, and the reply to these bytes goes out first.
        // A reader that paused reading meanwhile gets no read posted.
        if (!received_.isEmpty() && onReadable)
            onReadable();
        if (rearm && !paused_)
            waitForBytes();
        if (full)
            continued_.post();  // the rest after the loop's turn
    }

    // Reads the bytes the port holds, up to kMostHeld held in all; false when the
    // line went. The port says how many it holds, so each read ends at once.
    bool takeArrived(bool *full)
    {
        DWORD errors = 0;
        COMSTAT status = {};
        if (!ClearCommError(port_, &errors, &status)) {
            lose(GetLastError());
            return false;
        }
        const int room = kMostHeld - received_.size();
        const int want = int(qMin<DWORD>(status.cbInQue, DWORD(qMax(room, 0))));
        *full = room <= 0 || DWORD(room) < status.cbInQue;
        if (want == 0)
            return true;
        const int from = received_.size();
        received_.resize(from + want);
        readOverlapped_ = OVERLAPPED();
        readOverlapped_.hEvent = readEvent_;
        DWORD n = 0;
        if (!ReadFile(port_, received_.data() + from, DWORD(want), &n, &readOverlapped_)
            && (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(port_, &readOverlapped_, &n, TRUE))) {
            received_.resize(from);
            lose(GetLastError());
            return false;
        }
        received_.resize(from + int(n));
        return true;
    }

    // After wake-ups with nothing to read: false (the line lost) when the port no
    // longer answers, as a pulled adapter's does not.
    bool stillThere()
    {
        DWORD errors = 0;
        COMSTAT status;
        if (ClearCommError(port_, &errors, &status))
            return true;
        lose(GetLastError());
        return false;
    }

    // Main thread: writes what is pending. A write the driver completes at once is done;
    // one still in flight is watched, and writeEnded called when it ends.
    void startWrite()
    {
        writeOverlapped_ = OVERLAPPED();
        writeOverlapped_.hEvent = writeEvent_;
        const QByteArray &bytes = pending_.post();
        DWORD n = 0;
        if (WriteFile(port_, bytes.constData(), DWORD(bytes.size()), &n, &writeOverlapped_)) {
            finishWrite(n);
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            failWrite(error);
            return;
        }
        writing_ = true;
        if (!RegisterWaitForSingleObject(&writeWait_, writeEvent_, &Win32SerialLine::writeSignalled, this, INFINITE,
                                         WT_EXECUTEONLYONCE)) {
            writeWait_ = nullptr;
            failWrite(GetLastError());
        }
    }

    // Thread pool: the watched write ended; the rest is the main thread's.
    static void CALLBACK writeSignalled(void *line, BOOLEAN)
    {
        Win32SerialLine *self = static_cast<Win32SerialLine *>(line);
        QueueUserAPC(&Win32SerialLine::writeApc, self->mainThread_, reinterpret_cast<ULONG_PTR>(self));
    }

    void finishWrite(DWORD n)
    {
        const bool wasWaiting = writing_;
        writing_ = false;
        pending_.written(n);
        if (!pending_.isEmpty()) {
            startWrite();
            return;
        }
        if (wasWaiting && onDrained)
            onDrained();
    }

    void failWrite(DWORD error)
    {
        writing_ = false;
        pending_.clear();
        lose(error);
    }

    // Main thread, in the loop's wait: the write in flight ended.
    void writeEnded()
    {
        if (closing_ || !writing_ || port_ == INVALID_HANDLE_VALUE)
            return;
        UnregisterWaitEx(writeWait_, nullptr);  // it ran once; its callback has queued this
        writeWait_ = nullptr;
        DWORD n = 0;
        if (!GetOverlappedResult(port_, &writeOverlapped_, &n, FALSE)) {
            failWrite(GetLastError());
            return;
        }
        finishWrite(n);
    }

    // The loss is told from the loop, not from inside the call that met it.
    void lose(DWORD error)
    {
        if (lostReason_.isEmpty())
            lostReason_ = lossReason(error);
        lost_.post();
    }

    void lostInMain()
    {
        if (lostReason_.isEmpty() || port_ == INVALID_HANDLE_VALUE)
            return;
        const QString reason = lostReason_;
        rearm_.stop();
        close();
        if (onLost)
            onLost(reason);
    }

    static void CALLBACK writeApc(ULONG_PTR line) { reinterpret_cast<Win32SerialLine *>(line)->writeEnded(); }

    const QString device_;
    const LineSettings settings_;
    PortClaim claim_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    HANDLE mainThread_ = nullptr;
    HANDLE readEvent_ = nullptr;
    HANDLE writeEvent_ = nullptr;

    OVERLAPPED firstOverlapped_ = {};
    char first_ = 0;
    bool waiting_ = false;  // the one-byte read is posted
    bool closing_ = false;
    int emptyWakes_ = 0;
    OVERLAPPED readOverlapped_ = {};
    QByteArray received_;
    WriteQueue pending_;  // its posted bytes stay put while a write runs
    OVERLAPPED writeOverlapped_ = {};
    HANDLE writeWait_ = nullptr;  // the thread-pool wait on a write not taken at once
    bool writing_ = false;
    bool paused_ = false;
    QString lostReason_;

    Slot continued_, lost_;
    Timer rearm_;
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
