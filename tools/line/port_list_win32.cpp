// Windows' serial ports: the registry's map HARDWARE\DEVICEMAP\SERIALCOMM, whose
// values are the ports' names (COM3) under their devices' names (\Device\VCP0). The
// registry's functions are Advapi32's, resolved at run time: the tools import
// nothing but Kernel32, the C runtime and QtCore4.dll. Whether a name is a port is
// the object manager's word (QueryDosDevice), as CreateFile would find it.

#include "tools/line/port_list.h"

#include <QStringList>

#include <windows.h>

#include <algorithm>

namespace tools {

namespace {

typedef LONG(WINAPI *RegOpenKeyExWFn)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
typedef LONG(WINAPI *RegEnumValueWFn)(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
typedef LONG(WINAPI *RegCloseKeyFn)(HKEY);

// GetProcAddress's result as a plain pointer, which casts to the function's own type.
void *procedure(HMODULE module, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(module, name));
}

const wchar_t kSerialComm[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// "\\.\COM12" and "COM12" are one port.
QString dosName(const QString &device)
{
    return device.startsWith("\\\\.\\") ? device.mid(4) : device;
}

// COM2 before COM10; names that are not COMn after them, as text.
bool readingOrder(const SerialPort &a, const SerialPort &b)
{
    const auto key = [](const QString &s) {
        bool ok = false;
        const int n = s.startsWith("COM", Qt::CaseInsensitive) ? s.mid(3).toInt(&ok) : 0;
        return std::make_pair(ok ? n : 1 << 30, s);
    };
    return key(a.name) < key(b.name);
}

} // namespace

std::vector<SerialPort> serialPorts()
{
    std::vector<SerialPort> out;
    const HMODULE advapi = LoadLibraryW(L"advapi32.dll");
    if (!advapi)
        return out;
    const auto open = reinterpret_cast<RegOpenKeyExWFn>(procedure(advapi, "RegOpenKeyExW"));
    const auto enumValue = reinterpret_cast<RegEnumValueWFn>(procedure(advapi, "RegEnumValueW"));
    const auto close = reinterpret_cast<RegCloseKeyFn>(procedure(advapi, "RegCloseKey"));
    HKEY key = nullptr;
    if (open && enumValue && close && open(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t device[256];
            wchar_t port[64];
            DWORD deviceSize = sizeof device / sizeof device[0];
            DWORD portBytes = sizeof port - sizeof port[0];
            DWORD type = 0;
            const LONG r = enumValue(key, i, device, &deviceSize, nullptr, &type, reinterpret_cast<LPBYTE>(port), &portBytes);
            if (r == ERROR_NO_MORE_ITEMS)
                break;
            if (r != ERROR_SUCCESS || type != REG_SZ)
                continue;  // a name too long for a port, or not text: not one to offer
            port[portBytes / sizeof port[0]] = 0;
            const QString name = QString::fromWCharArray(port).trimmed();
            if (!name.isEmpty())
                out.push_back({name, QString::fromWCharArray(device, int(deviceSize))});
        }
        close(key);
    }
    FreeLibrary(advapi);
    std::sort(out.begin(), out.end(), readingOrder);
    return out;
}

QString portListSources()
{
    return "the registry's HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
}

bool portExists(const QString &device, QString *)
{
    const QString name = dosName(device);
    wchar_t target[1024];
    if (QueryDosDeviceW(reinterpret_cast<const wchar_t *>(name.utf16()), target, sizeof target / sizeof target[0]))
        return true;
    // Only a name the system does not know is no port; another failure is the open's to tell.
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

} // namespace tools
