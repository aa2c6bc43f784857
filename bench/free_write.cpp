/*
 * write() compares each descriptor with the one freeWriteDescriptor stored, and passes the others
 * to the kernel.
 */
#include "free_write.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int freeDescriptor = -1;
std::uint64_t taken = 0;

} // namespace

int bench::freeWriteDescriptor()
{
    if (freeDescriptor < 0)
        freeDescriptor = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return freeDescriptor;
}

std::uint64_t bench::freeWrites()
{
    return taken;
}

// Seen by every library, as the allocation counter's malloc is.
extern "C" __attribute__((visibility("default"))) ssize_t write(int fd, const void *bytes, size_t count)
{
    // Until the first open freeDescriptor is -1; without the second test, write(-1) would report
    // success instead of EBADF.
    if (fd == freeDescriptor && fd >= 0) {
        ++taken;
        return ssize_t(count);
    }
    return ::syscall(SYS_write, fd, bytes, count);
}
