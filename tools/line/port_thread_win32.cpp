#include "tools/line/port_thread_win32.h"

#include "tools/words/system_message_win32.h"

// The line's side of the port's thread: its start and end, and what other threads
// hand it (bytes to write, a pause) and take from it (bytes read). The thread's own
// turn is port_turn_win32.cpp.

namespace tools {

PortThread::PortThread(HANDLE port, int writeChunk, Calls calls) : port_(port), chunk_(writeChunk), calls_(std::move(calls))
{
    InitializeSRWLock(&lock_);
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

PortThread::~PortThread()
{
    stop();
    if (wake_)
        CloseHandle(wake_);
}

bool PortThread::start(QString *reason)
{
    // Suspended until its id is known: write() tells the thread by it.
    thread_ = wake_ ? CreateThread(nullptr, 0, &PortThread::run, this, CREATE_SUSPENDED, &threadId_) : nullptr;
    if (!thread_) {
        *reason = "cannot start the line's thread: " + systemMessage(GetLastError());
        return false;
    }
    ResumeThread(thread_);
    return true;
}

void PortThread::stop()
{
    if (!thread_)
        return;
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

// From another thread: the port's thread looks at what it was asked to do.
void PortThread::wake()
{
    SetEvent(wake_);
    if (!thread_)
        return;
    bool reading;
    {
        Lock lock(&lock_);
        reading = reading_;
    }
    // Fails, harmlessly, when the thread is in no call; where it fails with the thread
    // in its read, the system cannot end that read.
    const bool cancelled = CancelSynchronousIo(thread_) != 0;
    const DWORD error = GetLastError();
    Lock lock(&lock_);
    if (cancelled)
        cancels_ = true;
    else if (reading && error == ERROR_NOT_FOUND)
        ++missedWakes_;
}

QByteArray PortThread::take()
{
    QByteArray bytes;
    Lock lock(&lock_);
    bytes.swap(inbox_);
    return bytes;
}

void PortThread::write(const QByteArray &bytes)
{
    if (onThread())
        return writeHere(bytes);
    {
        Lock lock(&lock_);
        out_.append(bytes);
    }
    wake();
}

// Bytes queued from another thread and not tried yet are not the line's to hold: only
// what a write could not get out in its time is.
qint64 PortThread::pending() const
{
    Lock lock(&lock_);
    return full_ ? out_.size() : 0;
}

void PortThread::pause(bool paused)
{
    {
        Lock lock(&lock_);
        paused_ = paused;
    }
    if (!paused)
        SetEvent(wake_);  // a paused thread waits on it, not in a read
}

bool PortThread::paused() const
{
    Lock lock(&lock_);
    return paused_;
}

QString PortThread::lostReason() const
{
    Lock lock(&lock_);
    return lostReason_;
}

} // namespace tools
