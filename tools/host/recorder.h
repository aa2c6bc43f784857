// --record FILE as an observer: a row at each of the simulated unit's steps, or, with no
// unit, a row of the named registers after each frame and each control line.
#pragma once

#include "tools/host/observer.h"
#include "tools/record/record.h"

#include <functional>

namespace host {

class Recorder : public Observer {
public:
    // A tools::Fault when the file cannot be written.
    Recorder(const QString &path, bool simulated, const tools::Registers &regs);

    // The reply faults in force ("drop@5%"), for the faults column; none when unset.
    std::function<QStringList()> replyFaults;

    void unitStepped(const UnitStep &e) override;
    void frameTaken(const Frame &e) override;
    // Not simulated: a row after a control line changed the registers.
    void controlled(const Stamp &at);

private:
    QString faults(const std::string &overrides) const;

    record::Record record_;
    const bool simulated_;
    const tools::Registers &regs_;
};

} // namespace host
