// A clean stop on what ends a console program: on Linux SIGINT, SIGTERM, SIGHUP, and
// SIGPIPE when the reader of stdout goes (stop_signals_posix.cpp); on Windows Ctrl-C,
// Ctrl-Break and the console closed, logged off or shut down (stop_signals_win32.cpp).
// `onStop` is called from the event loop with the signal's or the event's number, never
// from the handler, so the program ends through its usual path, prints its summary and
// releases the port and its lock.
#pragma once

#include "tools/console/slot.h"

#include <functional>
#include <memory>

namespace tools {

class StopSignals {
public:
    explicit StopSignals(std::function<void(int)> onStop);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    void drain();

    std::function<void(int)> onStop_;
    Slot slot_;
    // What wakes the loop on POSIX: the notifier of the handlers' self-pipe.
    std::unique_ptr<QObject> notifier_;
};

// After a stop by the terminal's interrupt key (SIGINT; Ctrl-C or Ctrl-Break on
// Windows), `stop` being what onStop got: a newline when stdout is a terminal, which
// echoed "^C" after the last line, so that what follows (a summary, the shell's prompt)
// starts a line of its own. Output to a file or a pipe is left as it is.
void endInterruptedLine(int stop);

} // namespace tools
