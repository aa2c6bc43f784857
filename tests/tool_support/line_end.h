// A test's own master on the host's pseudo-terminal: it writes a request and takes the
// bytes that come back, with a deadline, and says when each byte came. It reads
// nothing it was not asked to, so the bytes of a late reply wait for the next read.
#pragma once

#include <chrono>
#include <string>

namespace harness {

class LineEnd {
public:
    using Clock = std::chrono::steady_clock;

    explicit LineEnd(const std::string &path);
    ~LineEnd();
    LineEnd(const LineEnd &) = delete;
    LineEnd &operator=(const LineEnd &) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Writes the request whole; the time its write began, which no reply precedes.
    Clock::time_point send(const std::string &bytes);

    // Bytes up to and with the first CR LF, or what came until `within` passed.
    std::string line(std::chrono::milliseconds within);
    // Exactly `n` bytes, or fewer when `within` passes first.
    std::string bytes(size_t n, std::chrono::milliseconds within);

    // When the last byte returned came.
    Clock::time_point lastByteAt() const { return lastByteAt_; }

private:
    // One byte, or none by `deadline`.
    bool next(char *byte, Clock::time_point deadline);

    int fd_ = -1;
    Clock::time_point lastByteAt_{};
};

} // namespace harness
