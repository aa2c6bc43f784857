// The table of fault kinds: a new fault is one row and its function.
#pragma once

#include "tools/line/outgoing.h"

#include <QString>

#include <random>

namespace faults {

// What a kind takes after '='.
enum class Value {
    None,       // nothing
    Time,       // a time: 20ms, 1.5s
    TimeRange,  // a time or a range: 200ms, 50..500ms
    Count,      // a whole number of bytes
    Byte,       // 0..255, or 0x00..0xff
    Baud,       // bits per second
};

// What an act gets: the reply on its way, the generator, and the fault's value.
struct Act {
    tools::Outgoing &out;
    std::mt19937 &random;
    bool hasValue;
    qint64 low, high;

    // Uniform in 0..n-1 from the generator's own bits (the same on every standard library).
    qint64 draw(qint64 n) const { return n <= 1 ? 0 : qint64((double(random()) / 4294967296.0) * double(n)); }
    // Says what the fault did; `kind` is its name.
    void did(const char *kind, const QString &what) const { out.acts.push_back({kind, what}); }
};

struct Kind {
    const char *name;
    Value value;
    bool valueRequired;
    bool random;  // draws from the generator even without a share
    const char *example;  // for the refusals: "late=200ms"
    // Acts on the reply; `what` the line shows is given through Act::did.
    void (*act)(const Act &a);
    // hang: the WHEN starts a spell of the value's time in which every reply goes
    // unanswered, rather than acting on the replies it picks.
    bool spell = false;
};

extern const Kind kKinds[];
extern const int kKindCount;

} // namespace faults
