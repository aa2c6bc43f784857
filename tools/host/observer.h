// What the host tells of its run, and who hears it. Every event is a plain value
// (QByteArray and QString are shared copy-on-write, so a copy may cross threads): no
// event refers into the host's registers or its line.
//
// One answered exchange gives, in this order:
//   registersWritten   what the driver wrote (when it wrote anything)
//   unitChanged        the simulated unit after the frame (inExchange), when simulated
//   frameTaken         the request and what the driver made of it
//   replyFaulted       once for each fault that acted on the reply
//   replyQueued        what will go out, and when: the exchange is complete
//   replyWritten       bytes handed to the line; later, or in pieces, when a fault says so
// A frame the driver left unanswered ends at frameTaken (replied false). Between
// exchanges come dropped (bytes given up), unitStepped (each step of the unit's own
// time, with its state), unitChanged (the unit moved on its own clock, or a scenario's
// steps ran) and note (the line's state, the notes on how requests end).
#pragma once

#include "tools/host/gatherer.h"
#include "tools/unit/state.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <vector>

namespace host {

// The host's monotonic clock, in ms since it started; one for every stage.
class Clock {
public:
    Clock() { timer_.start(); }
    qint64 ms() const { return timer_.elapsed(); }
    qint64 us() const { return timer_.nsecsElapsed() / 1000; }

private:
    QElapsedTimer timer_;
};

// When an event happened, on the host's clock and, when simulated, the unit's.
struct Stamp {
    qint64 ms = 0;
    double unitTime = -1;  // seconds; below 0 when no unit is simulated
};

// Bytes given up before any frame took them, and why.
struct Dropped {
    Stamp at;
    QByteArray bytes;
    DropReason why = DropReason::None;
};

// A request the driver finished with.
struct Frame {
    Stamp at;
    QByteArray request;
    bool replied = false;   // ComCommunication returned a reply
    int gate = 1;           // bit 100 as the driver read it
};

// A register the driver changed: area (quorvane::RegisterArea), index, new value.
struct RegisterWrite {
    int area = 0;
    int index = 0;
    int value = 0;
};
struct Writes {
    Stamp at;
    std::vector<RegisterWrite> writes;
};

// The simulated unit: its state after a frame, or what changed on its own clock.
struct UnitChange {
    Stamp at;
    bool running = false;
    QStringList events;  // "start request taken", "bit 3 alarm 3 set (high temperature)"
    bool inExchange = false;
};

// The simulated unit after one step of its time (a tenth of a second, or up to a
// scenario's step).
struct UnitStep {
    Stamp at;
    unit::State state;
};

// A fault acted on the reply: its name ("drop") and what it did ("dropped").
struct Faulted {
    Stamp at;
    QString fault;
    QString what;
};

// The reply stage decided: `reply` is the driver's, `out` what will go (all pieces);
// `out` empty when nothing goes.
struct Queued {
    Stamp at;
    QByteArray reply;
    QByteArray out;
};

// Bytes handed to the line.
struct Written {
    Stamp at;
    QByteArray bytes;
};

// The line's and the gatherer's notes: on how requests end (LoneCr, LoneLf, and the
// short LoneCrAgain once LoneCr has been said), and the line's state.
struct Note {
    enum Kind { LoneCr, LoneCrAgain, LoneLf, LineFull, Drained, Lost, Back };
    Stamp at;
    Kind kind = LoneCr;
    qint64 pending = 0;  // LineFull: bytes waiting
    QString text;        // Lost: "lost PATH: reason"; Back: the line's name
    QByteArray bytes;    // LoneCrAgain: what waits for its LF
};

// Hears the host's events; each method does nothing unless overridden. A new event is
// carried by Observers below and by LoopRelay (loop_relay.h) too.
class Observer {
public:
    virtual ~Observer() = default;
    virtual void dropped(const Dropped &) {}
    virtual void frameTaken(const Frame &) {}
    virtual void registersWritten(const Writes &) {}
    virtual void unitChanged(const UnitChange &) {}
    virtual void unitStepped(const UnitStep &) {}
    virtual void replyFaulted(const Faulted &) {}
    virtual void replyQueued(const Queued &) {}
    virtual void replyWritten(const Written &) {}
    virtual void note(const Note &) {}
};

// Every observer added, in the order added.
class Observers : public Observer {
public:
    void add(Observer *o) { list_.push_back(o); }

    void dropped(const Dropped &e) override { each(&Observer::dropped, e); }
    void frameTaken(const Frame &e) override { each(&Observer::frameTaken, e); }
    void registersWritten(const Writes &e) override { each(&Observer::registersWritten, e); }
    void unitChanged(const UnitChange &e) override { each(&Observer::unitChanged, e); }
    void unitStepped(const UnitStep &e) override { each(&Observer::unitStepped, e); }
    void replyFaulted(const Faulted &e) override { each(&Observer::replyFaulted, e); }
    void replyQueued(const Queued &e) override { each(&Observer::replyQueued, e); }
    void replyWritten(const Written &e) override { each(&Observer::replyWritten, e); }
    void note(const Note &e) override { each(&Observer::note, e); }

private:
    template <typename Event>
    void each(void (Observer::*method)(const Event &), const Event &e)
    {
        for (Observer *o : list_)
            (o->*method)(e);
    }

    std::vector<Observer *> list_;
};

} // namespace host
