// A COM port claimed by name while a tool has it open. Windows refuses a second open
// of a port opened without sharing; Wine opens it again, so the tools also claim it
// under a name of the port's own and refuse a port claimed by another of them.
#pragma once

#include <QString>

#include <windows.h>

namespace tools {

// "busy or not permitted (DETAIL)", as the Linux tools word a port another program holds.
QString busyReason(const QString &detail);

class PortClaim {
public:
    PortClaim() = default;
    PortClaim(const PortClaim &) = delete;
    PortClaim &operator=(const PortClaim &) = delete;
    ~PortClaim() { release(); }

    // Claims `path` (\\.\COM3); false with the busy reason, naming the holder's process,
    // when another program has claimed it.
    bool take(const QString &path, QString *reason);
    void release();

private:
    HANDLE mapping_ = nullptr;
};

} // namespace tools
