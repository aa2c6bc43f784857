// The observers, heard from a line that runs the exchange on a thread of its own (the
// Windows line): each event is carried to the event loop's thread, where the observers
// live, in the order it was told. One posted event takes every call queued by then;
// they run with the host's lock held, as the observers do where the exchange runs in
// the loop.
#pragma once

#include "tools/console/slot.h"
#include "tools/host/observer.h"

#include <QMutex>

#include <functional>
#include <vector>

namespace host {

class LoopRelay : public Observer {
public:
    LoopRelay(Observer &target, QMutex &lock) : target_(target), lock_(lock), slot_([this] { runQueued(); }) {}

    // From any thread: `call` runs in the loop, after every event told before it.
    void post(const std::function<void()> &call);
    // In the loop, without the host's lock: what is queued, now (also at the end of the run).
    void runQueued();

    void dropped(const Dropped &e) override { post([this, e] { target_.dropped(e); }); }
    void frameTaken(const Frame &e) override { post([this, e] { target_.frameTaken(e); }); }
    void registersWritten(const Writes &e) override { post([this, e] { target_.registersWritten(e); }); }
    void unitChanged(const UnitChange &e) override { post([this, e] { target_.unitChanged(e); }); }
    void unitStepped(const UnitStep &e) override { post([this, e] { target_.unitStepped(e); }); }
    void replyFaulted(const Faulted &e) override { post([this, e] { target_.replyFaulted(e); }); }
    void replyQueued(const Queued &e) override { post([this, e] { target_.replyQueued(e); }); }
    void replyWritten(const Written &e) override { post([this, e] { target_.replyWritten(e); }); }
    void note(const Note &e) override { post([this, e] { target_.note(e); }); }

private:
    Observer &target_;
    QMutex &lock_;  // the host's
    QMutex mutex_;  // the queue's
    std::vector<std::function<void()>> queued_;
    tools::Slot slot_;
};

} // namespace host
