#include "tools/line/serial_port_win32.h"

#include "tools/line/port_claim_win32.h"
#include "tools/words/system_message_win32.h"

#include <QStringList>

namespace tools {

namespace {

bool configure(HANDLE port, const LineSettings &settings, QString *reason)
{
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) {
        *reason = "not a serial port: " + systemMessage(GetLastError());
        return false;
    }
    dcb.BaudRate = DWORD(settings.baud);
    dcb.ByteSize = BYTE(settings.dataBits);
    static const BYTE parities[] = {NOPARITY, EVENPARITY, ODDPARITY, SPACEPARITY, MARKPARITY};
    dcb.Parity = parities[settings.parity];
    dcb.fParity = settings.parity != LineSettings::NoParity;
    static const BYTE stops[] = {ONESTOPBIT, ONE5STOPBITS, TWOSTOPBITS};
    dcb.StopBits = stops[settings.stopBits];
    // Raw bytes, no flow control, modem lines up, no byte replaced or dropped.
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(port, &dcb)) {
        *reason = "the port does not take these settings: " + systemMessage(GetLastError());
        return false;
    }
    // A read ends when its bytes are there, or after kReadWakeMs; the line reads one
    // byte to wait for a request, then as many as the port holds, which are there.
    COMMTIMEOUTS timeouts = {};
    timeouts.ReadTotalTimeoutConstant = kReadWakeMs;
    timeouts.WriteTotalTimeoutConstant = kWriteWaitMs;
    timeouts.WriteTotalTimeoutMultiplier = DWORD(2 * (10000 / settings.baud + 1));  // ms per byte, twice over
    if (!SetCommTimeouts(port, &timeouts)) {
        *reason = "cannot set the port's timeouts: " + systemMessage(GetLastError());
        return false;
    }
    return true;
}

} // namespace

// The system's own text for these says little about a port ("Not ready.", "The
// request is not supported."): each is put in words of the line, with its code.
QString lossReason(DWORD error)
{
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        return "end of file or hang-up";
    struct Known {
        DWORD error;
        const char *words;
    };
    static const Known known[] = {
        // Wine: the terminal behind the port hung up (its read failed with EIO).
        {ERROR_NOT_READY, "the device is not ready: hung up or unplugged"},
        // Windows: what USB serial drivers answer, on a read, a write or
        // ClearCommError, once their adapter is pulled.
        {ERROR_DEVICE_REMOVED, "the device was removed"},
        {ERROR_DEVICE_NOT_CONNECTED, "the device is not connected"},
        {ERROR_ACCESS_DENIED, "the device refused the read or write, as a pulled adapter does"},
        {ERROR_BAD_COMMAND, "the device no longer knows the read or write, as a pulled adapter does"},
        {ERROR_GEN_FAILURE, "the device stopped working"},
        {ERROR_OPERATION_ABORTED, "the port's driver ended the read or write"},
        {ERROR_INVALID_HANDLE, "the port's handle is no longer valid"},
    };
    for (const Known &k : known) {
        if (k.error == error)
            return QString("the port went: %1 (error %2)").arg(QString::fromLatin1(k.words), QString::number(error));
    }
    return "the port went: " + systemMessage(error);
}

QString devicePath(const QString &name)
{
    return name.startsWith("\\\\.\\") ? name : "\\\\.\\" + name;
}

bool setReadWake(HANDLE port, DWORD ms)
{
    COMMTIMEOUTS timeouts = {};
    if (!GetCommTimeouts(port, &timeouts))
        return false;
    timeouts.ReadTotalTimeoutConstant = ms;
    return SetCommTimeouts(port, &timeouts) != 0;
}

HANDLE openSerialPort(const QString &path, const LineSettings &settings, QString *reason)
{
    // No sharing: Windows then refuses the port to a second program. Not overlapped:
    // under Wine overlapped I/O costs several times a plain read's round trip.
    const HANDLE port = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const QStringList inserts = QStringList() << path;
        *reason = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                      ? busyReason(systemMessage(error, inserts))
                      : systemMessage(error, inserts);
        return INVALID_HANDLE_VALUE;
    }
    if (!configure(port, settings, reason)) {
        CloseHandle(port);
        return INVALID_HANDLE_VALUE;
    }
    // Bytes from before we opened are not ours.
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    return port;
}

} // namespace tools
