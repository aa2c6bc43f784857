// The page's load for quorvane_pty_roundtrip --page: a poller that asks a host's page
// for its state four times a second, as an open page does (only the lines and samples
// it has not seen), and the host's resident memory, read from /proc.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

namespace bench {

class PagePoller {
public:
    // `url`: "http://127.0.0.1:PORT/", as the host prints it.
    PagePoller(const std::string &url, int perSecond);
    ~PagePoller();

    long polls() const { return polls_; }
    long failures() const { return failures_; }

private:
    void run(int perSecond);
    std::string get(const std::string &path);

    std::string host_;
    int port_ = 0;
    unsigned long long lines_ = 0, samples_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<long> polls_{0}, failures_{0};
    std::thread thread_;
};

// VmRSS of `pid`, in KiB; -1 when it cannot be read.
long residentKib(pid_t pid);

} // namespace bench
