// The one place between the driver's reply and the line: the reply passes through the
// filters (the faults) in the order added, then goes to the line as they shaped it.
#pragma once

#include "tools/host/observer.h"
#include "tools/line/line.h"
#include "tools/line/outgoing.h"

#include <functional>
#include <vector>

namespace host {

class ReplyStage {
public:
    using Filter = std::function<void(tools::Outgoing &)>;

    ReplyStage(tools::Line &line, Observer &observers, const Clock &clock)
        : line_(line), observers_(observers), clock_(clock)
    {
    }

    void addFilter(const Filter &filter) { filters_.push_back(filter); }

    // The driver's reply as the filters leave it.
    tools::Outgoing shape(const QByteArray &reply) const;

    // Writes what goes at once and returns it; the exchange publishes it as written
    // once its own events are out.
    QByteArray send(const tools::Outgoing &outgoing);

private:
    tools::Line &line_;
    Observer &observers_;
    const Clock &clock_;
    std::vector<Filter> filters_;
};

} // namespace host
