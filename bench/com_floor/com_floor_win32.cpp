// quorvane_com_floor COMn: the smallest responder on a COM port, the floor the Windows
// host's round trip is set against. It reads as the host's line does (a one-byte
// overlapped read with no timeouts waits for a request, then ClearCommError says how
// many more bytes the port holds and they are read), and once the bytes gathered end
// in CR LF writes the fixed reply "+25.3 C$" CR LF; in one thread, with no event loop.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kReply[] = "+25.3 C$\r\n";

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "quorvane_com_floor: %s (error %lu)\n", what, GetLastError());
    std::exit(1);
}

// Waits for an overlapped call that did not end at once; the bytes it moved.
DWORD finish(HANDLE port, BOOL done, OVERLAPPED *o, DWORD n, const char *what)
{
    if (!done && (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(port, o, &n, TRUE)))
        fail(what);
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane_com_floor COMn\n");
        return 2;
    }
    const std::string path = std::string("\\\\.\\") + argv[1];
    const HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        fail("cannot open the port");
    COMMTIMEOUTS timeouts = {};
    if (!SetCommTimeouts(port, &timeouts))
        fail("SetCommTimeouts");
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    std::printf("listening on %s\n", argv[1]);
    std::fflush(stdout);

    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char held[256];
    DWORD count = 0;
    for (;;) {
        OVERLAPPED o = {};
        o.hEvent = event;
        DWORD n = 0;
        n = finish(port, ReadFile(port, held + count, 1, &n, &o), &o, n, "read");
        count += n;
        DWORD errors = 0;
        COMSTAT status = {};
        if (!ClearCommError(port, &errors, &status))
            fail("ClearCommError");
        const DWORD more = status.cbInQue < sizeof held - count ? status.cbInQue : DWORD(sizeof held - count);
        if (more > 0) {
            o = OVERLAPPED();
            o.hEvent = event;
            n = finish(port, ReadFile(port, held + count, more, &n, &o), &o, n, "read");
            count += n;
        }
        if (count >= 2 && held[count - 2] == '\r' && held[count - 1] == '\n') {
            o = OVERLAPPED();
            o.hEvent = event;
            n = finish(port, WriteFile(port, kReply, DWORD(std::strlen(kReply)), &n, &o), &o, n, "write");
            count = 0;
        } else if (count == sizeof held) {
            count = 0;
        }
    }
}
