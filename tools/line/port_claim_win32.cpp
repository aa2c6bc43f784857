#include "tools/line/port_claim_win32.h"

#include "tools/words/system_message_win32.h"

namespace tools {

namespace {

// One name per port, whatever case it was given in: "Local\quorvane-port-//./COM3".
QString claimName(const QString &path)
{
    QString port = path.toUpper();
    port.replace('\\', '/');  // a backslash would be taken for a namespace
    return "Local\\quorvane-port-" + port;
}

} // namespace

QString busyReason(const QString &detail)
{
    return "busy or not permitted (" + detail + ")";
}

bool PortClaim::take(const QString &path, QString *reason)
{
    release();
    const QString name = claimName(path);
    // A small named mapping holding the claimant's process id: it lasts while a process
    // has it open, so a tool that crashed leaves no claim behind.
    const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                                              reinterpret_cast<const wchar_t *>(name.utf16()));
    if (!mapping) {
        *reason = "cannot claim the port: " + systemMessage(GetLastError());
        return false;
    }
    const bool taken = GetLastError() == ERROR_ALREADY_EXISTS;
    DWORD *holder = static_cast<DWORD *>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(DWORD)));
    if (taken) {
        const DWORD pid = holder ? *holder : 0;
        if (holder)
            UnmapViewOfFile(holder);
        CloseHandle(mapping);
        *reason = busyReason(pid ? QString("another program has it open; held by pid %1").arg(pid)
                                 : QString("another program has it open"));
        return false;
    }
    if (holder) {
        *holder = GetCurrentProcessId();
        UnmapViewOfFile(holder);
    }
    mapping_ = mapping;
    return true;
}

void PortClaim::release()
{
    if (mapping_)
        CloseHandle(mapping_);
    mapping_ = nullptr;
}

} // namespace tools
