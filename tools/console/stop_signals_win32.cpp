// The console's control handler runs in a thread of its own: it only records the event
// and queues a call into the event loop. Ctrl-C and Ctrl-Break return at once. For the
// console closed, a log-off or a shut-down Windows ends the process as soon as the
// handler returns, so the handler waits (a few seconds at most, as Windows allows)
// until the program has printed its summary and released the port.

#include "tools/console/stop_signals.h"

#include "tools/words/messages.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace tools {

namespace {

// The one live StopSignals' slot and the events it has not yet handled.
CRITICAL_SECTION guard;
Slot *target = nullptr;
DWORD events[8];
int eventCount = 0;
HANDLE finished = nullptr;  // set once the program has stopped

BOOL WINAPI onControl(DWORD event)
{
    EnterCriticalSection(&guard);
    const bool live = target != nullptr;
    if (live) {
        if (eventCount < int(sizeof events / sizeof events[0]))
            events[eventCount++] = event;
        target->post();
    }
    LeaveCriticalSection(&guard);
    if (!live)
        return FALSE;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(finished, 4500);
    return TRUE;
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop)), slot_([this] { drain(); })
{
    static const bool initialised = (InitializeCriticalSection(&guard), true);
    (void)initialised;
    finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EnterCriticalSection(&guard);
    target = &slot_;
    eventCount = 0;
    LeaveCriticalSection(&guard);
    if (!SetConsoleCtrlHandler(onControl, TRUE))
        throw Fault{QString("cannot install the console control handler (error %1)").arg(GetLastError())};
}

StopSignals::~StopSignals()
{
    EnterCriticalSection(&guard);
    target = nullptr;
    LeaveCriticalSection(&guard);
    SetConsoleCtrlHandler(onControl, FALSE);
    // A handler waiting for the program to finish may return now. The event stays: a
    // handler still on its way to the wait finds it set.
    SetEvent(finished);
}

void StopSignals::drain()
{
    for (;;) {
        EnterCriticalSection(&guard);
        const int n = eventCount;
        DWORD copy[8];
        for (int i = 0; i < n; ++i)
            copy[i] = events[i];
        eventCount = 0;
        LeaveCriticalSection(&guard);
        if (n == 0)
            return;
        for (int i = 0; i < n; ++i)
            onStop_(int(copy[i]));
    }
}

void endInterruptedLine(int stop)
{
    if ((stop == CTRL_C_EVENT || stop == CTRL_BREAK_EVENT) && _isatty(_fileno(stdout)))
        printLine(QString());
}

} // namespace tools
