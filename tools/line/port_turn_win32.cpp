#include "tools/line/port_thread_win32.h"

#include "tools/line/serial_port_win32.h"
#include "tools/words/system_message_win32.h"

// The port's thread at work: it writes what waits, tells what was read, and reads.

namespace tools {

namespace {

// The most one turn of reading takes off the port, as the Linux port's read buffer holds.
const DWORD kMostHeld = 16384;
// Reads in a row that end at once with nothing, which these timeouts never ask for,
// before the thread waits a little between them: such a port is not spun on.
const int kEmptyWakes = 3;
const DWORD kEmptyPauseMs = 50;

bool timedOut(DWORD error) { return error == ERROR_TIMEOUT || error == WAIT_TIMEOUT || error == ERROR_SEM_TIMEOUT; }
// A call ended by the line's own wake (CancelSynchronousIo), which is no loss.
bool woken(DWORD error) { return error == ERROR_OPERATION_ABORTED; }

// Now, in milliseconds; finer than GetTickCount's ticks of 10 to 16 ms.
double nowMs()
{
    static const double perMs = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);  // fixed at boot
        return double(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return double(count.QuadPart) / perMs;
}

} // namespace

DWORD WINAPI PortThread::run(void *self)
{
    static_cast<PortThread *>(self)->serve();
    return 0;
}

// The line's thread: writes what waits, tells what was read, reads.
void PortThread::serve()
{
    int empty = 0;
    bool shortWake = false;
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
            calls_.arrived();
        } else if (paused) {
            WaitForSingleObject(wake_, INFINITE);
        } else {
            if (!shortWake && cannotCancel())
                shortWake = setReadWake(port_, kShortReadWakeMs);
            const double began = nowMs();
            const bool nothing = !readArrived();
            // A read that keeps ending at once with nothing is not spun on.
            const DWORD limit = shortWake ? kShortReadWakeMs : kReadWakeMs;
            empty = nothing && nowMs() - began < limit / 2.0 ? empty + 1 : 0;
            if (empty >= kEmptyWakes) {
                WaitForSingleObject(wake_, kEmptyPauseMs);
                empty = 0;
            }
        }
    }
}

// Waits for a byte, then takes what the port holds; false when a read ended with
// nothing (its time ran out), true when it brought bytes, was woken or failed.
bool PortThread::readArrived()
{
    char first = 0;
    DWORD n = 0;
    setReading(true);
    const BOOL read = ReadFile(port_, &first, 1, &n, nullptr);
    const DWORD error = read ? ERROR_SUCCESS : GetLastError();
    setReading(false);
    if (!read) {
        // Woken, or a driver that ended the read: a port that is still there says.
        if (woken(error) || timedOut(error))
            stillThere();
        else
            fail(error);
        return true;
    }
    if (n == 0) {
        stillThere();
        return false;
    }
    // The rest, which is there; woken meanwhile, the line takes what it has.
    DWORD errors = 0;
    COMSTAT status = {};
    if (!ClearCommError(port_, &errors, &status)) {
        const DWORD error = GetLastError();
        if (!woken(error)) {
            fail(error);
            return true;
        }
        status.cbInQue = 0;
    }
    const DWORD more = qMin<DWORD>(status.cbInQue, kMostHeld - 1);
    QByteArray bytes(int(1 + more), Qt::Uninitialized);
    bytes[0] = first;
    DWORD got = 0;
    if (more > 0 && !ReadFile(port_, bytes.data() + 1, more, &got, nullptr)) {
        const DWORD error = GetLastError();
        if (!woken(error)) {
            fail(error);
            return true;
        }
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
        calls_.arrived();
    return true;
}

void PortThread::setReading(bool reading)
{
    Lock lock(&lock_);
    reading_ = reading;
}

bool PortThread::cannotCancel() const
{
    Lock lock(&lock_);
    return !cancels_ && missedWakes_ >= kMissedWakes;
}

// The line's thread, from onArrived: out at once, as far as the port takes it.
void PortThread::writeHere(const QByteArray &bytes)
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
        if (!woken(error))
            return fail(error);
        // Woken while writing: the rest goes out now.
    }
    Lock lock(&lock_);
    out_.append(bytes.mid(int(done)));
    full_ = true;
}

// The line's thread: a part of what waits to go out.
void PortThread::flush()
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
    if (!ok && !woken(error) && !timedOut(error))
        return fail(error);
    bool drained;
    {
        Lock lock(&lock_);
        out_.written(n);
        if ((ok && n < size) || timedOut(error))
            full_ = true;  // the port took no more in the write's time
        drained = full_ && out_.isEmpty();
        full_ = full_ && !drained;
    }
    if (drained)
        calls_.drained();
}

// After a read that brought nothing: a pulled adapter's port no longer answers.
void PortThread::stillThere()
{
    DWORD errors = 0;
    COMSTAT status;
    if (!ClearCommError(port_, &errors, &status)) {
        const DWORD error = GetLastError();
        if (!woken(error))
            fail(error);
    }
}

// The line's thread: the line went; the loss is told from the loop.
void PortThread::fail(DWORD error)
{
    {
        Lock lock(&lock_);
        failed_ = true;
        if (lostReason_.isEmpty())
            lostReason_ = lossReason(error);
    }
    calls_.lost();
}

} // namespace tools
