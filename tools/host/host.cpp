#include "tools/host/host.h"

#include "tools/words/messages.h"

#include <QMutexLocker>

using namespace quorvane;

namespace host {

namespace {

// Registered with the driver, which stores it and must never call it.
void unexpectedCallback()
{
    tools::printError("quorvane-host", "the driver called the host's callback");
}

} // namespace

Host::Host(tools::DriverLibrary &lib, tools::Registers &regs, tools::Line &line, Observer &observers,
           const Clock &clock, Settings settings)
    : lib_(lib), regs_(regs), line_(line), observers_(observers),
      relay_(line.arrivesInLoop() ? nullptr : new LoopRelay(observers, lock_)), events_(relay_ ? *relay_ : observers),
      clock_(clock), settings_(settings), gatherer_(settings.crNoteEveryMs),
      replies_(line, events_, clock, [this] { return stamp(); }, [this](const std::function<void()> &call) { afterEvents(call); },
               lock_),
      quiet_([this] {
          QMutexLocker lock(&lock_);
          gathered(gatherer_.quiet(clock_.ms()));
      })
{
    lib_.api().SetComInfo(&comInfo_);
    lib_.api().RegistCallBackFuncIntf(reinterpret_cast<void *>(&unexpectedCallback), this);
    lib_.api().FlashLocalRegister(regs_.bits.data(), regs_.words.data(), tools::kWordCount);
    line_.onArrived = [this] { arrived(); };
    line_.onDrained = [this] { drained(); };
    replies_.onDone = [this] { replied(); };
}

void Host::afterEvents(const std::function<void()> &call)
{
    if (relay_)
        relay_->post(call);
    else
        call();
}

void Host::flushEvents()
{
    if (relay_)
        relay_->runQueued();
}

Stamp Host::stamp() const
{
    return {clock_.ms(), unit_ ? unit_->time() : -1};
}

void Host::lineLost()
{
    QMutexLocker lock(&lock_);
    gatherer_.clear();
    quiet_.stop();
    replies_.cancel();
    stalled_ = false;
    line_.pauseReading(false);
}

// Where the line read the bytes.
void Host::arrived()
{
    QMutexLocker lock(&lock_);
    received();
}

// Gather, then the exchange; a CR last may be a terminal's Enter: a moment's quiet
// tells. The timer is the loop's.
void Host::received()
{
    if (stalled_ || broken_ || replies_.busy())
        return;
    const QByteArray arrived = line_.read();
    if (arrived.isEmpty())
        return;
    gathered(gatherer_.add(arrived, clock_.ms()));
    if (!gatherer_.bytes().isEmpty())  // else all was given up: nothing for the driver
        exchange();
    const bool crLast = !broken_ && gatherer_.endsInCr();
    afterEvents([this, crLast] {
        if (crLast)
            quiet_.start(kLoneCrQuietMs);
        else
            quiet_.stop();
    });
}

// The driver's stage: DataCom on what is gathered, ComCommunication for its reply.
void Host::exchange()
{
    if (unit_)
        unit_->catchUp();
    const QByteArray &request = gatherer_.bytes();
    const tools::Registers before = regs_;
    const auto *result = static_cast<const ResultRecord *>(lib_.api().DataCom(&request, request.size()));
    if (!result) {
        broken_ = true;
        line_.pauseReading(true);
        const QString message = QString("%1: DataCom returned a null result for \"%2\"; stopping")
                                    .arg(tools::quotedPath(lib_.path()), tools::quoted(tools::escaped(request)));
        afterEvents([this, message] {
            if (onLibraryFault)
                onLibraryFault(message);
        });
        return;
    }
    const bool done = result->frameDone == 1;
    const auto *frame = static_cast<const FrameRecord *>(lib_.api().ComCommunication());
    if (!done && !frame) {
        publishWrites(before);
        return gathered(gatherer_.unframed(clock_.ms()));
    }
    Frame taken;
    taken.request = request;
    taken.replied = frame != nullptr;
    taken.gate = before.bits[kGateBit];
    answer(taken, before, frame ? frame->data.left(qBound(0, frame->length, frame->data.size())) : QByteArray());
    clearMarks();
    gatherer_.clear();
}

// The reply and write stages come first, so that the reply leaves before anything is
// told of the exchange.
void Host::answer(Frame taken, const tools::Registers &before, const QByteArray &reply)
{
    tools::Outgoing outgoing;
    QByteArray written;
    if (taken.replied) {
        outgoing = replies_.shape(reply);
        written = replies_.send(outgoing);
        // A reply that waits holds the host as a unit busy with its answer: it reads
        // nothing more until the reply is out.
        if (replies_.busy())
            line_.pauseReading(true);
        else
            stallWhenFull();
    }
    publishWrites(before);
    taken.at = stamp();
    if (unit_)
        events_.unitChanged(unit_->frameDone(taken.at));
    events_.frameTaken(taken);
    if (taken.replied) {
        for (const tools::Outgoing::Act &act : outgoing.acts)
            events_.replyFaulted({taken.at, act.fault, act.what});
        events_.replyQueued({taken.at, reply, outgoing.bytes()});
        if (!written.isEmpty())
            events_.replyWritten({taken.at, written});
    }
}

// The notes on how requests end, then the bytes given up.
void Host::gathered(const GatherStep &step)
{
    for (EndingNote ending : step.notes) {
        Note note;
        note.at = stamp();
        note.kind = ending == EndingNote::LoneLf ? Note::LoneLf
                    : ending == EndingNote::LoneCrAgain ? Note::LoneCrAgain : Note::LoneCr;
        if (note.kind == Note::LoneCrAgain)
            note.bytes = gatherer_.bytes();
        events_.note(note);
    }
    for (const Drop &drop : step.drops)
        events_.dropped({stamp(), drop.bytes, drop.why});
}

void Host::publishWrites(const tools::Registers &before)
{
    Writes w;
    for (int i = 0; i < tools::kBitCount; ++i) {
        if (regs_.bits[i] != before.bits[i])
            w.writes.push_back({BitArea, i, regs_.bits[i]});
    }
    for (int i = 0; i < tools::kWordCount; ++i) {
        if (regs_.words[i] != before.words[i])
            w.writes.push_back({WordArea, i, regs_.words[i]});
    }
    if (w.writes.empty())
        return;
    w.at = stamp();
    events_.registersWritten(w);
}

// The one place the marks and requests are cleared: after each frame, unless kept.
void Host::clearMarks()
{
    if (settings_.keepMarks)
        return;
    for (const auto &r : kRegisterMap) {
        if (r.access == SetToOneAccess)
            regs_.bits[r.index] = 0;
    }
    if (unit_)
        unit_->marksCleared();
}

// A reply the line has no room for goes out whole when it has; meanwhile the host
// reads nothing more, as a host blocked in its write would.
void Host::stallWhenFull()
{
    if (line_.pending() == 0)
        return;
    stalled_ = true;
    line_.pauseReading(true);
    Note full;
    full.at = stamp();
    full.kind = Note::LineFull;
    full.pending = line_.pending();
    events_.note(full);
}

// The last piece of a reply that waited went out: what arrived meanwhile is read.
void Host::replied()
{
    stallWhenFull();
    if (stalled_)
        return;
    line_.pauseReading(false);
    received();
}

void Host::drained()
{
    QMutexLocker lock(&lock_);
    if (!stalled_)
        return;
    stalled_ = false;
    Note note;
    note.at = stamp();
    note.kind = Note::Drained;
    events_.note(note);
    line_.pauseReading(false);
    received();  // what arrived meanwhile
}

} // namespace host
