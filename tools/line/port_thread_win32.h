// The thread that does all of a COM port's I/O, on a handle opened without
// FILE_FLAG_OVERLAPPED (serial_port_win32.h). Windows serializes I/O on such a handle:
// the thread that blocks in the read must also do the writes.
//
// - It blocks in a one-byte ReadFile, which ends the moment a byte arrives; then
//   ClearCommError says how many more the port holds, and those are read at once and
//   `arrived` is called, on this thread.
// - A write made on this thread goes out at once. One from another thread is queued and
//   the thread woken: CancelSynchronousIo ends its blocked read. Where the system cannot
//   (Wine 8.0 ends a blocked synchronous read by no call at all), the read's own time
//   limit wakes it: kReadWakeMs, and kShortReadWakeMs once the line has found that it
//   cannot (serial_port_win32.h). Stopping wakes it the same way.
// - A write the port does not take in its time leaves the rest pending: the line is
//   full, and pending() counts what waits. The thread writes on, reading nothing, until
//   all is out, then calls `drained`.
// - While paused it does not read at all: the bytes wait in the port's driver, and once
//   its buffer is full the other end's writes wait too. One read takes at most
//   kMostHeld bytes.
// - A failing read or write ends the thread after `lost`, with the reason kept.
#pragma once

#include "tools/line/write_queue.h"

#include <QByteArray>
#include <QString>

#include <functional>

#include <windows.h>

namespace tools {

class PortThread {
public:
    // Each called on the port's thread.
    struct Calls {
        std::function<void()> arrived;  // take() has bytes
        std::function<void()> drained;  // pending() fell to 0
        std::function<void()> lost;     // lostReason() says why; the thread ends
    };

    PortThread(HANDLE port, int writeChunk, Calls calls);
    ~PortThread();  // stop()
    PortThread(const PortThread &) = delete;
    PortThread &operator=(const PortThread &) = delete;

    // False with the system's reason when no thread could be made.
    bool start(QString *reason);
    // Wakes the thread and waits for it to end.
    void stop();

    bool onThread() const { return GetCurrentThreadId() == threadId_; }

    // From any thread.
    QByteArray take();
    void write(const QByteArray &bytes);
    qint64 pending() const;
    void pause(bool paused);
    bool paused() const;
    QString lostReason() const;

private:
    static DWORD WINAPI run(void *self);
    void serve();
    bool readArrived();
    void setReading(bool reading);
    bool cannotCancel() const;
    void writeHere(const QByteArray &bytes);
    void flush();
    void stillThere();
    void fail(DWORD error);
    void wake();

    class Lock {
    public:
        explicit Lock(SRWLOCK *lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
        ~Lock() { ReleaseSRWLockExclusive(lock_); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        SRWLOCK *lock_;
    };

    const HANDLE port_;
    const int chunk_;  // the most one write call moves
    const Calls calls_;
    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;
    HANDLE wake_ = nullptr;  // a paused thread waits on it

    mutable SRWLOCK lock_;  // what the thread shares, below
    QByteArray inbox_;      // read, not yet taken
    WriteQueue out_;        // its posted bytes stay put while a write runs
    bool full_ = false;     // a write left bytes the port did not take in its time
    bool paused_ = false;
    bool untold_ = false;   // bytes read while paused, told when reading resumes
    bool stop_ = false;
    bool failed_ = false;
    QString lostReason_;
    bool reading_ = false;  // in the one-byte read
    bool cancels_ = false;  // a wake has ended a read or write
    int missedWakes_ = 0;   // wakes that found the thread reading and ended nothing
};

} // namespace tools
