// quorvane-host --web: the page as an observer. Its lines are the terminal's, made by
// a printer of its own (so the page shows every exchange even with --quiet); its
// controls are the host's operations table, run on the main thread, their lines
// printed as --stdin prints them.
//
// An exchange costs the page no more than keeping its events: they wait in a ring and
// are made into lines at the page's next look (every web::Page::kLookMs), stamped
// with the time they happened. More than the ring holds between two looks, and the
// oldest go unshown, which the page is told.
#pragma once

#include <QMutex>

#include "tools/host/controls.h"
#include "tools/host/observer.h"
#include "tools/host/printer.h"
#include "tools/host/unit.h"
#include "tools/web/page.h"

#include <QTime>

#include <vector>

namespace host {

class PageFace : public Observer {
public:
    // Binds the page's address: a tools::Fault (status 2) when it cannot be had.
    // `status`: what else acts on the run, for the page's header ("faults: drop@10%").
    // `lock` is the host's: the page's looks and operations hold it, as the exchange does.
    PageFace(QMutex &lock, const web::Address &address, bool hex, const tools::Registers &regs, const Unit *unit,
             const Controls &controls, const Clock &clock, std::function<QString()> status);

    const web::Page &page() const { return page_; }

    void dropped(const Dropped &e) override { keep(Pending::DroppedEvent, &Pending::dropped, e); }
    void frameTaken(const Frame &e) override { keep(Pending::FrameEvent, &Pending::frame, e); }
    void registersWritten(const Writes &e) override { keep(Pending::WritesEvent, &Pending::writes, e); }
    void unitChanged(const UnitChange &e) override { keep(Pending::UnitEvent, &Pending::unit, e); }
    void replyFaulted(const Faulted &e) override { keep(Pending::FaultedEvent, &Pending::faulted, e); }
    void replyQueued(const Queued &e) override { keep(Pending::QueuedEvent, &Pending::queued, e); }
    void note(const Note &e) override { keep(Pending::NoteEvent, &Pending::note, e); }

private:
    // Events between two looks; about five make an exchange, so some forty exchanges
    // a look, more than a reader follows, and little to make into lines at once.
    static const int kPending = 200;
    // One event as heard; a slot is assigned again and again, which reuses its room.
    struct Pending {
        enum Kind { DroppedEvent, FrameEvent, WritesEvent, UnitEvent, FaultedEvent, QueuedEvent, NoteEvent };
        Kind kind = NoteEvent;
        Dropped dropped;
        Frame frame;
        Writes writes;
        UnitChange unit;
        Faulted faulted;
        Queued queued;
        Note note;
    };

    template <typename Event>
    void keep(Pending::Kind kind, Event Pending::*member, const Event &e)
    {
        if (count_ == pending_.size()) {
            head_ = (head_ + 1) % pending_.size();
            --count_;
            ++unshown_;
        }
        Pending &slot = pending_[(head_ + count_++) % pending_.size()];
        slot.kind = kind;
        slot.*member = e;
    }
    // The kept events into lines, in order.
    void replay();
    void replayOne(const Pending &p);
    web::Answer control(const QString &text);

    QMutex &lock_;
    const Controls &controls_;
    const Clock &clock_;
    const QTime startTime_;  // the time of day at the clock's startMs_
    const qint64 startMs_;
    std::vector<Pending> pending_;
    std::size_t head_ = 0, count_ = 0;
    long unshown_ = 0;
    web::LineKind kind_ = web::LineKind::Note;  // of the line the printer makes now
    qint64 eventMs_ = 0;                        // when the event being replayed happened
    bool faulted_ = false;
    Printer printer_;
    web::Page page_;
};

} // namespace host
