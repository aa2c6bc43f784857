/*
 * Drives a non-blocking descriptor with poll(), so a read can end at a deadline. line() and
 * bytes() each fix one deadline for the whole call and gather through next(), which takes a single
 * byte and stamps its time.
 */
#include "line_end.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace harness {

LineEnd::LineEnd(const std::string &path)
{
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

LineEnd::~LineEnd()
{
    if (fd_ >= 0)
        ::close(fd_);
}

LineEnd::Clock::time_point LineEnd::send(const std::string &bytes)
{
    // Before the write: the other end may take the bytes before write() returns.
    const Clock::time_point began = Clock::now();
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        } else {
            pollfd p = {fd_, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        }
    }
    return began;
}

bool LineEnd::next(char *byte, Clock::time_point deadline)
{
    for (;;) {
        // Read before the deadline is looked at, so a byte already waiting is returned even when
        // time is up.
        const ssize_t n = ::read(fd_, byte, 1);
        if (n == 1) {
            lastByteAt_ = Clock::now();
            return true;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        // The cast dropped the fraction of a millisecond, so one is added: with 2.7 ms left this
        // waits up to 3, not 2.
        pollfd p = {fd_, POLLIN, 0};
        ::poll(&p, 1, int(left.count()) + 1);
    }
}

std::string LineEnd::line(std::chrono::milliseconds within)
{
    const auto deadline = Clock::now() + within;
    std::string got;
    char c;
    // The ending is tested before next() is called, so nothing past the CR LF is consumed.
    while ((got.size() < 2 || got.compare(got.size() - 2, 2, "\r\n") != 0) && next(&c, deadline))
        got += c;
    return got;
}

std::string LineEnd::bytes(size_t n, std::chrono::milliseconds within)
{
    const auto deadline = Clock::now() + within;
    std::string got;
    char c;
    while (got.size() < n && next(&c, deadline))
        got += c;
    return got;
}

} // namespace harness
