// quorvane-host --web: the page as an observer. Its lines are the terminal's, made by
// a printer of its own (so the page shows every exchange even with --quiet); its
// controls are the host's operations table, run on the main thread, their lines
// printed as --stdin prints them.
#pragma once

#include "tools/host/controls.h"
#include "tools/host/observer.h"
#include "tools/host/printer.h"
#include "tools/host/unit.h"
#include "tools/web/page.h"

namespace host {

class PageFace : public Observer {
public:
    // Binds the page's address: a tools::Fault (status 2) when it cannot be had.
    PageFace(const web::Address &address, bool hex, const tools::Registers &regs, const Unit *unit,
             const Controls &controls);

    const web::Page &page() const { return page_; }

    void dropped(const Dropped &e) override { hear(web::LineKind::Dropped, &Observer::dropped, e); }
    void frameTaken(const Frame &e) override
    {
        hear(e.replied ? web::LineKind::Exchange : web::LineKind::Silence, &Observer::frameTaken, e);
    }
    void registersWritten(const Writes &e) override { printer_.registersWritten(e); }
    void unitChanged(const UnitChange &e) override { hear(web::LineKind::Note, &Observer::unitChanged, e); }
    void replyFaulted(const Faulted &e) override
    {
        faulted_ = true;
        printer_.replyFaulted(e);
    }
    void replyQueued(const Queued &e) override
    {
        hear(faulted_ ? web::LineKind::Fault : web::LineKind::Exchange, &Observer::replyQueued, e);
        faulted_ = false;
    }
    void note(const Note &e) override { hear(web::LineKind::Note, &Observer::note, e); }

private:
    template <typename Event>
    void hear(web::LineKind kind, void (Observer::*method)(const Event &), const Event &e)
    {
        kind_ = kind;
        (printer_.*method)(e);
    }
    web::Answer control(const QString &text);

    const Controls &controls_;
    web::LineKind kind_ = web::LineKind::Note;  // of the line the printer makes now
    bool faulted_ = false;
    Printer printer_;
    web::Page page_;
};

} // namespace host
