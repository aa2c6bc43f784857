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

// What the page shows of the simulated unit, asked at each look.
struct UnitView {
    double time = 0;  // the unit's own, in seconds
    QString state;    // the host's line for it ("unit at 12.3 s, running ...")
};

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

    // The host's registers, and with --simulate its unit, looked at every kLookMs on
    // the main thread: copied for the page, and a sample of the curves taken; first
    // `before` (the host's lines since the last look).
    static const int kLookMs = 100;
    void watch(const tools::Registers &regs, std::function<UnitView()> unit = nullptr,
               std::function<void()> before = nullptr, std::function<QString()> status = nullptr);
    void look();
    // Each look of the timer's runs inside `guard`: the host's lock, where the registers
    // are an exchange's on another thread too.
    void guardLooks(std::function<void(const std::function<void()> &)> guard) { guard_ = std::move(guard); }

    // A line as the terminal shows it (printed or not), on the main thread.
    void line(LineKind kind, const QString &text);

private:
    Address address_;
    Store store_;
    ControlsQueue controls_;
    std::function<Answer(const QString &)> control_;
    tools::Slot wake_;
    const tools::Registers *regs_ = nullptr;
    std::function<void(const std::function<void()> &)> guard_;
    std::function<UnitView()> unit_;
    std::function<void()> before_;
    std::function<QString()> status_;
    tools::Timer looks_;
    std::unique_ptr<Server> server_;
};

} // namespace web
