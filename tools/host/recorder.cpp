/*
 * Turns the run's events into rows of a record. With a simulated unit each step writes one;
 * without it each frame and control line writes the registers, stamped in seconds, so 1500 ms
 * becomes 1.5.
 */
#include "tools/host/recorder.h"

namespace host {

Recorder::Recorder(const QString &path, bool simulated, const tools::Registers &regs)
    : record_(path, simulated), simulated_(simulated), regs_(regs)
{
}

QString Recorder::faults(const std::string &overrides) const
{
    QStringList all;
    if (!overrides.empty())
        all = QString::fromStdString(overrides).split(", ");
    if (replyFaults)
        all += replyFaults();
    return all.join("; ");
}

void Recorder::unitStepped(const UnitStep &e)
{
    record_.unitRow(e.state, faults(e.state.overrides));
}

void Recorder::frameTaken(const Frame &e)
{
    controlled(e.at);
}

void Recorder::controlled(const Stamp &at)
{
    if (!simulated_)
        record_.registerRow(at.ms / 1000.0, regs_, faults({}));
}

} // namespace host
