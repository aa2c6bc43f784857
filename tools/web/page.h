// quorvane-host --web: the page, a second face of the host. The host tells it what
// happens (lines, registers, the unit); the page's controls come back to the host's
// main thread as the same text operations as --stdin, through `control`.
#pragma once

#include "controls_queue.h"
#include "server.h"
#include "store.h"

#include "tools/console/slot.h"

#include <QString>

#include <functional>
#include <memory>

namespace web {

// "[ADDRESS:]PORT": an IPv4 address (default 127.0.0.1) and a port, 0 for any free
// one. A Fault for anything else.
Address parseAddress(const QString &text);

class Page {
public:
    // Binds at once: a Fault (status 2) when the address cannot be had.
    Page(const Address &address, std::function<Answer(const QString &)> control);
    ~Page();

    // "http://127.0.0.1:8080/"
    QString url() const;
    // Served beyond this machine: the host says who can drive the unit.
    bool reachableFromOutside() const { return address_.host != "127.0.0.1"; }
    QString exposureNote() const;

    // The host's events, on the main thread.
    void line(LineKind kind, const QString &text);
    void registers(const tools::Registers &regs) { store_.setRegisters(regs); }
    void unitState(const QString &state, bool simulated);
    void sample(const Sample &s) { store_.addSample(s); }

    const Store &store() const { return store_; }

private:
    Address address_;
    Store store_;
    ControlsQueue controls_;
    std::function<Answer(const QString &)> control_;
    tools::Slot wake_;
    std::unique_ptr<Server> server_;
};

} // namespace web
