// The host's side of the link: set-up in the host's order, then each read through the
// stages of an exchange:
//   gather   the bytes read join what is gathered (gatherer.h); what can never be a
//            frame is dropped
//   driver   DataCom on the gathered bytes, then ComCommunication
//   reply    the driver's reply through the reply stage (reply_stage.h), the one place
//            where faults act
//   write    to the line, at once or as the reply stage says
// and then the marks cleared, as a host whose logic acts on them would. Each stage's
// outcome goes to the observers (observer.h).
#pragma once

#include "interface/host_records.h"
#include "tools/console/slot.h"
#include "tools/host/gatherer.h"
#include "tools/host/observer.h"
#include "tools/host/reply_stage.h"
#include "tools/host/unit.h"
#include "tools/library/driver_library.h"
#include "tools/line/line.h"
#include "tools/registers/presets.h"

#include <functional>

namespace host {

struct Settings {
    bool keepMarks = false;
    qint64 crNoteEveryMs = kCrNoteEverySeconds * 1000;
};

class Host {
public:
    Host(tools::DriverLibrary &lib, tools::Registers &regs, tools::Line &line, Observer &observers,
         const Clock &clock, Settings settings);

    // --simulate: brought up to date before each exchange, told of each frame.
    void setUnit(Unit *unit) { unit_ = unit; }
    ReplyStage &replies() { return replies_; }

    // Called once when the library breaks the host's contract; the host stops.
    std::function<void(const QString &)> onLibraryFault;

    // The line went: what was gathered belongs to no frame any more.
    void lineLost();

    // Now on both clocks.
    Stamp stamp() const;

private:
    void received();
    void exchange();
    void answer(Frame taken, const tools::Registers &before, const QByteArray &reply);
    void gathered(const GatherStep &step);
    void publishWrites(const tools::Registers &before);
    void clearMarks();
    void stallWhenFull();
    void replied();
    void drained();

    tools::DriverLibrary &lib_;
    tools::Registers &regs_;
    tools::Line &line_;
    Observer &observers_;
    const Clock &clock_;
    const Settings settings_;
    ComInfo comInfo_{};
    Gatherer gatherer_;
    ReplyStage replies_;
    Unit *unit_ = nullptr;
    tools::Timer quiet_;  // a CR last, and nothing read since
    bool stalled_ = false;
    bool broken_ = false;
};

} // namespace host
