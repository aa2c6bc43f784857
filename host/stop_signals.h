// A clean stop on the signals that end a terminal program (SIGINT, SIGTERM, SIGHUP,
// and SIGPIPE when the reader of stdout goes): `onStop` is called from the event loop
// with the signal's number, never from the handler, so the program ends through its
// usual path, prints its summary and releases the port and its lock.
#pragma once

#include "slot.h"

#include <functional>
#include <memory>

class QSocketNotifier;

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
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tools
