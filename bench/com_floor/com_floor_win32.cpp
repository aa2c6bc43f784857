// quorvane_com_floor [--overlapped] COMn: the smallest responder on a COM port, the
// floor the Windows host's round trip is set against. One thread, no event loop. It
// blocks in a one-byte ReadFile with no timeouts until a request begins, then
// ClearCommError says how many more bytes the port holds and they are read; once the
// bytes gathered end in CR LF it writes the fixed reply "+25.3 C$" CR LF.
//
// The port is opened without FILE_FLAG_OVERLAPPED. --overlapped opens it for
// overlapped I/O and makes the same calls, each waited on with GetOverlappedResult: the
// cost of overlapped I/O itself, for comparison (under Wine it is several times the
// plain responder's, however the calls are waited on).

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

struct Port {
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;  // overlapped only

    // A read or write of `size` bytes, to its end; the bytes moved.
    DWORD io(bool write, char *bytes, DWORD size, const char *what)
    {
        DWORD n = 0;
        if (!event) {
            const BOOL done = write ? WriteFile(handle, bytes, size, &n, nullptr) : ReadFile(handle, bytes, size, &n, nullptr);
            if (!done)
                fail(what);
            return n;
        }
        OVERLAPPED o = {};
        o.hEvent = event;
        const BOOL done = write ? WriteFile(handle, bytes, size, &n, &o) : ReadFile(handle, bytes, size, &n, &o);
        if (!done && (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(handle, &o, &n, TRUE)))
            fail(what);
        return n;
    }
};

} // namespace

int main(int argc, char **argv)
{
    const bool overlapped = argc == 3 && std::strcmp(argv[1], "--overlapped") == 0;
    if (argc != 2 && !overlapped) {
        std::fprintf(stderr, "usage: quorvane_com_floor [--overlapped] COMn\n");
        return 2;
    }
    const char *name = argv[argc - 1];
    const std::string path = std::string("\\\\.\\") + name;
    Port port;
    port.handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    if (port.handle == INVALID_HANDLE_VALUE)
        fail("cannot open the port");
    if (overlapped && !(port.event = CreateEventW(nullptr, TRUE, FALSE, nullptr)))
        fail("CreateEvent");
    COMMTIMEOUTS timeouts = {};
    if (!SetCommTimeouts(port.handle, &timeouts))
        fail("SetCommTimeouts");
    PurgeComm(port.handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    std::printf("listening on %s\n", name);
    std::fflush(stdout);

    char held[256];
    DWORD count = 0;
    char reply[sizeof kReply];
    std::memcpy(reply, kReply, sizeof kReply);
    for (;;) {
        count += port.io(false, held + count, 1, "read");
        DWORD errors = 0;
        COMSTAT status = {};
        if (!ClearCommError(port.handle, &errors, &status))
            fail("ClearCommError");
        const DWORD more = status.cbInQue < sizeof held - count ? status.cbInQue : DWORD(sizeof held - count);
        if (more > 0)
            count += port.io(false, held + count, more, "read");
        if (count >= 2 && held[count - 2] == '\r' && held[count - 1] == '\n') {
            port.io(true, reply, DWORD(sizeof kReply - 1), "write");
            count = 0;
        } else if (count == sizeof held) {
            count = 0;
        }
    }
}
