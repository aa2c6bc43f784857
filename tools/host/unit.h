// What the host knows of a simulated unit: it is brought up to date before each
// exchange and looks at the registers after each frame. --simulate's is simulation.h.
#pragma once

#include "tools/host/observer.h"

#include <QString>

namespace host {

class Unit {
public:
    virtual ~Unit() = default;
    // Up to now, before the driver reads the registers; what changed meanwhile (a
    // request from --stdin) is published as the unit's own change.
    virtual void catchUp() = 0;
    // After a frame: the requests and the set value the driver wrote, taken; the state
    // for the exchange's line.
    virtual UnitChange frameDone(const Stamp &at) = 0;
    // The host cleared the marks and requests (the model takes a request when its bit
    // goes to 1).
    virtual void marksCleared() = 0;
    // The unit's time, in seconds.
    virtual double time() const = 0;
    // The state in one line, for show.
    virtual QString stateLine() const = 0;
};

} // namespace host
