// Faults on demand: what stands between the driver's reply and the line when a master's
// developer wants a unit that is not perfect. Each is given as KIND[=VALUE][@WHEN]
// ("drop@5%", "late=50..500ms@10%", "hang=5s@after100"), acts on the reply as it goes
// out (tools::Outgoing) and says what it did. The kinds are one table (kinds.cpp);
// the random ones draw from one generator seeded once, so a seed repeats a run.
#pragma once

#include "tools/line/outgoing.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace faults {

// When a fault acts, counting the replies from 1.
struct When {
    enum Kind { Always, Share, Every, After, At };
    Kind kind = Always;
    double share = 0;    // Share: percent, above 0 and at most 100
    qint64 count = 0;    // Every: each Nth; After: every reply past the Nth
    qint64 atMs = 0;     // At: from this time on, since the host started
};

// One fault as given.
struct Spec {
    QString text;    // as given, for the lines that name it
    int kind = 0;    // its row in the table
    bool hasValue = false;
    qint64 low = 0, high = 0;  // the value: a time in ms (low..high for a range), a count, a byte, a baud rate
    When when;
};

// Reads "KIND[=VALUE][@WHEN]"; a tools::Fault naming the part that cannot be taken.
Spec parse(const QString &text);

// The kinds' names, as the refusal of an unknown one lists them: "drop, late, ...".
QString kindNames();

class Faults {
public:
    explicit Faults(std::uint32_t seed);
    ~Faults();

    // A fault from its text, after those already active; a tools::Fault for a bad one.
    void add(const QString &text);
    // No fault any more.
    void clear();
    bool empty() const { return active_.empty(); }
    // Any active fault draws from the generator: its run repeats only with the same seed.
    bool random() const;
    QStringList active() const;
    std::uint32_t seed() const { return seed_; }

    // The next reply, `nowMs` since the host started: every fault whose time it is acts
    // on it in the order given, and records what it did in out.acts. Once nothing is
    // left to send, the rest do not act.
    void apply(tools::Outgoing &out, qint64 nowMs);

    struct Active;

private:
    bool holds(Active &fault, qint64 nowMs);

    const std::uint32_t seed_;
    std::mt19937 random_;
    std::vector<std::unique_ptr<Active>> active_;
    qint64 replies_ = 0;
};

} // namespace faults
