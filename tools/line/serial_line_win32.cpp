// A serial port through the Win32 API, opened by serial_port_win32.cpp: exclusively and
// without FILE_FLAG_OVERLAPPED. One thread of the line's own does all of the port's
// I/O: Windows serializes I/O on a handle opened that way, so the thread that blocks in
// the read must also do the writes.
//
// - The thread blocks in a one-byte ReadFile, which ends the moment a byte arrives;
//   then ClearCommError says how many more the port holds, and those are read at once.
//   They go to onArrived right there, on this thread, so that a host answers and writes
//   its reply where the request was read, with no hop through the event loop. Without
//   onArrived they are posted to the loop, for onReadable.
// - A write made on the thread goes out at once. One from another thread is queued and
//   the thread woken: CancelSynchronousIo ends its blocked read. Where the system cannot
//   (Wine 8.0 ends a blocked synchronous read by no call at all), the read's own time
//   limit (kReadWakeMs) wakes it. Closing the line wakes it the same way.
// - A write the port does not take in its time (serial_port_win32.h) leaves the rest
//   pending: the line is full. The thread writes on, reading nothing, until all is
//   out; then onDrained, from the loop.
// - While reading is paused the port is not read at all: the bytes wait in the port's
//   driver, and once its buffer is full the master's writes wait too, as on a host that
//   stopped reading its port. One turn of reading takes at most kMostHeld bytes.
// - A failing read or write is the lost line (Wine reports a hung-up terminal as
//   ERROR_BROKEN_PIPE, or as ERROR_NOT_READY), told from the loop once the thread ended.
//
// Also here: --pty, which Windows has no counterpart for.

#include "tools/line/line.h"

#include "tools/console/slot.h"
#include "tools/line/port_claim_win32.h"
#include "tools/line/serial_port_win32.h"
#include "tools/line/write_queue.h"
#include "tools/words/messages.h"
#include "tools/words/system_message_win32.h"

#include <windows.h>

namespace tools {

namespace {

// The most one turn of reading takes off the port, as the Linux port's read buffer holds.
const DWORD kMostHeld = 16384;
// Reads in a row that end at once with nothing, which these timeouts never ask for,
// before the thread waits a little between them: such a port is not spun on.
const int kEmptyWakes = 3;
const DWORD kEmptyPauseMs = 50;

class Lock {
public:
    explicit Lock(SRWLOCK *lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
    ~Lock() { ReleaseSRWLockExclusive(lock_); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    SRWLOCK *lock_;
};

bool timedOut(DWORD error) { return error == ERROR_TIMEOUT || error == WAIT_TIMEOUT || error == ERROR_SEM_TIMEOUT; }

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
        InitializeSRWLock(&lock_);
        wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!wake_)
            throw Fault{"cannot create the serial line's event: " + systemMessage(GetLastError())};
        QString reason;
        if (!open(&reason))
            throw Fault{QString("cannot open %1: %2").arg(where(), reason)};
        // The thread starts from the loop, once the tool has set the callbacks it calls.
        start_.post();
    }

    ~Win32SerialLine() override
    {
        close();
        CloseHandle(wake_);
    }

    QString name() const override { return device_; }
    bool arrivesInLoop() const override { return false; }

    QByteArray read() override
    {
        QByteArray bytes;
        Lock lock(&lock_);
        bytes.swap(inbox_);
        return bytes;
    }

    void write(const QByteArray &bytes) override
    {
        if (port_ == INVALID_HANDLE_VALUE || bytes.isEmpty())
            return;
        if (GetCurrentThreadId() == threadId_)
            return writeHere(bytes);
        {
            Lock lock(&lock_);
            out_.append(bytes);
        }
        wake();
    }

    qint64 pending() const override
    {
        Lock lock(&lock_);
        return out_.size();
    }

    void pauseReading(bool paused) override
    {
        {
            Lock lock(&lock_);
            paused_ = paused;
        }
        if (!paused)
            SetEvent(wake_);  // a paused thread waits on it, not in a read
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
        Lock lock(&lock_);
        inbox_.clear();
        out_.clear();
        stop_ = failed_ = untold_ = false;
        lostReason_.clear();
        return true;
    }

    void startThread()
    {
        if (port_ == INVALID_HANDLE_VALUE || thread_)
            return;
        // Suspended until its id is known: write() tells the thread by it.
        thread_ = CreateThread(nullptr, 0, &Win32SerialLine::run, this, CREATE_SUSPENDED, &threadId_);
        if (!thread_)
            return fail(GetLastError());
        ResumeThread(thread_);
    }

    // Stops the thread, closes the port and gives up the claim.
    void close()
    {
        if (thread_) {
            {
                Lock lock(&lock_);
                stop_ = true;
            }
            wake();
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
            threadId_ = 0;
        }
        if (port_ != INVALID_HANDLE_VALUE)
            CloseHandle(port_);
        port_ = INVALID_HANDLE_VALUE;
        claim_.release();
    }

    // From another thread: the line's thread looks at what it was asked to do.
    void wake()
    {
        SetEvent(wake_);
        if (thread_)
            CancelSynchronousIo(thread_);  // fails, harmlessly, when it is in no call
    }

    static DWORD WINAPI run(void *line)
    {
        static_cast<Win32SerialLine *>(line)->serve();
        return 0;
    }

    // The line's thread: writes what waits, tells what was read, reads.
    void serve()
    {
        int empty = 0;
        for (;;) {
            bool paused, writing, tell;
            {
                Lock lock(&lock_);
                if (stop_ || failed_)
                    return;
                paused = paused_;
                writing = !out_.isEmpty();
                tell = untold_ && !paused;
                untold_ = untold_ && !tell;
            }
            if (writing) {
                flush();
            } else if (tell) {
                arrivedHere();
            } else if (paused) {
                WaitForSingleObject(wake_, INFINITE);
            } else {
                const DWORD began = GetTickCount();
                const DWORD n = readArrived();
                // A read that keeps ending at once with nothing is not spun on.
                empty = n == 0 && GetTickCount() - began < kReadWakeMs / 2 ? empty + 1 : 0;
                if (empty >= kEmptyWakes) {
                    WaitForSingleObject(wake_, kEmptyPauseMs);
                    empty = 0;
                }
            }
        }
    }

    // Waits for a byte, then takes what the port holds; the bytes read.
    DWORD readArrived()
    {
        char first = 0;
        DWORD n = 0;
        if (!ReadFile(port_, &first, 1, &n, nullptr)) {
            const DWORD error = GetLastError();
            // Woken, or a driver that ended the read: a port that is still there says.
            if (error == ERROR_OPERATION_ABORTED || timedOut(error))
                stillThere();
            else
                fail(error);
            return 0;
        }
        if (n == 0) {
            stillThere();  // the read's time ran out
            return 0;
        }
        DWORD errors = 0;
        COMSTAT status = {};
        if (!ClearCommError(port_, &errors, &status)) {
            fail(GetLastError());
            return 0;
        }
        const DWORD more = qMin<DWORD>(status.cbInQue, kMostHeld - 1);
        QByteArray bytes(int(1 + more), Qt::Uninitialized);
        bytes[0] = first;
        DWORD got = 0;
        if (more > 0 && !ReadFile(port_, bytes.data() + 1, more, &got, nullptr)) {
            fail(GetLastError());
            return 0;
        }
        bytes.resize(int(1 + got));
        bool tell;
        {
            Lock lock(&lock_);
            inbox_ += bytes;
            tell = !paused_;
            untold_ = !tell;
        }
        if (tell)
            arrivedHere();
        return 1 + got;
    }

    void arrivedHere()
    {
        if (onArrived)
            onArrived();
        else
            readable_.post();
    }

    // The line's thread, from onArrived: out at once, as far as the port takes it.
    void writeHere(const QByteArray &bytes)
    {
        {
            Lock lock(&lock_);
            if (!out_.isEmpty()) {
                out_.append(bytes);  // behind what waits
                return;
            }
        }
        DWORD done = 0;
        for (;;) {
            DWORD n = 0;
            const BOOL ok = WriteFile(port_, bytes.constData() + done, DWORD(bytes.size()) - done, &n, nullptr);
            const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
            done += n;
            if (done == DWORD(bytes.size()))
                return;
            if (ok || timedOut(error))
                break;  // the line is full: the rest waits
            if (error != ERROR_OPERATION_ABORTED)
                return fail(error);
            // Woken while writing: the rest goes out now.
        }
        Lock lock(&lock_);
        out_.append(bytes.mid(int(done)));
    }

    // The line's thread: a part of what waits to go out.
    void flush()
    {
        const char *data;
        DWORD size;
        {
            Lock lock(&lock_);
            const QByteArray &posted = out_.post();  // stays put until written()
            data = posted.constData();
            size = DWORD(qMin(posted.size(), chunk_));
        }
        DWORD n = 0;
        const BOOL ok = WriteFile(port_, data, size, &n, nullptr);
        const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        bool empty;
        {
            Lock lock(&lock_);
            out_.written(n);
            empty = out_.isEmpty();
        }
        if (!ok && error != ERROR_OPERATION_ABORTED && !timedOut(error))
            return fail(error);
        if (empty)
            drained_.post();
    }

    // After a read that brought nothing: a pulled adapter's port no longer answers.
    void stillThere()
    {
        DWORD errors = 0;
        COMSTAT status;
        if (!ClearCommError(port_, &errors, &status))
            fail(GetLastError());
    }

    // The line's thread: the line went; the loss is told from the loop.
    void fail(DWORD error)
    {
        {
            Lock lock(&lock_);
            failed_ = true;
            if (lostReason_.isEmpty())
                lostReason_ = lossReason(error);
        }
        lost_.post();
    }

    void readableInLoop()
    {
        bool paused;
        {
            Lock lock(&lock_);
            paused = paused_;
        }
        if (!paused && onReadable)
            onReadable();
    }

    void drainedInLoop()
    {
        if (pending() == 0 && onDrained)
            onDrained();
    }

    void lostInLoop()
    {
        QString reason;
        {
            Lock lock(&lock_);
            reason = lostReason_;
        }
        if (reason.isEmpty() || port_ == INVALID_HANDLE_VALUE)
            return;
        close();
        if (onLost)
            onLost(reason);
    }

    const QString device_;
    const LineSettings settings_;
    const int chunk_;
    PortClaim claim_;
    HANDLE port_ = INVALID_HANDLE_VALUE;  // set and closed while the thread is not running
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    HANDLE wake_ = nullptr;  // a paused thread's wait, and a port that answers nothing

    mutable SRWLOCK lock_;  // what the thread shares
    QByteArray inbox_;      // read, not yet taken by read()
    WriteQueue out_;        // its posted bytes stay put while a write runs
    bool paused_ = false;
    bool untold_ = false;   // bytes read while paused, told when reading resumes
    bool stop_ = false;
    bool failed_ = false;
    QString lostReason_;

    Slot start_, readable_, drained_, lost_;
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
