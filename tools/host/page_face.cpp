#include "tools/host/page_face.h"

#include "tools/words/messages.h"

#include <QMutexLocker>

namespace host {

namespace {

const char *const kProgram = "quorvane-host";

} // namespace

PageFace::PageFace(QMutex &lock, const web::Address &address, bool hex, const tools::Registers &regs, const Unit *unit,
                   const Controls &controls, const Clock &clock, std::function<QString()> status)
    : lock_(lock), controls_(controls), clock_(clock), startTime_(QTime::currentTime()), startMs_(clock.ms()),
      pending_(kPending),
      printer_(false, hex, [this](const QString &line) { page_.line(kind_, line); },
               [this] { return startTime_.addMSecs(int(eventMs_ - startMs_)).toString("HH:mm:ss.zzz"); }),
      page_(address, [this](const QString &text) { return control(text); })
{
    std::function<web::UnitView()> view;
    if (unit)
        view = [unit] { return web::UnitView{unit->time(), unit->stateLine()}; };
    page_.guardLooks([this](const std::function<void()> &look) {
        QMutexLocker hold(&lock_);
        look();
    });
    page_.watch(regs, view, [this] { replay(); }, std::move(status));
}

void PageFace::replay()
{
    if (unshown_ > 0) {
        eventMs_ = clock_.ms();
        kind_ = web::LineKind::Note;
        page_.line(kind_, QString("(%1 events between two looks of the page, the oldest not shown)").arg(unshown_));
        unshown_ = 0;
    }
    for (; count_ > 0; --count_, head_ = (head_ + 1) % pending_.size())
        replayOne(pending_[head_]);
}

void PageFace::replayOne(const Pending &p)
{
    using web::LineKind;
    switch (p.kind) {
    case Pending::DroppedEvent:
        eventMs_ = p.dropped.at.ms;
        kind_ = LineKind::Dropped;
        return printer_.dropped(p.dropped);
    case Pending::FrameEvent:
        eventMs_ = p.frame.at.ms;
        kind_ = p.frame.replied ? LineKind::Exchange : LineKind::Silence;
        return printer_.frameTaken(p.frame);
    case Pending::WritesEvent:
        return printer_.registersWritten(p.writes);
    case Pending::UnitEvent:
        eventMs_ = p.unit.at.ms;
        kind_ = LineKind::Note;
        return printer_.unitChanged(p.unit);
    case Pending::FaultedEvent:
        faulted_ = true;
        return printer_.replyFaulted(p.faulted);
    case Pending::QueuedEvent:
        eventMs_ = p.queued.at.ms;
        kind_ = faulted_ ? LineKind::Fault : LineKind::Exchange;
        faulted_ = false;
        return printer_.replyQueued(p.queued);
    case Pending::NoteEvent:
        eventMs_ = p.note.at.ms;
        kind_ = LineKind::Note;
        return printer_.note(p.note);
    }
}

web::Answer PageFace::control(const QString &text)
{
    QMutexLocker hold(&lock_);
    replay();  // the lines before it first
    const Controls::Outcome outcome = controls_.run(text);
    for (const QString &line : outcome.lines)
        outcome.done ? tools::printLine(line) : tools::printError(kProgram, line);
    const QString all = outcome.lines.join("\n");
    page_.line(outcome.done ? web::LineKind::Control : web::LineKind::Fault, all);
    // Seen at once, not at the next look.
    page_.look();
    return {outcome.done, web::utf8(all)};
}

} // namespace host
