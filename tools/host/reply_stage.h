// The one place between the driver's reply and the line: the reply passes through the
// filters (the faults) in the order added, then goes to the line as they shaped it: at
// once, or piece by piece on a timer that never blocks the loop. While a reply waits
// the stage is busy, and the host reads nothing more, as a unit busy with its answer.
#pragma once

#include "tools/console/slot.h"
#include "tools/host/observer.h"
#include "tools/line/line.h"
#include "tools/line/outgoing.h"

#include <deque>
#include <functional>
#include <vector>

namespace host {

class ReplyStage {
public:
    using Filter = std::function<void(tools::Outgoing &)>;

    // `now` stamps the pieces written later.
    ReplyStage(tools::Line &line, Observer &observers, const Clock &clock, std::function<Stamp()> now);

    void addFilter(const Filter &filter) { filters_.push_back(filter); }

    // The driver's reply as the filters leave it.
    tools::Outgoing shape(const QByteArray &reply) const;

    // Writes what is due at once and returns it (the exchange publishes it once its own
    // events are out); the rest goes on the timer, each piece published as written.
    QByteArray send(const tools::Outgoing &outgoing);

    // A reply still has bytes to go.
    bool busy() const { return !due_.empty(); }
    // The line went: nothing more goes.
    void cancel();

    // The last piece of a reply that went on the timer is written.
    std::function<void()> onDone;

private:
    QByteArray writeDue();
    void fire();

    struct Due {
        qint64 us;  // on the clock
        QByteArray bytes;
    };

    tools::Line &line_;
    Observer &observers_;
    const Clock &clock_;
    std::function<Stamp()> now_;
    std::vector<Filter> filters_;
    std::deque<Due> due_;
    tools::Timer timer_;
};

} // namespace host
