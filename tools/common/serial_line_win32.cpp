// A serial port through the Win32 API: CreateFile on \\.\COMn, opened for overlapped
// I/O so that a read waiting for bytes never holds up a reply being written. One reader
// thread keeps a read posted and sleeps in WaitForMultipleObjects until bytes arrive,
// a write it watches completes, or the line is closed: no polling. What it gathers is
// handed to the event loop as a posted event (Slot::post), so callbacks run in the main
// thread as on Linux.
//
// The read's timeouts are "wait for the first byte, then return once the line is quiet
// for a millisecond": ReadIntervalTimeout 1, no total timeout. A removed adapter shows
// as a failing read or write (Wine reports a hung-up terminal as ERROR_BROKEN_PIPE, or
// as ERROR_NOT_READY when the terminal's read fails first), and that is the lost line.
//
// The bytes taken off the port and not yet read are bounded (kMostHeld, as the Linux
// port's read buffer is): once that much waits, no read is posted until the main thread
// takes some. So while reading is paused the line takes a few kilobytes more and then
// nothing: the bytes wait in the port's driver, and once its buffer is full the
// master's writes wait too, as on a host that stopped reading its port.
//
// Also here: --pty, which Windows has no counterpart for.

#include "line.h"

#include "slot.h"
#include "messages.h"
#include "system_message_win32.h"
#include "write_queue.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>

#include <windows.h>

namespace tools {

namespace {

// Why a read or write failed, as a lost line's message gives it. The system's own text
// for these says little about a port ("Not ready.", "The request is not supported."):
// each is put in words of the line, with its code.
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

// Bytes taken off the port for a reader that has not taken them yet.
const int kMostHeld = 16384;

class Win32SerialLine : public Line {
public:
    Win32SerialLine(const QString &device, const LineSettings &settings)
        : device_(device), settings_(settings), arrived_([this] { arrivedInMain(); }),
          written_([this] { writtenInMain(); }), lost_([this] { lostInMain(); })
    {
        readEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        writeEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        wakeEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!readEvent_ || !writeEvent_ || !wakeEvent_)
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
        CloseHandle(wakeEvent_);
    }

    QString name() const override { return device_; }

    QByteArray read() override
    {
        QMutexLocker lock(&mutex_);
        const bool wasFull = received_.size() >= kMostHeld;
        QByteArray bytes = received_;
        received_.clear();
        if (wasFull)
            SetEvent(wakeEvent_);  // room again: the reader posts its read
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

    // Paused, the main thread reads nothing, so what is held reaches kMostHeld and the
    // reader stops posting reads.
    void pauseReading(bool paused) override
    {
        paused_ = paused;
        QMutexLocker lock(&mutex_);
        if (!paused && !received_.isEmpty())
            arrived_.post();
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
        port_ = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (port_ == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // Windows opens a COM port for one program at a time: another one holding
            // it shows as access denied.
            const QStringList inserts = QStringList() << path;
            *reason = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                          ? "busy or not permitted (" + systemMessage(error, inserts) + ")"
                          : systemMessage(error, inserts);
            return false;
        }
        if (!configure(reason)) {
            CloseHandle(port_);
            port_ = INVALID_HANDLE_VALUE;
            return false;
        }
        // Bytes from before we opened are not ours.
        PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
        {
            QMutexLocker lock(&mutex_);
            received_.clear();
            lostReason_.clear();
            stopping_ = false;
            writeHanded_ = false;
        }
        pending_.clear();
        writing_ = false;
        ResetEvent(wakeEvent_);
        thread_ = CreateThread(nullptr, 0, &Win32SerialLine::readerEntry, this, 0, nullptr);
        if (!thread_) {
            *reason = "cannot start the reader thread: " + systemMessage(GetLastError());
            CloseHandle(port_);
            port_ = INVALID_HANDLE_VALUE;
            return false;
        }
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
        COMMTIMEOUTS timeouts = {};
        timeouts.ReadIntervalTimeout = 1;  // the first byte is waited for, then a quiet line ends the read
        if (!SetCommTimeouts(port_, &timeouts)) {
            *reason = "cannot set the port's timeouts: " + systemMessage(GetLastError());
            return false;
        }
        return true;
    }

    // Stops the reader thread, ends the I/O in flight and closes the port.
    void close()
    {
        if (thread_) {
            {
                QMutexLocker lock(&mutex_);
                stopping_ = true;
            }
            SetEvent(wakeEvent_);
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        if (port_ != INVALID_HANDLE_VALUE) {
            if (writing_) {
                DWORD n = 0;
                CancelIoEx(port_, &writeOverlapped_);
                GetOverlappedResult(port_, &writeOverlapped_, &n, TRUE);
                writing_ = false;
            }
            CloseHandle(port_);
            port_ = INVALID_HANDLE_VALUE;
        }
        pending_.clear();
    }

    // Main thread: writes what is pending. A write the driver completes at once is done;
    // one still in flight is handed to the reader thread, which reports its end.
    void startWrite()
    {
        writeOverlapped_ = OVERLAPPED();
        writeOverlapped_.hEvent = writeEvent_;
        ResetEvent(writeEvent_);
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
        QMutexLocker lock(&mutex_);
        writeHanded_ = true;
        SetEvent(wakeEvent_);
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
        QMutexLocker lock(&mutex_);
        if (lostReason_.isEmpty())
            lostReason_ = lossReason(error);
        lost_.post();
    }

    // Main thread, queued from the reader: the handed-over write ended.
    void writtenInMain()
    {
        if (!writing_ || port_ == INVALID_HANDLE_VALUE)
            return;
        DWORD n = 0;
        if (!GetOverlappedResult(port_, &writeOverlapped_, &n, FALSE)) {
            failWrite(GetLastError());
            return;
        }
        finishWrite(n);
    }

    void arrivedInMain()
    {
        if (!paused_ && onReadable)
            onReadable();
    }

    void lostInMain()
    {
        QString reason;
        {
            QMutexLocker lock(&mutex_);
            reason = lostReason_;
        }
        if (reason.isEmpty() || port_ == INVALID_HANDLE_VALUE)
            return;
        close();
        if (onLost)
            onLost(reason);
    }

    static DWORD WINAPI readerEntry(void *line)
    {
        static_cast<Win32SerialLine *>(line)->readerLoop();
        return 0;
    }

    // Reader thread. It touches the port, its own OVERLAPPED and, under the mutex,
    // received_, lostReason_ and the hand-over flags; everything else is the main
    // thread's. A read is posted only while fewer than kMostHeld bytes wait; read()
    // wakes the loop when it makes room.
    void readerLoop()
    {
        char chunk[512];
        OVERLAPPED overlapped = {};
        bool reading = false;
        bool watchingWrite = false;
        for (;;) {
            bool room;
            {
                QMutexLocker lock(&mutex_);
                room = received_.size() < kMostHeld;
            }
            if (!reading && room) {
                overlapped = OVERLAPPED();
                overlapped.hEvent = readEvent_;
                ResetEvent(readEvent_);
                DWORD n = 0;
                if (ReadFile(port_, chunk, sizeof chunk, &n, &overlapped)) {
                    if (!take(chunk, n))
                        return;
                    continue;
                }
                const DWORD error = GetLastError();
                if (timedOut(error)) {
                    if (!take(chunk, n))
                        return;
                    continue;
                }
                if (error != ERROR_IO_PENDING) {
                    lose(error);
                    return;
                }
                reading = true;
            }
            // The read's event only while a read is posted: it stays set after one ends.
            // An event not waited for gets index 3, which no wait on three returns.
            HANDLE events[3] = {wakeEvent_};
            DWORD count = 1;
            const DWORD readIndex = reading ? count++ : 3;
            const DWORD writeIndex = watchingWrite ? count++ : 3;
            if (reading)
                events[readIndex] = readEvent_;
            if (watchingWrite)
                events[writeIndex] = writeEvent_;
            const DWORD which = WaitForMultipleObjects(count, events, FALSE, INFINITE);
            if (which == WAIT_OBJECT_0) {
                QMutexLocker lock(&mutex_);
                if (stopping_) {
                    lock.unlock();
                    if (reading) {
                        DWORD n = 0;
                        CancelIoEx(port_, &overlapped);
                        GetOverlappedResult(port_, &overlapped, &n, TRUE);
                    }
                    return;
                }
                if (writeHanded_) {
                    writeHanded_ = false;
                    watchingWrite = true;
                }
            } else if (which == WAIT_OBJECT_0 + readIndex) {
                reading = false;
                DWORD n = 0;
                if (!GetOverlappedResult(port_, &overlapped, &n, FALSE) && !timedOut(GetLastError())) {
                    lose(GetLastError());
                    return;
                }
                if (!take(chunk, n))
                    return;
            } else if (which == WAIT_OBJECT_0 + writeIndex) {
                watchingWrite = false;
                written_.post();
            } else {
                lose(GetLastError());
                return;
            }
        }
    }

    // A read that ends in a timeout (Wine reports one at times, although no total timeout
    // is set) has taken what it got: the line is still there.
    static bool timedOut(DWORD error) { return error == ERROR_TIMEOUT || error == WAIT_TIMEOUT; }

    // Reader thread: bytes in. A read that ends with none, which the timeouts never
    // ask for, is a driver saying the device went when the port no longer answers.
    bool take(const char *bytes, DWORD n)
    {
        if (n == 0) {
            DWORD errors = 0;
            COMSTAT status;
            if (!ClearCommError(port_, &errors, &status)) {
                lose(GetLastError());
                return false;
            }
            // Still there: pause before the next read rather than spin on empty ones; a
            // wake meanwhile (a stop, a write handed over) is passed on to the loop.
            if (WaitForSingleObject(wakeEvent_, 50) == WAIT_OBJECT_0)
                SetEvent(wakeEvent_);
            return true;
        }
        QMutexLocker lock(&mutex_);
        const bool wasEmpty = received_.isEmpty();
        received_.append(bytes, int(n));
        if (wasEmpty)
            arrived_.post();
        return true;
    }

    void lose(DWORD error)
    {
        QMutexLocker lock(&mutex_);
        if (stopping_)
            return;
        if (lostReason_.isEmpty())
            lostReason_ = lossReason(error);
        lost_.post();
    }

    const QString device_;
    const LineSettings settings_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
    HANDLE thread_ = nullptr;
    HANDLE readEvent_ = nullptr;
    HANDLE writeEvent_ = nullptr;
    HANDLE wakeEvent_ = nullptr;

    // Main thread only.
    WriteQueue pending_;  // its posted bytes stay put while a write runs
    OVERLAPPED writeOverlapped_ = {};
    bool writing_ = false;
    bool paused_ = false;

    // Shared with the reader thread, under mutex_.
    QMutex mutex_;
    QByteArray received_;
    QString lostReason_;
    bool stopping_ = false;
    bool writeHanded_ = false;

    Slot arrived_, written_, lost_;
};

} // namespace

std::unique_ptr<Line> openSerialLine(const QString &device, const LineSettings &settings)
{
    return std::make_unique<Win32SerialLine>(device, settings);
}

std::unique_ptr<Line> openPseudoTerminal()
{
    throw Fault{"--pty is Linux-only: on Windows give --port COMn (a virtual COM port pair stands in for a cable)"};
}

} // namespace tools
